// The recovery settings: defaults, the stored layout under the product's key, and the
// engine reading its file types from them.
#include "recovery/engine/lyx_ini.h"

#include <gtest/gtest.h>

#include "core/engine/main_waker.h"
#include "platform/registry_store.h"
#include "recovery/engine/dr_engine.h"
#include "tests/fixtures/temp_dir.h"

namespace {

const std::string kTypesKey = std::string(kLyxIniKey) + "FileTypes";

// Collects into a set the extensions that BuildExtensionList derives from a selection, so tests
// can compare whole selections whatever their order.
std::set<std::string> Wanted(const TXDRFileTypes& types) {
  std::set<std::string> list;
  BuildExtensionList(types, true, list);
  return list;
}

class LyxIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TXRegistryOpenResult result;
    // Each test opens a fresh SQLite store in its own temporary folder, so Load finds nothing
    // unless the test writes values first.
    Store = TXRegistryStore::Open(Dir / "registry.sqlite", {}, result);
    ASSERT_NE(Store, nullptr) << result.Error;
  }
  // A program start: a new settings object loaded from the store.
  TXOwned<TXLyxIni> Start() {
    // The result of Load is ignored here; on an empty store it is false and the object keeps its
    // defaults.
    auto ini = Make<TXLyxIni>();
    ini->Load(*Store, kLyxIniKey);
    return ini;
  }

  TempDir Dir;
  std::unique_ptr<TXRegistryStore> Store;
};

TEST_F(LyxIniTest, TheFirstRunLooksForTheCommonTypes) {
  auto ini = Make<TXLyxIni>();
  ini->FileTypes().Set("_png", true);
  ini->ShowThumbnails = false;
  // Load on an empty store still resets: the _png switch and the cleared ShowThumbnails set just
  // before are both replaced by the defaults, so Load does not merely lay stored values over the
  // current ones.
  EXPECT_FALSE(ini->Load(*Store, kLyxIniKey));
  EXPECT_TRUE(ini->ShowThumbnails);
  EXPECT_EQ(ini->lgID, 9u);
  const std::set<std::string> common{".jpg", ".arw", ".cr2", ".dng", ".nef",  ".orf", ".pef",
                                     ".raf", ".raw", ".tif", ".heic", ".cr3", ".avi", ".mov",
                                     ".mp4", ".mpg", ".mp3", ".wma"};
  EXPECT_EQ(Wanted(ini->FileTypes()), common);

  // The product's base class starts from every type.
  auto custom = Make<TXCustomDRIni>();
  EXPECT_FALSE(custom->Load(*Store, kLyxIniKey));
  // The base class turns on all 77 extensions, while TXLyxIni turns on only the 18 common ones.
  EXPECT_EQ(Wanted(custom->FileTypes()).size(), 77u);
}

TEST_F(LyxIniTest, AbsentSwitchesKeepTheCommonDefault) {
  // The stored values are mixed on purpose. _MRW turns _mrw on, so names match whatever their
  // case. A UInt32 of 0 turns _jpg off. The unknown _xyz changes nothing, and _cr2 and _avi are
  // already common. Every switch not written keeps its common default.
  ASSERT_TRUE(Store->WriteValue(kTypesKey, "_cr2", TXRegistryValue::String("True")));
  ASSERT_TRUE(Store->WriteValue(kTypesKey, "_MRW", TXRegistryValue::String("True")));
  ASSERT_TRUE(Store->WriteValue(kTypesKey, "_jpg", TXRegistryValue::UInt32(0)));
  ASSERT_TRUE(Store->WriteValue(kTypesKey, "_avi", TXRegistryValue::String("yes")));
  ASSERT_TRUE(Store->WriteValue(kTypesKey, "_xyz", TXRegistryValue::String("True")));
  auto ini = Start();
  auto expected = Make<TXDRFileTypes>();
  expected->SelectCommon();
  expected->Set("_mrw", true);
  expected->Set("_jpg", false);
  for (int i = 0; i < kFileTypeSwitchCount; ++i)
    EXPECT_EQ(ini->FileTypes().Get(i), expected->Get(i)) << TXDRFileTypes::SwitchNames()[static_cast<size_t>(i)];
}

