// What the recovery pages ask of the windows: questions, file dialogs, the restore checks
// and the main window's size. The view gear supplies it; tests may supply their own.
#pragma once

#include <cstdint>
#include <string>

// The application title: window captions and the welcome page's header.
inline constexpr const char* kLyxAppTitle = "Brindle Marisol";

enum class TXLyxMsgIcon { liExclamation, liError };

class IXLyxWizardUI {
 public:
  virtual ~IXLyxWizardUI() = default;
  // A message with OK.
  virtual void ShowMessage(const std::string& text, TXLyxMsgIcon icon) = 0;
  // The Stop/Continue question; true for Stop.
  virtual bool AskStop(const std::string& text) = 0;
  // The Back/Exit question with its check box; true for Exit with the box ticked.
  virtual bool AskExit(const std::string& text, const std::string& checkBoxText) = 0;
  // The save and open dialogs for a card image file; `fileName` proposes and receives.
  virtual bool SaveImageFile(std::string& fileName) = 0;
  virtual bool OpenImageFile(std::string& fileName) = 0;
  // The folder for the restored files, ending with "/"; empty when none was chosen.
  virtual std::string SelectRestoreFolder() = 0;
  // Whether `folder` may take `size` bytes restored from `sourceDrive` (empty: an image file).
  virtual bool CheckDiskAndRestoreFolder(const std::string& sourceDrive, int64_t size, const std::string& folder) = 0;
  // Tells the user that the card went away.
  virtual void DiskDisconnected() = 0;
  // The main window: 640 by 480 where it stands, maximised, closed, or the program ended.
  virtual void SetNormalSize() = 0;
  virtual void Maximize() = 0;
  virtual void CloseMainWindow() = 0;
  virtual void TerminateApplication() = 0;
};
