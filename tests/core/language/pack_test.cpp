// Packs: the pack source reader, the container layout, loading back, registration,
// display order, selection with its fallback, and hostile packs.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/language/app_wizard.h"
#include "core/language/lg_project.h"
#include "core/persistence/container.h"
#include "core/object/object_component.h"
#include "core/streams/crc32.h"
#include "core/streams/error_record.h"
#include "core/streams/zlib_streams.h"
#include "tests/core/language/language_fixture.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using Packs = LanguageTest;
using Wizard = LanguageTest;

std::vector<uint8_t> SimplePack(const std::string& name, uint32_t lgID, const std::string& hello,
                                uint32_t appID = 112, uint32_t appVer = 500) {
  return BuildPack(PackSource(name, lgID, appID, "$81000001=" + hello + "\n", appVer));
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The source mixes a comment line, a blank line, escapes, #13#10 codes, a CR LF line end and
// spaces at both ends of a text, so each expectation below checks one rule of the pack source
// reader.
TEST_F(Packs, CompiledPackLoadsBackWholly) {
  TempDir dir;
  const std::string help = "# Help\n\nČitaj **ovo** — 100 %.\n";
  WriteFile(dir / "lyxhelp.md", help);
  WriteFile(dir / "empty.md", "");
  const std::string source = PackSource("Hrvatski", 1050, 7000,
                                        "# a comment\n"
                                        "$81000001=Mapa %s nije pronađena.\n"
                                        "$81000002=Two\\nlines and a \\\\ backslash\\t!\n"
                                        "\n"
                                        "$00000010=a#13#10b\r\n"
                                        "$81000003= spaces kept \n",
                                        500, "Author: Brindle\nDocument: lyxhelp.md\nDocument: empty.md\n");
  // BuildPack is given dir.Path(), so the Document lines name files relative to that directory;
  // without it, lyxhelp.md and empty.md could not be read.
  const std::vector<uint8_t> pack = BuildPack(source, dir.Path());

  TXMemoryStream in(pack);
  TXOwned<TXLgProject> project = Make<TXLgProject>();
  // The project's AppID and AppVer are set to the pack's values before loading, and the checks
  // below confirm that loading leaves them at 7000 and 500.
  project->AppID = 7000;
  project->AppVer = 500;
  ASSERT_TRUE(LoadObjectFromStream(NewLgFiler, *project, in, kLgBindProject));
  EXPECT_EQ(project->GetName(), "Hrvatski");
  EXPECT_EQ(project->LgID, 1050u);
  EXPECT_EQ(project->AppID, 7000u);
  EXPECT_EQ(project->AppVer, 500u);
  EXPECT_EQ(project->Author, "Brindle");
  ASSERT_EQ(project->Items.Count(), 2u);
  // Each Document becomes an item named after its file without the extension, and the extension is
  // kept as the item's DataClass.
  EXPECT_EQ(project->Items[0].Name, "lyxhelp");
  EXPECT_EQ(project->Items[0].Data.DataClass, ".md");
  EXPECT_FALSE(project->Items[0].Data.Compressed);
  EXPECT_EQ(std::string(project->Items[0].Data.DataStream.Bytes().begin(), project->Items[0].Data.DataStream.Bytes().end()),
            help);
  // The empty document still becomes an item of its own, which is why the item count above is 2.
  EXPECT_EQ(project->Items[1].Name, "empty");

  TXLg lg;
  lg.LoadWords(project->Words, true);
  EXPECT_EQ(lg.GetText(0x81000001), "Mapa %s nije pronađena.");
  EXPECT_EQ(lg.GetText(0x81000002), "Two\nlines and a \\ backslash\t!");
  EXPECT_EQ(lg.GetText(0x00000010), "a\r\nb");  // CR LF of the source line is not part of the text
  EXPECT_EQ(lg.GetText(0x81000003), " spaces kept ");
  // lg received nothing but the words, yet it reports 1050, so the language id travels inside the
  // word text itself.
  EXPECT_EQ(lg.CurrentLgID(), 1050u);
}

// The pack is opened as a bare container rather than as a language, so the header fields, the
// single "Language" group and each resource table's ids can be checked in the order they are
// stored.
TEST_F(Packs, ContainerLayout) {
  TempDir dir;
  WriteFile(dir / "doc.md", "# Doc");
  const std::vector<uint8_t> pack =
      BuildPack(PackSource("English", 9, 7000, "$81000001=x\n", 500, "Document: doc.md\n"), dir.Path());
  TXMemoryStream in(pack);
  TXQStream q;
  ASSERT_TRUE(q.OpenStream({TXOpenFlag::ocRead}, in, 0));
  EXPECT_TRUE(q.EndRecordSeen());
  EXPECT_EQ(q.FileHeader.Kind, 100u);
  EXPECT_EQ(q.FileHeader.AppID, 7000u);
  EXPECT_EQ(q.FileHeader.AppVer, 500u);
  EXPECT_EQ(q.FileHeader.Stamp, 0);
  EXPECT_EQ(q.FileHeader.Name, "Language");
  ASSERT_EQ(q.Groups().Items().size(), 1u);
  TXRGroupObject* group = q.Groups().FindByName("Language");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Body.Id, 1u);
  ASSERT_EQ(group->Headers.size(), 2u);
  const auto ids = [](const TXRHeaderObject& h) {
    std::vector<int32_t> v;
    for (const TXRResRec& r : h.Table) v.push_back(r.Id);
    return v;
  };
  // Header 0 holds the project: entry 0 is its XML, and entry 1 is an index that points the Words
  // stream at entry 2, as the reads below show.
  EXPECT_EQ(group->Headers[0]->Body.Kind, 3u);
  EXPECT_EQ(ids(*group->Headers[0]), (std::vector<int32_t>{-3, -6, -2}));
  // Header 1 holds the one document item, and its entry 2 is an index that points the item's Data
  // at entry 3.
  EXPECT_EQ(group->Headers[1]->Body.Kind, 4u);
  EXPECT_EQ(ids(*group->Headers[1]), (std::vector<int32_t>{-1, -4, -6, -2}));
  EXPECT_EQ(group->Headers[1]->Table[0].Size, 0);  // the item's name resource is empty

  TXMemoryStream xml, index, itemIndex;
  ASSERT_TRUE(q.ReadResource(*group->Headers[0], 0, xml));
  EXPECT_NE(std::string(xml.Bytes().begin(), xml.Bytes().end()).find("<p name=\"ObjClassName\">TXLgProject</p>"),
            std::string::npos);
  ASSERT_TRUE(q.ReadResource(*group->Headers[0], 1, index));
  TXDataIndex words;
  ASSERT_TRUE(ObjectFromXml(std::string(index.Bytes().begin(), index.Bytes().end()), words));
  ASSERT_EQ(words.DataIndex.Count(), 1u);
  EXPECT_EQ(words.DataIndex[0].Name, "Words");
  EXPECT_EQ(words.DataIndex[0].Idx, 2);
  ASSERT_TRUE(q.ReadResource(*group->Headers[1], 2, itemIndex));
  TXDataIndex data;
  ASSERT_TRUE(ObjectFromXml(std::string(itemIndex.Bytes().begin(), itemIndex.Bytes().end()), data));
  ASSERT_EQ(data.DataIndex.Count(), 1u);
  EXPECT_EQ(data.DataIndex[0].Name, "Data");
  EXPECT_EQ(data.DataIndex[0].Idx, 3);
}

