// The uninstall dialog.
#include "uninstall/dialog/uninstall_dlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/language/lg.h"
#include "core/language/text_format.h"
#include "toolkit/artwork.h"
#include "toolkit/dialog_script.h"
#include "toolkit/message_box.h"
#include "uninstall/dialog/leftover_folders.h"

namespace {

// Looks the id up in the current language at call time, so texts follow a language switch.
QString Tx(TXTextID id) { return QString::fromStdString(CurrentLanguage().GetText(id)); }

// A colour as the log stores it (0x00BBGGRR); system colours (negative) give `fallback`.
QColor LogColor(int32_t value, QColor fallback) {
  // Example: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
  if (value < 0) return fallback;
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& design) {
  auto* label = new QLabel(design, parent);
  label->setObjectName(name);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& design) {
  auto* button = new QPushButton(design, parent);
  button->setObjectName(name);
  button->setMinimumSize(75, 23);
  // Without auto-default only the buttons set as default (Next, later Cancel) answer Enter.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TXUninstallDlg::TXUninstallDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("UninstallDlg");
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  setFont(font);
  // The header takes 62 pixels and the bottom panel 41; the pages fill the rest of the fixed
  // 346-pixel height.
  setFixedSize(472, 346);

  // Header: picture, shadowed page caption, a line under it.
  TopPanel = new QWidget(this);
  TopPanel->setObjectName("TopPanel");
  TopPanel->setFixedHeight(62);
  TopPanel->setAutoFillBackground(true);
  TopImage = new QLabel(TopPanel);
  TopImage->setObjectName("TopImage");
  // The picture fills the header's upper 60 pixels, right above the 2-pixel line at y 60.
  TopImage->setGeometry(0, 0, 472, 60);
  TopImage->setScaledContents(true);
  auto* line = new QFrame(TopPanel);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(0, 60, 472, 2);
  PageLabel = MakeLabel(TopPanel, "PageLabel", QString());
  QFont pageFont(QStringLiteral("Verdana"));
  pageFont.setPixelSize(21);
  pageFont.setBold(true);
  PageLabel->setFont(pageFont);
  PageLabel->setGeometry(12, 16, 448, 30);
  // With a transparent background and a zero-blur shadow one pixel down and right, the caption
  // gets a hard shadow; ApplyDesign later sets its colour and casts the effect back to this type.
  PageLabel->setAttribute(Qt::WA_TranslucentBackground);
  auto* shadow = new QGraphicsDropShadowEffect(PageLabel);
  shadow->setOffset(1, 1);
  shadow->setBlurRadius(0);
  PageLabel->setGraphicsEffect(shadow);

  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");

  auto* start = new QWidget(Pages);
  start->setObjectName("Start");
  WelcomeTitleLabel = MakeLabel(start, "WelcomeTitleLabel", QString());
  QFont bold = font;
  bold.setPixelSize(13);
  bold.setBold(true);
  WelcomeTitleLabel->setFont(bold);
  WelcomeDefaultLabel = MakeLabel(start, "WelcomeDefaultLabel", QStringLiteral("This will Uninstall"));
  WelcomeDefaultLabel->setWordWrap(true);
  WelcomeDefaultLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* startLayout = new QVBoxLayout(start);
  startLayout->setContentsMargins(12, 12, 12, 8);
  startLayout->setSpacing(16);
  startLayout->addWidget(WelcomeTitleLabel);
  startLayout->addWidget(WelcomeDefaultLabel, 1);
  WelcomeDefaultLabel->setContentsMargins(4, 0, 0, 0);

  auto* running = new QWidget(Pages);
  running->setObjectName("Uninstalling");
  SectionLabel = MakeLabel(running, "SectionLabel", QStringLiteral("Initializing..."));
  UndoProgressBar = new QProgressBar(running);
  UndoProgressBar->setObjectName("UndoProgressBar");
  UndoProgressBar->setRange(0, 100);
  UndoProgressBar->setValue(0);
  UndoProgressBar->setTextVisible(false);
  UndoProgressBar->setFixedHeight(21);
  auto* runningLayout = new QVBoxLayout(running);
  runningLayout->setContentsMargins(12, 12, 12, 8);
  runningLayout->setSpacing(12);
  runningLayout->addWidget(SectionLabel);
  runningLayout->addWidget(UndoProgressBar);
  runningLayout->addStretch(1);

  auto* finish = new QWidget(Pages);
  finish->setObjectName("Finish");
  FinishLabel = MakeLabel(finish, "FinishLabel",
                          QStringLiteral("The following files were created before or after the installation."));
  FinishLabel->setWordWrap(true);
  // Stays at the top when the tree is hidden.
  FinishLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FilesTree = new TXShellMultiTreeView(finish);
  DeleteBtn = MakeButton(finish, "DeleteBtn", QStringLiteral("Delete"));
  DeleteAllBtn = MakeButton(finish, "DeleteAllBtn", QStringLiteral("Delete All"));
  auto* deleteRow = new QHBoxLayout;
  deleteRow->setSpacing(9);
  deleteRow->addWidget(DeleteBtn);
  deleteRow->addWidget(DeleteAllBtn);
  deleteRow->addStretch(1);
  auto* finishLayout = new QVBoxLayout(finish);
  finishLayout->setContentsMargins(8, 8, 8, 6);
  finishLayout->setSpacing(6);
  finishLayout->addWidget(FinishLabel);
  finishLayout->addWidget(FilesTree, 1);
  finishLayout->addLayout(deleteRow);

  // The order added gives the indexes ShowPage and kPageCaptions use: 0 welcome, 1 running, 2
  // leftovers.
  Pages->addWidget(start);
  Pages->addWidget(running);
  Pages->addWidget(finish);

  // Buttons at the bottom right, over a line.
  auto* bottom = new QFrame(this);
  bottom->setObjectName("BottomPanel");
  bottom->setFixedHeight(41);
  NextBtn = MakeButton(bottom, "NextBtn", QStringLiteral("Next >"));
  NextBtn->setDefault(true);
  CancelBtn = MakeButton(bottom, "CancelBtn", QStringLiteral("Cancel"));
  auto* bottomLine = new QFrame(bottom);
  bottomLine->setFrameShape(QFrame::HLine);
  bottomLine->setFrameShadow(QFrame::Sunken);
  auto* bottomLayout = new QVBoxLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 8, 0);
  bottomLayout->setSpacing(0);
  bottomLayout->addWidget(bottomLine);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(7);
  buttons->addStretch(1);
  buttons->addWidget(NextBtn);
  buttons->addWidget(CancelBtn);
  bottomLayout->addStretch(1);
  bottomLayout->addLayout(buttons);
  bottomLayout->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(TopPanel);
  layout->addWidget(Pages, 1);
  layout->addWidget(bottom);

