// Container filers: groups with main objects, data entries and items, and the header check.
#include "core/persistence/filer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/streams/error_record.h"
#include "core/object/object_component.h"
#include "core/persistence/stream_object.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// A language-pack-like object: a name, an id, a words stream and a collection of stream items.
class TXPack : public TXPersistent {
 public:
  std::string Name;
  int32_t LgID = 0;
  TXMemoryStream Words;
  std::string Note;
  TXStreamCollection Items;

  // Only Name and LgID are in the property table, so Words, Note and Items are not written through
  // object XML. The pack group below carries Words and Note, and the items group carries Items.
  static const TXPropertyTable& Properties() {
    static const TXPropertyTable t = TXPropertyTable::Root<TXPack>("TXPack")
                                         .String("Name", &TXPack::Name)
                                         .Int32("LgID", &TXPack::LgID);
    return t;
  }
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Group named "Language" whose main object is the pack. Before a write it registers Words and Note
// as named data entries with their source members. After the index is read on load, it binds each
// entry it finds by name back to the same member.
class TXPackGroup : public TXRStreamFilerGroup {
 public:
  TXPackGroup(TXFiler& filer, TXPack* pack) : TXRStreamFilerGroup(filer, "Language", pack, nullptr), Pack(pack) {}
  bool BindMainDataBeforeWrite() override {
    Index.DataIndex.AddEntry("Words", static_cast<TXStream*>(&Pack->Words));
    Index.DataIndex.AddEntry("Note", &Pack->Note);
    return true;
  }
  bool BindMainDataAfterIndex() override {
    // An entry missing from the saved index is skipped, so the member keeps whatever value it
    // already had.
    if (auto* e = Index.DataIndex.Find("Words")) e->Bind(static_cast<TXStream*>(&Pack->Words));
    if (auto* e = Index.DataIndex.Find("Note")) e->Bind(&Pack->Note);
    return true;
  }
  TXPack* Pack;
};

class TXPackFiler : public TXRStreamFiler {
 public:
  TXPackFiler() {
    // These four fields are the identity compared against the container header on load. Kind 100
    // and name "Language" also show up in the saved header in ContainerLayoutOfASavedGroup.
    ExpectedHeader.Kind = 100;
    ExpectedHeader.AppID = 7;
    ExpectedHeader.AppVer = 500;
    ExpectedHeader.Name = "Language";
  }