TEST(PackSource, MistakesAreReportedWithTheirLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Name: E\nLgID: 9\nAppID: 1\n\n$00000001=9\n", "the header has no AppVer"},
      {"Name: E\nLgID: nine\n", "line 2: \"LgID\" must be a decimal number"},
      {"Name: E\nColour: red\n", "line 2: unknown header key"},
      {"Name: E\nName: F\n", "line 2: \"Name\" given twice"},
      {"Name: E\nDocument: missing.md\n", "line 2: cannot read the document"},
      {PackSource("E", 9, 1, "$81000001=a\n$81000001=b\n"), "line 8: text id $81000001 given twice"},
      {PackSource("E", 9, 1, "$8100abcd=a\n"), "line 7: a text line is"},
      {PackSource("E", 9, 1, "$8100ABC=a\n"), "line 7: a text line is"},
      {PackSource("E", 9, 1, "$00000000=a\n"), "line 7: text id 0 is not allowed"},
      {PackSource("E", 9, 1, "$81000001=a\\x\n"), "line 7: unknown escape"},
      {PackSource("E", 9, 1, "$81000001=\xC3(\n"), "line 7: the text is not UTF-8"},
      {PackSource("E", 9, 1, "Name: late\n"), "line 7: expected a \"$XXXXXXXX=text\" line"},
      {"Name: E\nLgID: 9\nAppID: 1\nAppVer: 1\n$00000001=7\n", "text $00000001 must hold the language id, 9"},
  };
  for (const auto& [text, message] : cases) {
    TXPackSource source;
    std::string error;
    // "." is the directory that Document paths are read from, and "src" is the name put in front
    // of every error message.
    EXPECT_FALSE(ParsePackSource(text, ".", "src", source, error)) << text;
    EXPECT_NE(error.find("src: " + message), std::string::npos) << error;
  }
}