  connect(NextBtn, &QPushButton::clicked, this, &TXUninstallDlg::NextBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TXUninstallDlg::CancelBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TXUninstallDlg::DeleteBtnClick);
  connect(DeleteAllBtn, &QPushButton::clicked, this, &TXUninstallDlg::DeleteAllBtnClick);
  // No engine is set yet, so this first pass gives a white header, the built-in picture, white
  // caption and black shadow.
  ApplyDesign();
}

// Unregistering keeps a later language switch from calling Localize on a destroyed form.
TXUninstallDlg::~TXUninstallDlg() { RemoveLocalizeMethod<&TXUninstallDlg::Localize>(this); }

void TXUninstallDlg::SetEngine(IXUninstallDlgEngine* engine) {
  Engine_ = engine;
  // A null engine leaves an empty info, so the design falls back and the texts show an empty
  // title.
  App_ = engine != nullptr ? engine->AppInfo() : TXUninstallAppInfo{};
  ApplyDesign();
  ShowPage(0);
  // Registering calls Localize once, which sets the texts.
  AddLocalizeMethod<&TXUninstallDlg::Localize>(this);
}

void TXUninstallDlg::ApplyDesign() {
  // A log without any design (all colours black, no picture) keeps the form's own look,
  // so the caption never stands black on black.
  const bool designed = Engine_ != nullptr && (App_.TopColor1 != 0 || App_.FontColor != 0 ||
                                               App_.ShadowColor != 0 || !App_.TopImage.empty());
  QPalette palette = TopPanel->palette();
  // With a design, a negative (system) TopColor1 still gives white; without one the header is
  // always white.
  palette.setColor(QPalette::Window, designed ? LogColor(App_.TopColor1, Qt::white) : QColor(Qt::white));
  TopPanel->setPalette(palette);
  QImage picture;
  if (!App_.TopImage.empty())
    picture.loadFromData(App_.TopImage.data(), static_cast<int>(App_.TopImage.size()));
  // A log without a picture of its own gets ours, so the header never stands empty.
  if (picture.isNull()) picture = Picture(QStringLiteral("top"), QSize(472, 60), devicePixelRatioF());
  TopImage->setPixmap(QPixmap::fromImage(picture));
  const QColor fontColor = designed ? LogColor(App_.FontColor, Qt::lightGray) : QColor(Qt::white);
  PageLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fontColor.name()));
  // The cast relies on the constructor having given PageLabel a drop-shadow effect.
  static_cast<QGraphicsDropShadowEffect*>(PageLabel->graphicsEffect())
      ->setColor(designed ? LogColor(App_.ShadowColor, Qt::black) : QColor(Qt::black));
}

