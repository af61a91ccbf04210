// INI files: keys and sections without case, other lines kept.
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/temp_dir.h"

namespace {

// Traces how edits behave. Lookups ignore the case of section and key names. A write to an
// existing key replaces its line, using the new spelling "PATH" and no spaces around the "=". A
// new key goes after the last line of its section, but before the blank line. CRLF line endings
// become LF. Deleting k leaves the [Other] header in place.
TEST(IniFile, EditsKeepCommentsAndOtherSections) {
  TXIniFile ini;
  ini.SetText("; top\r\n[Main]\r\nPath = /opt\r\n# note\r\n\r\n[Other]\r\nk=v\r\n");
  EXPECT_EQ(ini.Read("MAIN", "path"), "/opt");
  ini.Write("main", "Extra", "1");
  ini.Write("Main", "PATH", "/usr");
  ini.DeleteKey("Other", "K");
  ini.Write("New", "a", "b");
  EXPECT_EQ(ini.Text(), "; top\n[Main]\nPATH=/usr\n# note\nExtra=1\n\n[Other]\n[New]\na=b\n");
  ini.DeleteSection("other");
  EXPECT_FALSE(ini.HasSection("Other"));
  // WriteSection replaces the whole body of the section, which is why Path is gone afterwards.
  ini.WriteSection("Main", {"x=1"});
  EXPECT_EQ(ini.Read("Main", "x"), "1");
  EXPECT_FALSE(ini.Read("Main", "Path"));
}

TEST(IniFile, LoadsMissingAsEmptyAndRefusesLinks) {
  TempDir d;
  TXIniFile ini;
  int error = 0;
  // A file that does not exist loads as an empty INI and still returns true.
  EXPECT_TRUE(ini.Load(d / "none.ini", error));
  ini.Write("S", "k", "v");
  ASSERT_TRUE(ini.Save(d / "a.ini", error));
  TXIniFile again;
  ASSERT_TRUE(again.Load(d / "a.ini", error));
  EXPECT_EQ(again.Read("s", "K"), "v");
  std::filesystem::create_symlink(d / "a.ini", d.Path() / "link.ini");
  // Loading through a symlink is refused, even though the link points to a valid file.
  EXPECT_FALSE(again.Load(d / "link.ini", error));
}

}  // namespace
