// The card-image page.
#include "recovery/wizard/image_file_frm.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QVBoxLayout>

#include "core/language/text_id.h"
#include "core/object/aspects.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/wizard/page_data_aspects.h"
#include "recovery/wizard/wizard_ui.h"
#include "toolkit/file_dialogs.h"
#include "toolkit/message_box.h"

TXDRImageFileFrm::TXDRImageFileFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  StatusGroup = new QGroupBox(this);
  LogMemo = new QPlainTextEdit(StatusGroup);
  LogMemo->setObjectName("LogMemo");
  LogMemo->setReadOnly(true);
  LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  SaveLogButton = new QPushButton(StatusGroup);
  SaveLogButton->setObjectName("SaveLogButton");
  SaveLogButton->setMinimumWidth(100);
  // Saving stays disabled until an init notification carries a save value of 1.
  SaveLogButton->setEnabled(false);
  auto* inner = new QVBoxLayout(StatusGroup);
  inner->addWidget(LogMemo, 1);
  inner->addWidget(SaveLogButton, 0, Qt::AlignRight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(StatusGroup);
  connect(SaveLogButton, &QPushButton::clicked, this, [this] { SaveLogClicked(); });
}

void TXDRImageFileFrm::Localize() {
  const TXLg& lg = CurrentLanguage();
  StatusGroup->setTitle(QString::fromStdString(lg.GetText("$8200BCF5"_tx)));
  SaveLogButton->setText(QString::fromStdString(lg.GetText("$8100BE88"_tx)));
  // The filter is built as caption and pattern pairs separated by "|", a text-file entry then an
  // all-files entry, and SaveLogClicked hands it to SaveFileDialog.
  Filter_ = lg.GetText("$8900A4E5"_tx) + " (*.txt)|*.txt|" + lg.GetText("$89006017"_tx) + " (*.*)|*.*";
}

void TXDRImageFileFrm::ProcessLogClear(IXNotification&) { LogMemo->clear(); }

void TXDRImageFileFrm::ProcessLogString(IXNotification& notification) {
  // Notifications with any other aspect are ignored; each log string becomes one appended line.
  if (const auto* line = dynamic_cast<const TXLogStringAspect*>(notification.GetAspect()))
    LogMemo->appendPlainText(QString::fromStdString(line->Text));
}

void TXDRImageFileFrm::ProcessInitDataNotification(IXNotification& notification) {
  // Any value other than 1 disables the button; notifications with other aspects leave it
  // unchanged.
  if (const auto* save = dynamic_cast<const TXDRDialogInitPageDataSaveAspect*>(notification.GetAspect()))
    SaveLogButton->setEnabled(save->Value == 1);
}

bool TXDRImageFileFrm::SaveLog(const std::string& path) const {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves an existing file as it was.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  QString text = LogMemo->toPlainText();
  // A final newline is added only to a non-empty log, so an empty log saves as an empty file.
  if (!text.isEmpty()) text += '\n';
  file.write(text.toUtf8());
  // The result is commit's, so a write error surfaces here as false.
  return file.commit();
}

void TXDRImageFileFrm::SaveLogClicked() {
  TXFileDialogOptions options;
  options.Filter = Filter_;
  options.DefaultExt = "txt";
  const auto path = SaveFileDialog(this, options);
  // Cancelling the dialog returns quietly; only a failed save shows the error box with the path.
  if (!path) return;
  if (!SaveLog(*path))
    MessageBox(this, kLyxAppTitle, CurrentLanguage().GetText("$810012DE"_tx) + ": " + *path, TXMsgIcon::miError,
               TXMsgButtons::mbOK);
}