void TXUninstallDlg::Localize() { SetTexts(); }

void TXUninstallDlg::SetTexts() {
  setWindowTitle(Tx("$8100681A"_tx));
  NextBtn->setText(Tx("$81002000"_tx) + QStringLiteral(" >"));
  // Only on the leftovers page does Cancel get another text, as it then just closes the dialog.
  CancelBtn->setText(PageIndex_ == 2 ? Tx("$810048F4"_tx) : Tx("$8100BEF5"_tx));
  WelcomeTitleLabel->setText(Tx("$810081C6"_tx) + QStringLiteral(": ") + QString::fromStdString(App_.Title));
  WelcomeDefaultLabel->setText(QString::fromStdString(FormatLgText("$82001FAB"_tx, App_.Title, App_.Folder)));
  static constexpr TXTextID kPageCaptions[] = {"$81005DFB"_tx, "$810081C6"_tx, "$81006F61"_tx};
  // ShowPage clamps PageIndex_ to 0..2, which keeps this index inside the three captions.
  PageLabel->setText(Tx(kPageCaptions[PageIndex_]));
  DeleteBtn->setText(Tx("$8100589C"_tx));
  DeleteAllBtn->setText(Tx("$8100C52A"_tx));
}

void TXUninstallDlg::ShowPage(int index) {
  // Out-of-range indexes are clamped: ShowPage(5) shows the leftovers page, ShowPage(-1) the
  // welcome page.
  PageIndex_ = std::clamp(index, 0, 2);
  Pages->setCurrentIndex(PageIndex_);
  switch (PageIndex_) {
    case 0:
      NextBtn->setVisible(true);
      break;
    case 1:
      NextBtn->setVisible(false);
      CancelBtn->setEnabled(false);
      break;
    default:
      NextBtn->setVisible(false);
      CancelBtn->setVisible(true);
      CancelBtn->setEnabled(true);
      CancelBtn->setDefault(true);
      CancelBtn->setFocus();
      break;
  }
  // The caption and the Cancel text depend on the page, so texts are set again on every change.
  SetTexts();
}

// The section number is not shown; only the text and percentage are.
void TXUninstallDlg::Progress(int /*section*/, int percent, const std::string& text) {
  // The sections have no names here: a blank, then the text.
  // Long paths lose their middle, so the file name stays readable.
  const QString full = QStringLiteral(" ") + QString::fromStdString(text);
  // Width minus 24 accounts for the running page's 12-pixel margins on each side; the tooltip
  // keeps the full text.
  SectionLabel->setText(SectionLabel->fontMetrics().elidedText(full, Qt::ElideMiddle, Pages->width() - 24));
  SectionLabel->setToolTip(full);
  UndoProgressBar->setValue(std::clamp(percent, 0, 100));
  // The uninstall runs on this thread inside NextBtnClick, so events are processed here to repaint
  // the label and bar during it.
  QApplication::processEvents();
  if (OnProgressShown) OnProgressShown(*this);
}

// Waits with a local event loop, so the window keeps painting while time passes.
void TXUninstallDlg::Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void TXUninstallDlg::NextBtnClick() {
  // Next does anything only on the welcome page and with an engine.
  if (PageIndex_ != 0 || Engine_ == nullptr) return;
  ShowPage(1);
  // The handler captures this form; every exit below clears it again, so the engine is not left
  // calling into the form.
  Engine_->SetProgress([this](int section, int percent, const std::string& text) { Progress(section, percent, text); });
  // Shows 1% with a blank text before the running check.
  Progress(kSectionTemp, 1, {});
  if (Engine_->IsApplicationRunning()) {
    // Only an entry naming its windows gets the close request and the CloseWaitMs pause (6000 by
    // default); otherwise the user is asked at once.
    if (!App_.WndTitle.empty()) {
      Progress(kSectionTemp, 1, CurrentLanguage().GetText("$8100121E"_tx) + " " + App_.MutexTitle);
      Engine_->CloseApplication();
      Progress(kSectionTemp, 2, {});
      Wait(CloseWaitMs);
      QApplication::processEvents();
    }
    // OK checks again; the loop ends only when the application is gone or the user cancels.
    while (Engine_->IsApplicationRunning()) {
      const TXMessageResult answer =
          MessageBox(this, CurrentLanguage().GetText("$8100A2A9"_tx),
                     FormatLgText("$86003E97"_tx, App_.MutexTitle, App_.MutexTitle), TXMsgIcon::miWarning,
                     TXMsgButtons::mbOKCancel);
      // Cancel rejects the dialog before anything has been uninstalled.
      if (answer.Result != TXModalResult::mrOK) {
        Engine_->SetProgress({});
        reject();
        return;
      }
    }
  }
  // The result of Uninstall is not used; the leftovers page follows either way.
  Engine_->Uninstall(true);
  Engine_->SetProgress({});
  ShowLeftovers();
  ShowPage(2);
}

