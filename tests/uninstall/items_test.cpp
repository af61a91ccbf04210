// Install items executed against real files, folders, shortcuts, registry stores and INI
// files in a temporary home.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <set>

#include "core/app/msg_protocol.h"
#include "core/streams/error_record.h"
#include "platform/desktop_entry.h"
#include "platform/ini_file.h"
#include "platform/msg_socket.h"
#include "platform/registry_store.h"
#include "tests/uninstall/temp_home.h"
#include "uninstall/ui_items.h"
#include "platform/system_info.h"
#include "uninstall/ui_paths.h"

namespace fs = std::filesystem;

namespace {

// This gives the tests the path UnmappedFolder returns for "win", which the path checks below must
// refuse.
std::string UnmappedFolderForTest() { return UnmappedFolder("win"); }

// Every entry under a folder (links not followed) with its size or link target.
std::map<std::string, std::string> Listing(const fs::path& root) {
  // Keys are paths relative to root. Values are file contents, "dir" or the link target, plus the
  // permission bits. Comparing two listings therefore catches any write, delete, link change or
  // mode change.
  std::map<std::string, std::string> out;
  // recursive_directory_iterator does not follow directory links by default, so the planted loop
  // and outdir links are listed but not entered.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    std::string what;
    // symlink_status classifies the link itself, never its target, and dangling links are handled
    // too.
    if (fs::is_symlink(fs::symlink_status(p))) what = "link:" + fs::read_symlink(p).string();
    else if (fs::is_directory(fs::symlink_status(p))) what = "dir";
    else what = TempHome::Read(p);
    // lstat reads the link's own mode rather than the mode of what it points to.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    out[fs::relative(p, root).string()] = what + " mode:" + std::to_string(st.st_mode & 07777);
  }
  return out;
}

// Plants the outside world's links in `folder`: to a file, to a folder, to itself, and a
// link named like the files the items look for.
void PlantLinks(const fs::path& folder, const fs::path& outside) {
  fs::create_directories(folder);
  // The file links are named so that the *.tmp and *.bak filters match them by name.
  fs::create_symlink(outside / "secret.tmp", folder / "evil.tmp");
  fs::create_symlink(outside / "secret.bak", folder / "evil.bak");
  // outdir leads out of the folder, loop points back at the folder itself, and self is a link
  // whose target is itself.
  fs::create_directory_symlink(outside, folder / "outdir");
  fs::create_directory_symlink(folder, folder / "loop");
  fs::create_symlink(folder / "self", folder / "self");
}

// The deep/ files give a walk that strays through outdir something to match. secret.tmp is made
// read-only so that a change to its mode would show in Listing.
void FillOutside(const fs::path& outside) {
  TempHome::Write(outside / "secret.tmp", "keep");
  TempHome::Write(outside / "secret.bak", "keep");
  TempHome::Write(outside / "deep/inner.tmp", "keep");
  TempHome::Write(outside / "deep/inner.log", "keep");
  ::chmod((outside / "secret.tmp").c_str(), 0444);
}

// App() names the app folder under the temp home. The folder is not created until a test writes
// into it.
class ItemsTest : public ::testing::Test {
 protected:
  TempHome H;
  fs::path App() const { return H.Home / "app"; }
};

// --- paths and patterns ---

TEST(UIPaths, RefusesPathsThatCouldReachTooFar) {
  // The bad list covers empty, relative, the root, a double slash, home with any trailing slashes,
  // a path climbing above home, a "." segment and the unmapped folder.
  TempHome h;
  const std::string home = h.Home.string();
  for (const std::string& bad : {std::string(), std::string("relative/file"), std::string("/"), std::string("//"),
                                 home, home + "/", home + "//", home + "/a/../..", home + "/./x",
                                 UnmappedFolderForTest()}) {
    // The error is reset before each check so a code left over from an earlier path cannot satisfy
    // the assertion.
    SetError(0);
    EXPECT_EQ(CheckedItemPath(bad), "") << bad;
    EXPECT_EQ(GetErrorCode(), errUIUnsafePath) << bad;
  }
  // Repeated slashes collapse and a trailing slash is dropped, while "." and ".." segments are
  // refused rather than normalized.
  EXPECT_EQ(CheckedItemPath(home + "//app///x/"), home + "/app/x");
  EXPECT_EQ(CheckedItemPath("/opt/maker"), "/opt/maker");
}

TEST(UIPaths, WildcardsMatchLikeTheInstallerMeantThem) {
  struct Case {
    const char* Name;
    const char* Pattern;
    bool Match;
  } cases[] = {{"a.tmp", "*.tmp", true},   {"A.TMP", "*.tmp", true},  {"a.tmpx", "*.tmp", false},
               {"noext", "*.*", true},     {".hidden", "*", true},    {"ab.log", "a?.log", true},
               {"abc.log", "a?.log", false}, {"x.tar.gz", "*.gz", true}, {"", "*", true},
               {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false}};
  // Matching ignores case. * also matches an empty name and a leading dot, and ? matches exactly
  // one character. The last case needs a c that never appears, so it must come back false.
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.Name, c.Pattern), c.Match) << c.Name << " " << c.Pattern;
  // SplitFilter trims spaces around each pattern and drops the empty pieces between semicolons.
  EXPECT_EQ(SplitFilter(" *.tmp ; ;*.log;"), (std::vector<std::string>{"*.tmp", "*.log"}));
  EXPECT_EQ(ChangeExtension("a.bak", ".dll"), "a.dll");
  // With no extension present, ChangeExtension appends the new one.
  EXPECT_EQ(ChangeExtension("noext", ".dll"), "noext.dll");
}

