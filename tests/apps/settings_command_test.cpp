// recoverer-cli settings: dump, load and reset on a private configuration folder, and scans
// that follow the stored selection.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "tests/apps/cli_fixture.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every test in this program keeps its settings in a temporary folder, never the user's.
class TXPrivateConfig : public ::testing::Environment {
 public:
  // Runs once before every test, pointing settings at a temporary folder. That folder exists for
  // as long as this environment object.
  void SetUp() override { setenv("XDG_CONFIG_HOME", (Dir_.Path() / "config").c_str(), 1); }

 private:
  TempDir Dir_;
};
// Registration happens during static initialisation, and gtest takes ownership of the object. The
// pointer is kept only so the call is made.
[[maybe_unused]] const auto* const kPrivateConfig = ::testing::AddGlobalTestEnvironment(new TXPrivateConfig);

void WriteText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Changes only the first match. A missing `from` fails the test but returns the text unchanged, so
// later checks still run.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The settings text that sets only the given switches.
std::string Switches(const std::vector<std::pair<std::string, bool>>& switches) {
  // For example, {{"_png", false}} gives `<?xml version="1.0"?><objects><o><o name="FileTypes"><p
  // name="_png">False</p></o></o></objects>`.
  std::string text = "<?xml version=\"1.0\"?><objects><o><o name=\"FileTypes\">";
  for (const auto& [name, on] : switches)
    text += "<p name=\"" + name + "\">" + (on ? "True" : "False") + "</p>";
  return text + "</o></o></objects>";
}

class SettingsCommandTest : public CliFixture {
 protected:
  // Each test gets its own config folder under its fixture directory. The global environment's
  // value is saved here and put back in TearDown.
  void SetUp() override {
    Saved_ = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  }
  void TearDown() override { setenv("XDG_CONFIG_HOME", Saved_.c_str(), 1); }

  std::string Dump() {
    EXPECT_EQ(Run("settings dump"), 0) << Err();
    return Out();
  }

  std::string Config = Dir / "config";
  // The settings store file. The damaged-store test overwrites it directly.
  std::string Store = Config + "/Brindle/registry.sqlite";

 private:
  std::string Saved_;
};

TEST_F(SettingsCommandTest, AFreshUserGetsTheDefaultsAndNothingIsWritten) {
  const std::string text = Dump();
  // The dump begins with a UTF-8 declaration, CRLF line ends and two-space indentation.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<objects>\r\n  <o>\r\n", 0), 0u) << text;
  for (const char* on : {"ShowThumbnails", "Images", "_jpg", "_cr2", "_mp4", "_wma"})
    EXPECT_NE(text.find("name=\"" + std::string(on) + "\">True<"), std::string::npos) << on;
  for (const char* off : {"_png", "_mrw", "_wav"})
    EXPECT_NE(text.find("name=\"" + std::string(off) + "\">False<"), std::string::npos) << off;
  EXPECT_NE(text.find("<p name=\"lgID\">9</p>"), std::string::npos);
  // A dump alone must not create the config folder.
  EXPECT_FALSE(fs::exists(Config)) << "looking changes nothing";
}

TEST_F(SettingsCommandTest, DumpEditLoadDumpGivesTheEditBack) {
  std::string text = Dump();
  // Each Replace also checks the default, because a missing default value fails the test.
  text = Replace(text, "\"_png\">False<", "\"_png\">True<");
  text = Replace(text, "\"_jpg\">True<", "\"_jpg\">False<");
  text = Replace(text, "\"Sort\">0<", "\"Sort\">4<");
  text = Replace(text, "\"ShowThumbnails\">True<", "\"ShowThumbnails\">False<");
  WriteText(Dir / "edited.xml", text);
  ASSERT_EQ(Run("settings load " + (Dir / "edited.xml")), 0) << Err();
  // Loading and dumping again gives the edited text back byte for byte.
  EXPECT_EQ(Dump(), text);

  // From standard input, and text that names only some settings changes only those.
  WriteText(Dir / "part.xml", Switches({{"_png", false}}));
  // The name `-` makes load read its text from standard input.
  ASSERT_EQ(Run("settings load - <" + (Dir / "part.xml")), 0) << Err();
  // Only `_png` goes back to False. The earlier edits to `_jpg`, Sort and ShowThumbnails stay.
  EXPECT_EQ(Dump(), Replace(text, "\"_png\">True<", "\"_png\">False<"));

  ASSERT_EQ(Run("settings reset"), 0) << Err();
  const std::string defaults = Dump();
  EXPECT_NE(defaults.find("\"_jpg\">True<"), std::string::npos);
  EXPECT_NE(defaults.find("\"Sort\">0<"), std::string::npos);
}