// --- registration and order ---

TEST_F(Wizard, OrderEnglishFirstThenByNameInEitherRegistrationOrder) {
  // "deutsch" sorts before "Hrvatski" even though 'd' comes after 'H' in ASCII, so names after
  // English are compared without regard to case.
  const auto en = SimplePack("English", 9, "Hello");
  const auto hr = SimplePack("Hrvatski", 1050, "Bok");
  const auto de = SimplePack("deutsch", 7, "Hallo");
  // The loop runs with English added first and then second, to show that the visible order does
  // not depend on the order of registration.
  for (bool englishFirst : {true, false}) {
    TXMemoryStream enS(en), hrS(hr), deS(de);
    TXAppWizard w;
    w.AppID = 112;
    w.AppVer = 500;
    ASSERT_TRUE(w.AddLanguage(englishFirst ? enS : hrS));
    ASSERT_TRUE(w.AddLanguage(englishFirst ? hrS : enS));
    const auto names = [&w] {
      std::vector<std::string> v;
      for (const TXLgHeader* h : w.VisibleLanguages().Items()) v.push_back(h->GetName());
      return v;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"English", "Hrvatski"}));
    ASSERT_TRUE(w.AddLanguage(deS));
    EXPECT_EQ(names(), (std::vector<std::string>{"English", "deutsch", "Hrvatski"}));
    // Languages() keeps the order of registration, so English sits at index 0 when it was added
    // first and at index 1 otherwise.
    EXPECT_EQ(w.Languages()[englishFirst ? 0 : 1].GetName(), "English");
  }
}

TEST_F(Wizard, RefusedPacksAreNotRegistered) {
  const auto en = SimplePack("English", 9, "Hello");
  TXMemoryStream enS(en), again(en), empty, garbage(std::vector<uint8_t>(500, 'x'));
  // The mismatching packs use language ids 10 and 11, so they are refused for their app id or
  // version and not as duplicates of id 9.
  TXMemoryStream otherApp(SimplePack("English", 10, "x", 7000)), otherVer(SimplePack("English", 11, "x", 112, 501));
  TXAppWizard w;
  w.AppID = 112;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(enS));
  EXPECT_FALSE(w.AddLanguage(again));  // the same language id again
  EXPECT_FALSE(w.AddLanguage(empty));
  EXPECT_FALSE(w.AddLanguage(garbage));
  EXPECT_FALSE(w.AddLanguage(otherApp));
  EXPECT_EQ(GetErrorCode(), 42);
  EXPECT_FALSE(w.AddLanguage(otherVer));
  EXPECT_EQ(GetErrorCode(), 42);
  EXPECT_EQ(w.Languages().Count(), 1u);
  EXPECT_EQ(w.VisibleLanguages().Count(), 1u);
  // The refusals leave error code 42 set; clearing it stops that error from reaching later tests.
  ClearError();
}

