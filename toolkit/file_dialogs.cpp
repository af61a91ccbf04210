// File and folder dialogs.
#include "toolkit/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "toolkit/dialog_script.h"

QString QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString text = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    // The stored form separates patterns with semicolons, while Qt expects spaces.
    patterns.replace(';', ' ');
    // Qt reads the patterns from the last brackets; texts that show them already keep them.
    filters << (text.endsWith('(' + patterns + ')') ? text : text + " (" + patterns + ")");
  }
  return filters.join(QStringLiteral(";;"));
}

namespace {

std::optional<std::string> Run(QFileDialog& dialog) {
  // Desktop dialogs cannot be driven by a test script; Qt's own can.
  if (PendingDialogSteps() > 0) dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (ExecDialog(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // An empty first selection is treated like a cancel, so callers never receive an empty path.
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return files.front().toStdString();
}

void Prepare(QFileDialog& dialog, const TXFileDialogOptions& options) {
  dialog.setObjectName("FileDialog");
  dialog.setWindowTitle(QString::fromStdString(options.Title));
  const QString filters = QtNameFilters(options.Filter);
  // An empty filter string leaves Qt's default filter in place.
  if (!filters.isEmpty()) dialog.setNameFilter(filters);
  dialog.setDefaultSuffix(QString::fromStdString(options.DefaultExt));
  if (!options.FileName.empty()) {
    const QFileInfo info(QString::fromStdString(options.FileName));
    // A missing folder is not applied, but the bare name is still proposed: "/missing/a.bin"
    // preselects "a.bin" in the dialog's current folder.
    if (info.dir().exists()) dialog.setDirectory(info.dir());
    dialog.selectFile(info.fileName());
  }
}

}  // namespace

std::optional<std::string> SaveFileDialog(QWidget* parent, const TXFileDialogOptions& options) {
  QFileDialog dialog(parent);
  Prepare(dialog, options);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The option is the negation of the field: a true OverwritePrompt clears DontConfirmOverwrite,
  // so Qt asks before overwriting.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.OverwritePrompt);
  return Run(dialog);
}

std::optional<std::string> OpenFileDialog(QWidget* parent, const TXFileDialogOptions& options) {
  QFileDialog dialog(parent);
  Prepare(dialog, options);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // ExistingFile accepts exactly one file that already exists.
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Run(dialog);
}

std::optional<std::string> FolderDialog(QWidget* parent, const std::string& title, const std::string& prompt) {
  QFileDialog dialog(parent);
  // The object names "FolderDialog" and "FileDialog" let scripted steps tell which dialog they are
  // driving.
  dialog.setObjectName("FolderDialog");
  dialog.setWindowTitle(QString::fromStdString(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::FileName, QString::fromStdString(prompt));
  return Run(dialog);
}