// --- single files and folders ---

TEST_F(ItemsTest, DeletingAFileRemovesItAndMissingCountsAsDone) {
  const std::string file = H.Write(App() / "a.txt");
  ::chmod(file.c_str(), 0444);
  // The file was made read-only, yet the delete still succeeds.
  auto del = Make<TXUIDelFileItem>();
  del->FileName = file;
  EXPECT_TRUE(del->Execute());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(del->Execute());  // gone already
  del->FileName = (App() / "no-such-folder/a.txt").string();
  // A file whose parent folder is missing also counts as done.
  EXPECT_TRUE(del->Execute());
}

TEST_F(ItemsTest, HelpFilesTakeTheirCompanionsEvenWhenAlreadyGone) {
  H.Write(App() / "Guide.GID");
  H.Write(App() / "Guide.fts");
  H.Write(App() / "Guide.txt");
  auto del = Make<TXUIDelFileItem>();
  // Guide.HLP itself never existed. Deleting it still removes Guide.GID and Guide.fts, which share
  // its stem whatever their case, while Guide.txt stays.
  del->FileName = (App() / "Guide.HLP").string();
  EXPECT_TRUE(del->Execute());
  EXPECT_FALSE(fs::exists(App() / "Guide.GID"));
  EXPECT_FALSE(fs::exists(App() / "Guide.fts"));
  EXPECT_TRUE(fs::exists(App() / "Guide.txt"));
}

TEST_F(ItemsTest, DeletingALinkRemovesTheLinkNeverItsTarget) {
  FillOutside(H.Outside);
  fs::create_directories(App());
  // tool links to the read-only outside file, and dirlink links to the whole outside folder.
  fs::create_symlink(H.Outside / "secret.tmp", App() / "tool");
  fs::create_directory_symlink(H.Outside, App() / "dirlink");
  const auto before = Listing(H.Outside);
  auto del = Make<TXUIDelFileItem>();
  del->FileName = (App() / "tool").string();
  EXPECT_TRUE(del->Execute());
  // symlink_status checks the link itself, which is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(App() / "tool")));
  // A file inside a linked folder is not reached through the link's name.
  del->FileName = (App() / "dirlink").string();
  EXPECT_TRUE(del->Execute());
  // The outside listing matches the one taken before, so neither delete reached through a link.
  EXPECT_EQ(Listing(H.Outside), before);
}

TEST_F(ItemsTest, FileItemsRefuseFolders) {
  fs::create_directories(App() / "sub");
  auto del = Make<TXUIDelFileItem>();
  del->FileName = (App() / "sub").string();
  // A file item named at a folder fails and leaves the folder in place.
  EXPECT_FALSE(del->Execute());
  EXPECT_TRUE(fs::is_directory(App() / "sub"));
}

TEST_F(ItemsTest, FoldersAreRemovedOnlyWhenEmpty) {
  auto make = Make<TXUIFolderItem>();
  make->FolderName = (App() / "a/b").string();
  // With SaveUndo set, Execute hands back a reversal item through its out pointer.
  make->SaveUndo = true;
  make->Section = TXUISection::isFolder;
  make->LgID = 1050;
  TXUIItemPtr undo;
  ASSERT_TRUE(make->Execute(&undo));
  ASSERT_TRUE(fs::is_directory(App() / "a/b"));
  auto* del = dynamic_cast<TXUIDelFolderItem*>(undo.get());
  ASSERT_NE(del, nullptr);
  EXPECT_TRUE(del->IsUndo);
  // The reversal inherits the creating item's language and section, and is marked IsUndo.
  EXPECT_EQ(del->LgID, 1050u);
  EXPECT_EQ(del->Section, TXUISection::isFolder);
  H.Write(App() / "a/b/left.txt");
  // A folder that still holds a file is not removed, and the item fails.
  EXPECT_FALSE(del->Execute());
  EXPECT_TRUE(fs::exists(App() / "a/b/left.txt"));
  fs::remove(App() / "a/b/left.txt");
  EXPECT_TRUE(del->Execute());
  EXPECT_FALSE(fs::exists(App() / "a/b"));
  // Only the last component is removed. Its parent a, though created by the same item, stays.
  EXPECT_TRUE(fs::exists(App() / "a"));
}

TEST_F(ItemsTest, AFolderLinkIsNotRemovedAsAFolder) {
  fs::create_directories(H.Outside / "empty");
  fs::create_directories(App());
  fs::create_directory_symlink(H.Outside / "empty", App() / "link");
  auto del = Make<TXUIDelFolderItem>();
  del->FolderName = (App() / "link").string();
  // The folder item refuses a link to an empty folder, and the target folder survives.
  EXPECT_FALSE(del->Execute());
  EXPECT_TRUE(fs::is_directory(H.Outside / "empty"));
}

