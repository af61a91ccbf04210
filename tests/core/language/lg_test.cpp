// The current language: word encoding, text lookup, word-text loading, data items,
// callbacks, formatting and localised string collections.
#include "core/language/lg.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/language/string_collection.h"
#include "core/language/text_format.h"
#include "tests/core/language/language_fixture.h"

namespace {

// Wraps raw bytes in a memory stream, so tests can feed any encoding or malformed input.
TXMemoryStream Text(const std::string& s) { return TXMemoryStream(std::vector<uint8_t>(s.begin(), s.end())); }

// Loads from the start of the stream and appends to the words already held.
void Load(TXLg& lg, const std::string& words) {
  TXMemoryStream s = Text(words);
  lg.LoadWords(s, true);
}

// Builds one word line in pack form: hex id, "=", encoded text, CRLF.
std::string Line(TXTextID id, const std::string& text) { return LgWordLine(id, text); }

using Words = LanguageTest;
using Callbacks = LanguageTest;

// Each byte becomes two base-36 symbols from 0-9 and A-Z, high digit first. For example, 0x23 = 35
// gives "0Z", 0x24 = 36 gives "10", and 0xFF = 255 = 7 * 36 + 3 gives "73".
TEST(WordEncoding, TwoSymbolsPerByteMoreSignificantFirst) {
  EXPECT_EQ(EncodeLgText(std::string("\x00\x09\x0A\x23\x24\xFF", 6)), "00090A0Z1073");
  EXPECT_EQ(DecodeLgText("00090A0Z1073"), std::string("\x00\x09\x0A\x23\x24\xFF", 6));
  // Every byte value survives the round trip.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(DecodeLgText(EncodeLgText(all)), all);
}

TEST(WordEncoding, OddSymbolsAndForeignSymbolsNeverFail) {
  // 2T is 2 * 36 + 29 = 101, the byte for e.
  EXPECT_EQ(DecodeLgText("2T2"), "e");  // the trailing single symbol is ignored
  EXPECT_EQ(DecodeLgText("2"), "");
  // Outside the alphabet a symbol counts as -1: "#1" is -36 + 1, low 8 bits 221.
  EXPECT_EQ(DecodeLgText("#1"), "\xDD");
  // Two foreign symbols give -36 - 1 = -37, whose low 8 bits are 219.
  EXPECT_EQ(DecodeLgText("\xFF\xFF"), std::string(1, static_cast<char>((-36 - 1) & 0xFF)));
  EXPECT_EQ(DecodeLgText("zz"), std::string(1, static_cast<char>((-36 - 1) & 0xFF)));  // lower case is foreign
  // H is 72 = 2 * 36 + 0, giving "20"; i is 105 = 2 * 36 + 33, giving "2X".
  EXPECT_EQ(LgWordLine(0x8100BEF5, "Hi"), "8100BEF5=202X\r\n");
}

TEST_F(Words, TextsComeBackExactlyIncludingNonAsciiAndPlaceholders) {
  TXLg lg;
  // UTF-8 text, a lone percent sign and a printf placeholder are stored unchanged, and an id with
  // no line gives an empty string.
  Load(lg, Line(0x81000001, "Prijeđi na mapu %s") + Line(0x81000002, "100 % sure") + Line(0x81000003, "日本"));
  EXPECT_EQ(lg.GetText(0x81000001), "Prijeđi na mapu %s");
  EXPECT_EQ(lg.GetText(0x81000002), "100 % sure");
  EXPECT_EQ(lg.GetText(0x81000003), "日本");
  EXPECT_EQ(lg.GetText(0x81000004), "");
}

TEST_F(Words, FirstOfTwoEqualIdsWinsAndKeysIgnoreCase) {
  TXLg lg;
  // Both equal-id lines are kept as words, yet lookup returns the first. A lower-case hex key
  // parses like upper case.
  Load(lg, Line(0x8100ABCD, "first") + Line(0x8100ABCD, "second") + "8100abce=" + EncodeLgText("lower") + "\r\n");
  EXPECT_EQ(lg.GetText(0x8100ABCD), "first");
  EXPECT_EQ(lg.GetText(0x8100ABCE), "lower");
  EXPECT_EQ(lg.Words().size(), 3u);
}

TEST_F(Words, MalformedLinesAreSkipped) {
  TXLg lg;
  const std::string good = EncodeLgText("ok");
  Load(lg, "00000000=" + good + "\r\n" +  // id 0
               "no equals sign\r\n" +      //
               "=" + good + "\r\n" +       // empty key
               "123456789=" + good + "\r\n" +  // more than 32 bits
               "12G4=" + good + "\r\n" +       // not hexadecimal
               " 12=" + good + "\r\n" +        // blank in the key
               "\r\n\n\r" +                    // empty lines, lone CR
               "7=" + good + "\n" +            // LF alone ends a line too
               "8=" + good + "\r" +            // and so does CR alone
               "9=" + good + "=");             // the first "=" splits; the odd "=" is ignored
  // Only the lines for ids 7, 8 and 9 survive. On the last line the extra "=" leaves an odd symbol
  // count, and that single symbol is dropped as in "2T2".
  EXPECT_EQ(lg.Words().size(), 3u);
  EXPECT_EQ(lg.GetText(7), "ok");
  EXPECT_EQ(lg.GetText(8), "ok");
  EXPECT_EQ(lg.GetText(9), "ok");
}

TEST_F(Words, LineBreakRuleDependsOnBit31) {
  TXLg lg;
  // Both lines hold the literal characters #13#10, but only the id with bit 31 clear has them
  // turned into CR LF on lookup.
  Load(lg, Line(0x00001234, "a#13#10b#13#10") + Line(0x80001234, "a#13#10b"));
  EXPECT_EQ(lg.GetText(0x00001234), "a\r\nb\r\n");
  EXPECT_EQ(lg.GetText(0x80001234), "a#13#10b");
}

TEST_F(Words, InvalidUtf8ComesOutReplaced) {
  TXLg lg;
  // A truncated sequence, an encoded surrogate and an overlong form. The expected output has one
  // U+FFFD for the truncated byte, three for the surrogate and two for the overlong pair.
  Load(lg, Line(0x81000001, "a\xC3") + Line(0x81000002, "\xED\xA0\x80z") + Line(0x81000003, "\xC0\xAF"));
  EXPECT_EQ(lg.GetText(0x81000001), "a\xEF\xBF\xBD");
  EXPECT_EQ(lg.GetText(0x81000002), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_EQ(lg.GetText(0x81000003), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(Words, ByteOrderMarksSelectTheEncoding) {
  const std::string line = Line(0x81000001, "x");
  TXLg utf8;
  // A UTF-8 byte order mark is skipped before parsing.
  Load(utf8, "\xEF\xBB\xBF" + line);
  EXPECT_EQ(utf8.GetText(0x81000001), "x");
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // The line is ASCII, so UTF-16 is built by pairing each byte with a zero byte: low byte first
  // after FF FE, high byte first after FE FF.
  for (const char c : line) {
    le += c, le += '\0';
    be += '\0', be += c;
  }
  TXLg fromLe, fromBe;
  Load(fromLe, le);
  Load(fromBe, be);
  EXPECT_EQ(fromLe.GetText(0x81000001), "x");
  EXPECT_EQ(fromBe.GetText(0x81000001), "x");
}

TEST_F(Words, LoadAppendsAndRewindsOnlyWhenAsked) {
  TXLg lg;
  TXMemoryStream s = Text(Line(1, "1050") + Line(2, "second"));
  // Loading starts after the first line because rewind is false, so id 1 is never read here.
  s.SetPosition(static_cast<int64_t>(Line(1, "1050").size()));
  lg.LoadWords(s, false);
  EXPECT_EQ(lg.GetText(1), "");
  EXPECT_EQ(lg.GetText(2), "second");
  // Rewinding reads the whole stream again and appends, so id 2 twice plus id 1 makes three words.
  lg.LoadWords(s, true);
  EXPECT_EQ(lg.CurrentLgID(), 1050u);
  EXPECT_EQ(lg.Words().size(), 3u);
}

TEST_F(Words, CurrentLgIDIsZeroUnlessTextOneIsANumber) {
  for (const auto& [text, id] : std::vector<std::pair<std::string, uint32_t>>{
           {"9", 9}, {"1050", 1050}, {"", 0}, {"nine", 0}, {"9 ", 0}, {"-9", 0}, {"99999999999", 0}}) {
    TXLg lg;
    Load(lg, Line(1, text));
    EXPECT_EQ(lg.CurrentLgID(), id) << text;
  }
}

TEST_F(Words, DataItemsByNameInAnyCase) {
  TXLg lg;
  TXMemoryStream bytes = Text("# Help");
  bytes.SetPosition(3);  // AddData takes the whole stream
  ASSERT_NE(lg.AddData("lyxHelp", ".md", bytes), nullptr);
  // The lookup name ignores case.
  EXPECT_EQ(lg.GetData("LYXHELP").Bytes(), Text("# Help").Bytes());
  EXPECT_EQ(lg.GetData("lyxhelp").Bytes(), Text("# Help").Bytes());
  EXPECT_EQ(lg.Data()[0].Data.DataClass, ".md");
  EXPECT_TRUE(lg.GetData("lyxlicense").Bytes().empty());
  // Clear removes data items as well as words.
  lg.Clear();
  EXPECT_TRUE(lg.GetData("lyxhelp").Bytes().empty());
  EXPECT_EQ(lg.Data().Count(), 0u);
}

// A stream that reports a size but cannot deliver the bytes.
class TXShortStream : public TXStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, TXSeekOrigin) override { return 0; }
  // Reports 100 bytes while Read delivers none, so copying its contents cannot complete.
  int64_t GetSize() override { return 100; }
  void SetSize(int64_t) override {}
};

TEST_F(Words, DataWhoseBytesCannotBeReadLeavesNoItem) {
  TXLg lg;
  TXShortStream bytes;
  // The failed read returns nullptr and leaves the item list unchanged.
  EXPECT_EQ(lg.AddData("broken", ".md", bytes), nullptr);
  EXPECT_EQ(lg.Data().Count(), 0u);
}

TEST_F(Words, AssignCopiesWordsDataAndNotifyFlag) {
  TXLg source;
  Load(source, Line(0x81000001, "one"));
  TXMemoryStream bytes = Text("doc");
  source.AddData("doc", ".md", bytes);
  source.NotifyEnabled = false;
  TXLg copy;
  Load(copy, Line(0x81000002, "old"));
  // Assign replaces rather than merges. The copy's old word is gone, and the data items and the
  // NotifyEnabled flag come across.
  ASSERT_TRUE(copy.Assign(source));
  EXPECT_EQ(copy.GetText(0x81000001), "one");
  EXPECT_EQ(copy.GetText(0x81000002), "");
  EXPECT_EQ(copy.GetData("DOC").Bytes(), bytes.Bytes());
  EXPECT_FALSE(copy.NotifyEnabled);
}

TEST_F(Words, ReadersOnOtherThreadsSeeWholeTexts) {
  // Lookups from a logging thread run beside the main thread's own lookups.
  Load(CurrentLanguage(), Line(0x82000811, "Unreadable cluster"));
  // Both threads look up the same id 2000 times, and every result must be the whole text.
  std::thread reader([] {
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(CurrentLanguage().GetText(0x82000811), "Unreadable cluster");
  });
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(CurrentLanguage().GetText(0x82000811), "Unreadable cluster");
  reader.join();
}

// --- callbacks ---

std::vector<std::string>* gCalls = nullptr;

// A window-like type whose Localize appends its name to the list gCalls points at.
struct TXWindow {
  std::string Name;
  void Localize() { gCalls->push_back(Name); }
};

void PlainProc(void*) { gCalls->push_back("plain"); }
void ThrowingProc(void*) { throw std::runtime_error("no"); }

// Points gCalls at its own list for its lifetime, so callbacks record into the running test; Take
// returns the list and empties it.
class CallbackRecorder {
 public:
  CallbackRecorder() { gCalls = &Calls; }
  ~CallbackRecorder() { gCalls = nullptr; }
  std::vector<std::string> Take() { return std::exchange(Calls, {}); }
  std::vector<std::string> Calls;
};

TEST_F(Callbacks, CalledOnceOnAddOnceEachPerChangeInRegistrationOrder) {
  CallbackRecorder r;
  TXWindow a{"a"}, b{"b"};
  // Registering calls the callback once right away, so the first Take shows registration order.
  AddLocalizeMethod<&TXWindow::Localize>(&b);
  AddLocalizeProc(PlainProc);
  AddLocalizeMethod<&TXWindow::Localize>(&a);
  AddLocalizeMethod<&TXWindow::Localize>(&b);  // already registered: neither added nor called
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"b", "plain", "a"}));

  // A load into the current language runs every callback in registration order.
  Load(CurrentLanguage(), Line(0x81000001, "x"));  // loading into the current language notifies
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"b", "plain", "a"}));
  TXLg other;
  Load(other, Line(0x81000001, "x"));  // another TXLg does not
  EXPECT_TRUE(r.Take().empty());

  RemoveLocalizeMethod<&TXWindow::Localize>(&b);
  // NotifyLanguageChanged returns true when every callback ran, and b no longer takes part after
  // its removal.
  EXPECT_TRUE(NotifyLanguageChanged());
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"plain", "a"}));
  RemoveLocalizeProc(PlainProc);
  RemoveLocalizeMethod<&TXWindow::Localize>(&a);
  NotifyLanguageChanged();
  EXPECT_TRUE(r.Take().empty());
}