// --- selection ---

std::vector<std::string>* gEvents = nullptr;
// Record is the localize callback. It logs the current language's text $81000001, which shows
// which language was loaded when the callback ran; gEvents must point at a live list for as long
// as Record is registered.
void Record(void*) { gEvents->push_back("callback: " + CurrentLanguage().GetText(0x81000001)); }

TEST_F(Wizard, SelectionFillsTheLanguageThenRaisesTheEventThenRunsCallbacksOnce) {
  TempDir dir;
  WriteFile(dir / "lyxhelp.md", "# Pomoć");
  const auto hr = BuildPack(PackSource("Hrvatski", 1050, 112, "$81000001=Bok\n", 500, "Document: lyxhelp.md\n"),
                            dir.Path());
  const auto en = SimplePack("English", 9, "Hello");
  TXMemoryStream hrS(hr), enS(en);
  TXAppWizard w;
  w.AppID = 112;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(enS));
  ASSERT_TRUE(w.AddLanguage(hrS));
  std::vector<std::string> events;
  gEvents = &events;
  // The event handler logs its own entry with an "event:" prefix, so the order of event and
  // callback can be seen in the list.
  w.OnLanguageChanged = [&](TXAppWizard&) {
    events.push_back("event: " + CurrentLanguage().GetText(0x81000001));
    EXPECT_TRUE(LanguageUpdateSuspended());
  };
  AddLocalizeProc(Record);
  // Clearing here drops anything recorded before the first selection, so the list holds only what
  // that selection caused.
  events.clear();

  EXPECT_TRUE(w.SelectLanguageID(1050));
  EXPECT_EQ(events, (std::vector<std::string>{"event: Bok", "callback: Bok"}));
  EXPECT_EQ(CurrentLanguage().CurrentLgID(), 1050u);
  // The pack stores the item as "lyxhelp", and looking up "LyxHelp" finds it, so GetData matches
  // names without regard to case.
  EXPECT_EQ(std::string(CurrentLanguage().GetData("LyxHelp").Bytes().begin(),
                        CurrentLanguage().GetData("LyxHelp").Bytes().end()),
            "# Pomoć");
  EXPECT_FALSE(LanguageUpdateSuspended());

  events.clear();
  EXPECT_TRUE(w.SelectStartLanguage());  // 9
  EXPECT_EQ(events, (std::vector<std::string>{"event: Hello", "callback: Hello"}));
  EXPECT_TRUE(CurrentLanguage().GetData("lyxhelp").Bytes().empty());  // replaced wholly

  events.clear();
  EXPECT_TRUE(w.SelectLanguageID(1031));  // unknown: the first visible pack
  EXPECT_EQ(CurrentLanguage().CurrentLgID(), 9u);
  // Index 2 is past the two visible packs, and -1 is below them; both are refused.
  EXPECT_FALSE(w.SelectLanguage(2));
  EXPECT_FALSE(w.SelectLanguage(-1));
  EXPECT_EQ(events.size(), 2u);  // the out-of-range ones changed nothing and called nothing
  RemoveLocalizeProc(Record);
  gEvents = nullptr;
}