TEST_F(ItemsTest, UnsafePathsTouchNothing) {
  H.Write(H.Home / "precious.tmp");
  const auto before = Listing(H.Dir.Path());
  const std::string home = H.Home.string();
  // The list mixes empty and root paths, home itself, a bare relative name, an unexpanded macro, a
  // path that resolves back to home through .., and a name under the unmapped folder. Each is
  // tried with three kinds of item.
  for (const std::string& folder : {std::string(), std::string("/"), home, home + "/", std::string("app"),
                                    std::string("<install>"), home + "/app/..", UnmappedFolderForTest() + "x"}) {
    auto files = Make<TXUIDelFilesItem>();
    files->FolderName = folder;
    files->Filter = "*.*";
    files->IncludeSubFolders = true;
    EXPECT_FALSE(files->Execute()) << folder;
    auto dir = Make<TXUIDelFolderItem>();
    dir->FolderName = folder;
    EXPECT_FALSE(dir->Execute()) << folder;
    auto file = Make<TXUIDelFileItem>();
    file->FileName = folder;
    EXPECT_FALSE(file->Execute()) << folder;
  }
  // A listing of the whole temp directory shows that nothing was touched, including precious.tmp
  // directly in home.
  EXPECT_EQ(Listing(H.Dir.Path()), before);
}

TEST_F(ItemsTest, AMacroThatExpandsToNothingLeavesAnEmptyPathThatFails) {
  // InstallFolder is empty, and the macros are registered only around ExpandMacros.
  UIEnvironment().InstallFolder = "";
  RegisterInstallMacros();
  auto del = Make<TXUIDelFilesItem>();
  del->FolderName = "<install>";
  del->Filter = "*";
  del->ExpandMacros();
  UnregisterInstallMacros();
  // <install> expands to an empty string, and an empty path is one of those refused.
  EXPECT_EQ(del->FolderName, "");
  EXPECT_FALSE(del->Execute());
}

TEST_F(ItemsTest, HomeReachedThroughALinkIsRefusedForWalks) {
  H.Write(H.Home / "keep.tmp");
  fs::create_directories(H.Outside);
  fs::create_directory_symlink(H.Home, H.Outside / "homelink");
  fs::create_directories(H.Outside / "via");
  auto del = Make<TXUIDelFilesItem>();
  // homelink points back at home, so walking it would reach keep.tmp.
  del->FolderName = (H.Outside / "homelink").string();  // the named folder is itself a link
  del->Filter = "*.tmp";
  EXPECT_FALSE(del->Execute());
  EXPECT_TRUE(fs::exists(H.Home / "keep.tmp"));
}

// --- many files ---

TEST_F(ItemsTest, DeletingFilesGoesDeepestFirstAndLeavesFoldersAndLinkedWorlds) {
  FillOutside(H.Outside);
  // Each of three levels holds a lowercase .tmp, an uppercase .LOG to test case-blind filters, a
  // keeper and the planted links.
  for (const char* sub : {"", "one", "one/two"}) {
    H.Write(App() / sub / "a.tmp");
    H.Write(App() / sub / "b.LOG");
    H.Write(App() / sub / "keep.txt");
    PlantLinks(App() / sub, H.Outside);
  }
  const auto before = Listing(H.Outside);
  auto del = Make<TXUIDelFilesItem>();
  // A trailing slash on the folder name is accepted.
  del->FolderName = App().string() + "/";
  del->Filter = "*.tmp;*.log";
  del->IncludeSubFolders = true;
  EXPECT_TRUE(del->Execute());
  for (const char* sub : {"", "one", "one/two"}) {
    EXPECT_FALSE(fs::exists(App() / sub / "a.tmp")) << sub;
    EXPECT_FALSE(fs::exists(App() / sub / "b.LOG")) << sub;
    EXPECT_TRUE(fs::exists(App() / sub / "keep.txt")) << sub;
    // Folders are emptied of their matches but never removed themselves.
    EXPECT_TRUE(fs::is_directory(App() / sub)) << sub;
    // The link named like a match goes; what it points to stays.
    EXPECT_FALSE(fs::exists(fs::symlink_status(App() / sub / "evil.tmp"))) << sub;
    EXPECT_TRUE(fs::is_symlink(App() / sub / "outdir")) << sub;
  }
  // outdir and loop lead outside or back in, yet nothing outside changed.
  EXPECT_EQ(Listing(H.Outside), before);
}