TEST_F(Callbacks, HeldBackWhileSuspended) {
  CallbackRecorder r;
  TXWindow a{"a"};
  BeginLanguageUpdate();
  // While suspended, neither adding a callback nor changing the language calls anything.
  BeginLanguageUpdate();  // a flag, not a counter
  AddLocalizeMethod<&TXWindow::Localize>(&a);
  Load(CurrentLanguage(), Line(0x81000001, "x"));
  NotifyLanguageChanged();
  EXPECT_TRUE(r.Take().empty());
  // Ending with true runs the held-back round once, while ending with false drops it.
  EndLanguageUpdate(true);
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"a"}));
  BeginLanguageUpdate();
  EndLanguageUpdate(false);
  EXPECT_TRUE(r.Take().empty());
  RemoveLocalizeMethod<&TXWindow::Localize>(&a);
}

TEST_F(Callbacks, AThrowingCallbackEndsTheRound) {
  CallbackRecorder r;
  TXWindow a{"a"}, b{"b"};
  // A callback added while suspended is not called on add, and ending with false runs nothing, so
  // the first calls come from NotifyLanguageChanged.
  BeginLanguageUpdate();
  AddLocalizeMethod<&TXWindow::Localize>(&a);
  AddLocalizeProc(ThrowingProc);
  AddLocalizeMethod<&TXWindow::Localize>(&b);
  EndLanguageUpdate(false);
  // a runs, then the throwing proc ends the round before b, and the result is false.
  EXPECT_FALSE(NotifyLanguageChanged());
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"a"}));
  RemoveLocalizeProc(ThrowingProc);
  EXPECT_TRUE(NotifyLanguageChanged());
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"a", "b"}));
  RemoveLocalizeMethod<&TXWindow::Localize>(&a);
  RemoveLocalizeMethod<&TXWindow::Localize>(&b);
}