TEST_F(LyxIniTest, TheNextRunStartsWhereThisOneEnded) {
  auto ini = Start();
  ini->FileTypes().Set("_mov", false);
  ini->FileTypes().Set("Audio", false);
  ini->FileTypes().Set("_png", true);
  ini->ShowThumbnails = false;
  ini->Sort = 2;
  ini->SortColumn = -1;
  // The save writes every switch under kTypesKey as a "True" or "False" string. The view settings
  // go under kLyxIniKey itself, with numbers such as SortColumn stored as text.
  ASSERT_TRUE(ini->SaveToRegistry(*Store, kLyxIniKey));

  EXPECT_EQ(Store->ReadValue(kTypesKey, "_mov"), TXRegistryValue::String("False"));
  EXPECT_EQ(Store->ReadValue(kTypesKey, "Audio"), TXRegistryValue::String("False"));
  EXPECT_EQ(Store->ReadValue(kLyxIniKey, "ShowThumbnails"), TXRegistryValue::String("False"));
  EXPECT_EQ(Store->ReadValue(kLyxIniKey, "SortColumn"), TXRegistryValue::String("-1"));
  // Unchanged switches are written too, so the store holds exactly kFileTypeSwitchCount values.
  EXPECT_EQ(Store->Values(kTypesKey)->size(), static_cast<size_t>(kFileTypeSwitchCount))
      << "every switch is stored";

  auto next = Start();
  for (int i = 0; i < kFileTypeSwitchCount; ++i) EXPECT_EQ(next->FileTypes().Get(i), ini->FileTypes().Get(i)) << i;
  EXPECT_FALSE(next->ShowThumbnails);
  EXPECT_EQ(next->Sort, 2);
  EXPECT_EQ(next->SortColumn, -1);

  TXDRFileTypes* owned = &next->FileTypes();
  // Reset refills the existing TXDRFileTypes in place. This keeps pointers to it valid and brings
  // the selection back to the 18 common extensions.
  next->Reset();
  EXPECT_EQ(&next->FileTypes(), owned) << "the selection is filled, never replaced";
  EXPECT_TRUE(next->ShowThumbnails);
  EXPECT_EQ(next->SortColumn, 0);
  bool mov = false;
  EXPECT_TRUE(next->FileTypes().Get("_mov", mov) && mov);
  EXPECT_EQ(Wanted(next->FileTypes()).size(), 18u);
}

TEST_F(LyxIniTest, ASelectionStoredBeforeTheNewTypesLoadsAsItWas) {
  // The 76 switches an earlier version stored: everything on but JPEG and MOV.
  const auto& names = TXDRFileTypes::SwitchNames();
  // These are the first 76 names in SwitchNames, the set the older layout held. Anything from
  // index 76 on is absent from the store.
  for (int i = 0; i < 76; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    const bool on = name != "_jpg" && name != "_mov";
    ASSERT_TRUE(Store->WriteValue(kTypesKey, name, TXRegistryValue::String(on ? "True" : "False")));
  }
  auto ini = Start();
  // The first switches keep their places; the new ones follow them.
  EXPECT_EQ(names[3], "_jpg");
  EXPECT_EQ(names[49], "_avi");
  EXPECT_EQ(names[75], "_wav");
  EXPECT_EQ(names[76], "_heic");
  EXPECT_EQ(names[79], "_m2ts");
  for (int i = 0; i < 76; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    EXPECT_EQ(ini->FileTypes().Get(i), name != "_jpg" && name != "_mov") << name;
  }
  // The new switches take the common default.
  for (const auto& [name, on] : {std::pair{"_heic", true}, {"_cr3", true}, {"_avif", false}, {"_m2ts", false}}) {
    // The value starts as the opposite of the expected one, so a Get that leaves it unwritten
    // cannot pass by accident.
    bool value = !on;
    EXPECT_TRUE(ini->FileTypes().Get(name, value) && value == on) << name;
  }
}

TEST_F(LyxIniTest, TheEngineScansForTheStoredSelection) {
  // Turning off the "Images" group switch leaves only the video and audio extensions of the common
  // set.
  ASSERT_TRUE(Store->WriteValue(kTypesKey, "Images", TXRegistryValue::String("False")));
  auto ini = Start();
  TXPlainMainLoop loop;
  auto engine = CreateLyxEngine(*ini, loop);
  engine->DataGear().AdvancedMode = true;
  EXPECT_EQ(engine->DataGear().BuildExtensionList(),
            (std::set<std::string>{".avi", ".mov", ".mp4", ".mpg", ".mp3", ".wma"}));
  // A change on the file-types page reaches the next scan.
  ini->FileTypes().Set("_wma", false);
  // The engine reads the ini's selection each time it builds the list, so an edit made after
  // CreateLyxEngine reaches the next scan without being passed in again.
  EXPECT_EQ(engine->DataGear().BuildExtensionList().count(".wma"), 0u);
}

}  // namespace