 protected:
  // Group order is relied on: Groups[1] is the items group, which NameFilterSkipsItemsNotListed
  // reaches by index.
  void CreateGroups() override {
    // Object is whatever was passed to Bind, and the cast assumes it is a TXPack.
    auto* pack = static_cast<TXPack*>(Object);
    Groups.push_back(std::make_unique<TXPackGroup>(*this, pack));
    Groups.push_back(std::make_unique<TXRStreamItemsFilerGroup>(*this, nullptr, &pack->Items));
  }
};

// Factory handed to LoadObjectFromStream and LoadObjectFromFile, which build their own filer from
// it.
std::unique_ptr<TXFiler> NewPackFiler() { return std::make_unique<TXPackFiler>(); }

// The second item has only a name and no bytes, so an empty item is round-tripped next to a
// 300-byte one.
void FillPack(TXPack& p) {
  p.Name = "English";
  p.LgID = 9;
  p.Words.WriteExact(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  p.Note = "a note";
  TXStreamItem& help = p.Items.Add();
  help.Data.Name = "Help";
  help.Data.DataClass = ".rtf";
  help.Data.DataStream.WriteExact(std::vector<uint8_t>(300, 'r'));
  p.Items.Add().Data.Name = "Empty";
}

// EXPECT_TRUE only records a failure, so the bytes are returned even when the save failed.
std::vector<uint8_t> SavePack() {
  TXPack pack;
  FillPack(pack);
  TXPackFiler filer;
  filer.Bind(&pack);
  TXMemoryStream out;
  EXPECT_TRUE(filer.SaveToStream(out));
  return out.Bytes();
}

TEST(Filer, SavesAndLoadsMainObjectDataEntriesAndItems) {
  TXMemoryStream in(SavePack());
  TXPack loaded;
  ASSERT_TRUE(LoadObjectFromStream(NewPackFiler, loaded, in));
  EXPECT_EQ(loaded.Name, "English");
  EXPECT_EQ(loaded.LgID, 9);
  EXPECT_EQ(loaded.Words.Bytes(), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(loaded.Note, "a note");
  ASSERT_EQ(loaded.Items.Count(), 2u);
  EXPECT_EQ(loaded.Items[0].Data.Name, "Help");
  EXPECT_EQ(loaded.Items[0].Data.DataClass, ".rtf");
  EXPECT_EQ(loaded.Items[0].Data.DataStream.Bytes(), std::vector<uint8_t>(300, 'r'));
  EXPECT_EQ(loaded.Items[1].Data.Name, "Empty");
}

// The main object's header has kind 3 and four table entries with ids -3, -6, -2 and -1. Resource
// 1 of that header holds the data index as XML. Each stream item gets its own header of kind 2 in
// the "Streams" group.
TEST(Filer, ContainerLayoutOfASavedGroup) {
  TXMemoryStream in(SavePack());
  TXQStream q;
  ASSERT_TRUE(q.OpenStream({TXOpenFlag::ocRead}, in, 0));
  EXPECT_EQ(q.FileHeader.Kind, 100u);
  EXPECT_EQ(q.FileHeader.Name, "Language");
  const TXRGroupObject* g = q.Groups().FindByName("Language");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Headers.size(), 1u);
  const auto& main = *g->Headers[0];
  EXPECT_EQ(main.Body.Kind, 3u);
  ASSERT_EQ(main.Table.size(), 4u);
  EXPECT_EQ(main.Table[0].Id, -3);
  EXPECT_EQ(main.Table[1].Id, -6);
  EXPECT_EQ(main.Table[2].Id, -2);
  EXPECT_EQ(main.Table[3].Id, -1);
  // The index says where "Words" is.
  TXMemoryStream indexXml;
  // Resource 1 is parsed as a TXDataIndex to find where the "Words" entry was stored.
  ASSERT_TRUE(q.ReadResource(main, 1, indexXml));
  TXDataIndex index;
  ASSERT_TRUE(ObjectFromXml(std::string(indexXml.Bytes().begin(), indexXml.Bytes().end()), index));
  ASSERT_NE(index.DataIndex.Find("Words"), nullptr);
  EXPECT_EQ(index.DataIndex.Find("Words")->Idx, 2);
  const TXRGroupObject* streams = q.Groups().FindByName("Streams");
  ASSERT_NE(streams, nullptr);
  // Two headers, one for each item that FillPack added.
  ASSERT_EQ(streams->Headers.size(), 2u);
  const auto& item = *streams->Headers[0];
  EXPECT_EQ(item.Body.Kind, 2u);
  ASSERT_EQ(item.Table.size(), 4u);
  EXPECT_EQ(item.Table[0].Id, -1);
  EXPECT_EQ(item.Table[1].Id, -4);
  EXPECT_EQ(item.Table[2].Id, -6);
  EXPECT_EQ(item.Table[3].Id, -2);
  // The item's bytes are stored once, as the data entry, not inside its XML.
  TXMemoryStream itemXml;
  ASSERT_TRUE(q.ReadResource(item, 1, itemXml));
  // 'r' is 0x72, so a hex copy of the 300 bytes would contain "7272". Its absence shows that the
  // bytes are not repeated inside the item's XML.
  EXPECT_EQ(std::string(itemXml.Bytes().begin(), itemXml.Bytes().end()).find("7272"), std::string::npos);
}

TEST(Filer, HeaderCheckRefusesAnotherIdentity) {
  TXMemoryStream in(SavePack());
  auto filer = std::make_unique<TXPackFiler>();
  // Only AppVer differs, one above the saved 500, and that alone makes the load fail with
  // errContainerVersion.
  filer->ExpectedHeader.AppVer = 501;
  TXPack pack;
  filer->Bind(&pack);
  EXPECT_FALSE(filer->LoadFromStream(in));
  EXPECT_EQ(GetErrorCode(), errContainerVersion);
  // An all-zero descriptor accepts anything; an empty name is not compared.
  filer->ExpectedHeader = {};
  EXPECT_TRUE(filer->LoadFromStream(in));
  // Restores the full identity from a fresh filer, then clears only the name.
  filer->ExpectedHeader = TXPackFiler().ExpectedHeader;
  filer->ExpectedHeader.Name.clear();
  EXPECT_TRUE(filer->LoadFromStream(in));
}

TEST(Filer, RequireEndRecordTurns47IntoAFailure) {
  std::vector<uint8_t> bytes = SavePack();
  // Replace the end record by a link with next 0: a chain without end record.
  TXMemoryStream cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 16));
  TXPack pack;
  TXPackFiler filer;
  filer.Bind(&pack);
  // By default a chain without an end record still loads. The load fails with errContainerNoEnd
  // only after RequireEndRecord is set.
  EXPECT_TRUE(filer.LoadFromStream(cut));
  filer.RequireEndRecord = true;
  EXPECT_FALSE(filer.LoadFromStream(cut));
  EXPECT_EQ(GetErrorCode(), errContainerNoEnd);
}