struct TXSelfRemover {
  void Localize() {
    gCalls->push_back("self");
    RemoveLocalizeMethod<&TXSelfRemover::Localize>(this);
    RemoveLocalizeMethod<&TXWindow::Localize>(Next);
  }
  TXWindow* Next;
};

TEST_F(Callbacks, ACallbackMayRemoveItselfAndOthers) {
  CallbackRecorder r;
  TXWindow next{"next"};
  TXSelfRemover self{&next};
  BeginLanguageUpdate();
  AddLocalizeMethod<&TXSelfRemover::Localize>(&self);
  AddLocalizeMethod<&TXWindow::Localize>(&next);
  // The round started by EndLanguageUpdate never reaches next, which self removed before its turn,
  // and nothing stays registered.
  EndLanguageUpdate(true);
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"self"}));
  NotifyLanguageChanged();
  EXPECT_TRUE(r.Take().empty());
}

// --- formatting ---

TEST(TextFormat, PlaceholdersFilledOrTextKept) {
  // The arguments match the placeholders in number and type, so the text is filled.
  EXPECT_EQ(FormatText("Cluster %d of %d could not be read.", int64_t{5}, int64_t{1024}),
            "Cluster 5 of 1024 could not be read.");
  EXPECT_EQ(FormatText("Folder %s", std::string("/tmp/x")), "Folder /tmp/x");
  EXPECT_EQ(FormatText("%0.2f GB", 1.5), "1.50 GB");
  // Arguments that do not fit give the text unformatted.
  EXPECT_EQ(FormatText("Folder %s and %s", std::string("/tmp/x")), "Folder %s and %s");
  // A wrong argument type keeps the whole text unformatted, as a missing argument does.
  EXPECT_EQ(FormatText("Number %d", std::string("x")), "Number %d");
  EXPECT_EQ(FormatText("Name %s", 5), "Name %s");
  // With no arguments the text comes back as it is, stray percent sign included.
  EXPECT_EQ(FormatText("100% sure"), "100% sure");
  // const char* arguments fill %s just as std::string does.
  EXPECT_EQ(FormatText("%s is still running. Please close %s.", "Lyx", "Lyx"),
            "Lyx is still running. Please close Lyx.");
}

