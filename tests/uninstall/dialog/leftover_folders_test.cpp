/*
 * Checks the two safeguards used when the uninstaller cleans up leftovers. IsProtectedFolder must
 * refuse roots, relative or empty names, the home folder, the XDG folders and any folder that
 * contains one of them. RemoveLeftoverFolder and RemoveLeftoverFile must delete what they are
 * given without following links, and must treat a missing target as done. TempHome points HOME and
 * the XDG variables at a temporary tree so that the protected set comes only from that tree. It
 * puts the original values back when the test ends.
 */
#include "uninstall/dialog/leftover_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Points HOME and the XDG variables into a temporary home for the test's life.
class TempHome {
 public:
  // The variables are saved and then unset, so only HOME and the user-dirs.dirs file written here
  // decide which folders count as protected. Variables that were unset before are stored as
  // nullopt.
  TempHome() {
    fs::create_directories(Dir / "home/user/.config");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const char* value = std::getenv(name);
      // The names are string literals, so keeping raw pointers to them stays valid for the
      // object's whole life.
      Saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", Home().c_str(), 1);
    // The music folder named here does not exist on disk, yet the table below expects it to be
    // protected. This shows that the protected set is read from this file and not from the disk.
    std::ofstream(Home() + "/.config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"/srv/shared music\"\n";
  }
  ~TempHome() {
    // Variables that had a value get it back; variables that had none are unset again rather than
    // left pointing into the removed temporary tree.
    for (const auto& [name, value] : Saved) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  std::string Home() const { return Dir / "home/user"; }

  TempDir Dir;
  std::vector<std::pair<const char*, std::optional<std::string>>> Saved;
};

// Each case is checked on its own, so one failure does not hide the others.
TEST(LeftoverFolders, RefusesRootsHomeAndXdgFoldersAndWhatHoldsThem) {
  TempHome home;
  const std::string h = home.Home();
  fs::create_directories(h + "/.local/share/Brindle");
  fs::create_directories(home.Dir / "elsewhere");
  fs::create_symlink(home.Dir.Path() / "home", home.Dir.Path() / "homes");
  struct Case {
    std::string Path;
    bool Protected;
  };
  // Both the lexical and the linked forms resolve to a protected folder: the trailing slash,
  // "/./", ".." back out of an allowed subfolder and the "homes" link to the parent. The bare
  // relative name is refused even though a folder with that name exists under the home. The home's
  // parent is refused because it holds the home.
  const Case cases[] = {
      {"", true},
      {".", true},
      {"/", true},
      {"//", true},
      {"Brindle", true},
      {h, true},
      {h + "/", true},
      {h + "/./", true},
      {h + "/.config", true},
      {h + "/.local/share", true},
      {h + "/.local", true},
      {h + "/.cache", true},
      {h + "/Desktop", true},
      {"/srv/shared music", true},
      {home.Dir / "home", true},
      {h + "/.local/share/Brindle/..", true},
      // The home folder by way of a linked parent.
      {home.Dir / "homes/user", true},
      {h + "/.local/share/Brindle", false},
      {h + "/.config/Brindle", false},
      {home.Dir / "elsewhere", false},
  };
  // The path is quoted in the failure message so that an empty or whitespace path still shows up.
  for (const Case& c : cases) EXPECT_EQ(IsProtectedFolder(c.Path), c.Protected) << "'" << c.Path << "'";
}

TEST(LeftoverFolders, RemovesTheFolderButNeverWhatALinkPointsAt) {
  TempHome home;
  const fs::path d = home.Dir.Path();
  fs::create_directories(d / "outside/keep");
  std::ofstream(d / "outside/keep/file.txt") << "keep";
  fs::create_directories(d / "app/sub/deeper");
  std::ofstream(d / "app/sub/deeper/data.bin") << "x";
  fs::create_directory_symlink(d / "outside", d / "app/sub/to-outside");
  fs::create_symlink(d / "outside/keep/file.txt", d / "app/file-link");
  // The link points at a real folder that holds a file. The first check shows that asking to
  // remove the link deletes nothing behind it.
  fs::create_directory_symlink(d / "outside", d / "linked-root");

  // A folder given as a link is not deleted through.
  EXPECT_FALSE(RemoveLeftoverFolder(d / "linked-root"));
  // The call above returns false and leaves both the link and the file it reaches in place.
  EXPECT_TRUE(fs::exists(d / "outside/keep/file.txt"));
  EXPECT_TRUE(fs::is_symlink(d / "linked-root"));

  EXPECT_TRUE(RemoveLeftoverFolder(d / "app"));
  // symlink_status is used so that a dangling link named "app" would still count as present. Plain
  // exists would follow such a link and miss it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(d / "app")));
  // "app" contained a folder link and a file link into "outside". Removing "app" takes the links
  // themselves but leaves their targets.
  EXPECT_TRUE(fs::exists(d / "outside/keep/file.txt"));

  // Protected folders stay whatever is asked.
  EXPECT_FALSE(RemoveLeftoverFolder(home.Home()));
  // The refused call must leave the home contents in place, and the settings file written by
  // TempHome is used as the witness.
  EXPECT_TRUE(fs::exists(home.Home() + "/.config/user-dirs.dirs"));
  // A folder that is already gone counts as removed; a file is gone afterwards, a missing one too.
  EXPECT_TRUE(RemoveLeftoverFolder(d / "never-there"));
  // The second call on the same file checks that a file already gone still counts as removed. A
  // directory given to RemoveLeftoverFile is refused.
  std::ofstream(d / "single.txt") << "x";
  EXPECT_TRUE(RemoveLeftoverFile(d / "single.txt"));
  EXPECT_TRUE(RemoveLeftoverFile(d / "single.txt"));
  EXPECT_FALSE(RemoveLeftoverFile(d / "outside"));
}

}  // namespace
