// System information: the values of the system macros, read once at creation.
#pragma once

#include <string>

#include "core/object/object.h"

// The values behind "<win>" … "<user>"; folders end with "/", names have none.
// The platform layer fills them (platform/system_info.h documents what each means here).
struct TXSystemValues {
  std::string Win;         // "<win>"
  std::string Sys;         // "<sys>"
  std::string Tmp;         // "<tmp>"
  std::string Pf;          // "<pf>"
  std::string Wpf;         // "<wpf>"
  std::string Home;        // "<home>"
  std::string Desk;        // "<desk>"
  std::string AppData;     // "<appdata>"
  std::string MyDoc;       // "<mydoc>"
  std::string MyMusic;     // "<mymusic>"
  std::string MyPictures;  // "<mypictures>"
  std::string Com;         // "<com>"
  std::string User;        // "<user>"
};

// Registers its expander at creation and removes it at destruction.
class TXTarnSystem : public TXInitializableObject {
 public:
  explicit TXTarnSystem(TXSystemValues values);
  ~TXTarnSystem() override;
  TXTarnSystem(const TXTarnSystem&) = delete;
  TXTarnSystem& operator=(const TXTarnSystem&) = delete;

  // The values read at creation.
  const TXSystemValues& Values() const { return Values_; }
  // Replaces "<win>", "<sys>", "<tmp>", "<pf>", "<wpf>", "<home>", "<desk>", "<appdata>",
  // "<mydoc>", "<mymusic>", "<mypictures>", "<com>", "<user>" in this order.
  std::string Expand(std::string text) const;

 private:
  static std::string Expander(const std::string& text, void* object);
  TXSystemValues Values_;
};

// The living system information object, or null.
TXTarnSystem* TarnSystem();
