// The finish frame.
#include "recovery/wizard/finish_frm.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/language/text_format.h"
#include "core/wizard/wizard_aspects.h"
#include "toolkit/artwork.h"

namespace {
// Looks up a text in the current language and converts it for Qt widgets.
QString Tx(TXTextID id) { return QString::fromStdString(CurrentLanguage().GetText(id)); }
}  // namespace

TXDRFinishFrm::TXDRFinishFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  setObjectName("FinishFrm");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Localize replaces these design captions with the current language's texts.
  Box_ = new QGroupBox("Files are saved to:", this);
  Box_->setObjectName("SavedToBox");
  Box_->setMinimumHeight(Scaled(80));
  outer->addWidget(Box_);
  Counts_ = new QLabel(this);
  Counts_->setObjectName("RestoreCounts");
  Counts_->setContentsMargins(Scaled(8), Scaled(8), Scaled(8), 0);
  Counts_->setWordWrap(true);
  outer->addWidget(Counts_);
  outer->addStretch(1);

  auto* row = new QHBoxLayout(Box_);
  row->setContentsMargins(Scaled(8), Scaled(12), Scaled(8), Scaled(8));
  row->setSpacing(Scaled(12));
  Arrow_ = new QLabel(Box_);
  Arrow_->setObjectName("Arrow");
  Arrow_->setFixedSize(Scaled(32), Scaled(32));
  // The arrow is drawn at the scaled size and the widget's device pixel ratio so it stays sharp on
  // high-density screens.
  Arrow_->setPixmap(QPixmap::fromImage(Picture("arrow", {Scaled(32), Scaled(32)}, devicePixelRatioF())));
  Link_ = new QLabel(Box_);
  Link_->setObjectName("FolderLink");
  Link_->setTextFormat(Qt::RichText);
  Link_->setMinimumWidth(Scaled(200));
  Link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  OpenButton_ = new QPushButton("Open Folder", Box_);
  OpenButton_->setObjectName("OpenFolder");
  OpenButton_->setMinimumSize(Scaled(120), Scaled(23));
  row->addWidget(Arrow_);
  row->addWidget(Link_, 1);
  row->addWidget(OpenButton_);

  // The link's target is ignored: activating the link opens Folder_, just as the button does.
  QObject::connect(Link_, &QLabel::linkActivated, this, [this] { OpenFolder(); });
  QObject::connect(OpenButton_, &QPushButton::clicked, this, [this] { OpenFolder(); });
}

void TXDRFinishFrm::ProcessInitDataNotification(IXNotification& n) {
  auto* folder = dynamic_cast<TXDialogInitFolderAspect*>(n.GetAspect());
  if (folder == nullptr) return;
  Folder_ = QString::fromStdString(folder->Folder);
  // The folder name is HTML-escaped so characters such as "<" or "&" show as text instead of being
  // read as markup.
  Link_->setText(QStringLiteral("<a href=\"folder\">%1</a>").arg(Folder_.toHtmlEscaped()));
  Link_->setToolTip(Folder_);
  // What the last restore wrote: its own record, not a count of the folder,
  // which may hold files from before.
  QString counts;
  // Counts appear only when the last restore had files selected; otherwise the empty string clears
  // any earlier text.
  if (Engine != nullptr && Engine->WorkerGear().Data->RestoreReport.Selected > 0) {
    const TXDRRestoreReport& report = Engine->WorkerGear().Data->RestoreReport;
    counts = QString::fromStdString(FormatLgText("$8200F3A1"_tx, report.RestoredCount(), report.Selected));
    if (report.FailedCount() > 0)
      counts += ' ' + QString::fromStdString(FormatLgText("$8200F3A2"_tx, report.FailedCount()));
  }
  Counts_->setText(counts);
}

bool TXDRFinishFrm::OpenFolder() {
  // With no folder received yet there is nothing to open, and no process is started.
  if (Folder_.isEmpty()) return false;
  // The path is one argument of the program, never a command line: no shell
  // sees it, whatever characters the folder's name holds.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {Folder_});
}

// Only the box title and button caption are localised here; the link and counts come from the init
// notification.
void TXDRFinishFrm::Localize() {
  Box_->setTitle(Tx("$8200158A"_tx));
  OpenButton_->setText(Tx("$81000F42"_tx));
}
