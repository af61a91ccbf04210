// The recovery program's main data module.
#include "apps/recoverer/uniq.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/language/lg.h"
#include "core/language/text_id.h"
#include "core/object/aspects.h"
#include "recovery/wizard/lyx_view_gear.h"
#include "recovery/wizard/wizard_ui.h"
#include "toolkit/artwork.h"
#include "toolkit/dialog_script.h"
#include "toolkit/message_box.h"

namespace {

// Looks the id up in the language selected at call time, so texts fetched from Localize follow a
// change of language.
QString Text(TXTextID id) { return QString::fromStdString(CurrentLanguage().GetText(id)); }

// Opens an address with the desktop's program for it: an argument vector, no shell.
void OpenAddress(const std::string& address) {
  // startDetached does not wait for xdg-open. The address is a single argument, so spaces or shell
  // characters in it stay literal; a failure to start is not reported.
  QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(address)});
}

}  // namespace

TXTextViewerDlg::TXTextViewerDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TextViewer");
  Text = new QTextBrowser(this);
  // With external links off, every click goes to anchorClicked, which hands the link to
  // OpenAddress instead of letting the browser follow it.
  Text->setOpenExternalLinks(false);
  connect(Text, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenAddress(url.toString().toStdString()); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text);
  layout->addWidget(buttons);
  resize(560, 480);
}

void TXTextViewerDlg::SetDocument(const char* name) {
  // The bytes are read as UTF-8 Markdown with an explicit size, so the stream needs no terminator.
  const TXMemoryStream& doc = CurrentLanguage().GetData(name);
  Text->setMarkdown(QString::fromUtf8(reinterpret_cast<const char*>(doc.Bytes().data()),
                                      static_cast<qsizetype>(doc.Bytes().size())));
}

