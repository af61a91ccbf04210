// Settings components on the real registry store: the registry layout, hand-edited values,
// collections, the update bracket and the stream form.
#include "core/settings/ini.h"

#include <gtest/gtest.h>

#include "core/object/aspects.h"
#include "core/object/collection.h"
#include "core/settings/registry_object.h"
#include "platform/registry_store.h"
#include "tests/fixtures/temp_dir.h"

namespace {

enum class TXShade { shLight, shDark };

// Collection item with one Int32 property. Each item is saved under its own numbered subkey.
class TXEntry : public TXCollectionItem {
 public:
  int32_t Value = 0;
  static const TXPropertyTable& Properties() {
    static const TXPropertyTable t = TXPropertyTable::Root<TXEntry>("TXEntry").Int32("Value", &TXEntry::Value);
    return t;
  }
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Object property, saved as a subkey named after the property ("Window").
class TXWindowPart : public TXPersistent {
 public:
  int32_t Width = 640;
  static const TXPropertyTable& Properties() {
    static const TXPropertyTable t =
        TXPropertyTable::Root<TXWindowPart>("TXWindowPart").Int32("Width", &TXWindowPart::Width);
    return t;
  }
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXTestIni : public TXIni {
 public:
  bool Flag = true;
  int32_t Count = 3;
  uint32_t Mask = 0;
  TXShade Shade = TXShade::shLight;
  std::string Folder;
  std::string Secret;
  TXWindowPart Window;
  TXTypedCollection<TXEntry> Entries;
  int Loads = 0;
  int Saves = 0;

  // The base Reset runs first, so TXIni's own properties such as Tag are restored too. Load calls
  // this before reading, which is why a missing key still leaves these values.
  void Reset() override {
    TXIni::Reset();
    Flag = true;
    Count = 3;
    Mask = 0;
    Shade = TXShade::shLight;
    Folder = "<pf>";
    Window.Width = 640;
    Entries.Clear();
  }
  // AfterLoad and BeforeSave are counted so tests can check that each hook runs once per call.
  void AfterLoad() override { ++Loads; }
  void BeforeSave() override { ++Saves; }

  static const TXPropertyTable& Properties() {
    // Secret is NotStored. Shade has no default, and Window and Entries, as object properties, go
    // to subkeys instead of values.
    static const TXPropertyTable t = TXPropertyTable::Derive<TXTestIni>(TXIni::Properties(), "TXTestIni")
                                         .Bool("Flag", &TXTestIni::Flag)
                                         .Int32("Count", &TXTestIni::Count)
                                         .UInt32("Mask", &TXTestIni::Mask)
                                         .Enum("Shade", &TXTestIni::Shade, {"shLight", "shDark"})
                                         .String("Folder", &TXTestIni::Folder)
                                         .String("Secret", &TXTestIni::Secret)
                                         .NotStored()
                                         .Object("Window", &TXTestIni::Window)
                                         .Object("Entries", &TXTestIni::Entries);
    return t;
  }
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Ends with a backslash, so subkey paths are built by appending the name directly, as kKey +
// "Window".
constexpr const char* kKey = "Software\\Brindle\\Test\\";

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TXRegistryOpenResult result;
    // Each test gets a fresh SQLite-backed store in its own temporary directory. On failure the
    // result carries the error text.
    Store = TXRegistryStore::Open(Dir / "registry.sqlite", {}, result);
    ASSERT_NE(Store, nullptr) << result.Error;
  }
  std::optional<TXRegistryValue> Value(const std::string& key, const char* name) {
    // Returns nullopt when the value is absent.
    return Store->ReadValue(key, name);
  }