TEST_F(SettingsCommandTest, TextThatIsNotSettingsStoresNothing) {
  WriteText(Dir / "edited.xml", Switches({{"_png", true}}));
  ASSERT_EQ(Run("settings load " + (Dir / "edited.xml")), 0) << Err();
  const std::string before = Dump();
  // The text lacks its closing tags, so it is not settings text.
  WriteText(Dir / "bad.xml", "<objects><o><p name=\"Sort\">4</p>");  // cut short
  EXPECT_EQ(Run("settings load " + (Dir / "bad.xml")), 2);
  EXPECT_NE(Err().find("not settings text"), std::string::npos) << Err();
  EXPECT_EQ(Run("settings load " + (Dir / "missing.xml")), 2);
  EXPECT_EQ(Run("settings load"), 2) << "FILE is required";
  // None of the three failed loads changed the store.
  EXPECT_EQ(Dump(), before);
}

TEST_F(SettingsCommandTest, ScanFollowsTheStoredSelectionAndTypesOverrideOneRun) {
  const std::string card = Card();
  // Switching off the Images group hides every picture type from the scan.
  WriteText(Dir / "video.xml", Switches({{"Images", false}}));
  ASSERT_EQ(Run("settings load " + (Dir / "video.xml")), 0) << Err();
  ASSERT_EQ(Run("scan " + card + " --quiet --json -"), 0) << Err();
  std::string json = Out();
  EXPECT_NE(json.find("MVI_0008.MP4"), std::string::npos) << json;
  EXPECT_EQ(json.find(".JPG"), std::string::npos) << "pictures are switched off";

  const std::string stored = Dump();
  ASSERT_EQ(Run("scan " + card + " --quiet --types jpg --json -"), 0) << Err();
  json = Out();
  EXPECT_NE(json.find("IMG_0001.JPG"), std::string::npos);
  EXPECT_EQ(json.find("MVI_0008.MP4"), std::string::npos);
  // `--types` narrows one run without touching the stored selection.
  EXPECT_EQ(Dump(), stored) << "--types is not stored";
}

TEST_F(SettingsCommandTest, ADamagedStoreIsKeptAsideAndTheDefaultsServe) {
  const std::string defaults = Dump();
  fs::create_directories(Config + "/Brindle");
  // 3000 `#` bytes are not a usable store.
  WriteText(Store, std::string(3000, '#'));
  EXPECT_EQ(Dump(), defaults);
  // The damaged file is renamed with `.corrupt-` in its name and keeps its bytes unchanged.
  EXPECT_NE(Err().find("kept as"), std::string::npos) << Err();
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(Config + "/Brindle"))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(Slurp(kept[0].string()), std::string(3000, '#'));
  // The next change starts a new store beside the kept one.
  ASSERT_EQ(Run("settings reset"), 0) << Err();
  // Reset writes a fresh store at the usual path, while the kept copy stays beside it.
  EXPECT_TRUE(fs::exists(Store));
  EXPECT_TRUE(fs::exists(kept[0]));
}

// Two programs change settings at the same time, each switching on its own types one run
// at a time; no run may undo another's switch.
TEST_F(SettingsCommandTest, ConcurrentLoadsLoseNothing) {
  const std::string text = Dump();
  std::vector<std::string> names;
  // Matches only the type switches, whose names start with an underscore. The default dump holds
  // 77 of them.
  const std::regex switchName("name=\"(_[a-z0-9]+)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), switchName), end; it != end; ++it)
    names.push_back((*it)[1]);
  ASSERT_EQ(names.size(), 77u);
  std::vector<std::pair<std::string, bool>> allOff;
  for (const auto& n : names) allOff.emplace_back(n, false);
  WriteText(Dir / "off.xml", Switches(allOff));
  // All switches start off, so any True found afterwards was set by one of the concurrent loads.
  ASSERT_EQ(Run("settings load " + (Dir / "off.xml")), 0) << Err();

  // Two workers each make 30 runs and use 60 of the 77 names: worker 0 takes names 0–29 and worker
  // 1 takes 30–59.
  constexpr size_t kRuns = 30;
  std::string scripts[2];
  for (size_t w = 0; w < 2; ++w) {
    for (size_t i = 0; i < kRuns; ++i) {
      const std::string file = Dir / ("w" + std::to_string(w) + "_" + std::to_string(i) + ".xml");
      WriteText(file, Switches({{names[w * kRuns + i], true}}));
      // `|| exit 1` ends a worker's chain at its first failed load.
      scripts[w] += std::string(RECOVERER_CLI) + " settings load " + file + " || exit 1; ";
    }
  }
  // Both chains run in the background at once. The script exits 0 only when both `wait` calls
  // report success.
  const std::string both = "(" + scripts[0] + ") & a=$!; (" + scripts[1] + ") & b=$!; wait $a && wait $b";
  ASSERT_EQ(std::system(("sh -c '" + both + "'").c_str()), 0);
  const std::string after = Dump();
  // Every one of the 60 switches must be True. A load that stored a copy read before the other
  // program's write would turn that switch back off.
  for (size_t i = 0; i < 2 * kRuns; ++i)
    EXPECT_NE(after.find("name=\"" + names[i] + "\">True<"), std::string::npos) << names[i];
}

}  // namespace
