/*
 * Checks path macro expansion: the built-in macros that the core application, the system values
 * and the application object add while they live, the now stamp, the case and registry-name
 * markers, the short-path marker, and custom expanders. It also checks switch lookup on a
 * parameter list. The fixture builds its objects in declaration order, the core application on the
 * loop and the application on the core. ExpandPathMacrosAt takes a fixed time, so the stamps can
 * be predicted.
 */
#include "core/app/macros.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/app/core_app.h"
#include "core/app/params.h"
#include "core/app/tarn_app.h"
#include "core/app/tarn_system.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Builds a time on a fixed date at the given hour and minute. The optional returned by FromCivil
// is dereferenced without a check, so only valid clock values may go in.
TXDateTime At(int hour, int minute) { return *TXDateTime::FromCivil(2024, 3, 5, hour, minute); }

// 2024-03-05 is day 45356 after 1899-12-30.
TEST(NowStamp, CountsTenThousandthsOfADayWithoutLeadingZeros) {
  // 12:15 is 12.25/24 = 0.5104166 of a day, which gives the four digits 5104.
  EXPECT_EQ(NowStamp(At(12, 15)), "45356.5104");
  // 0:30 is 0.0208333 of a day, so the digits 0208 lose their leading zero and print as 208, while
  // 12:00 below keeps its trailing zeros as 5000.
  EXPECT_EQ(NowStamp(At(0, 30)), "45356.208");
  EXPECT_EQ(NowStamp(At(12, 0)), "45356.5000");
  EXPECT_EQ(NowStamp(At(0, 0)), "45356.0");
  // One millisecond before midnight is 0.99999998 of a day. The digits are cut off at 9999, not
  // rounded up into the next day.
  EXPECT_EQ(NowStamp(*TXDateTime::FromCivil(2024, 3, 5, 23, 59, 59, 999)), "45356.9999");
}

class MacroTest : public ::testing::Test {
 protected:
  TXPlainMainLoop Loop;
  TXTarnCoreApp Core{Loop};
  TXTarnSystem System{TXSystemValues{"/win/", "/sys/", "/tmp/", "/opt/", "/home/u/Programs/",
                                     "/home/u/", "/home/u/Desktop/", "/home/u/.local/share/",
                                     "/home/u/Documents/", "/home/u/Music/", "/home/u/Pictures/",
                                     "box", "u"}};
  TXTarnApp App{Core, "/usr/lib/brindle/unwinder", nullptr};

  // Expands at the fixed 12:15 reading, so every now stamp equals 45356.5104.
  std::string Expand(const std::string& text) { return ExpandPathMacrosAt(text, At(12, 15)); }
};

TEST_F(MacroTest, ReplacesEveryMacroCaseSensitivelyAndKeepsUnknownOnes) {
  // <exen> gives the full executable path and <exe> its directory with a trailing slash. Macro
  // names match only in lower case, unknown or unclosed tags stay as written, one macro may appear
  // several times, and <data> gives an empty string in this setup.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<exen>", "/usr/lib/brindle/unwinder"},
      {"<exe>x", "/usr/lib/brindle/x"},
      {"<EXE>x", "<EXE>x"},
      {"<Pf>", "<Pf>"},
      {"<pf>Brindle/<pf>", "/opt/Brindle//opt/"},
      {"<win>|<sys>|<tmp>|<wpf>|<home>|<desk>", "/win/|/sys/|/tmp/|/home/u/Programs/|/home/u/|/home/u/Desktop/"},
      {"<appdata>|<mydoc>|<mymusic>|<mypictures>|<com>|<user>|<data>",
       "/home/u/.local/share/|/home/u/Documents/|/home/u/Music/|/home/u/Pictures/|box|u|"},
      {"<unknown>/<pf", "<unknown>/<pf"},
      {"plain", "plain"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Expand(text), expected) << text;
}

TEST_F(MacroTest, NowTwiceGivesOneStamp) {
  EXPECT_EQ(Expand("a<now>b<now>"), "a45356.5104b45356.5104");
  // The live clock too: both places come from one reading.
  const std::string live = ExpandPathMacros("<now>|<now>");
  const auto bar = live.find('|');
  ASSERT_NE(bar, std::string::npos);
  EXPECT_EQ(live.substr(0, bar), live.substr(bar + 1));
}

