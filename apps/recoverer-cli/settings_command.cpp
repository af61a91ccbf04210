#include "apps/recoverer-cli/settings_command.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "platform/registry_store.h"

namespace {

void PrintStoreFailure(const TXRegistryOpenResult& r) {
  std::fprintf(stderr, "recoverer-cli: cannot use the settings store: %s\n", r.Error.c_str());
  if (!r.KeptAs.empty()) std::fprintf(stderr, "recoverer-cli: the damaged store was kept as %s\n", r.KeptAs.c_str());
}

// Opens the current user's store; null (and a message) when it cannot be used.
std::unique_ptr<TXRegistryStore> OpenStore(bool create, TXRegistryOpenResult& result) {
  auto store = TXRegistryStore::Open(TXRegistryHive::rhCurrentUser, {.Create = create}, result);
  if (store == nullptr && result.Status != TXRegistryOpenStatus::osMissing) PrintStoreFailure(result);
  return store;
}

int Dump() {
  TXOwned<TXLyxIni> ini = Make<TXLyxIni>();
  TXRegistryOpenResult result;
  auto store = OpenStore(false, result);
  // A damaged store was moved aside, so the defaults are what is stored now; any other
  // failure says nothing about what is stored.
  if (store == nullptr && result.Status == TXRegistryOpenStatus::osFailed) return 1;
  if (store != nullptr) ini->Load(*store, kLyxIniKey);
  const std::string text = ini->SaveToText();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

bool ReadInput(const std::string& file, std::string& text) {
  if (file == "-") {
    std::ostringstream in;
    in << std::cin.rdbuf();
    text = in.str();
    return !std::cin.bad();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Load(const std::string& file) {
  std::string text;
  if (!ReadInput(file, text)) {
    std::fprintf(stderr, "recoverer-cli: cannot read '%s'\n", file.c_str());
    return 2;
  }
  TXRegistryOpenResult result;
  auto store = OpenStore(true, result);
  if (store == nullptr) return 1;
  // What the text leaves out stays as stored. Reading, merging and writing are one
  // transaction, so a program saving meanwhile cannot slip in between and be overwritten.
  TXOwned<TXLyxIni> ini = Make<TXLyxIni>();
  bool isText = true;
  const bool stored = store->Transact([&] {
    ini->Load(*store, kLyxIniKey);
    isText = ini->LoadFromText(text);
    return isText && ini->SaveToRegistry(*store, kLyxIniKey);
  });
  if (!isText) {
    std::fprintf(stderr, "recoverer-cli: '%s' is not settings text (object XML)\n", file.c_str());
    return 2;
  }
  if (!stored) {
    std::fprintf(stderr, "recoverer-cli: cannot store the settings: %s\n", store->LastError().c_str());
    return 1;
  }
  return 0;
}

int Reset() {
  TXRegistryOpenResult result;
  auto store = OpenStore(true, result);
  if (store == nullptr) return 1;
  TXOwned<TXLyxIni> ini = Make<TXLyxIni>();
  // Values of older versions go too, in the same transaction as the defaults.
  if (!store->Transact([&] { return store->DeleteKey(kLyxIniKey) && ini->SaveToRegistry(*store, kLyxIniKey); })) {
    std::fprintf(stderr, "recoverer-cli: cannot store the settings: %s\n", store->LastError().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

CLI::App* AddSettingsCommand(CLI::App& app, TXSettingsOptions& options) {
  CLI::App* settings = app.add_subcommand("settings", "Show, store or reset the recovery settings");
  settings->require_subcommand(1);
  options.Dump = settings->add_subcommand("dump", "Print the stored settings as XML");
  options.Load = settings->add_subcommand("load", "Store settings read from XML");
  options.Load->add_option("FILE", options.File, "A file written by 'settings dump', or - for standard input")
      ->required();
  options.Reset = settings->add_subcommand("reset", "Store the default settings");
  return settings;
}

int RunSettings(const TXSettingsOptions& options) {
  if (*options.Dump) return Dump();
  if (*options.Load) return Load(options.File);
  if (*options.Reset) return Reset();
  return 1;
}

TXOwned<TXLyxIni> LoadStoredSettings() {
  TXOwned<TXLyxIni> ini = Make<TXLyxIni>();
  TXRegistryOpenResult result;
  if (auto store = OpenStore(false, result)) ini->Load(*store, kLyxIniKey);
  return ini;
}
