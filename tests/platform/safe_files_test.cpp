// No-follow file operations: walks, removal and replacing writes around planted links.
#include "platform/safe_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A missing file gives an empty string, since the stream reads
// nothing.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a folder with a plain file, a subfolder, a link to that subfolder and a link to a missing
// path. It checks that the listing reports both links as links, whether or not their targets
// exist.
TEST(SafeFiles, ListingTypesEntriesWithoutFollowingLinks) {
  TempDir d;
  fs::create_directories(d.Path() / "w/sub");
  std::ofstream(d.Path() / "w/file") << "x";
  fs::create_symlink(d.Path() / "w/sub", d.Path() / "w/dirlink");
  fs::create_symlink(d.Path() / "nowhere", d.Path() / "w/dangling");
  int error = 0;
  TXFd w = OpenFolder((d.Path() / "w").string(), error);
  ASSERT_TRUE(w.Valid());
  std::map<std::string, TXEntryType> types;
  for (const TXFolderEntry& e : ListFolder(w.Get())) types[e.Name] = e.Type;
  EXPECT_EQ(types, (std::map<std::string, TXEntryType>{{"file", TXEntryType::etFile},
                                                       {"sub", TXEntryType::etFolder},
                                                       {"dirlink", TXEntryType::etLink},
                                                       {"dangling", TXEntryType::etLink}}));
  // Links are never opened as folders, from a path or inside a walk.
  EXPECT_FALSE(OpenFolder((d.Path() / "w/dirlink").string(), error).Valid());
  EXPECT_FALSE(OpenSubFolder(w.Get(), "dirlink", error).Valid());
  EXPECT_TRUE(OpenSubFolder(w.Get(), "sub", error).Valid());
  // Removal takes the link itself and never a folder.
  EXPECT_TRUE(RemoveEntryAt(w.Get(), "dirlink", error));
  EXPECT_TRUE(fs::is_directory(d.Path() / "w/sub"));
  EXPECT_FALSE(RemoveEntryAt(w.Get(), "sub", error));
  EXPECT_TRUE(RemoveEntryAt(w.Get(), "missing", error));
  // "w" still holds file, sub and dangling, so RemoveEmptyFolder fails.
  EXPECT_FALSE(RemoveEmptyFolder((d.Path() / "w").string(), error));
}

// Both names in "w" are links to a file outside it, whose content must stay "keep" after every
// call.
TEST(SafeFiles, WritesReplaceLinksInsteadOfWritingThroughThem) {
  TempDir d;
  fs::create_directories(d.Path() / "w");
  std::ofstream(d.Path() / "outside") << "keep";
  fs::create_symlink(d.Path() / "outside", d.Path() / "w/target");
  fs::create_symlink(d.Path() / "outside", d.Path() / "w/source");
  int error = 0;
  TXFd w = OpenFolder((d.Path() / "w").string(), error);
  const std::string bytes = "new";
  // The write replaces the link "target" with a regular file holding the new bytes, rather than
  // writing through to "outside".
  ASSERT_TRUE(WriteFileAt(w.Get(), "target", std::span(reinterpret_cast<const uint8_t*>(bytes.data()), 3), {}, error));
  EXPECT_EQ(Read(d.Path() / "outside"), "keep");
  EXPECT_FALSE(fs::is_symlink(d.Path() / "w/target"));
  EXPECT_EQ(Read(d.Path() / "w/target"), "new");
  // The copy fails because its source is a link, and no "copy" name is created.
  EXPECT_FALSE(CopyFileAt(w.Get(), "source", w.Get(), "copy", error));
  EXPECT_FALSE(fs::exists(d.Path() / "w/copy"));
  ASSERT_TRUE(CopyFileAt(w.Get(), "target", w.Get(), "copy", error));
  EXPECT_EQ(Read(d.Path() / "w/copy"), "new");
  EXPECT_FALSE(ReadFileNoFollow((d.Path() / "w/source").string(), error));
  // No temporary files are left behind.
  size_t count = 0;
  // Counts entries whose names start with ".~". rfind at position 0 is a prefix test.
  for (const auto& e : fs::directory_iterator(d.Path() / "w")) count += e.path().filename().string().rfind(".~", 0) == 0;
  EXPECT_EQ(count, 0u);
}

TEST(SafeFiles, PathsSplitIntoFolderAndName) {
  EXPECT_EQ(SplitPathName("/a/b/c"), (std::pair<std::string, std::string>{"/a/b", "c"}));
  // A trailing slash is dropped before splitting. A name directly under the root keeps "/" as its
  // folder.
  EXPECT_EQ(SplitPathName("/c/"), (std::pair<std::string, std::string>{"/", "c"}));
}

}  // namespace