TEST_F(ItemsTest, RenamingFilesSwapsExtensionsByPosition) {
  FillOutside(H.Outside);
  H.Write(App() / "a.bak", "A");
  H.Write(App() / "sub/c.bak", "C");
  H.Write(App() / "b.old", "B");
  PlantLinks(App(), H.Outside);
  PlantLinks(App() / "sub", H.Outside);
  const auto before = Listing(H.Outside);
  auto ren = Make<TXUIRenameFilesItem>();
  ren->FolderName = App().string();
  // Source and target patterns pair by position, so *.bak becomes *.dll.
  ren->SourceFilter = "*.bak";
  ren->Filter = "*.dll";
  ren->IncludeSubFolders = true;
  EXPECT_TRUE(ren->Execute());
  EXPECT_EQ(TempHome::Read(App() / "a.dll"), "A");
  EXPECT_EQ(TempHome::Read(App() / "sub/c.dll"), "C");
  EXPECT_FALSE(fs::exists(App() / "a.bak"));
  EXPECT_TRUE(fs::is_symlink(App() / "evil.bak"));  // links are not renamed
  // A pattern without a counterpart fails the item; the others still run.
  ren->SourceFilter = "*.old;*.dll";
  ren->Filter = "*.new";
  // *.old pairs with *.new, while *.dll has no partner. The item fails, but b.old is still
  // renamed, and the walk stays at the top level.
  ren->IncludeSubFolders = false;
  EXPECT_FALSE(ren->Execute());
  EXPECT_EQ(TempHome::Read(App() / "b.new"), "B");
  // a.dll is untouched because its pattern had no counterpart.
  EXPECT_TRUE(fs::exists(App() / "a.dll"));
  EXPECT_EQ(Listing(H.Outside), before);
}

TEST_F(ItemsTest, CopyingFilesHandsBackAReversalThatUndoesIt) {
  FillOutside(H.Outside);
  H.Write(H.Dir.Path() / "src/x.dat", "X");
  H.Write(H.Dir.Path() / "src/deep/y.dat", "Y");
  H.Write(H.Dir.Path() / "src/z.txt", "Z");
  // The source folder holds links to the outside, which must not be copied.
  PlantLinks(H.Dir.Path() / "src", H.Outside);
  auto copy = Make<TXUICopyFilesItem>();
  copy->SourceFolder = (H.Dir.Path() / "src").string();
  copy->FolderName = App().string();
  copy->Filter = "*.dat";
  copy->IncludeSubFolders = true;
  copy->SaveUndo = true;
  TXUIItemPtr undo;
  ASSERT_TRUE(copy->Execute(&undo));
  EXPECT_EQ(TempHome::Read(App() / "x.dat"), "X");
  EXPECT_EQ(TempHome::Read(App() / "deep/y.dat"), "Y");
  // z.txt misses the *.dat filter, and the outdir link is not carried over.
  EXPECT_FALSE(fs::exists(App() / "z.txt"));
  EXPECT_FALSE(fs::exists(App() / "outdir"));
  // The reversal of a copy is a DelFiles item over the same folder and filter.
  ASSERT_NE(dynamic_cast<TXUIDelFilesItem*>(undo.get()), nullptr);
  EXPECT_TRUE(undo->Execute());
  EXPECT_FALSE(fs::exists(App() / "x.dat"));
  EXPECT_FALSE(fs::exists(App() / "deep/y.dat"));
  // The reversal deletes the copied files but leaves the deep folder that the copy created.
  EXPECT_TRUE(fs::is_directory(App() / "deep"));
}

TEST_F(ItemsTest, FileItemsWriteTheirBytesAndDate) {
  auto file = Make<TXUIFileItem>();
  file->FileName = (App() / "f.bin").string();
  const std::string bytes = "payload";
  file->Data.DataStream.Write(bytes.data(), 7);
  file->Data.TimeStamp = *TXDateTime::FromCivil(2020, 5, 6, 7, 8, 10);
  file->SaveUndo = true;
  fs::create_directories(App());
  fs::create_symlink(H.Outside / "target", App() / "f.bin");  // replaced, never written through
  TXUIItemPtr undo;
  ASSERT_TRUE(file->Execute(&undo));
  EXPECT_EQ(TempHome::Read(App() / "f.bin"), "payload");
  EXPECT_FALSE(fs::is_symlink(App() / "f.bin"));
  // The link's target was never created, because the link was replaced rather than written
  // through.
  EXPECT_FALSE(fs::exists(H.Outside / "target"));
  const auto written = fs::last_write_time(App() / "f.bin");
  const auto expected = file->Data.TimeStamp.ToSystemClock();
  // The file_clock time is converted to system time and must match the stored stamp within 0.01
  // seconds.
  EXPECT_NEAR(std::chrono::duration<double>(std::chrono::file_clock::to_sys(written) - expected).count(), 0, 0.01);
  // Fail-if-exists keeps the file.
  file->Options = TXUIFileOptions::optfFailIfExists;
  // f.bin now exists, so FailIfExists fails.
  EXPECT_FALSE(file->Execute());
  // Confirm without anyone to ask keeps it too; a yes overwrites.
  file->Options = TXUIFileOptions::optfConfirmOverwrite;
  EXPECT_FALSE(file->Execute());
  // From here on, the installed callback answers yes to every overwrite question.
  UIEnvironment().AskOverwrite = [](const TXOverwriteQuestion&, std::string&) { return TXOverwriteAnswer::oaYes; };
  EXPECT_TRUE(file->Execute());
  // The reversal from the first Execute is a DelFile item for f.bin.
  ASSERT_NE(dynamic_cast<TXUIDelFileItem*>(undo.get()), nullptr);
  EXPECT_TRUE(undo->Execute());
  EXPECT_FALSE(fs::exists(App() / "f.bin"));
}