// From another thread, selecting a language, clearing or reloading the current language, removing
// a callback, suspending updates and notifying all leave the shared current language and its
// callbacks untouched, as the checks after join confirm.
TEST_F(Wizard, OtherThreadsCannotChangeTheCurrentLanguage) {
  const auto en = SimplePack("English", 9, "Hello");
  const auto hr = SimplePack("Hrvatski", 1050, "Bok");
  TXMemoryStream enS(en), hrS(hr);
  TXAppWizard w;
  w.AppID = 112;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(enS));
  ASSERT_TRUE(w.AddLanguage(hrS));
  ASSERT_TRUE(w.SelectLanguage(0));
  std::vector<std::string> events;
  gEvents = &events;
  AddLocalizeProc(Record);
  events.clear();
  std::thread([&] {
    EXPECT_FALSE(w.SelectLanguageID(1050));
    CurrentLanguage().Clear();
    TXMemoryStream words(std::vector<uint8_t>{'2', '=', '0', '9'});
    CurrentLanguage().LoadWords(words, true);
    RemoveLocalizeProc(Record);
    BeginLanguageUpdate();
    EXPECT_FALSE(NotifyLanguageChanged());
    // A language object of the thread's own is not the current language: it may change.
    TXLg own;
    own.LoadWords(words, true);
    EXPECT_EQ(own.GetText(2), "\t");
  }).join();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(LanguageUpdateSuspended());
  EXPECT_EQ(CurrentLanguage().GetText(0x81000001), "Hello");
  // Text 2 is still empty, so the other thread's LoadWords did not reach the current language.
  EXPECT_EQ(CurrentLanguage().GetText(2), "");
  EXPECT_TRUE(NotifyLanguageChanged());
  EXPECT_EQ(events.size(), 1u);  // still registered
  RemoveLocalizeProc(Record);
  gEvents = nullptr;
}

// The offset of the word text's stored bytes in a pack.
int64_t WordsOffset(const std::vector<uint8_t>& pack) {
  TXMemoryStream in(pack);
  TXQStream q;
  EXPECT_TRUE(q.OpenStream({TXOpenFlag::ocRead}, in, 0));
  // Entry 2 of header 0 holds the word text, as ContainerLayout shows.
  return q.Groups().FindByName("Language")->Headers[0]->ResourceOffset(2);
}

// Hrvatski is registered first, but English sorts first, so Hrvatski is at visible index 1.
// Selecting it still returns true because the selection falls back to English.
TEST_F(Wizard, APackThatFailsToLoadFallsBackToTheFirstVisiblePack) {
  const auto en = SimplePack("English", 9, "Hello");
  auto hr = SimplePack("Hrvatski", 1050, "Bok");
  hr[static_cast<size_t>(WordsOffset(hr)) + 4] ^= 0x55;  // the header still loads, the words do not
  TXMemoryStream enS(en), hrS(hr);
  TXAppWizard w;
  w.AppID = 112;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(hrS));
  ASSERT_TRUE(w.AddLanguage(enS));
  ASSERT_EQ(w.VisibleLanguages()[1].GetName(), "Hrvatski");
  EXPECT_TRUE(w.SelectLanguage(1));
  EXPECT_EQ(CurrentLanguage().GetText(0x81000001), "Hello");
  EXPECT_EQ(CurrentLanguage().CurrentLgID(), 9u);
}

// When even the fallback pack fails, the selection returns false, the current language is left
// empty with id 0, and the callback still runs once, logging empty text.
TEST_F(Wizard, WhenEveryLoadFailsTheLanguageIsEmptyAndCallbacksStillRun) {
  auto en = SimplePack("English", 9, "Hello");
  en[static_cast<size_t>(WordsOffset(en)) + 2] ^= 0x55;
  TXMemoryStream enS(en);
  TXAppWizard w;
  w.AppID = 112;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(enS));
  TXLg& current = CurrentLanguage();
  {
    // Old words are loaded first so the test can show that a failed selection clears them and does
    // not keep them.
    TXMemoryStream old(std::vector<uint8_t>{'1', '=', '0', '9'});
    current.LoadWords(old, true);
  }
  std::vector<std::string> events;
  gEvents = &events;
  AddLocalizeProc(Record);
  events.clear();
  EXPECT_FALSE(w.SelectLanguage(0));
  EXPECT_EQ(events, (std::vector<std::string>{"callback: "}));
  EXPECT_TRUE(current.Words().empty());
  EXPECT_EQ(current.CurrentLgID(), 0u);
  RemoveLocalizeProc(Record);
  gEvents = nullptr;
}