TEST(Filer, NameFilterSkipsItemsNotListed) {
  // Indexed items store their name as resource 0; the filter compares it.
  TXMemoryStream in(SavePack());
  TXPack pack;
  TXPackFiler filer;
  filer.Bind(&pack);
  // "Nothing" matches neither "Help" nor "Empty", so both items are skipped while the main group
  // still loads.
  filer.Groups[1]->NameFilter.Lines = {"Nothing"};
  ASSERT_TRUE(filer.LoadFromStream(in));
  EXPECT_EQ(pack.Items.Count(), 0u);
  EXPECT_EQ(pack.Name, "English");
}

TEST(Filer, FilesMissingUnreadableAndAddedTo) {
  TempDir dir;
  TXPack pack;
  // A file that does not exist gives errFilerMissing, and the error text holds the path that was
  // asked for.
  EXPECT_FALSE(LoadObjectFromFile(NewPackFiler, pack, dir / "missing.xlg"));
  EXPECT_EQ(GetErrorCode(), errFilerMissing);
  EXPECT_EQ(GetErrorText(), dir / "missing.xlg");

  const std::string path = dir / "pack.xlg";
  FillPack(pack);
  TXPackFiler saver;
  saver.Bind(&pack);
  ASSERT_TRUE(saver.SaveToFile(path));
  TXPack loaded;
  ASSERT_TRUE(LoadObjectFromFile(NewPackFiler, loaded, path));
  EXPECT_EQ(loaded.Items.Count(), 2u);
  // Saving again adds to the existing container and reuses its group.
  ASSERT_TRUE(saver.SaveToFile(path));
  TXQStream q;
  ASSERT_TRUE(q.OpenFile({TXOpenFlag::ocRead}, path, 0));
  // After two saves there are still two groups. "Language" has one header per save and "Streams"
  // has two per save.
  EXPECT_EQ(q.Groups().Items().size(), 2u);
  EXPECT_EQ(q.Groups().FindByName("Language")->Headers.size(), 2u);
  EXPECT_EQ(q.Groups().FindByName("Streams")->Headers.size(), 4u);
  q.CloseContainer();

  TXPackFiler reader;
  reader.Bind(&loaded);
  // Here the directory is missing rather than the file. That gives errFilerOpen with the system
  // code ENOENT, not errFilerMissing.
  EXPECT_FALSE(reader.LoadFromFile(dir / "nowhere/x.xlg"));
  EXPECT_EQ(GetErrorCode(), errFilerOpen);
  EXPECT_EQ(GetError().SystemCode, ENOENT);
}

TEST(Filer, GarbageIsALoadFailureNotACrash) {
  TXPack pack;
  TXPackFiler filer;
  filer.Bind(&pack);
  // 500 'x' bytes are not a container. The load returns false and leaves a non-zero error code.
  EXPECT_FALSE(filer.LoadFromString(std::string(500, 'x')));
  EXPECT_NE(GetErrorCode(), 0);
  // With the third argument true, the failure on an empty string is thrown as EXError instead of
  // being returned.
  EXPECT_THROW(filer.LoadFromString("", nullptr, true), EXError);
}

}  // namespace