TEST_F(ItemsTest, RenameAnswerWritesUnderTheNewName) {
  H.Write(App() / "f.txt", "old");
  auto file = Make<TXUITextFileItem>();
  file->FileName = (App() / "f.txt").string();
  file->Text = "new";
  file->Options = TXUIFileOptions::optfRename;
  int asked = 0;
  // The callback checks that renaming was offered. It first returns the taken name, so the item
  // must ask again, and the second answer, g.txt, is free.
  UIEnvironment().AskOverwrite = [&](const TXOverwriteQuestion& q, std::string& name) {
    EXPECT_TRUE(q.OfferRename);
    name = ++asked == 1 ? "f.txt" : "g.txt";  // taken first, then free
    return TXOverwriteAnswer::oaRename;
  };
  EXPECT_TRUE(file->Execute());
  // The original file keeps its content, and the new text goes to the renamed file.
  EXPECT_EQ(TempHome::Read(App() / "f.txt"), "old");
  EXPECT_EQ(TempHome::Read(App() / "g.txt"), "new");
}

TEST_F(ItemsTest, NewerRulesCompareDates) {
  const std::string path = H.Write(App() / "f.bin", "old");
  auto file = Make<TXUIFileItem>();
  file->FileName = path;
  file->Options = TXUIFileOptions::optfIfNewer;
  file->Data.DataStream.Write("new", 3);
  file->Data.TimeStamp = *TXDateTime::FromCivil(2001, 1, 1);  // older than the file
  EXPECT_FALSE(file->Execute());
  EXPECT_EQ(TempHome::Read(path), "old");
  // A stamp far in the future is newer than the file's modification time, so the data is written.
  file->Data.TimeStamp = *TXDateTime::FromCivil(2200, 1, 1);
  EXPECT_TRUE(file->Execute());
  EXPECT_EQ(TempHome::Read(path), "new");
}

TEST_F(ItemsTest, SingleCopyAndRenameItems) {
  H.Write(App() / "src.txt", "S");
  auto copy = Make<TXUICopyFileItem>();
  copy->SourceName = (App() / "src.txt").string();
  copy->FileName = (App() / "dst.txt").string();
  EXPECT_TRUE(copy->Execute());
  EXPECT_EQ(TempHome::Read(App() / "dst.txt"), "S");
  auto ren = Make<TXUIRenameFileItem>();
  ren->SourceName = (App() / "dst.txt").string();
  ren->FileName = (App() / "moved.txt").string();
  EXPECT_TRUE(ren->Execute());
  EXPECT_FALSE(fs::exists(App() / "dst.txt"));
  EXPECT_EQ(TempHome::Read(App() / "moved.txt"), "S");
  EXPECT_FALSE(ren->Execute());  // the source is gone now
  // A linked source is not copied.
  fs::create_symlink(H.Outside / "secret", App() / "linked");
  // The target is written after the link, so the link resolves to a real file, and the copy still
  // fails.
  H.Write(H.Outside / "secret", "no");
  copy->SourceName = (App() / "linked").string();
  EXPECT_FALSE(copy->Execute());
}

// --- groups and shortcuts ---

TEST_F(ItemsTest, GroupsAndShortcutsLiveInTheXdgFolders) {
  // Groups become folders under the XDG applications folder in home.
  const fs::path apps = H.Home / ".local/share/applications";
  auto group = Make<TXUIGroupItem>();
  group->GroupName = "Brindle";
  group->SaveUndo = true;
  TXUIItemPtr groupUndo;
  ASSERT_TRUE(group->Execute(&groupUndo));
  EXPECT_TRUE(fs::is_directory(apps / "Brindle"));

  auto icon = Make<TXUIIconItem>();
  // A .lnk name is written as a .desktop file with the same stem inside the group's folder.
  icon->LinkName = "Brindle/Recoverer.lnk";
  icon->FileName = "/opt/brindle/recoverer";
  icon->Parameters = "--card \"my card\"";
  icon->Description = "Recover photos";
  icon->SaveUndo = true;
  TXUIItemPtr iconUndo;
  ASSERT_TRUE(icon->Execute(&iconUndo));
  const fs::path desktop = apps / "Brindle/Recoverer.desktop";
  const std::string text = TempHome::Read(desktop);
  // The quoted parameter becomes a single argument in the Exec line.
  EXPECT_EQ(DesktopEntryExec(text), (std::vector<std::string>{"/opt/brindle/recoverer", "--card", "my card"}));
  EXPECT_NE(text.find("Comment=Recover photos"), std::string::npos);
  auto* del = dynamic_cast<TXUIDelFileItem*>(iconUndo.get());
  ASSERT_NE(del, nullptr);
  // The shortcut's reversal deletes the .desktop file it wrote.
  EXPECT_EQ(del->FileName, desktop.string());

  // The group stays while the shortcut is in it.
  auto delGroup = Make<TXUIDelGroupItem>();
  delGroup->GroupName = "Brindle";
  // The group cannot be removed while the shortcut is still inside it.
  EXPECT_FALSE(delGroup->Execute());
  auto delIcon = Make<TXUIDelIconItem>();
  delIcon->LinkName = "Brindle/Recoverer.lnk";
  EXPECT_TRUE(delIcon->Execute());
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_TRUE(delIcon->Execute());   // missing shortcut
  EXPECT_TRUE(delGroup->Execute());
  EXPECT_FALSE(fs::exists(apps / "Brindle"));
  EXPECT_TRUE(delGroup->Execute());  // missing group
  // The applications folder itself always survives group deletion.
  EXPECT_TRUE(fs::is_directory(apps));
  // An empty group name would be the special folder itself.
  delGroup->GroupName = "";
  EXPECT_FALSE(delGroup->Execute());
  delGroup->GroupName = "..";
  // ".." is refused as well, since it would climb above the special folder.
  EXPECT_FALSE(delGroup->Execute());
  EXPECT_TRUE(fs::is_directory(apps));
}