TEST_F(Words, FormatLgTextUsesTheCurrentLanguage) {
  Load(CurrentLanguage(), Line(0x86005777, "Delete the folder %s?"));
  // The id's text in the current language is the format, and an id without text gives an empty
  // result.
  EXPECT_EQ(FormatLgText(0x86005777, "/home/a"), "Delete the folder /home/a?");
  EXPECT_EQ(FormatLgText(0x86005778, "/home/a"), "");
}

TEST(TextId, LiteralIsTheIdAsThePacksWriteIt) {
  // Evaluated at compile time: the eight hex digits after $ are the id.
  static_assert("$8100BEF5"_tx == 0x8100BEF5u);
  static_assert("$00000001"_tx == 1u);
}

// --- localised string collections ---

TEST(StringCollection, FallbackOrder) {
  // The cases show the lookup order. First comes the exact id, then the wanted id's low byte, then
  // DefaultLgID, then 0. English (9) follows only when the english flag is set, and with fallback
  // off only the exact id counts.
  struct Case {
    std::vector<uint32_t> ids;
    uint32_t defaultId, wanted;
    bool fallback, english;
    int expected;  // the id of the entry found, -1 for none
  };
  const std::vector<Case> cases = {
      {{9, 1050, 0}, 9, 1050, true, false, 1050},   // exact
      {{9, 26, 0}, 9, 1050, true, false, 26},       // 1050 & 0xFF = 26: primary language
      {{9, 0}, 9, 1050, true, false, 9},            // the collection's default
      {{7, 0}, 9, 1050, true, false, 0},            // language 0
      {{5, 9}, 1050, 1031, true, false, -1},        // English only when allowed
      {{5, 9}, 1050, 1031, true, true, 9},          //
      {{5, 9}, 9, 1031, true, true, 9},             // the default is English itself
      {{7, 1050}, 9, 9, true, true, -1},            // asking for the default skips that step
      {{9, 0}, 9, 1050, false, true, -1},           // without fallback only the exact id
      {{}, 9, 9, true, true, -1},
  };
  for (const Case& c : cases) {
    TXStringCollection strings;
    strings.DefaultLgID = c.defaultId;
    for (uint32_t id : c.ids) {
      TXStringItem& item = strings.Add();
      item.LgID = id;
      item.Text = "text " + std::to_string(id);
    }
    // GetString must agree with Find, returning the found entry's text or an empty string when
    // nothing matches.
    const TXStringItem* found = strings.Find(c.wanted, c.fallback, c.english);
    EXPECT_EQ(found ? static_cast<int>(found->LgID) : -1, c.expected) << c.wanted;
    EXPECT_EQ(strings.GetString(c.wanted, c.fallback, c.english),
              c.expected < 0 ? "" : "text " + std::to_string(c.expected));
  }
}

}  // namespace
