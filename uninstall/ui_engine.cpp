// The uninstall engine.
#include "uninstall/ui_engine.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/app/instance_lock.h"
#include "core/app/macros.h"
#include "core/app/params.h"
#include "core/app/tarn_app.h"
#include "core/object/string_list.h"
#include "core/streams/error_record.h"
#include "platform/desktop_entry.h"
#include "platform/msg_socket.h"
#include "platform/registry_store.h"
#include "platform/safe_files.h"
#include "platform/special_folders.h"
#include "uninstall/install_filer.h"
#include "uninstall/ui_environment.h"
#include "uninstall/ui_paths.h"

namespace {

// Case is folded only for ASCII letters, so "/FILE:x" matches the prefix "/file:".
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && LowerAscii(text.substr(0, prefix.size())) == LowerAscii(prefix);
}

// Accepts an optional leading '-' and then digits only, 10 characters at most. "4294967295"
// passes, while "12a" and a lone "-" do not.
std::optional<int64_t> Decimal(const std::string& text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  return std::stoll(text);
}

// Unregisters the install macros when the run ends in any way.
struct TXInstallMacrosScope {
  TXInstallMacrosScope() { RegisterInstallMacros(); }
  ~TXInstallMacrosScope() { UnregisterInstallMacros(); }
};

}  // namespace

// For each switch, the first entry that starts with its prefix wins, and the value is the rest of
// that entry. For example, `/file:"a b.xui"` gives File = a b.xui, with the surrounding quotes
// removed.
TXUISwitches ReadSwitches(const std::vector<std::string>& entries) {
  TXUISwitches s;
  const auto value = [&](std::string_view name) -> std::optional<std::string> {
    for (const std::string& e : entries)
      if (StartsWithNoCase(e, name)) return e.substr(name.size());
    return std::nullopt;
  };
  if (auto file = value("/file:")) {
    std::string f = *file;
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    s.File = f;
  }
  if (auto lg = value("/lg:")) {
    // HasLg is set even when the number is invalid or out of range. Lg then stays unset.
    s.HasLg = true;
    if (auto n = Decimal(*lg); n && *n >= 0 && *n <= UINT32_MAX) s.Lg = static_cast<uint32_t>(*n);
  }
  if (auto start = value("/start:"))
    if (auto n = Decimal(*start); n && *n >= INT32_MIN && *n <= INT32_MAX) s.Start = static_cast<int32_t>(*n);
  // /admin must match the whole entry, ignoring case.
  for (const std::string& e : entries)
    if (LowerAscii(e) == "/admin") s.Admin = true;
  return s;
}

// Only the first %s is replaced. "Cannot load %s" with "x.xui" gives "Cannot load x.xui", and text
// without %s comes back unchanged.
std::string FormatTemplate(const std::string& text, const std::string& value) {
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + value + text.substr(at + 2);
}

// --- the generic engine ---

TXCustomUIEngine::TXCustomUIEngine(IXUIEngineHost* host)
    : TXMsgWindow("UIEngine"), Host_(host != nullptr ? host : &DefaultHost_) {}

void TXCustomUIEngine::EngineInit() {
  TXUIEnvironment& env = UIEnvironment();
  env.Reset();
  env.AdminRights = TestAdministratorRights();
  std::vector<std::string> entries = CommandLine;
  // The engine's own CommandLine takes priority. Tarn's parameter entries are used only when it is
  // empty.
  if (entries.empty() && TarnParams() != nullptr) entries = TarnParams()->Entries();
  Switches = ReadSwitches(entries);
  if (Switches.File) env.LogFileName = *Switches.File;
  env.LanguageID = Switches.Lg.value_or(9);
}

bool TXCustomUIEngine::EngineLoad() {
  bool handled = false;
  // OnLoad can set handled to skip reading the log. The flag passed to OnLoaded is never read
  // afterwards.
  if (OnLoad) OnLoad(handled);
  if (!handled && !LoadLog()) return false;
  bool ignored = false;
  if (OnLoaded) OnLoaded(ignored);
  return true;
}

