// The uninstall log: its layout, loading, and hostile logs refused before anything runs.
#include "uninstall/install_filer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/object/object_component.h"
#include "core/persistence/data_index.h"
#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "tests/fixtures/container_builder.h"
#include "tests/uninstall/temp_home.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Fill gives the log one of each part it stores: a design colour and image, an app entry whose
// Mutex holds two names split by CRLF, a clean-folder list, a flag, and three items in a fixed
// order. The items are a folder, a file with bytes and a version, and a registry value, and the
// round-trip test reads them back by index 0, 1 and 2.
void Fill(TXUndo& undo) {
  undo.Design.TopColor1 = 0x123456;
  undo.Design.TopImage.Picture.Write("PNGDATA", 7);
  TXUIAppItem& app = undo.FirstApp();
  app.Title = "Lyx";
  app.Folder = "/opt/brindle/";
  app.Mutex = "Local\\Lyx7\r\nLocal\\Lyx7b";
  app.CleanFolders.Lines = {"/opt/brindle/cache/"};
  undo.optSilent = true;
  auto folder = Make<TXUIDelFolderItem>();
  folder->FolderName = "/opt/brindle";
  folder->Section = TXUISection::isFolder;
  undo.Items.AddItem(std::move(folder));
  auto file = Make<TXUIFileItem>();
  file->FileName = "/opt/brindle/readme.txt";
  file->Data.DataStream.Write("hello bytes", 11);
  file->Data.Version = "1.2.3.4";
  undo.Items.AddItem(std::move(file));
  auto val = Make<TXUIDelRegValItem>();
  val->RootID = kRegLocalMachine;
  val->KeyName = "Software\\Brindle";
  val->ValueName = "Path";
  undo.Items.AddItem(std::move(val));
}

// Each test gets a fresh TempHome, and Log() names app.xui inside its directory, so saves and
// loads never share a file between tests.
class InstallFilerTest : public ::testing::Test {
 protected:
  TempHome H;
  std::string Log() const { return (H.Dir.Path() / "app.xui").string(); }
};

// The same TXUndo content is saved and loaded back, and each field Fill set is checked against its
// loaded copy.
TEST_F(InstallFilerTest, ALogRoundTripsWithItsItemsDataAndImage) {
  auto undo = Make<TXUndo>();
  Fill(*undo);
  ASSERT_TRUE(SaveUninstallLog(*undo, Log()));
  auto read = Make<TXUndo>();
  read->Items.AddItem(Make<TXUIDelFileItem>());  // emptied by the load
  // The error code is streamed into the failure message so a refused load shows why.
  ASSERT_TRUE(LoadUninstallLog(*read, Log())) << GetErrorCode();
  EXPECT_EQ(read->Design.TopColor1, 0x123456);
  EXPECT_EQ(read->Design.TopImage.Picture.Bytes(), Bytes("PNGDATA"));
  ASSERT_EQ(read->AppItems.Count(), 1u);
  EXPECT_EQ(read->AppItems[0].Folder, "/opt/brindle/");
  // The CRLF inside the Mutex string survives saving and loading unchanged.
  EXPECT_EQ(read->AppItems[0].Mutex, "Local\\Lyx7\r\nLocal\\Lyx7b");
  EXPECT_EQ(read->AppItems[0].CleanFolders.Lines, std::vector<std::string>{"/opt/brindle/cache/"});
  EXPECT_TRUE(read->optSilent);
  ASSERT_EQ(read->Items.Count(), 3u);
  auto* folder = dynamic_cast<TXUIDelFolderItem*>(&read->Items.At(0));
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Section, TXUISection::isFolder);
  auto* file = dynamic_cast<TXUIFileItem*>(&read->Items.At(1));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Data.DataStream.Bytes(), Bytes("hello bytes"));
  EXPECT_EQ(file->Data.Version, "1.2.3.4");
  // DataIdx is assigned during saving. The layout test shows the image holds index 2, and the
  // file's data comes back as 3.
  EXPECT_EQ(file->DataIdx, 3);
  auto* val = dynamic_cast<TXUIDelRegValItem*>(&read->Items.At(2));
  ASSERT_NE(val, nullptr);
  EXPECT_EQ(val->RootID, kRegLocalMachine);
  EXPECT_EQ(val->ValueName, "Path");
}