TXAboutDlg::TXAboutDlg(IXObservable& appEngine, QWidget* parent) : QDialog(parent), AppEngine_(appEngine) {
  setObjectName("AboutDlg");
  setWindowTitle(QString::fromUtf8(kLyxAppTitle));
  auto* logo = new QLabel(this);
  logo->setPixmap(ThemeIcon("drive-removable-media").pixmap(64, 64));
  Content = new QLabel(this);
  Content->setObjectName("AboutContent");
  Content->setTextFormat(Qt::RichText);
  Content->setWordWrap(true);
  // Each link's href is an action id, such as actSupport for '%3'. toInt turns it into ActionId,
  // and the notification goes to the application engine, where TUniQ::HandleAction receives it. An
  // href that is not a number gives 0.
  connect(Content, &QLabel::linkActivated, this, [this](const QString& link) {
    auto n = NewNotification<TXActionAspect>();
    n->GetAspect()->ActionId = link.toInt();
    AppEngine_.Notify(*n);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  row->addWidget(logo, 0, Qt::AlignTop);
  row->addWidget(Content, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

void TXAboutDlg::Localize() {
  // When there is no TarnApp, the version slot is left empty.
  const QString version = QString::fromStdString(TarnApp() != nullptr ? TarnApp()->Version() : std::string());
  // Each arg call fills the lowest remaining placeholders: %1 and %2, then %3, %4, %5 and %6 in
  // turn. The texts are HTML-escaped because the label shows rich text.
  Content->setText(QStringLiteral("<p style='font-size:16pt'><b>Brindle Marisol&trade;</b></p>"
                                  "<p>Photo, video and sound recovery for memory cards.</p>"
                                  "<p>(%1: %2)</p>"
                                  "<p>&copy; 2026 Brindle</p>"
                                  "<p><a href='%3'>%4</a> / <a href='%5'>%6</a></p>")
                       .arg(Text("$8100117B"_tx).toHtmlEscaped(), version.toHtmlEscaped())
                       .arg(actSupport)
                       .arg(Text("$82007CDE"_tx).toHtmlEscaped())
                       .arg(actLicense)
                       .arg(Text("$81006012"_tx).toHtmlEscaped()));
}

namespace {
// Adapts the C-style localize callback; data is the TUniQ registered in the constructor.
void LocalizeUniQ(void* data) { static_cast<TUniQ*>(data)->Localize(); }
}  // namespace

TUniQ::TUniQ(TXPlatformApp& services, IXMainWaker& waker) : Services_(services) {
  Services_.Core().Engine().Subscribe(TXActionAspect::Class, TXHandler(this, &TUniQ::HandleAction));
  // The application id and version are set before AddLanguage, matching the pack built for
  // application 7000, version 500.
  AppWiz_.AppID = 7000;
  AppWiz_.AppVer = 500;
  AppWiz_.AddLanguage(RecovererLgStream().Data.DataStream);
  AppWiz_.SelectStartLanguage();

  Ini_ = Make<TXLyxIni>();
  TXRegistryOpenResult opened;
  // If the store cannot be opened, Ini_ keeps its defaults and the destructor saves nothing.
  Store_ = TXRegistryStore::Open(TXRegistryHive::rhCurrentUser, {.Create = true}, opened);
  if (Store_ != nullptr) Ini_->Load(*Store_, kLyxIniKey);

  // The engine holds Ini_ by reference, so Ini_ must outlive it; the destructor resets Engine_
  // explicitly. The view gear's ownership passes to the engine.
  Engine_ = CreateLyxEngine(*Ini_, waker, TXOwned<TXDRViewGear>(Make<TXLyxViewGear>().release()));
  Engine_->NothingFoundHook = [this] {
    MessageBox(&MainWindow(), kLyxAppTitle, CurrentLanguage().GetText("$860073AB"_tx), TXMsgIcon::miWarning,
               TXMsgButtons::mbOK);
  };
  MainWindow().SetAppObservable(&Services_.Core().Engine());

  // The dialogs have the main window as parent but are owned here, and they are destroyed before
  // the engine that owns that window.
  AboutDlg_ = std::make_unique<TXAboutDlg>(Services_.Core().Engine(), &MainWindow());
  LicenseDlg_ = std::make_unique<TXTextViewerDlg>(&MainWindow());
  HelpDlg_ = std::make_unique<TXTextViewerDlg>(&MainWindow());
  HelpDlg_->setObjectName("HelpDlg");
  LicenseDlg_->setObjectName("LicenseDlg");
  // Registered only after all three dialogs exist, because Localize touches each of them.
  AddLocalizeProc(&LocalizeUniQ, this);
}

TUniQ::~TUniQ() {
  // Settings are saved in one transaction while Ini_ is still alive. Unsubscribing and removing
  // the localize callback come before the dialogs go, so no action or language change can reach a
  // destroyed dialog.
  if (Store_ != nullptr) Store_->Transact([this] { return Ini_->SaveToRegistry(*Store_, kLyxIniKey); });
  Services_.Core().Engine().UnsubscribeObject(this);
  RemoveLocalizeProc(&LocalizeUniQ, this);
  AboutDlg_.reset();
  LicenseDlg_.reset();
  HelpDlg_.reset();
  Engine_.reset();
}

// The static_cast holds only because the constructor gave the engine a TXLyxViewGear.
TXLyxViewGear& TUniQ::ViewGear() { return static_cast<TXLyxViewGear&>(Engine_->ViewGear()); }
TXLyxFrm& TUniQ::MainWindow() { return ViewGear().Window(); }

void TUniQ::Localize() {
  LicenseDlg_->setWindowTitle(Text("$81006012"_tx));
  LicenseDlg_->SetDocument("lyxlicense");
  HelpDlg_->setWindowTitle(Text("$81007E5A"_tx));
  HelpDlg_->SetDocument("lyxhelp");
  AboutDlg_->Localize();
}

std::string TUniQ::SupportAddress() {
  // The README beside the installed program, else the one of the source tree it was built from.
  const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath("../share/doc/brindle-recovery/README.md");
  const QString path = QFileInfo::exists(installed) ? QFileInfo(installed).canonicalFilePath()
                                                    : QStringLiteral(BRINDLE_SOURCE_README);
  return QUrl::fromLocalFile(path).toString().toStdString() + "#getting-help";
}

void TUniQ::ShowDialog(QDialog& dialog) { ExecDialog(dialog); }

void TUniQ::HandleAction(IXNotification& n) {
  // Notifications without an action aspect are ignored, and so are ids not listed below, such as
  // actNews.
  const auto* action = dynamic_cast<const TXActionAspect*>(n.GetAspect());
  if (action == nullptr) return;
  switch (action->ActionId) {
    case actAbout: ShowDialog(*AboutDlg_); break;
    case actHelp: ShowDialog(*HelpDlg_); break;
    case actLicense: ShowDialog(*LicenseDlg_); break;
    case actSupport: OpenAddress(SupportAddress()); break;
    default: break;
  }
}