void TXCustomUIEngine::EngineLoadLanguage() {
  bool handled = false;
  if (OnLoadLanguage) OnLoadLanguage(handled);
  if (handled) return;
  // The log's language is selected first. The wanted language replaces it only if it differs, and
  // if that selection fails, the host's first language is used.
  Host_->SelectLanguageID(LogLanguageID());
  const uint32_t wanted = UIEnvironment().LanguageID;
  if (wanted != Host_->CurrentLanguageID() && !Host_->SelectLanguageID(wanted)) Host_->SelectFirstLanguage();
}

bool TXCustomUIEngine::EngineRun() {
  bool ok = false;
  try {
    // The scope keeps the install macros registered for the whole run and removes them even when
    // an exception escapes.
    TXInstallMacrosScope macros;
    EngineInit();
    if (OnInit) OnInit();
    ok = EngineLoad();
    if (ok) {
      EngineAfterLoad();
      EngineLoadLanguage();
      ok = RunMain();
    }
  } catch (...) {
    ok = false;
  }
  // This runs after failures too, with ok = false when loading, running or any exception failed.
  if (TerminateAfterRun && OnTerminateApp) OnTerminateApp(ok);
  return ok;
}

// --- the uninstall engine ---

TXCustomUninstallEngine::TXCustomUninstallEngine(IXUIEngineHost* host)
    : TXCustomUIEngine(host), Undo_(Make<TXUndo>()) {
  // The uninstall item classes are registered before any log is read into Undo_.
  RegisterUninstallClasses();
}

void TXCustomUninstallEngine::EngineInit() {
  TXCustomUIEngine::EngineInit();
  TitleText = Host().LanguageText(kTextUninstallTitle);
  LoadFailureTemplate = Host().LanguageText(kTextLoadFailure);
  Undo_->Reset();
}

bool TXCustomUninstallEngine::LoadLog() {
  TXUIEnvironment& env = UIEnvironment();
  // Without a /file: switch, the user is asked for an .xui log, starting in the executable's
  // folder. Cancelling ends the load with false.
  if (!Switches.File) {
    const std::string folder = TarnApp() != nullptr ? TarnApp()->ExePath() : std::string();
    auto chosen = Host().AskLogFile(Host().LanguageText(kTextLogFilter) + " (*.xui)", "*.xui", folder);
    if (!chosen) return false;
    env.LogFileName = *chosen;
  }
  if (!LoadUninstallLog(*Undo_, env.LogFileName)) {
    // A partly read list is never run.
    Undo_->Items.Clear();
    Host().ShowError(FormatTemplate(LoadFailureTemplate, env.LogFileName), TitleText);
    return false;
  }
  return true;
}

bool TXCustomUninstallEngine::RunMain() {
  // InstallFolder is taken from the first application before the dialog or the uninstall starts.
  UIEnvironment().InstallFolder = Undo_->FirstApp().Folder;
  if (Dialog != nullptr) {
    Dialog->ShowDialog();
    return true;
  }
  Uninstall(true);
  return true;
}

// Items run from last to first. Deleting item i then leaves indexes 0..i-1 in place. A successful
// item is removed, and a failed one stays in the list. The result is that of the last item run,
// which is index 0, and false when the list is empty.
bool TXCustomUninstallEngine::Uninstall(bool cleanRunKeys) {
  if (cleanRunKeys) {
    Report(TXUISection::isReg, 0, {});
    CleanRunKeys();
  }
  TXUIObjectList& items = Undo_->Items;
  const size_t count = items.Count();
  bool result = false;
  for (size_t n = count; n > 0; --n) {
    const size_t i = n - 1;
    TXUICustomItem& item = items.At(i);
    const std::string description = item.GetDescription();
    // Progress counts items done. With 4 items, i = 3 gives 25 and i = 0 gives 100. With 100
    // items, the first gives 1, which is raised to 2.
    int percent = static_cast<int>(std::lround(static_cast<double>(count - i) / static_cast<double>(count) * 100.0));
    if (percent < 2) percent = 2;
    Report(item.Section, percent, description);
    item.SaveUndo = false;
    try {
      // The undo object Execute may hand back is dropped when this scope ends.
      TXUIItemPtr undo;
      result = item.Execute(&undo);
    } catch (...) {
      result = false;
    }
    if (result) items.Delete(i);
  }
  // The desktop rereads the application folders by itself: nothing to tell it here.
  return result;
}