// The saved file is opened with the raw container reader instead of LoadUninstallLog, so the
// checks see its records as written.
TEST_F(InstallFilerTest, TheFileHasTheLogLayout) {
  auto undo = Make<TXUndo>();
  Fill(*undo);
  ASSERT_TRUE(SaveUninstallLog(*undo, Log()));
  int error = 0;
  auto file = TXFileStream::Open(Log(), TXFileAccess::Read, error);
  ASSERT_TRUE(file);
  TXQStream c;
  ASSERT_TRUE(c.OpenStream({TXOpenFlag::ocRead}, *file, 0));
  // The writer must close the container with an end record, because the hostile cases show that a
  // log without one is refused.
  EXPECT_TRUE(c.EndRecordSeen());
  EXPECT_EQ(c.FileHeader.Version, 1u);
  EXPECT_EQ(c.FileHeader.Kind, 0u);
  TXRGroupObject* group = c.Groups().FindByName("Data");
  ASSERT_NE(group, nullptr);
  // One header holds the main object and one more is added per item, so the three items from Fill
  // make 1 + 3 = 4 headers.
  ASSERT_EQ(group->Headers.size(), 4u);
  // The ids lambda collects the resource ids of header h in table order.
  const auto ids = [&](size_t h) {
    std::vector<int32_t> out;
    for (const TXRResRec& r : group->Headers[h]->Table) out.push_back(r.Id);
    return out;
  };
  EXPECT_EQ(group->Headers[0]->Body.Kind, 3u);
  EXPECT_EQ(ids(0), (std::vector<int32_t>{-3, -6, -1001}));
  EXPECT_EQ(group->Headers[1]->Body.Kind, 4u);
  EXPECT_EQ(ids(1), (std::vector<int32_t>{-1, -3, -6}));
  // The file item's header carries one more entry than the folder item's. Its index 1 holds the
  // item XML read below.
  EXPECT_EQ(ids(2), (std::vector<int32_t>{-1, -3, -6, -2}));
  // The main object's XML is the TXUndo without its items; the data index names the image.
  TXMemoryStream xml, index;
  // Index 0 of the main header is the main object's XML, and index 1 is the data index parsed
  // next.
  ASSERT_TRUE(c.ReadResource(*group->Headers[0], 0, xml));
  const std::string text(xml.Bytes().begin(), xml.Bytes().end());
  EXPECT_NE(text.find("TXUndo"), std::string::npos);
  EXPECT_EQ(text.find("TXUIDelFolderItem"), std::string::npos);
  ASSERT_TRUE(c.ReadResource(*group->Headers[0], 1, index));
  TXDataIndex di;
  ASSERT_TRUE(ObjectFromXml(std::string(index.Bytes().begin(), index.Bytes().end()), di));
  ASSERT_NE(di.DataIndex.Find("TopImage"), nullptr);
  EXPECT_EQ(di.DataIndex.Find("TopImage")->Idx, 2);
  // The file's bytes are not repeated inside its XML.
  TXMemoryStream itemXml;
  ASSERT_TRUE(c.ReadResource(*group->Headers[2], 1, itemXml));
  EXPECT_EQ(std::string(itemXml.Bytes().begin(), itemXml.Bytes().end()).find("68656C6C6F"), std::string::npos);
}