TEST_F(ItemsTest, DesktopShortcutsOnlyWhenAsked) {
  auto icon = Make<TXUIIconItem>();
  icon->FolderID = 0x10;
  icon->IsDesktop = true;
  icon->LinkName = "Recoverer";
  icon->FileName = "/opt/brindle/recoverer";
  // Execute succeeds but writes nothing until CreateDesktopShortcuts is set. After that, the
  // shortcut lands in home's Desktop folder.
  EXPECT_TRUE(icon->Execute());
  EXPECT_FALSE(fs::exists(H.Home / "Desktop/Recoverer.desktop"));
  UIEnvironment().CreateDesktopShortcuts = true;
  EXPECT_TRUE(icon->Execute());
  EXPECT_TRUE(fs::exists(H.Home / "Desktop/Recoverer.desktop"));
  auto del = Make<TXUIDelIconItem>();
  del->FolderID = 0x10;
  del->LinkName = "Recoverer";
  // The delete removes the desktop shortcut from the same folder.
  EXPECT_TRUE(del->Execute());
  EXPECT_FALSE(fs::exists(H.Home / "Desktop/Recoverer.desktop"));
}

TEST_F(ItemsTest, UnmappedSpecialFoldersFail) {
  auto group = Make<TXUIGroupItem>();
  group->FolderID = 0x24;  // the Windows folder
  group->GroupName = "x";
  // A special folder with no local mapping fails both creating a group and deleting a shortcut.
  EXPECT_FALSE(group->Execute());
  auto del = Make<TXUIDelIconItem>();
  del->FolderID = 0x25;
  del->LinkName = "x";
  EXPECT_FALSE(del->Execute());
}

// --- registry ---

TEST_F(ItemsTest, RegistryKeysAndValuesOfEveryType) {
  auto key = Make<TXUIRegKeyItem>();
  // Surrounding spaces in the key name are trimmed, as the check without them shows.
  key->KeyName = "  Software\\Brindle\\Lyx7  ";
  key->SaveUndo = true;
  TXUIItemPtr keyUndo;
  ASSERT_TRUE(key->Execute(&keyUndo));
  // Hive(false) is the user store, and Hive(true) is the machine store, as the rights test below
  // shows.
  IXRegistry* hive = UIEnvironment().Hive(false);
  ASSERT_NE(hive, nullptr);
  EXPECT_TRUE(hive->KeyExists("Software\\Brindle\\Lyx7"));

  struct Case {
    TXUIRegValues Type;
    const char* Text;
    TXRegistryValue Expected;
  };
  // dbl packs a double's 8 bytes as a binary value, the form expected for float, date and time
  // types.
  const auto dbl = [](double d) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &d, 8);
    return TXRegistryValue::Binary(b);
  };
  // Booleans accept words and any nonzero number. Integers that fail to parse store 0.
  const Case cases[] = {
      {TXUIRegValues::optrBoolean, "True", TXRegistryValue::UInt32(1)},
      {TXUIRegValues::optrBoolean, "f", TXRegistryValue::UInt32(0)},
      {TXUIRegValues::optrBoolean, "7", TXRegistryValue::UInt32(1)},
      {TXUIRegValues::optrBoolean, "0", TXRegistryValue::UInt32(0)},
      {TXUIRegValues::optrString, "C:/x", TXRegistryValue::String("C:/x")},
      {TXUIRegValues::optrInteger, "42", TXRegistryValue::UInt32(42)},
      {TXUIRegValues::optrInteger, "abc", TXRegistryValue::UInt32(0)},
      {TXUIRegValues::optrFloat, "1.5", dbl(1.5)},
      {TXUIRegValues::optrDateTime, "45000.25", dbl(45000.25)},
      {TXUIRegValues::optrDate, "45000", dbl(45000)},
      {TXUIRegValues::optrTime, "5", dbl(0.5)},
  };
  for (const Case& c : cases) {
    auto val = Make<TXUIRegValItem>();
    val->KeyName = "Software\\Brindle\\Lyx7\\Values";
    val->ValueName = "V";
    val->ValueType = c.Type;
    val->Value = c.Text;
    // Every case rewrites the same value V, so each check sees only the type just written.
    ASSERT_TRUE(val->Execute()) << c.Text;
    EXPECT_EQ(hive->ReadValue("Software\\Brindle\\Lyx7\\Values", "V"), c.Expected) << c.Text;
  }
  auto val = Make<TXUIRegValItem>();
  val->KeyName = "Software\\Brindle\\Lyx7\\Values";
  val->ValueName = "V";
  // V exists from the loop above, so FailIfExists fails.
  val->Options = TXUIRegOptions::optrFailIfExists;
  EXPECT_FALSE(val->Execute());

  auto delVal = Make<TXUIDelRegValItem>();
  delVal->KeyName = "Software\\Brindle\\Lyx7\\Values";
  delVal->ValueName = "V";
  EXPECT_TRUE(delVal->Execute());
  EXPECT_FALSE(hive->ReadValue("Software\\Brindle\\Lyx7\\Values", "V"));
  delVal->KeyName = "Software\\Nobody";
  EXPECT_TRUE(delVal->Execute());  // a missing key is success
  // Deleting a value under a missing key does not create the key.
  EXPECT_FALSE(hive->KeyExists("Software\\Nobody"));

  ASSERT_NE(dynamic_cast<TXUIDelRegKeyItem*>(keyUndo.get()), nullptr);
  EXPECT_TRUE(keyUndo->Execute());
  EXPECT_FALSE(hive->KeyExists("Software\\Brindle\\Lyx7"));
  // The key's reversal removes Lyx7 only, and its parent key stays.
  EXPECT_TRUE(hive->KeyExists("Software\\Brindle"));
}