TEST_F(MacroTest, LowRunsBeforeUp) {
  // Both markers vanish from the output. Lower-casing applies first, so upper case decides the
  // result when both appear, and upper-case marker names are not recognised.
  EXPECT_EQ(Expand("<up>Mixed<low>Case"), "MIXEDCASE");
  EXPECT_EQ(Expand("<low>Mixed <pf>"), "mixed /opt/");
  EXPECT_EQ(Expand("<LOW>Mixed"), "<LOW>Mixed");
}

TEST_F(MacroTest, RegSanitisesTheRestOfItsLineOnly) {
  // After <reg>, the rest of the line is trimmed, the slash becomes an underscore and the final
  // line break is removed. Text before the marker keeps its slash.
  EXPECT_EQ(Expand("Soft/ware\\<reg> My App/1.0 \r\n"), "Soft/ware\\My App_1.0");
  // The two-byte character and the tab each become a single underscore, the listed punctuation
  // survives, and the other lines stay as they were apart from the final line break.
  EXPECT_EQ(Expand("a/b\r\nK<reg>x\xC3\xBCy\tz!#*-.:_\r\nc/d\r\n"), "a/b\r\nKx_y_z!#*-.:_\r\nc/d");
  // The spaces before the marker are removed too, so nothing is left.
  EXPECT_EQ(Expand("  <reg>"), "");
}

TEST_F(MacroTest, ShortKeepsExistingPathsAndEmptiesMissingOnes) {
  TempDir dir;
  const std::string existing = dir / "file.txt";
  std::ofstream(existing) << "x";
  // A path that exists comes back unchanged.
  EXPECT_EQ(Expand("<short>" + existing), existing);
  // A missing path is replaced by nothing up to the end of its line; the line break and the next
  // line stay.
  EXPECT_EQ(Expand("key=<short>" + dir / "missing" + "\r\nnext"), "key=\r\nnext");
}

TEST_F(MacroTest, ExpandersRunInRegistrationOrderAndCanBeRemoved) {
  int tag = 0;
  const auto first = [](const std::string& text, void*) { return text + "1"; };
  const auto second = [](const std::string& text, void*) { return text + "2"; };
  // Expanders are identified by function and tag and run after the built-in macros, in the order
  // they were added.
  AddMacroExpander(first, &tag);
  AddMacroExpander(second, &tag);
  EXPECT_EQ(Expand("x"), "x12");
  RemoveMacroExpander(first, &tag);
  EXPECT_EQ(Expand("x"), "x2");
  RemoveMacroExpander(second, &tag);
  RemoveMacroExpander(second, &tag);  // no longer there: nothing happens
  EXPECT_EQ(Expand("x"), "x");
}

TEST(MacroLifetime, FreedObjectsTakeTheirMacrosWithThem) {
  TXPlainMainLoop loop;
  TXTarnCoreApp core{loop};
  {
    TXTarnApp app{core, "/bin/prog", nullptr};
    EXPECT_EQ(ExpandPathMacros("<exe>"), "/bin/");
  }
  // Once the application object is destroyed, <exe> has no expander and stays as written.
  EXPECT_EQ(ExpandPathMacros("<exe>"), "<exe>");
}

TEST(TarnParams, FindsSwitchesAsTheUninstallerNeedsThem) {
  TXTarnParams p({"/usr/bin/unwinder", "/LG:1033", "/admin2", "/FILE:\"/a b/log.xui\"", "/start:"});
  // A name ending in a colon matches as a prefix followed by a value. Other names must equal the
  // whole argument, so /admin misses /admin2 and /lg misses /LG:1033. Matching ignores case, index
  // 0 (the program path) can match, and a name that is not found gives -1.
  const std::vector<std::pair<std::string, int>> cases = {
      {"/lg:", 1}, {"/admin", -1}, {"/admin2", 2}, {"/ADMIN2", 2}, {"/file:", 3},
      {"/usr/bin/unwinder", 0}, {"/start:", 4}, {"/missing:", -1}, {"/lg", -1}};
  for (const auto& [name, index] : cases) EXPECT_EQ(p.IndexOfSwitch(name), index) << name;
  EXPECT_TRUE(p.HasSwitch("/Admin2"));
  EXPECT_EQ(p.SwitchValue("/lg:"), "1033");
  // The surrounding quotes are removed from the value.
  EXPECT_EQ(p.SwitchValue("/file:"), "/a b/log.xui");
  EXPECT_EQ(p.SwitchValue("/start:"), "");
  EXPECT_EQ(p.SwitchValue("/none:"), "");
  TXTarnParams quoteOnly({"x", "/v:\""});
  // A lone opening quote has no closing partner, so it stays in the value.
  EXPECT_EQ(quoteOnly.SwitchValue("/v:"), "\"");
}

}  // namespace
