// Makes an uninstall log from a readable description, and shows a log as one.
//
// A description is a series of object XML documents: the first holds the TXUndo (or a
// TXInstall), each further one an install item, in log order. A file item whose Data has
// no bytes but a FileName takes the bytes of that file (relative to the description).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/tarn_system.h"
#include "core/object/object_component.h"
#include "core/persistence/object_xml.h"
#include "core/streams/error_record.h"
#include "platform/system_info.h"
#include "uninstall/install_filer.h"
#include "uninstall/ui_environment.h"

namespace {

// Exit code 2 marks a usage error, apart from 1 for read and write failures.
int Usage() {
  std::cerr << "usage: xui-maker [--expand] [--install FOLDER] DESCRIPTION OUT.xui\n"
               "       xui-maker --dump LOG.xui\n"
               "  --expand          replace path macros in the items, as an installer does\n"
               "  --install FOLDER  the value of <install> (also the first application's Folder\n"
               "                    when that is empty)\n";
  return 2;
}

// The documents of a description, split after each closing "</objects>".
std::vector<std::string> Documents(const std::string& text) {
  std::vector<std::string> out;
  const std::string close = "</objects>";
  size_t at = 0;
  for (;;) {
    // Each chunk runs from the end of the previous close tag through the next one, so text before
    // the first document joins it and text after the last "</objects>" is dropped:
    // "A</objects>B</objects>C" gives "A</objects>" and "B</objects>".
    const size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end + close.size() - at));
    at = end + close.size();
  }
  return out;
}

int Dump(const std::string& path) {
  RegisterUninstallClasses();
  auto undo = Make<TXUndo>();
  if (!LoadUninstallLog(*undo, path)) {
    std::cerr << "xui-maker: cannot read " << path << " (error " << GetErrorCode() << ")\n";
    return 1;
  }
  std::cout << ObjectToXml(*undo);
  // The log first and then each item in log order, the same layout main reads back.
  for (size_t i = 0; i < undo->Items.Count(); ++i) std::cout << ObjectToXml(undo->Items.At(i));
  return 0;
}

bool LoadDataFiles(TXUICustomItem& item, const std::filesystem::path& base) {
  auto* file = dynamic_cast<TXUIFileItem*>(&item);
  // Only file items with an empty Data stream and a FileName are filled; every other item passes
  // unchanged.
  if (file == nullptr || !file->Data.DataStream.Bytes().empty() || file->Data.FileName.empty()) return true;
  // The name is resolved against the description's folder, not the working directory.
  std::ifstream in(base / file->Data.FileName, std::ios::binary);
  if (!in) {
    std::cerr << "xui-maker: cannot read data file " << file->Data.FileName << "\n";
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  file->Data.DataStream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --dump works only as the sole option with exactly one path.
  if (args.size() == 2 && args[0] == "--dump") return Dump(args[1]);
  bool expand = false;
  std::string install;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--expand") expand = true;
    else if (args[i] == "--install" && i + 1 < args.size()) install = args[++i];
    else if (!args[i].empty() && args[i][0] == '-') return Usage();
    else files.push_back(args[i]);
  }
  if (files.size() != 2) return Usage();
  std::ifstream in(files[0], std::ios::binary);
  if (!in) {
    std::cerr << "xui-maker: cannot read " << files[0] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<std::string> docs = Documents(text.str());
  if (docs.empty()) {
    std::cerr << "xui-maker: " << files[0] << " holds no object XML\n";
    return 1;
  }
  RegisterUninstallClasses();
  const auto mainClass = ReadRootProperty(docs[0], "ObjClassName");
  TXOwned<TXCustomUI> ui;
  // The root ObjClassName picks the log type; a missing or other class gives a TXUndo.
  if (mainClass && *mainClass == "TXInstall") ui.reset(Make<TXInstall>().release());
  else ui.reset(Make<TXUndo>().release());
  if (!ObjectFromXml(docs[0], *ui)) {
    std::cerr << "xui-maker: the first document is not a log description\n";
    return 1;
  }
  // The install folder fills the first application's Folder only when the description left it
  // empty.
  if (!install.empty() && ui->FirstApp().Folder.empty()) ui->FirstApp().Folder = install;
  TXUIEnvironment& env = UIEnvironment();
  env.InstallFolder = install;
  std::unique_ptr<TXTarnSystem> system;
  if (expand) {
    // The system object lives in this scope, so it lasts through the whole item loop that expands
    // macros.
    system = std::make_unique<TXTarnSystem>(ReadSystemValues());
    RegisterInstallMacros();
  }
  const std::filesystem::path base = std::filesystem::path(files[0]).parent_path();
  for (size_t i = 1; i < docs.size(); ++i) {
    TXOwned<TXPersistent> object = CreateObjectFromXml(docs[i]);
    auto* item = dynamic_cast<TXUICustomItem*>(object.get());
    if (item == nullptr) {
      // Documents are counted from 1 in messages, so the first item is document 2.
      std::cerr << "xui-maker: document " << i + 1 << " is not an install item\n";
      return 1;
    }
    // Ownership passes from the generic pointer to the item pointer without freeing the object.
    object.release();
    TXUIItemPtr owned(item);
    // Data files are read before macro expansion, so FileName is used as written in the
    // description.
    if (!LoadDataFiles(*owned, base)) return 1;
    if (expand) owned->ExpandMacros();
    ui->Items.AddItem(std::move(owned));
  }
  if (expand) UnregisterInstallMacros();
  if (!SaveUninstallLog(*ui, files[1])) {
    std::cerr << "xui-maker: cannot write " << files[1] << " (error " << GetErrorCode() << ")\n";
    return 1;
  }
  return 0;
}