TEST_F(ItemsTest, EmptyKeysNeverNameTheHiveRoot) {
  IXRegistry* hive = UIEnvironment().Hive(false);
  ASSERT_TRUE(hive->WriteValue("Software\\Keep", "v", TXRegistryValue::String("x")));
  // Each name reduces to nothing once trimmed of spaces and backslashes, and each is refused, so
  // Software\Keep survives.
  for (const char* name : {"", "   ", "\\", "\\\\\\"}) {
    auto del = Make<TXUIDelRegKeyItem>();
    del->KeyName = name;
    EXPECT_FALSE(del->Execute()) << name;
  }
  EXPECT_TRUE(hive->ReadValue("Software\\Keep", "v"));
}

TEST_F(ItemsTest, TheMachineRootFallsBackToTheUserWithoutRights) {
  // Without rights, an item aimed at the machine root works in the user store.
  UIEnvironment().AdminRights = false;
  IXRegistry* user = UIEnvironment().Hive(false);
  ASSERT_TRUE(user->CreateKey("Software\\Brindle\\Machine"));
  auto del = Make<TXUIDelRegKeyItem>();
  del->RootID = kRegLocalMachine;
  del->KeyName = "Software\\Brindle\\Machine";
  EXPECT_TRUE(del->Execute());
  EXPECT_FALSE(user->KeyExists("Software\\Brindle\\Machine"));
  // With the rights, the machine's own hive is used.
  UIEnvironment().AdminRights = true;
  auto key = Make<TXUIRegKeyItem>();
  key->RootID = kRegLocalMachine;
  key->KeyName = "Software\\Brindle\\Machine";
  EXPECT_TRUE(key->Execute());
  // With rights, the key goes to the machine store, and the user store is left alone.
  EXPECT_TRUE(UIEnvironment().Hive(true)->KeyExists("Software\\Brindle\\Machine"));
  EXPECT_FALSE(user->KeyExists("Software\\Brindle\\Machine"));
  // Roots without a store here fail.
  key->RootID = kRegClassesRoot;
  EXPECT_FALSE(key->Execute());
}

TEST_F(ItemsTest, TheAdministratorTestFollowsTheMachineStoresPermissions) {
  // Root ignores file permissions, so the read-only check below would not hold.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everything";
  EXPECT_TRUE(TestAdministratorRights());  // creatable in the temporary home
  UIEnvironment().Hive(true);              // creates the machine's database
  // The stores are closed before the machine store's file permissions are changed.
  UIEnvironment().CloseHives();
  const std::string path = RegistryStorePath(TXRegistryHive::rhLocalMachine);
  ASSERT_TRUE(fs::exists(path));
  ::chmod(path.c_str(), 0444);
  // Once the machine store file is read-only, the test reports no rights.
  EXPECT_FALSE(TestAdministratorRights());
}

// --- ini, system and message items ---

TEST_F(ItemsTest, ProfileItemsWriteRealIniFiles) {
  // The default profile type writes a system ini under ~/.config/Brindle. Reading it with
  // lowercase names shows that lookups ignore case.
  auto p = Make<TXUISysProfilesItem>();
  p->SectionName = "Brindle";
  p->KeyName = "Path";
  p->Value = "/opt/brindle";
  ASSERT_TRUE(p->Execute());
  const fs::path system = H.Home / ".config/Brindle/win.ini";
  TXIniFile ini;
  int error = 0;
  ASSERT_TRUE(ini.Load(system.string(), error));
  EXPECT_EQ(ini.Read("brindle", "path"), "/opt/brindle");
  p->Value = "";  // deletes the key
  ASSERT_TRUE(p->Execute());
  ASSERT_TRUE(ini.Load(system.string(), error));
  EXPECT_FALSE(ini.Read("Brindle", "Path"));
  // Deleting the last key keeps its section.
  EXPECT_TRUE(ini.HasSection("Brindle"));

  const std::string own = H.Write(App() / "app.ini", "; kept\n[Other]\na=1\n[Main]\nx=1\ny=2\n");
  auto section = Make<TXUISysProfilesItem>();
  section->ProfileType = TXUISysProfileType::optPrivateProfileSection;
  section->FileName = own;
  section->SectionName = "Main";
  // The section is replaced as a whole by the CRLF-separated lines. x disappears, [Other] and the
  // comment line are kept.
  section->Value = "z=3\r\nw=4";
  ASSERT_TRUE(section->Execute());
  ASSERT_TRUE(ini.Load(own, error));
  EXPECT_FALSE(ini.Read("Main", "x"));
  EXPECT_EQ(ini.Read("Main", "w"), "4");
  EXPECT_EQ(ini.Read("Other", "a"), "1");
  EXPECT_NE(TempHome::Read(own).find("; kept"), std::string::npos);
  section->Value = "";
  // An empty value removes the whole section.
  ASSERT_TRUE(section->Execute());
  ASSERT_TRUE(ini.Load(own, error));
  EXPECT_FALSE(ini.HasSection("Main"));
  section->FileName = "relative.ini";
  // A relative ini path is refused.
  EXPECT_FALSE(section->Execute());
}