// Only file-delete items whose expanded FileName is an absolute path are kept, for example
// "/opt/app/run".
std::vector<std::string> DeletedFilePaths(const TXUIObjectList& items) {
  std::vector<std::string> paths;
  for (size_t n = items.Count(); n > 0; --n) {
    const auto* del = dynamic_cast<const TXUIDelFileItem*>(&items.At(n - 1));
    if (del == nullptr) continue;
    const std::string path = ExpandPathMacros(del->FileName);
    // An empty path is a substring of every entry: it must never take part.
    if (path.empty() || path.front() != '/') continue;
    paths.push_back(path);
  }
  return paths;
}

void TXCustomUninstallEngine::CleanRunKeys() {
  const std::vector<std::string> paths = DeletedFilePaths(Undo_->Items);
  if (paths.empty()) return;
  // A run-key value is deleted when its string data contains any deleted path, ignoring case.
  // Values that are not strings are compared as empty text.
  if (IXRegistry* hive = UIEnvironment().Hive(false); hive != nullptr && hive->KeyExists(kRunKey)) {
    for (const TXRegistryEntry& entry : hive->Values(kRunKey).value_or(std::vector<TXRegistryEntry>{})) {
      const std::string data =
          LowerAscii(entry.Value.Type == TXRegistryType::rtString ? entry.Value.Text : std::string());
      for (const std::string& path : paths) {
        if (data.find(LowerAscii(path)) == std::string::npos) continue;
        hive->DeleteValue(kRunKey, entry.Name);
        break;
      }
    }
  }
  // The desktop's own start-up entries: removed when their command is a deleted file.
  const std::string config = XdgConfigHome();
  if (config.empty()) return;
  int error = 0;
  TXFd autostart = OpenFolder(config + "/autostart", error);
  if (!autostart.Valid()) return;
  // At most 4096 autostart entries are listed, and each is read up to 1 MiB. An entry is removed
  // only when one of its Exec arguments equals a deleted path exactly.
  for (const TXFolderEntry& e : ListFolder(autostart.Get(), 4096)) {
    if (e.Type != TXEntryType::etFile || LowerAscii(ExtensionOf(e.Name)) != ".desktop") continue;
    auto text = ReadFileNoFollow(config + "/autostart/" + e.Name, error, 1u << 20);
    if (!text) continue;
    const std::vector<std::string> exec = DesktopEntryExec(*text);
    bool named = false;
    for (const std::string& arg : exec)
      for (const std::string& path : paths) named = named || arg == path;
    if (named) RemoveEntryAt(autostart.Get(), e.Name, error);
  }
}

bool TXCustomUninstallEngine::IsApplicationRunning(IXInstanceLocks& locks) {
  TXStringList names;
  // Mutex may hold several names, one per line. Any one of them being held counts as running.
  names.SetText(Undo_->FirstApp().Mutex);
  for (const std::string& name : names.Lines)
    if (!name.empty() && locks.IsHeld(name)) return true;
  return false;
}

void TXCustomUninstallEngine::CloseApplication() {
  TXStringList titles;
  titles.SetText(Undo_->FirstApp().WndTitle);
  TXWindowMessage message;
  // Each window titled in WndTitle gets the registered activation message with WParam 2. The send
  // waits up to 5000 ms, then 100 ms pass before the next title.
  message.Msg = RegisterWindowMessage(kActivateApplicationMessage);
  message.WParam = 2;
  for (const std::string& title : titles.Lines) {
    if (title.empty()) continue;
    TXSendTarget target;
    target.WindowClass = kMsgWindowClass;
    target.Title = title;
    SendWindowMessage(target, message, TXSendMode::smSendTimeout, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

TXUninstallEngine::TXUninstallEngine(IXUIEngineHost* host, DialogFactory makeDialog)
    : TXCustomUninstallEngine(host), MakeDialog_(std::move(makeDialog)) {}

// The dialog is made only after construction, so the factory receives a fully built engine. The
// engine owns it through OwnDialog_, and RunMain shows it when present.
void TXUninstallEngine::AfterConstruction() {
  TXCustomUninstallEngine::AfterConstruction();
  if (MakeDialog_) {
    OwnDialog_ = MakeDialog_(*this);
    Dialog = OwnDialog_.get();
  }
}