// A log assembled record by record.
std::string BuildLog(const std::vector<std::string>& itemXml, bool end = true,
                     const std::string& mainXml = ObjectToXml(*Make<TXUndo>())) {
  // BuildLog writes group 1 named "Data" and a kind-3 main header with the main XML under id -3.
  // It then writes one kind-4 header per item, each with an empty -1 entry and the item XML under
  // -3. With end false, LinkZero is written in place of the end record, which produces the "no end
  // record" case.
  TXContainerBuilder b;
  b.Group(1, "Data");
  b.Header(1, 3, {{-3, Bytes(mainXml)}, {0, {}}});
  for (const std::string& xml : itemXml) b.Header(1, 4, {{-1, {}}, {-3, Bytes(xml)}, {0, {}}});
  if (end) b.End();
  else b.LinkZero();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// LoadText loads from memory through LoadObjectFromStream, with a factory that makes a new
// TXInstallFiler. Hostile byte strings can then be tried without writing files.
bool LoadText(TXUndo& undo, const std::string& bytes) {
  TXMemoryStream stream(Bytes(bytes));
  return LoadObjectFromStream([] { return std::make_unique<TXInstallFiler>(); }, undo, stream);
}

TEST_F(InstallFilerTest, EdgesOfTheLayout) {
  auto undo = Make<TXUndo>();
  // Only the main header: no items.
  EXPECT_TRUE(LoadText(*undo, BuildLog({})));
  EXPECT_EQ(undo->Items.Count(), 0u);
  // A file item without a "Data" entry loads with empty data.
  auto file = Make<TXUIFileItem>();
  file->FileName = "/x";
  // With storing turned off the item's XML has no Data entry, and BuildLog gives the item no data
  // resource either.
  file->SetStoreData(false);
  ASSERT_TRUE(LoadText(*undo, BuildLog({ObjectToXml(*file)})));
  ASSERT_EQ(undo->Items.Count(), 1u);
  EXPECT_TRUE(dynamic_cast<TXUIFileItem&>(undo->Items.At(0)).Data.DataStream.Bytes().empty());
}

TEST_F(InstallFilerTest, HostileLogsFailBeforeAnythingRuns) {
  const std::string good = ObjectToXml(*Make<TXUIDelFileItem>());
  std::string unknown = good;
  // 15 is the length of "TXUIDelFileItem", so the class name is swapped in place and the rest of
  // the XML stays well formed.
  unknown.replace(unknown.find("TXUIDelFileItem"), 15, "TXUIWipeAllItem");
  std::string notAnItem = good;
  notAnItem.replace(notAnItem.find("TXUIDelFileItem"), 15, "TXDataIndex");
  std::string undoAsItem = good;
  undoAsItem.replace(undoAsItem.find("TXUIDelFileItem"), 15, "TXUndo");
  // Each case pairs a label with its bytes, and the label is streamed on failure. Every item list
  // starts with a valid item, so one bad item must refuse the whole log.
  const struct {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"no end record", BuildLog({good}, false)},
      {"unknown class", BuildLog({good, unknown})},
      {"registered non-item", BuildLog({good, notAnItem})},
      {"log as item", BuildLog({good, undoAsItem})},
      {"broken item xml", BuildLog({good, "<objects><o"})},
      {"no Data group", [] {
         TXContainerBuilder b;
         b.Group(1, "Other");
         b.End();
         return std::string(b.Bytes().begin(), b.Bytes().end());
       }()},
      {"garbage", std::string(300, '\x5a')},
      {"empty", std::string()},
  };
  // Each case loads into a fresh TXUndo. The load must fail and must also leave a nonzero error
  // code.
  for (const auto& c : cases) {
    auto undo = Make<TXUndo>();
    EXPECT_FALSE(LoadText(*undo, c.Bytes)) << c.What;
    EXPECT_NE(GetErrorCode(), 0) << c.What;
  }
  // Through the file entry point: a missing log is 31, a bad one 44.
  auto undo = Make<TXUndo>();
  // Nothing has been written to this fixture's log yet, so the file entry point reports it
  // missing, and the error text carries the path.
  EXPECT_FALSE(LoadUninstallLog(*undo, Log()));
  EXPECT_EQ(GetErrorCode(), errFilerMissing);
  EXPECT_EQ(GetErrorText(), Log());
  // This log is well formed as a container but holds an unknown class, so the failure comes from
  // loading rather than from opening the file.
  std::ofstream(Log(), std::ios::binary) << BuildLog({good, unknown});
  EXPECT_FALSE(LoadUninstallLog(*undo, Log()));
  EXPECT_EQ(GetErrorCode(), errFilerLoad);
}

TEST_F(InstallFilerTest, AnInstallDescriptionSortsItsItemsAndResolvesTexts) {
  auto source = Make<TXInstall>();
  // The text helper adds a TXUITextItem with a name, a language and a body to the source.
  const auto text = [&](const char* name, uint32_t lg, const char* body) {
    auto t = Make<TXUITextItem>();
    t->TextName = name;
    t->LgID = lg;
    t->Text = body;
    source->Items.AddItem(std::move(t));
  };
  // "licence" exists in two languages, and "readme" exists only with language 0.
  text("licence", 1050, "hr");
  text("licence", 9, "en");
  text("readme", 0, "any");
  auto f1 = Make<TXUITextFileItem>();
  f1->TextName = "licence";
  source->Items.AddItem(std::move(f1));
  auto f2 = Make<TXUITextFileItem>();
  f2->TextName = "readme";
  // f2 asks for language 1050, but "readme" has only a language-0 text, and it still resolves to
  // "any".
  f2->LgID = 1050;
  source->Items.AddItem(std::move(f2));
  source->Items.AddItem(Make<TXUIFolderSearchVersionItem>());
  source->Items.AddItem(Make<TXUIComponentItem>());
  // The environment language is set before Assign. f1 sets no language of its own and gets the
  // 1050 text, "hr".
  UIEnvironment().LanguageID = 1050;
  auto install = Make<TXInstall>();
  ASSERT_TRUE(install->Assign(*source));
  // Assign sorts the items into lists by kind. The two text-file items end up in OtherItems in the
  // order they were added.
  EXPECT_EQ(install->TextItems.size(), 3u);
  EXPECT_EQ(install->SearchItems.size(), 1u);
  EXPECT_EQ(install->ComponentItems.size(), 1u);
  ASSERT_EQ(install->OtherItems.size(), 2u);
  EXPECT_EQ(dynamic_cast<TXUITextFileItem*>(install->OtherItems[0])->Text, "hr");
  EXPECT_EQ(dynamic_cast<TXUITextFileItem*>(install->OtherItems[1])->Text, "any");
  EXPECT_TRUE(install->optShowCreateDesktopShortcut);
}

}  // namespace