TEST_F(ItemsTest, XIniAndSystemParameterItems) {
  EXPECT_FALSE(Make<TXUIXIniItem>()->Execute());
  EXPECT_TRUE(Make<TXUIDelXIniItem>()->Execute());
  auto sys = Make<TXUISysParametersItem>();
  // The system-parameters item records a note naming the action number instead of acting.
  sys->Action = 20;
  EXPECT_TRUE(sys->Execute());
  ASSERT_EQ(UIEnvironment().Notes.size(), 1u);
  EXPECT_NE(UIEnvironment().Notes[0].find("20"), std::string::npos);
}

TEST_F(ItemsTest, MessageItemsReachTheNamedWindows) {
  EXPECT_FALSE(Make<TXUIMessageItem>()->Execute());  // neither name nor number
  // A message window in another process (this process's own are left out): it ends
  // when asked to terminate.
  int in[2], out[2];
  // One pipe feeds the child's standard input, and the other collects the lines it prints.
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  // The child becomes the helper in window mode with the title "Lyx". _exit(127) runs only if
  // execl fails.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(APP_SERVICE_HELPER, APP_SERVICE_HELPER, "window", "Lyx", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // readLine reads one byte at a time until a newline or end of file.
  const auto readLine = [&] {
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    return line;
  };
  // "ready" shows the window exists before any message is sent.
  ASSERT_EQ(readLine(), "ready");
  auto msg = Make<TXUIMessageItem>();
  msg->WndClass = kMsgWindowClass;
  msg->WndTitle = "Another title";
  msg->MsgName = kActivateApplicationMessage;
  msg->wParam = 2;
  msg->Options = TXUIMessageOptions::optmSendTimeout;
  msg->Timeout = 2000;
  EXPECT_TRUE(msg->Execute());  // no such window: nothing reached, still done
  int status = 0;
  // WNOHANG returning 0 means the child is still running after the unmatched message.
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0);
  msg->WndTitle = "Lyx";
  EXPECT_TRUE(msg->Execute());
  // The helper prints "terminate" once the message reaches its window.
  EXPECT_EQ(readLine(), "terminate");
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  ::close(in[1]);
  ::close(out[0]);
}

TEST_F(ItemsTest, ExecuteItemsRunWithArgumentsInTheirFolder) {
  fs::create_directories(App());
  auto run = Make<TXUIExecuteItem>();
  run->FileName = "/bin/sh";
  // The quoted command stays one argument for -c, and the relative out.txt lands in WorkingFolder.
  run->Parameters = "-c \"echo ran > out.txt\"";
  run->WorkingFolder = App().string();
  int pumped = 0;
  // Pump captures a local counter by reference, so it is cleared after the run to keep later code
  // from calling into a finished test.
  UIEnvironment().Pump = [&] { ++pumped; };
  EXPECT_TRUE(run->Execute());
  UIEnvironment().Pump = nullptr;
  EXPECT_EQ(TempHome::Read(App() / "out.txt"), "ran\n");
  run->FileName = (App() / "missing-program").string();
  EXPECT_FALSE(run->Execute());
  run->FileName = "sh";  // never searched for
  EXPECT_FALSE(run->Execute());
}

TEST_F(ItemsTest, DescriptionsNameWhatTheItemActsOn) {
  auto files = Make<TXUIDelFilesItem>();
  files->FolderName = "/a/";
  files->Filter = "*.tmp";
  // The description joins the folder and the filter.
  EXPECT_EQ(files->GetDescription(), "/a/*.tmp");
  auto key = Make<TXUIDelRegKeyItem>();
  key->KeyName = "Software\\X";
  EXPECT_EQ(key->GetDescription(), "Software\\X");
  EXPECT_EQ(Make<TXUISysParametersItem>()->GetDescription(), "");
  EXPECT_EQ(Make<TXUITextItem>()->Section, TXUISection::isText);
  EXPECT_EQ(Make<TXUIRegSearchVersionItem>()->Section, TXUISection::isSearch);
  // These checks cover the defaults a new item gets: its section, the group's folder id and the
  // always condition.
  EXPECT_EQ(Make<TXUIGroupItem>()->FolderID, 2);
  EXPECT_TRUE(Make<TXUIDelFileItem>()->Condition.Contains(TXUICondition::cdAlways));
}

}  // namespace
