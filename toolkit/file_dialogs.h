// File and folder dialogs: the desktop's own where the platform has them, Qt's otherwise.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

struct TXFileDialogOptions {
  std::string Title;
  // "Text|pattern|Text|pattern" pairs, as stored with the texts.
  std::string Filter;
  // Added to a typed name without an extension ("bin").
  std::string DefaultExt;
  // The proposed name or path.
  std::string FileName;
  // Save dialogs: ask before overwriting an existing file.
  bool OverwritePrompt = true;
};

// Qt's name-filter list ("Text files (*.txt);;All files (*.*)") for a stored filter.
QString QtNameFilters(const std::string& filter);
// A save dialog; the chosen path, or nothing when cancelled.
std::optional<std::string> SaveFileDialog(QWidget* parent, const TXFileDialogOptions& options);
// An open dialog for an existing file; the chosen path, or nothing when cancelled.
std::optional<std::string> OpenFileDialog(QWidget* parent, const TXFileDialogOptions& options);
// A folder dialog; the chosen folder, or nothing when cancelled.
std::optional<std::string> FolderDialog(QWidget* parent, const std::string& title, const std::string& prompt);