  TempDir Dir;
  std::unique_ptr<TXRegistryStore> Store;
  TXOwned<TXTestIni> Ini = Make<TXTestIni>();
};

TEST_F(IniTest, SavesSimplePropertiesAsTextAndObjectsAsSubkeys) {
  Ini->Flag = false;
  Ini->Count = -7;
  Ini->Shade = TXShade::shDark;
  Ini->Window.Width = 1024;
  Ini->Secret = "kept in memory";
  ASSERT_TRUE(Ini->SaveToRegistry(*Store, kKey));
  EXPECT_EQ(Ini->Saves, 1);
  EXPECT_EQ(Value(kKey, "Flag"), TXRegistryValue::String("False"));
  EXPECT_EQ(Value(kKey, "Count"), TXRegistryValue::String("-7"));
  EXPECT_EQ(Value(kKey, "Shade"), TXRegistryValue::String("shDark"));
  // lgID and Tag come from TXIni's base table and are written next to the test's own properties.
  EXPECT_EQ(Value(kKey, "lgID"), TXRegistryValue::String("9"));
  EXPECT_EQ(Value(kKey, "Tag"), TXRegistryValue::String("0"));
  EXPECT_EQ(Value(kKey, "DocType"), TXRegistryValue::String("")) << "defaults are written too";
  EXPECT_FALSE(Value(kKey, "Secret")) << "not stored";
  EXPECT_EQ(Value(std::string(kKey) + "Window", "Width"), TXRegistryValue::String("1024"));

  auto loaded = Make<TXTestIni>();
  ASSERT_TRUE(loaded->Load(*Store, kKey));
  EXPECT_EQ(loaded->Loads, 1);
  EXPECT_FALSE(loaded->Flag);
  EXPECT_EQ(loaded->Count, -7);
  EXPECT_EQ(loaded->Shade, TXShade::shDark);
  EXPECT_EQ(loaded->Window.Width, 1024);
  EXPECT_EQ(loaded->Secret, "");
}

// Values as a person or an older version may have left them.
TEST_F(IniTest, HandWrittenValuesConvertOrLeaveTheDefault) {
  // Each case writes one raw value into a cleared key, plus Tag "5", and then loads a fresh ini.
  struct Case {
    const char* Name;
    TXRegistryValue Stored;
    std::function<bool(const TXTestIni&)> Expect;
  };
  const Case cases[] = {
      {"Count", TXRegistryValue::UInt32(42), [](const TXTestIni& i) { return i.Count == 42; }},
      {"Mask", TXRegistryValue::UInt32(0xFFFFFFFF), [](const TXTestIni& i) { return i.Mask == 0xFFFFFFFF; }},
      {"Count", TXRegistryValue::UInt32(0xFFFFFFFF), [](const TXTestIni& i) { return i.Count == -1; }},
      {"count", TXRegistryValue::String(" 12 "), [](const TXTestIni& i) { return i.Count == 12; }},
      {"Flag", TXRegistryValue::UInt32(0), [](const TXTestIni& i) { return !i.Flag; }},
      {"FLAG", TXRegistryValue::String("false"), [](const TXTestIni& i) { return !i.Flag; }},
      {"Count", TXRegistryValue::String("twelve"), [](const TXTestIni& i) { return i.Count == 3; }},
      {"Count", TXRegistryValue::String("99999999999"), [](const TXTestIni& i) { return i.Count == 3; }},
      {"Count", TXRegistryValue::String(""), [](const TXTestIni& i) { return i.Count == 3; }},
      {"Count", TXRegistryValue::Binary({1, 0, 0, 0}), [](const TXTestIni& i) { return i.Count == 3; }},
      {"Flag", TXRegistryValue::String("maybe"), [](const TXTestIni& i) { return i.Flag; }},
      {"Flag", TXRegistryValue::UInt32(7), [](const TXTestIni& i) { return i.Flag; }},
      {"Shade", TXRegistryValue::String("shPurple"), [](const TXTestIni& i) { return i.Shade == TXShade::shLight; }},
      {"Folder", TXRegistryValue::Binary({'a'}), [](const TXTestIni& i) { return i.Folder == "<pf>"; }},
      {"Folder", TXRegistryValue::UInt32(5), [](const TXTestIni& i) { return i.Folder == "5"; }},
      {"Unknown", TXRegistryValue::String("x"), [](const TXTestIni& i) { return i.Count == 3 && i.Flag; }},
      {"Window", TXRegistryValue::String("x"), [](const TXTestIni& i) { return i.Window.Width == 640; }},
  };
  for (const Case& c : cases) {
    // The pointer difference gives the case's position in the array.
    SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(&c - cases));
    // Deleting the key drops the previous case's values.
    ASSERT_TRUE(Store->DeleteKey(kKey));
    ASSERT_TRUE(Store->WriteValue(kKey, c.Name, c.Stored));
    ASSERT_TRUE(Store->WriteValue(kKey, "Tag", TXRegistryValue::String("5")));  // and the rest is still read
    auto ini = Make<TXTestIni>();
    ini->Count = 1000;  // Load resets first
    EXPECT_TRUE(ini->Load(*Store, kKey));
    EXPECT_TRUE(c.Expect(*ini));
    // Tag still reads as 5, so one unusable value does not stop the rest of the load.
    EXPECT_EQ(ini->Tag, 5);
  }
}

TEST_F(IniTest, AMissingKeyLeavesTheResetValues) {
  Ini->Count = 1000;
  Ini->Entries.Add().Value = 1;
  // Load returns false but has already reset, so Count is back to 3 and Entries is emptied.
  EXPECT_FALSE(Ini->Load(*Store, "Software\\Nobody"));
  EXPECT_EQ(Ini->Count, 3);
  EXPECT_EQ(Ini->Entries.Count(), 0u);
  // Loading a missing key does not create it.
  EXPECT_FALSE(Store->KeyExists("Software\\Nobody")) << "loading creates nothing";
}

TEST_F(IniTest, CollectionsAreNumberedSubkeysReadInTheirOrder) {
  // 12 items, so the subkeys run up to Item11. Loading must follow the numbers, putting Item10
  // after Item9 and not after Item1 as text order would.
  for (int i = 0; i < 12; ++i) Ini->Entries.Add().Value = i * 10;
  ASSERT_TRUE(Ini->SaveToRegistry(*Store, kKey));
  const std::string entries = std::string(kKey) + "Entries";
  const auto names = Store->SubKeys(entries);
  ASSERT_TRUE(names);
  ASSERT_EQ(names->size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_NE(std::find(names->begin(), names->end(), "Item" + std::to_string(i)), names->end()) << i;
    EXPECT_EQ(Value(entries + "\\Item" + std::to_string(i), "Value"), TXRegistryValue::String(std::to_string(i * 10)));
  }
  auto loaded = Make<TXTestIni>();
  ASSERT_TRUE(loaded->Load(*Store, kKey));
  ASSERT_EQ(loaded->Entries.Count(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(loaded->Entries[static_cast<size_t>(i)].Value, i * 10) << i;

  // A shorter collection leaves no stale items behind.
  Ini->Entries.Clear();
  Ini->Entries.Add().Value = 5;
  ASSERT_TRUE(Ini->SaveToRegistry(*Store, kKey));
  // The save removed Item1 to Item11, so only Item0 remains.
  EXPECT_EQ(Store->SubKeys(entries), std::vector<std::string>{"Item0"});
  ASSERT_TRUE(loaded->Load(*Store, kKey));
  ASSERT_EQ(loaded->Entries.Count(), 1u);
  EXPECT_EQ(loaded->Entries[0].Value, 5);
}

TEST_F(IniTest, AFailedSaveLeavesTheStoreAsItWas) {
  ASSERT_TRUE(Ini->SaveToRegistry(*Store, kKey));
  TXRegistryOpenResult result;
  // A second handle on the same file that gives up after 50 ms of waiting for a lock.
  auto blocked = TXRegistryStore::Open(Dir / "registry.sqlite", {.BusyTimeoutMs = 50}, result);
  ASSERT_NE(blocked, nullptr);
  // The other handle is mid-change, so this save cannot get the write lock.
  ASSERT_TRUE(Store->Transact([&] {
    Ini->Count = 77;
    EXPECT_FALSE(Ini->SaveToRegistry(*blocked, kKey));
    return true;
  }));
  EXPECT_EQ(Value(kKey, "Count"), TXRegistryValue::String("3"));
}

TEST_F(IniTest, UpdatesNestAndAnnounceOnce) {
  int changed = 0;
  struct TXCounter {
    int* Count;
    void OnChanged(IXNotification&) { ++*Count; }
  } counter{&changed};
  // Counts notifications of the changed aspect through a handler bound to counter.
  Ini->Observable().Subscribe(TXChangedAspect::Class, TXHandler(&counter, &TXCounter::OnChanged));
  // Only the outermost EndUpdate announces. An extra EndUpdate is ignored, and Changed outside a
  // bracket announces at once.
  Ini->BeginUpdate();
  Ini->BeginUpdate();
  Ini->EndUpdate();
  EXPECT_EQ(changed, 0);
  Ini->EndUpdate();
  EXPECT_EQ(changed, 1);
  Ini->EndUpdate();  // unbalanced: nothing
  EXPECT_EQ(changed, 1);
  Ini->Changed();
  EXPECT_EQ(changed, 2);
}

TEST_F(IniTest, TheStreamFormIsIndentedObjectXml) {
  Ini->Count = 8;
  Ini->Entries.Add().Value = 4;
  const std::string text = Ini->SaveToText();
  // The text form indents two spaces per level and ends lines with CR LF. Tag is first because
  // base properties come first.
  EXPECT_NE(text.find("<objects>\r\n  <o>\r\n    <p name=\"Tag\">0</p>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    <o name=\"Window\">\r\n      <p name=\"Width\">640</p>"), std::string::npos) << text;

  TXMemoryStream stream;
  ASSERT_TRUE(Ini->SaveToStream(stream));
  // Rewinds so the load reads from the start of what was just written.
  stream.Seek(0, TXSeekOrigin::Beginning);
  auto loaded = Make<TXTestIni>();
  ASSERT_TRUE(loaded->LoadFromStream(stream));
  EXPECT_EQ(loaded->Count, 8);
  ASSERT_EQ(loaded->Entries.Count(), 1u);
  EXPECT_EQ(loaded->Entries[0].Value, 4);
  // Loading and saving again gives identical text.
  EXPECT_EQ(loaded->SaveToText(), text);
  EXPECT_FALSE(loaded->LoadFromText("not xml <"));
  // Text that does not parse leaves the object as it was: Count stays 8 and is not reset to 3.
  EXPECT_EQ(loaded->Count, 8);
}

}  // namespace
