// The wizard's small commands.
#include "recovery/wizard/view_commands.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <system_error>

#include <fmt/printf.h>

#include "core/language/lg.h"
#include "core/language/text_id.h"
#include "platform/block_medium.h"
#include "platform/mount_table.h"
#include "recovery/wizard/wizard_ui.h"
#include "toolkit/file_dialogs.h"
#include "toolkit/message_box.h"

namespace {

namespace fs = std::filesystem;

// Looks up a language text by id in the current language.
std::string Text(TXTextID id) { return CurrentLanguage().GetText(id); }

// A language text with "%s" taking `value`; the plain text when it does not format.
std::string Format(const std::string& text, const std::string& value) {
  try {
    // fmt::sprintf throws when the placeholders do not fit one string argument, for example a text
    // with two %s; the unformatted text is shown instead.
    return fmt::sprintf(text, value);
  } catch (...) {
    return text;
  }
}

void Tell(QWidget* parent, const std::string& text, TXMsgIcon icon) {
  MessageBox(parent, kLyxAppTitle, text, icon, TXMsgButtons::mbOK);
}

TXFileDialogOptions ImageFileOptions(const std::string& fileName) {
  TXFileDialogOptions options;
  // The filter uses the "label (*.bin)|*.bin" form, and the default extension is bin.
  options.Filter = Text("$8900D263"_tx) + " (*.bin)|*.bin";
  options.DefaultExt = "bin";
  options.FileName = fileName;
  return options;
}

// An empty folder stays empty, so "no folder" is never turned into "/".
std::string WithDelimiter(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void TXDRSaveImageFileCommand::Execute() {
  try {
    auto chosen = SaveFileDialog(Parent, ImageFileOptions(FileName));
    FileName = chosen.value_or("");
    Accepted = chosen.has_value();
  } catch (...) {
    FileName.clear();
    Accepted = false;
  }
}

void TXDROpenImageFileCommand::Execute() {
  try {
    std::error_code ec;
    // A proposed name that is not an existing regular file is dropped, so the dialog opens without
    // it. Errors from the check count as not a file.
    if (!fs::is_regular_file(FileName, ec)) FileName.clear();
    TXFileDialogOptions options = ImageFileOptions(FileName);
    // An open dialog never asks about overwriting.
    options.OverwritePrompt = false;
    auto chosen = OpenFileDialog(Parent, options);
    FileName = chosen.value_or("");
    Accepted = chosen.has_value();
  } catch (...) {
    FileName.clear();
    Accepted = false;
  }
}

void TXDRSelectRestoreFolderCommand::Execute() {
  try {
    const std::string prompt = Text("$8100EDA9"_tx);
    auto chosen = FolderDialog(Parent, prompt, prompt);
    // A cancelled dialog leaves Folder empty.
    Folder = chosen ? WithDelimiter(*chosen) : std::string();
  } catch (...) {
    Folder.clear();
  }
}

int64_t FreeSpaceAt(const std::string& folder) {
  struct statvfs info {};
  // Returns -1 when statvfs fails, for example for a path that does not exist.
  if (::statvfs(folder.c_str(), &info) != 0) return -1;
  // Free blocks available to unprivileged users times the fragment size. 1000 blocks of 4096 bytes
  // give 4,096,000 bytes.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

void TXDRCheckRestoreFolderCommand::Execute() {
  // Accepted starts false, so every early return and any exception count as refused.
  Accepted = false;
  try {
    std::error_code ec;
    // Creates the folder and any missing parents. An error, or a path that is not a directory
    // afterwards, is refused with a warning.
    fs::create_directories(Folder, ec);
    if (ec || !fs::is_directory(Folder, ec)) {
      Tell(Parent, Format(Text("$8600DE2A"_tx), Folder), TXMsgIcon::miWarning);
      return;
    }
    const int64_t free = FreeSpaceAt(Folder);
    // A failed query gives -1, which is below any size of 0 or more, so it is refused as too
    // little space.
    if (free < Size) {
      // The drive of the folder: where its file system is mounted.
      const auto mount = FindMount(Folder);
      // The message names the mount point, or the folder itself when no mount is found.
      const std::string drive = mount ? mount->MountPoint : Folder;
      Tell(Parent, Format(Text("$86003120"_tx) + "\n" + Text("$8600CFB0"_tx), drive), TXMsgIcon::miWarning);
      return;
    }
    Accepted = true;
  } catch (...) {
    Accepted = false;
  }
}

void TXDRCheckDiskAndRestoreFolderCommand::Execute() {
  Accepted = false;
  try {
    // An empty SourceDrive, meaning an image file source, skips the medium check.
    if (!SourceDrive.empty() && IsOnMediumOf(Folder, SourceDrive)) {
      Tell(Parent, Text("$860092E4"_tx) + "\n" + Text("$8600CFB0"_tx), TXMsgIcon::miWarning);
      return;
    }
  } catch (...) {
    // An exception while comparing media leaves Accepted false without any message.
    return;
  }
  // Only a folder off the source medium reaches the existence and free-space checks.
  TXDRCheckRestoreFolderCommand::Execute();
}

void TXDRDiskDisconnectedCommand::Execute() {
  try {
    // Exceptions from showing the message are swallowed, so Execute never throws.
    Tell(Parent, Text("$8600EAFD"_tx), TXMsgIcon::miError);
  } catch (...) {
  }
}
