// What the uninstall dialog needs of the uninstall engine; the dialog sees nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The parts of the log's first application entry and of its design the dialog shows.
struct TXUninstallAppInfo {
  std::string Title, Folder, Mutex, MutexTitle, WndTitle;
  bool optCleanFolders = false;
  // Folders the installation leaves behind, in log order.
  std::vector<std::string> CleanFolders;
  // Colours as the log stores them: 0x00BBGGRR; negative values are system colours.
  int32_t TopColor1 = 0, FontColor = 0, ShadowColor = 0;
  // The header picture's bytes (PNG, BMP, ...); empty for none.
  std::vector<uint8_t> TopImage;
};

// Receives an uninstall's progress: the item's section, a percentage, its description.
using TXUninstallProgressEvent = std::function<void(int section, int percent, const std::string& text)>;

// The section the dialog reports its own steps under (the items' temporary-files section).
inline constexpr int kSectionTemp = 13;

class IXUninstallDlgEngine {
 public:
  virtual ~IXUninstallDlgEngine() = default;
  // The first application entry of the loaded log (an empty entry when there is none).
  virtual TXUninstallAppInfo AppInfo() = 0;
  virtual TXUninstallProgressEvent GetProgress() = 0;
  virtual void SetProgress(TXUninstallProgressEvent progress) = 0;
  // True when a lock named by a line of the entry's Mutex is held by some process.
  virtual bool IsApplicationRunning() = 0;
  // Asks the application's message windows (titled by the lines of WndTitle) to close.
  virtual void CloseApplication() = 0;
  // Undoes the log's items from the last to the first; the outcome of the last item.
  virtual bool Uninstall(bool cleanRunKeys) = 0;
};