void TXUninstallDlg::ShowLeftovers() {
  // With optCleanFolders off the list is emptied, so the no-leftovers text shows and Delete All
  // has nothing to do.
  if (!App_.optCleanFolders) App_.CleanFolders.clear();
  // Only real folders count; if none of the listed paths is one, the tree and both delete buttons
  // are hidden.
  const bool any = std::any_of(App_.CleanFolders.begin(), App_.CleanFolders.end(),
                               [](const std::string& path) { return IsRealFolder(path); });
  FilesTree->ClearRoots();
  if (any) {
    FinishLabel->setText(Tx("$82002CF2"_tx));
    // Every listed path is given to the tree, even non-folders; it remembers them all but shows
    // only folders.
    for (const std::string& path : App_.CleanFolders) FilesTree->AddRoot(path);
    FilesTree->expandAll();
  } else {
    FinishLabel->setText(Tx("$8200BABC"_tx));
  }
  FilesTree->setVisible(any);
  DeleteBtn->setVisible(any);
  DeleteAllBtn->setVisible(any);
}

void TXUninstallDlg::CancelBtnClick() { reject(); }

void TXUninstallDlg::DeleteFolder(const std::string& path) {
  if (!IsRealFolder(path)) return;
  const TXMessageResult answer = MessageBox(this, CurrentLanguage().GetText("$8100742B"_tx),
                                            FormatLgText("$86005777"_tx, path), TXMsgIcon::miQuestion,
                                            TXMsgButtons::mbDeleteCancel);
  if (answer.Result != TXModalResult::mrOK) return;
  RemoveLeftoverFolder(path);
  // Events keep running for 100 milliseconds before the path is checked again.
  Wait(100);
  // A folder still present means the removal failed or stopped at protected or locked content, and
  // the user is told.
  if (PathPresent(path))
    MessageBox(this, CurrentLanguage().GetText("$8100A2A9"_tx), FormatLgText("$8600593B"_tx, path),
               TXMsgIcon::miWarning, TXMsgButtons::mbOK);
  // Rebuilding from disk drops a removed root and shows what is left of a partly removed one.
  FilesTree->Refresh();
  FilesTree->expandAll();
}

void TXUninstallDlg::DeleteBtnClick() {
  const std::string path = FilesTree->SelectedPath();
  if (path.empty()) return;
  // Folders go through DeleteFolder, which asks first; a file or link is removed without asking.
  if (FilesTree->SelectedIsFolder()) {
    DeleteFolder(path);
    return;
  }
  if (RemoveLeftoverFile(path)) {
    // Deleting the item takes it out of the tree; when NodeOf finds none, deleting null does
    // nothing.
    delete FilesTree->NodeOf(path);
  } else {
    MessageBox(this, CurrentLanguage().GetText("$8100A2A9"_tx), FormatLgText("$8600593B"_tx, path),
               TXMsgIcon::miWarning, TXMsgButtons::mbOK);
  }
}

void TXUninstallDlg::DeleteAllBtnClick() {
  // Asks once for each listed folder; paths that are not real folders are skipped by DeleteFolder
  // without a question.
  for (const std::string& path : App_.CleanFolders) DeleteFolder(path);
}

std::string TXUninstallDialog::Caption() const { return CurrentLanguage().GetText("$8100681A"_tx); }

int TXUninstallDialog::Execute() {
  // The form lives only for this call; Form_ points to it just while ExecDialog runs.
  TXUninstallDlg form;
  form.SetEngine(&Engine_);
  // Runs after SetEngine, so the hook sees the form with its design and texts and can still change
  // CloseWaitMs or OnProgressShown.
  if (OnCreateForm) OnCreateForm(form);
  Form_ = &form;
  const int result = ExecDialog(form);
  Form_ = nullptr;
  return result;
}