// --- hostile packs ---

// Registers and selects `pack` after a good English pack; nothing may crash or hang, and a
// pack that does not load gives way to English, the first visible pack.
void SurvivesHostile(const std::vector<uint8_t>& pack) {
  // The English pack is static, so it is built once for the hundreds of calls made by the loops
  // below.
  static const auto en = SimplePack("English", 9, "Hello");
  TXMemoryStream enS(en), bad(pack);
  TXAppWizard w;
  w.AppID = 112;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(enS));
  // A damaged pack may be refused at registration. If it is accepted, it is selected at whichever
  // visible index is not English's, and the text must then be its own "Bok" or the fallback
  // "Hello".
  if (w.AddLanguage(bad)) {
    EXPECT_TRUE(w.SelectLanguage(w.VisibleLanguages()[0].LgID == 9 ? 1 : 0));
    const std::string text = CurrentLanguage().GetText(0x81000001);
    EXPECT_TRUE(text == "Bok" || text == "Hello") << text;
  }
  // Whatever happened above, selecting index 0 must end on the English text.
  EXPECT_TRUE(w.SelectLanguage(0));
  EXPECT_EQ(CurrentLanguage().GetText(0x81000001), "Hello");
  ClearError();
}

TEST_F(Wizard, TruncatedPacksFailCleanly) {
  const auto hr = SimplePack("Hrvatski", 1050, "Bok");
  // Prefixes of the pack are tried in steps of 7 bytes, starting with the empty stream.
  for (size_t size = 0; size < hr.size(); size += 7) {
    SCOPED_TRACE(size);
    SurvivesHostile(std::vector<uint8_t>(hr.begin(), hr.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

TEST_F(Wizard, EveryFlippedByteFailsCleanlyOrLoads) {
  const auto hr = SimplePack("Hrvatski", 1050, "Bok");
  for (size_t at = 0; at < hr.size(); ++at) {
    SCOPED_TRACE(at);
    auto bad = hr;
    // XOR with 0xA5 changes every byte it is applied to, so each position is tested with a real
    // change.
    bad[at] ^= 0xA5;
    SurvivesHostile(bad);
  }
}

TEST_F(Wizard, AbsurdStoredSizesFailCleanly) {
  const auto hr = SimplePack("Hrvatski", 1050, "Bok");
  TXMemoryStream in(hr);
  TXQStream q;
  ASSERT_TRUE(q.OpenStream({TXOpenFlag::ocRead}, in, 0));
  const TXRHeaderObject& h = *q.Groups().FindByName("Language")->Headers[0];
  // Each resource table entry's stored size, set to huge and negative values, with the
  // table's CRC left wrong and then made right again.
  for (size_t entry = 0; entry < h.Table.size(); ++entry)
    for (int64_t size : {int64_t{-1}, int64_t{1} << 40, INT64_MAX}) {
      auto bad = hr;
      // Table entries start 36 bytes into the header and are 16 bytes each, with the size field 8
      // bytes into an entry. For entry 2, for example, the field is at Offset + 36 + 32 + 8 =
      // Offset + 76.
      const size_t at = static_cast<size_t>(h.Offset) + 36 + entry * 16 + 8;
      // The size is written little-endian: byte i takes bits 8i to 8i+7.
      for (int i = 0; i < 8; ++i) bad[at + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
      // The first attempt leaves the CRC stale. The CRC is then recomputed over the table and
      // stored little-endian at Offset + 8, so the second attempt reaches the handling of the
      // absurd size itself.
      SurvivesHostile(bad);
      TXMemoryStream table(std::vector<uint8_t>(bad.begin() + h.Offset + 36, bad.begin() + h.Offset + 36 +
                                                                                  static_cast<std::ptrdiff_t>(h.Table.size() * 16)));
      const uint32_t crc = Crc32(table.Bytes());
      const size_t crcAt = static_cast<size_t>(h.Offset) + 8;
      for (int i = 0; i < 4; ++i) bad[crcAt + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
      SurvivesHostile(bad);
    }
}

// The lines are a NUL/0xFF key, bare "=" lines, the language id line, a text with one symbol
// ending in CR CR LF, a key of FFFFFFFF with 10001 symbols, a good text, and 70000 '=' with no
// line end. Lines that cannot be used are skipped, and the rest load.
TEST_F(Wizard, WordTextWithOddLinesLoadsWhatItCan) {
  // A pack whose word text is hand-made: stray bytes, odd symbol counts, huge keys.
  TXOwned<TXLgProject> p = Make<TXLgProject>();
  p->SetName("Odd");
  p->LgID = 1050;
  p->AppID = 112;
  p->AppVer = 500;
  const std::string words = std::string("\x00\xFF=\r\n", 5) + "=\r\n==\r\n" + LgWordLine(1, "1050") +
                            "81000001=2" + "\r\r\n" + "FFFFFFFF=" + std::string(10001, 'Z') + "\n" +
                            "81000002=" + EncodeLgText("Bok") + "\r\n" + std::string(70000, '=');
  // The words are written straight into the project, which skips every check made by
  // ParsePackSource.
  p->Words.WriteExact(std::span(reinterpret_cast<const uint8_t*>(words.data()), words.size()));
  TXLgFiler filer;
  filer.Bind(p.get(), kLgBindProject);
  TXMemoryStream pack;
  // The filer bound to the project saves it as a pack, so the hand-made words go through the same
  // container path as a built pack.
  ASSERT_TRUE(filer.SaveToStream(pack));
  TXAppWizard w;
  w.AppID = 112;
  w.AppVer = 500;
  ASSERT_TRUE(w.AddLanguage(pack));
  ASSERT_TRUE(w.SelectLanguage(0));
  EXPECT_EQ(CurrentLanguage().CurrentLgID(), 1050u);
  EXPECT_EQ(CurrentLanguage().GetText(0x81000001), "");  // one symbol: nothing
  EXPECT_EQ(CurrentLanguage().GetText(0x81000002), "Bok");
  // The 10001 'Z's give 5000 characters: the odd last symbol is dropped.
  EXPECT_EQ(CurrentLanguage().GetText(0xFFFFFFFF), std::string(5000, '\x0F'));  // "ZZ": 1295, low 8 bits
}

// MakeLgStreamBox inflates a deflated pack into its Data. A deflated stream cut to half its size
// leaves the Data empty instead of holding partial bytes.
TEST_F(Packs, StreamBoxInflatesItsPackOrHoldsNothing) {
  const auto en = SimplePack("English", 9, "Hello");
  TXMemoryStream plain(en), deflated;
  // DeflateInto must give a positive result for the rest of the test to mean anything.
  ASSERT_GT(DeflateInto(plain, plain.GetSize(), deflated, TXCompressionLevel::clMax), 0);
  TXOwned<TXStreamBox> box = MakeLgStreamBox("lgEnStream", deflated.Bytes());
  // The box holds the inflated bytes, equal to the original pack, while Compressed is still set to
  // true.
  EXPECT_EQ(box->Data.DataStream.Bytes(), en);
  EXPECT_TRUE(box->Data.Compressed);
  EXPECT_EQ(box->Data.DataClass, ".xlg");
  std::vector<uint8_t> broken = deflated.Bytes();
  broken.resize(broken.size() / 2);
  EXPECT_TRUE(MakeLgStreamBox("lgEnStream", broken)->Data.DataStream.Bytes().empty());
}

}  // namespace
