// The shell's special-folder numbers on Linux.
#include "platform/shell_folders.h"

#include "platform/safe_files.h"
#include "platform/special_folders.h"
#include "platform/system_info.h"

std::string SpecialFolderPath(int32_t folderId, bool create) {
  std::string folder;
  // A sub-folder is appended only to a known base. Otherwise an undetermined base would turn into
  // an absolute root path such as "/applications" and pass the check below.
  const auto under = [](const std::string& base, const char* sub) {
    return base.empty() ? std::string() : base + sub;
  };
  switch (folderId) {
    case 0x00: case 0x10: case 0x19: folder = XdgUserDir("DESKTOP"); break;
    case 0x02: case 0x0B: case 0x16: case 0x17: folder = under(XdgDataHome(), "/applications"); break;
    case 0x07: case 0x18: folder = under(XdgConfigHome(), "/autostart"); break;
    case 0x05: folder = XdgUserDir("DOCUMENTS"); break;
    case 0x0D: folder = XdgUserDir("MUSIC"); break;
    case 0x27: folder = XdgUserDir("PICTURES"); break;
    case 0x0E: folder = XdgUserDir("VIDEOS"); break;
    case 0x15: folder = XdgUserDir("TEMPLATES"); break;
    case 0x1A: case 0x1C: case 0x23: folder = XdgDataHome(); break;
    case 0x28: folder = HomeFolder(); break;
    default: break;
  }
  // An empty or relative result becomes the unmapped path named after the number in decimal, as
  // does any number the switch does not list; 0x2A, for example, gives "csidl-42".
  if (folder.empty() || folder.front() != '/') return UnmappedFolder("csidl-" + std::to_string(folderId));
  if (create) {
    int error = 0;
    // The outcome of MakeFolders is ignored: the path is returned whether or not creation
    // succeeded.
    MakeFolders(folder, error);
  }
  // The XDG helpers return no trailing slash, so one is added; a bare "/" is returned as it is.
  return folder.back() == '/' ? folder : folder + "/";
}
