// The built-in packs: they load as the programs load them, hold what their sources say,
// hold a text for every id the programs' code uses, and the uninstaller's two languages
// hold the same ids with the same placeholders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "apps/unwinder/lang/unwinder_lang.h"
#include "core/language/app_wizard.h"
#include "tests/core/language/language_fixture.h"
#include "tests/fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using BuiltInPacks = LanguageTest;

// Root of the source tree, fixed at build time; every pack source and scanned folder is looked up
// under it.
const fs::path kRoot = BRINDLE_SOURCE_DIR;

// The ids and texts of a pack as the current language holds them after selection.
std::map<TXTextID, std::string> Texts() {
  // Each text is read back through GetText, so it reflects what lookup does to it, such as turning
  // #13#10 into a line break for ids with bit 31 clear.
  std::map<TXTextID, std::string> texts;
  for (const TXWord& w : CurrentLanguage().Words()) texts.emplace(w.ID, CurrentLanguage().GetText(w.ID));
  return texts;
}

std::map<TXTextID, std::string> SelectedTexts(TXStream& pack, uint32_t appID) {
  // The wizard accepts only a pack whose program id matches AppID: 7000 for the recovery program,
  // 112 for the uninstaller. The checks are expectations, so after a failure the map holds
  // whatever language is current.
  TXAppWizard w;
  w.AppID = appID;
  w.AppVer = 500;
  EXPECT_TRUE(w.AddLanguage(pack));
  EXPECT_TRUE(w.SelectLanguage(0));
  return Texts();
}

// The "$XXXXXXXX"_tx literals, and any other "$XXXXXXXX" string literal, in the C++ sources
// under `folders`.
std::map<TXTextID, std::string> IdsUsedInCode(const std::vector<fs::path>& folders) {
  // Matches a double quote, a dollar sign, exactly eight hex digits and a closing quote, with an
  // optional _tx suffix. Group 1 holds the digits, so "$8600abcd" yields 0x8600ABCD. The match is
  // purely textual, so ids inside comments count.
  static const std::regex literal(R"re("\$([0-9A-Fa-f]{8})"(_tx)?)re");
  std::map<TXTextID, std::string> ids;
  for (const fs::path& folder : folders) {
    // A missing folder is skipped rather than failing the scan.
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      // Only .cpp and .h files are read, so .txt and every other extension is ignored.
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Eight hex digits always fit a 32-bit id. emplace keeps the first file found for an id, and
      // the directory walk has no fixed order, so the file named for a shared id can vary.
      for (auto it = std::sregex_iterator(code.begin(), code.end(), literal); it != std::sregex_iterator(); ++it)
        ids.emplace(static_cast<TXTextID>(std::stoul((*it)[1].str(), nullptr, 16)),
                    fs::relative(entry.path(), kRoot).string());
    }
  }
  return ids;
}

std::vector<fs::path> RecovererFolders() {
  // The recovery folder plus every folder under apps whose name begins with recoverer.
  std::vector<fs::path> folders = {kRoot / "recovery"};
  for (const auto& entry : fs::directory_iterator(kRoot / "apps"))
    if (entry.path().filename().string().starts_with("recoverer")) folders.push_back(entry.path());
  return folders;
}

// The printf conversions of a text, in order ("%s", "%d").
std::vector<std::string> Placeholders(const std::string& text) {
  // Matches optional flags, width and precision, then one letter or a percent sign. For example,
  // "%0.2f GB" gives {"%0.2f"}, and "%%" counts as a conversion of its own.
  static const std::regex conversion(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?[a-zA-Z%])");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator(); ++it)
    found.push_back(it->str());
  return found;
}

TEST_F(BuiltInPacks, RecoveryPackLoadsAsTheProgramLoadsIt) {
  TXStreamBox& box = RecovererLgStream();
  EXPECT_EQ(box.Data.Name, "lgStream");
  EXPECT_TRUE(box.Data.Compressed);
  EXPECT_EQ(box.Data.DataClass, ".xlg");
  TXAppWizard w;
  w.AppID = 7000;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(box.Data.DataStream));
  // SelectStartLanguage picks English, whose text 1 gives the language id 9.
  ASSERT_TRUE(w.SelectStartLanguage());
  EXPECT_EQ(w.Languages()[0].GetName(), "English");
  EXPECT_EQ(CurrentLanguage().CurrentLgID(), 9u);
  EXPECT_EQ(CurrentLanguage().GetText("$8100BEF5"_tx), "Cancel");
  for (const char* doc : {"lyxlicense", "lyxhelp", "lyxcardhelp", "lyxresultshelp"}) {
    EXPECT_FALSE(CurrentLanguage().GetData(doc).Bytes().empty()) << doc;
    EXPECT_EQ(CurrentLanguage().Data()[0].Data.DataClass, ".md");
  }
  // Another program's wizard refuses it.
  TXAppWizard other;
  // The same stream is refused by a wizard for program 112, while program 7000 accepted it above.
  other.AppID = 112;
  other.AppVer = 500;
  EXPECT_FALSE(other.AddLanguage(box.Data.DataStream));
}

