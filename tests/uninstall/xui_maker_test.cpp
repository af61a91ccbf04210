// The log maker: a description in, a log the reader takes out, and back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/object/object_component.h"
#include "tests/uninstall/temp_home.h"
#include "uninstall/install_filer.h"

namespace {

// Returns the raw status from std::system, so the checks below only tell zero (the tool succeeded)
// from anything else, without decoding the status.
int Shell(const std::string& command) { return std::system(command.c_str()); }

// The description is four objects written back to back as XML: the undo header and three items.
// With --expand and --install /opt/lyx/, each "<install>" prefix becomes that folder, e.g.
// "<install>cache" reads back as "/opt/lyx/cache".
TEST(XuiMaker, MakesALogFromADescriptionWithMacrosExpanded) {
  TempHome h;
  const std::string data = TempHome::Write(h.Dir.Path() / "payload.bin", "bytes!");
  auto undo = Make<TXUndo>();
  undo->FirstApp().Title = "Lyx";
  auto del = Make<TXUIDelFilesItem>();
  del->FolderName = "<install>cache";
  del->Filter = "*.tmp";
  auto file = Make<TXUIFileItem>();
  file->FileName = "<install>readme.txt";
  // The payload was written beside the description, and the read-back below expects its bytes
  // "bytes!" to be carried inside the log.
  file->Data.FileName = "payload.bin";
  auto icon = Make<TXUIDelIconItem>();
  icon->LinkName = "Lyx/Lyx.desktop";
  const std::string description = (h.Dir.Path() / "log.xml").string();
  std::ofstream(description) << ObjectToXml(*undo) << ObjectToXml(*del) << ObjectToXml(*file) << ObjectToXml(*icon);
  const std::string log = (h.Dir.Path() / "out.xui").string();
  ASSERT_EQ(Shell(std::string(XUI_MAKER) + " --expand --install /opt/lyx/ " + description + " " + log), 0);

  auto read = Make<TXUndo>();
  ASSERT_TRUE(LoadUninstallLog(*read, log));
  EXPECT_EQ(read->FirstApp().Title, "Lyx");
  EXPECT_EQ(read->FirstApp().Folder, "/opt/lyx/");
  // Item order is kept: the delete item comes back at 0 and the file at 1; the icon at 2 is
  // counted but not inspected.
  ASSERT_EQ(read->Items.Count(), 3u);
  EXPECT_EQ(dynamic_cast<TXUIDelFilesItem&>(read->Items.At(0)).FolderName, "/opt/lyx/cache");
  auto& readFile = dynamic_cast<TXUIFileItem&>(read->Items.At(1));
  EXPECT_EQ(readFile.FileName, "/opt/lyx/readme.txt");
  const std::string bytes(readFile.Data.DataStream.Bytes().begin(), readFile.Data.DataStream.Bytes().end());
  EXPECT_EQ(bytes, "bytes!");

  // The dump is itself a description that makes the same log.
  const std::string dumped = (h.Dir.Path() / "dump.xml").string();
  // The whole files are compared byte for byte, so the dump must carry everything the maker needs,
  // including the embedded payload and the expanded paths.
  ASSERT_EQ(Shell(std::string(XUI_MAKER) + " --dump " + log + " > " + dumped), 0);
  const std::string again = (h.Dir.Path() / "again.xui").string();
  ASSERT_EQ(Shell(std::string(XUI_MAKER) + " " + dumped + " " + again), 0);
  EXPECT_EQ(TempHome::Read(log), TempHome::Read(again));

  // Something other than an item is refused.
  std::ofstream(description) << ObjectToXml(*undo) << ObjectToXml(*Make<TXUndo>());
  // The same description path is overwritten with a header followed by a second TXUndo; stderr is
  // discarded so the expected refusal does not clutter the test output.
  EXPECT_NE(Shell(std::string(XUI_MAKER) + " " + description + " " + log + " 2>/dev/null"), 0);
}

}  // namespace