TEST_F(BuiltInPacks, EachPackHoldsExactlyItsSource) {
  struct Pack {
    TXStreamBox& Box;
    fs::path Source;
    uint32_t AppID;
  };
  // Each built-in pack is paired with the source it is built from and the program id its wizard
  // needs.
  for (const Pack& p : {Pack{RecovererLgStream(), kRoot / "apps/recoverer/lang/english.lgs", 7000},
                        Pack{UnwinderLgEnStream(), kRoot / "apps/unwinder/lang/english.lgs", 112},
                        Pack{UnwinderLgHrStream(), kRoot / "apps/unwinder/lang/hrvatski.lgs", 112}}) {
    SCOPED_TRACE(p.Source.string());
    TXPackSource source;
    std::string error;
    ASSERT_TRUE(ReadPackSource(p.Source, source, error)) << error;
    const std::map<TXTextID, std::string> texts = SelectedTexts(p.Box.Data.DataStream, p.AppID);
    // Equal sizes plus every source id present with an equal text means the pack holds the
    // source's texts and nothing more.
    ASSERT_EQ(texts.size(), source.Texts.size());
    for (const auto& [id, text] : source.Texts) {
      // Ids with bit 31 clear would turn "#13#10" into a line break; the packs have none.
      ASSERT_TRUE(texts.contains(id));
      EXPECT_EQ(texts.at(id), text) << std::hex << id;
    }
    // Data items must match the source project's items in count and, looked up by name, byte for
    // byte.
    ASSERT_EQ(CurrentLanguage().Data().Count(), source.Project->Items.Count());
    for (size_t i = 0; i < source.Project->Items.Count(); ++i)
      EXPECT_EQ(CurrentLanguage().GetData(source.Project->Items[i].Name).Bytes(),
                source.Project->Items[i].Data.DataStream.Bytes());
  }
}

TEST_F(BuiltInPacks, EveryTextIdInTheRecoveryProgramsCodeHasAText) {
  TXStreamBox& box = RecovererLgStream();
  const std::map<TXTextID, std::string> texts = SelectedTexts(box.Data.DataStream, 7000);
  // The expectation fails both when an id is missing and when its text is empty.
  for (const auto& [id, file] : IdsUsedInCode(RecovererFolders()))
    EXPECT_FALSE(texts.contains(id) ? texts.at(id).empty() : true)
        << file << " uses $" << std::hex << std::uppercase << id << ", which the recovery pack lacks";
}

TEST_F(BuiltInPacks, EveryTextIdInTheUninstallersCodeHasATextInBothLanguages) {
  const auto english = SelectedTexts(UnwinderLgEnStream().Data.DataStream, 112);
  const auto croatian = SelectedTexts(UnwinderLgHrStream().Data.DataStream, 112);
  // Here an empty text passes, since the id only has to exist in each language.
  for (const auto& [id, file] : IdsUsedInCode({kRoot / "uninstall", kRoot / "apps/unwinder"})) {
    EXPECT_TRUE(english.contains(id)) << file << " uses $" << std::hex << std::uppercase << id;
    EXPECT_TRUE(croatian.contains(id)) << file << " uses $" << std::hex << std::uppercase << id;
  }
}

TEST_F(BuiltInPacks, UninstallerLanguagesHoldTheSameIdsAndPlaceholders) {
  const auto english = SelectedTexts(UnwinderLgEnStream().Data.DataStream, 112);
  const auto croatian = SelectedTexts(UnwinderLgHrStream().Data.DataStream, 112);
  std::set<TXTextID> en, hr;
  for (const auto& [id, text] : english) en.insert(id);
  for (const auto& [id, text] : croatian) hr.insert(id);
  EXPECT_EQ(en, hr);
  for (const auto& [id, text] : english) {
    // Ids 1 to 3 are left out of the placeholder check, and id 1 holds each pack's language
    // number, checked below. Placeholders compare as ordered lists, so reordering them in a
    // translation fails.
    if (croatian.contains(id) && id > 3) {
      EXPECT_EQ(Placeholders(text), Placeholders(croatian.at(id))) << std::hex << id;
    }
  }
  EXPECT_EQ(english.at(1), "9");
  EXPECT_EQ(croatian.at(1), "1050");
}

TEST_F(BuiltInPacks, UninstallerShowsEnglishFirstAndSwitchesById) {
  TXAppWizard w;
  w.AppID = 112;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(UnwinderLgEnStream().Data.DataStream));
  ASSERT_TRUE(w.AddLanguage(UnwinderLgHrStream().Data.DataStream));
  ASSERT_TRUE(w.SelectLanguage(0));
  EXPECT_EQ(CurrentLanguage().GetText("$8100BEF5"_tx), "Cancel");
  // The second pack is selected by the number held in its text 1.
  ASSERT_TRUE(w.SelectLanguageID(1050));
  EXPECT_EQ(CurrentLanguage().GetText("$8100BEF5"_tx), "Odustani");
  EXPECT_EQ(CurrentLanguage().CurrentLgID(), 1050u);
}

TEST(TextIdScan, FindsEveryWayAnIdCanBeWrittenAsAString) {
  TempDir dir;
  fs::create_directories(dir.Path() / "sub");
  // Covers a _tx literal, a plain literal with lower-case hex, a literal inside a comment in a
  // header, and a .txt file that must be ignored; only the first three ids are expected.
  std::ofstream(dir / "sub/a.cpp") << "auto a = \"$8100BEF5\"_tx; auto b = \"$8600abcd\";\n";
  std::ofstream(dir / "b.h") << "// \"$81002000\"_tx in a comment counts too\n";
  std::ofstream(dir / "c.txt") << "\"$81009999\"_tx\n";
  std::set<TXTextID> ids;
  for (const auto& [id, file] : IdsUsedInCode({dir.Path()})) ids.insert(id);
  EXPECT_EQ(ids, (std::set<TXTextID>{0x8100BEF5, 0x8600ABCD, 0x81002000}));
}

}  // namespace
