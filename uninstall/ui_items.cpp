// What executing each install item does.
#include "uninstall/ui_items.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <locale>
#include <set>
#include <sstream>
#include <thread>

#include "core/app/macros.h"
#include "core/app/msg_protocol.h"
#include "core/object/object_component.h"
#include "core/persistence/object_xml.h"
#include "core/settings/registry.h"
#include "core/streams/error_record.h"
#include "platform/desktop_entry.h"
#include "platform/ini_file.h"
#include "platform/msg_socket.h"
#include "platform/process_spawn.h"
#include "platform/safe_files.h"
#include "platform/shell_folders.h"
#include "platform/special_folders.h"
#include "uninstall/ui_environment.h"
#include "uninstall/ui_paths.h"

namespace {

// Deepest folder nesting a files walk follows.
constexpr int kMaxWalkDepth = 128;

// Replaces the string in place with its path-macro expansion; each ExpandMacros uses it on the
// fields it expands.
void Expand(std::string& s) { s = ExpandPathMacros(s); }

// Records the error code, the system error and the path, then returns false. DoExecute can then
// end with `return Failed(...)` or `ok || Failed(...)`.
bool Failed(int32_t code, const std::string& path, int error = 0) {
  SetError(code, error, path);
  return false;
}

// An item's file: its folder opened (links on the way followed as the log's path gives
// them) and its own name, never followed.
struct TXFileAt {
  TXFd Folder;
  std::string Name;
  std::string Path;
};

// A path that CheckedItemPath rejects (empty result) gives nullopt without setting an error here.
// A folder that cannot be opened sets errUINotFound with the system error. On success the caller
// passes Folder.Get() and Name to the *At calls, so the file is reached through the opened folder.
std::optional<TXFileAt> OpenFileAt(const std::string& path) {
  std::string checked = CheckedItemPath(path);
  if (checked.empty()) return std::nullopt;
  auto [folder, name] = SplitPathName(checked);
  int error = 0;
  TXFileAt at;
  // A file's own folder is taken as its path names it; the file's name is never followed.
  at.Folder = OpenFolderFollowing(folder, error);
  if (!at.Folder.Valid()) {
    SetError(errUINotFound, error, checked);
    return std::nullopt;
  }
  at.Name = name;
  at.Path = checked;
  return at;
}

// Deleting one file: a help file takes its companions first; missing counts as deleted.
bool DeleteFileAt(int folder, const std::string& name) {
  // The extension is compared lower-cased, so "Guide.HLP" counts too. For "Guide.hlp" the code
  // looks at Guide.GID, Guide.FTS, Guide.gid and Guide.fts, removes whichever are files, and
  // ignores their errors.
  if (LowerAscii(ExtensionOf(name)) == ".hlp") {
    // Names differ in case here, so both spellings go.
    int ignored = 0;
    for (const char* ext : {".GID", ".FTS", ".gid", ".fts"})
      if (EntryTypeAt(folder, ChangeExtension(name, ext)) == TXEntryType::etFile)
        RemoveEntryAt(folder, ChangeExtension(name, ext), ignored);
  }
  // Reading the type first makes deleting idempotent: a name already gone reports success, so a
  // repeated uninstall does not fail here.
  const TXEntryType type = EntryTypeAt(folder, name);
  if (type == TXEntryType::etMissing) return true;
  // Folders and devices are never a file item's to delete.
  if (type != TXEntryType::etFile && type != TXEntryType::etLink) return false;
  // The system error is dropped and nothing is recorded here; callers decide whether to call
  // Failed.
  int error = 0;
  return RemoveEntryAt(folder, name, error);
}

// Numeric comparison of dotted versions; nullopt when either is not one.
std::optional<int> CompareVersions(const std::string& a, const std::string& b) {
  // Each dot-separated part must be 1 to 9 decimal digits, so it fits a long. "1..2", ".1", "1.a"
  // and "1." are rejected. In "1.", the last dot leaves at == size, which reads an empty part.
  const auto parts = [](const std::string& v) -> std::optional<std::vector<long>> {
    if (v.empty()) return std::nullopt;
    std::vector<long> out;
    size_t at = 0;
    while (at <= v.size()) {
      size_t dot = v.find('.', at);
      if (dot == std::string::npos) dot = v.size();
      const std::string part = v.substr(at, dot - at);
      if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
      out.push_back(std::stol(part));
      at = dot + 1;
    }
    return out;
  };
  const auto pa = parts(a), pb = parts(b);
  if (!pa || !pb) return std::nullopt;
  // Missing parts count as zero, so "1.2" and "1.2.0" compare equal (0). Parts compare as numbers,
  // so "1.10" against "1.9" gives 10 > 9, which is 1.
  for (size_t i = 0; i < std::max(pa->size(), pb->size()); ++i) {
    const long x = i < pa->size() ? (*pa)[i] : 0, y = i < pb->size() ? (*pb)[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The overwrite decision for `name` in `folder`; `name` may change on a rename answer.
bool MayOverwrite(TXUIFileOptions option, int folder, std::string& name, const std::string& path,
                  const std::string& newVersion, TXDateTime newDate, const std::string& protectedRelease = {}) {
  // Without an existing entry there is nothing to overwrite, so no option or question applies.
  if (EntryTypeAt(folder, name) == TXEntryType::etMissing) return true;
  const TXDateTime targetDate = ModificationTimeAt(folder, name);
  const std::string targetVersion;  // Linux files carry no version resource
  // answer is the decision without a question (true means write) and ask says a user question
  // replaces it. optfNone keeps true, optfFailIfExists refuses, optfConfirmOverwrite and
  // optfRename always ask.
  bool answer = true, ask = false;
  switch (option) {
    case TXUIFileOptions::optfNone: break;
    case TXUIFileOptions::optfFailIfExists: answer = false; break;
    case TXUIFileOptions::optfConfirmOverwrite:
    case TXUIFileOptions::optfRename: ask = true; break;
    case TXUIFileOptions::optfIfNewer:
    case TXUIFileOptions::optfConfirmIfOlder: {
      const auto cmp = CompareVersions(newVersion, targetVersion);
      if (cmp) {
        answer = *cmp >= 0;
        // A protected release at the target is only replaced by a newer one.
        if (!protectedRelease.empty() && CompareVersions(targetVersion, protectedRelease).value_or(-1) >= 0)
          answer = *cmp > 0;
      } else if (!newDate.IsZero() && !targetDate.IsZero()) {
        // Dates decide only when both are set, and only by whole days. A new file dated day 45000
        // replaces a target dated day 45000, but not one dated day 45001. With either date zero
        // the answer stays true.
        answer = newDate.Days >= targetDate.Days;
      }
      // Only optfConfirmIfOlder turns a refusal into a question; optfIfNewer simply refuses.
      ask = !answer && option == TXUIFileOptions::optfConfirmIfOlder;
      break;
    }
  }
  if (!ask) return answer;
  const TXUIEnvironment& env = UIEnvironment();
  // With no question callback every question is answered no, so nothing is overwritten.
  if (!env.AskOverwrite) return false;
  TXOverwriteQuestion q{path, targetVersion, targetDate, newVersion, newDate,
                        option == TXUIFileOptions::optfRename};
  // Repeats until yes, no, or a rename to a free name. A rename answer when renaming was not
  // offered counts as not yes. An empty name, a name with '/', ".", "..", or a name already taken
  // asks again. `name` changes only when a rename succeeds.
  for (;;) {
    std::string newName;
    const TXOverwriteAnswer a = env.AskOverwrite(q, newName);
    if (a != TXOverwriteAnswer::oaRename || !q.OfferRename) return a == TXOverwriteAnswer::oaYes;
    if (newName.empty() || newName.find('/') != std::string::npos || newName == "." || newName == "..")
      continue;
    if (EntryTypeAt(folder, newName) == TXEntryType::etMissing) {
      name = newName;
      return true;
    }
  }
}

// A files walk: patterns applied in each folder, sub-folders first, links never followed.
class TXFilesWalk {
 public:
  using Action = std::function<bool(int folder, const std::vector<TXFolderEntry>& entries,
                                    const std::string& path, const std::string& relative)>;
  // Resets the result and the visited set, so one walk object can run again. The result is false
  // if any folder could not be opened, was reached twice, was too deep, or its action failed. The
  // walk carries on past each of these.
  bool Run(int folder, const std::string& path, bool subFolders, const Action& action) {
    Ok_ = true;
    Visited_.clear();
    Walk(folder, path, "", subFolders, action, 0);
    return Ok_;
  }

 private:
  void Walk(int folder, const std::string& path, const std::string& relative, bool subFolders,
            const Action& action, int depth) {
    // Folder identities stop cycles: a folder reached a second time, for example through a bind
    // mount, fails that branch instead of looping. The depth limit bounds recursion at 128 levels
    // below the start.
    const auto id = FileIdentity(folder);
    if (!id || !Visited_.insert(*id).second || depth > kMaxWalkDepth) {
      Ok_ = false;
      return;
    }
    const std::vector<TXFolderEntry> entries = ListFolder(folder);
    // Sub-folders are handled before this folder's own action, so their files are dealt with
    // first. relative grows by "name/", giving "a/b/" two levels down. Only entries typed etFolder
    // are entered.
    if (subFolders) {
      for (const TXFolderEntry& e : entries) {
        if (e.Type != TXEntryType::etFolder) continue;
        int error = 0;
        TXFd sub = OpenSubFolder(folder, e.Name, error);
        if (!sub.Valid()) {
          Ok_ = false;
          continue;
        }
        Walk(sub.Get(), path + "/" + e.Name, relative + e.Name + "/", subFolders, action, depth + 1);
      }
    }
    // The action gets the listing taken before the recursion, not a fresh one.
    if (!action(folder, entries, path, relative)) Ok_ = false;
  }

  bool Ok_ = true;
  std::set<std::pair<uint64_t, uint64_t>> Visited_;
};

// Opens a walk's folder: the named folder itself must not be a link, and never resolves
// to the root or the home folder.
TXFd OpenWalkFolder(const std::string& folderName, std::string& checked) {
  // `checked` receives the validated path even when the open below fails, so callers can report
  // it.
  checked = CheckedItemPath(folderName);
  if (checked.empty()) return TXFd();
  int error = 0;
  // OpenFolder, unlike OpenFolderFollowing used for the forbidden folders, is the call that opens
  // the named folder itself.
  TXFd dir = OpenFolder(checked, error);
  if (!dir.Valid()) {
    SetError(errUINotFound, error, checked);
    return dir;
  }
  // The forbidden folders are opened following links, so a link or bind mount that resolves to "/"
  // or home is caught by identity. An empty home is skipped, and a forbidden folder that cannot be
  // opened is not compared.
  const auto id = FileIdentity(dir.Get());
  for (const std::string& forbidden : {std::string("/"), HomeFolder()}) {
    if (forbidden.empty()) continue;
    TXFd other = OpenFolderFollowing(forbidden, error);
    if (other.Valid() && FileIdentity(other.Get()) == id) {
      SetError(errUIUnsafePath, 0, checked);
      return TXFd();
    }
  }
  return dir;
}

// Files and links are what the many-files items delete; folders and other types stay.
bool IsFileEntry(const TXFolderEntry& e) {
  return e.Type == TXEntryType::etFile || e.Type == TXEntryType::etLink;
}

}  // namespace

// --- the common item ---

void TXUICustomItem::Clear() {
  // The base defaults: errors ignored, no section or component, condition always, no upgrade
  // range. Each subclass's Clear calls its parent's first and then resets its own fields.
  LgID = 0;
  LogIdx = 0;
  ErrorOptions = TXUIErrorOptions::eoIgnore;
  Section = TXUISection::isNone;
  Component = 0;
  IsUndo = false;
  SaveUndo = false;
  Condition = {TXUICondition::cdAlways};
  UpgFromVer.clear();
  UpgToVer.clear();
}

// The reversal is asked for only when SaveUndo is set and is handed out only on success. With
// SaveUndo off and a non-null `undo`, a success stores an empty pointer. A failure leaves `*undo`
// untouched.
bool TXUICustomItem::Execute(TXUIItemPtr* undo) {
  ClearError();
  TXUIItemPtr reversal;
  const bool ok = DoExecute(SaveUndo ? &reversal : nullptr);
  if (ok && undo != nullptr) *undo = std::move(reversal);
  return ok;
}

// A source that is not an item fails. Otherwise the copy is a round trip through object XML, so
// exactly the published properties are copied.
bool TXUICustomItem::AssignFrom(const TXObject& source) {
  const auto* item = dynamic_cast<const TXUICustomItem*>(&source);
  if (item == nullptr) return false;
  // Object XML holds every published property, the item's data included.
  return ReadObjectXml(WriteObjectXml(*item), *this);
}

template <class T>
TXOwned<T> TXUICustomItem::MakeUndo() const {
  TXOwned<T> undo = Make<T>();
  undo->ErrorOptions = TXUIErrorOptions::eoIgnore;
  undo->Section = Section;
  undo->LgID = LgID;
  undo->Component = Component;
  undo->Condition = {TXUICondition::cdAlways};
  undo->IsUndo = true;
  return undo;
}

void TXUITextItem::Clear() {
  TXUICustomItem::Clear();
  Section = TXUISection::isText;
  Text.clear();
  TextName.clear();
}

void TXUIComponentItem::Clear() {
  TXUICustomItem::Clear();
  Section = TXUISection::isComponent;
  Title.clear();
  Description.clear();
  Required = false;
  AppIdx = Idx = 0;
}

// --- folders ---

void TXUIFolderItem::Clear() {
  TXUICustomItem::Clear();
  FolderName.clear();
}

void TXUIFolderItem::ExpandMacros() { Expand(FolderName); }

// MakeFolders creates any missing parents as well. The reversal removes only the named folder, and
// only when it is empty, so parents created on the way stay.
bool TXUIFolderItem::DoExecute(TXUIItemPtr* undo) {
  const std::string path = CheckedItemPath(FolderName);
  if (path.empty()) return false;
  int error = 0;
  if (!MakeFolders(path, error)) return Failed(errUIFolder, path, error);
  if (undo != nullptr) {
    auto del = MakeUndo<TXUIDelFolderItem>();
    // The reversal's section is set to isFolder whatever section the item had.
    del->Section = TXUISection::isFolder;
    del->FolderName = FolderName;
    *undo = std::move(del);
  }
  return true;
}

bool TXUIDelFolderItem::DoExecute(TXUIItemPtr*) {
  const std::string path = CheckedItemPath(FolderName);
  if (path.empty()) return false;
  int error = 0;
  // Failed runs only when the removal fails, recording the system error.
  return RemoveEmptyFolder(path, error) || Failed(errUIFolder, path, error);
}

// --- single files ---

void TXUICustomFileItem::Clear() {
  TXUICustomItem::Clear();
  FileName.clear();
}

void TXUICustomFileItem::ExpandMacros() { Expand(FileName); }

void TXUIFileItem::Clear() {
  TXUICustomFileItem::Clear();
  Options = TXUIFileOptions::optfNone;
  ProtectedRelease.clear();
  DataIdx = 0;
}

// The stream is truncated before the copy, so bytes from a longer earlier content do not remain. A
// source that is an item but not a file item still succeeds, with Data and DataIdx unchanged.
bool TXUIFileItem::AssignFrom(const TXObject& source) {
  if (!TXUICustomFileItem::AssignFrom(source)) return false;
  if (const auto* file = dynamic_cast<const TXUIFileItem*>(&source)) {
    Data.DataStream.SetSize(0);
    const auto& bytes = file->Data.DataStream.Bytes();
    Data.DataStream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    DataIdx = file->DataIdx;
  }
  return true;
}

namespace {

// Stores the path the reversal deletes and passes ownership on as the base item type.
TXOwned<TXUICustomItem> DeleteFileUndo(TXOwned<TXUIDelFileItem> del, const std::string& path) {
  del->FileName = path;
  return TXOwned<TXUICustomItem>(del.release());
}

}  // namespace

// Opens the target's folder, settles the overwrite question (which may rename), removes what is at
// the name, and writes the bytes with the data's time stamp. A folder or device at the name makes
// DeleteFileAt fail, which is reported as errUIWrite.
bool TXUIFileItem::DoExecute(TXUIItemPtr* undo) {
  auto at = OpenFileAt(FileName);
  if (!at) return false;
  if (!MayOverwrite(Options, at->Folder.Get(), at->Name, at->Path, Data.Version, Data.TimeStamp, ProtectedRelease))
    return false;
  const auto& bytes = Data.DataStream.Bytes();
  int error = 0;
  if (!DeleteFileAt(at->Folder.Get(), at->Name) ||
      !WriteFileAt(at->Folder.Get(), at->Name, bytes, Data.TimeStamp, error))
    return Failed(errUIWrite, at->Path, error);
  if (undo != nullptr) *undo = DeleteFileUndo(MakeUndo<TXUIDelFileItem>(), FileName);
  return true;
}

void TXUITextFileItem::Clear() {
  TXUICustomFileItem::Clear();
  TextName.clear();
  Options = TXUIFileOptions::optfNone;
  Text.clear();
}

// With no version and a zero date, the optfIfNewer and optfConfirmIfOlder cases leave the answer
// true, so an existing file is replaced without asking.
bool TXUITextFileItem::DoExecute(TXUIItemPtr* undo) {
  auto at = OpenFileAt(FileName);
  if (!at) return false;
  if (!MayOverwrite(Options, at->Folder.Get(), at->Name, at->Path, {}, {})) return false;
  int error = 0;
  if (!WriteFileAt(at->Folder.Get(), at->Name,
                   std::span(reinterpret_cast<const uint8_t*>(Text.data()), Text.size()), {}, error))
    return Failed(errUIWrite, at->Path, error);
  if (undo != nullptr) *undo = DeleteFileUndo(MakeUndo<TXUIDelFileItem>(), FileName);
  return true;
}

void TXUICopyFileItem::Clear() {
  TXUICustomFileItem::Clear();
  SourceName.clear();
  Options = TXUIFileOptions::optfNone;
}

void TXUICopyFileItem::ExpandMacros() {
  TXUICustomFileItem::ExpandMacros();
  Expand(SourceName);
}

// The source must pass the same path checks as the target. Its modification time is the new date
// for the date comparison.
bool TXUICopyFileItem::DoExecute(TXUIItemPtr* undo) {
  auto source = OpenFileAt(SourceName);
  if (!source) return false;
  auto at = OpenFileAt(FileName);
  if (!at) return false;
  if (!MayOverwrite(Options, at->Folder.Get(), at->Name, at->Path, {},
                    ModificationTimeAt(source->Folder.Get(), source->Name)))
    return false;
  int error = 0;
  if (!CopyFileAt(source->Folder.Get(), source->Name, at->Folder.Get(), at->Name, error))
    return Failed(errUIWrite, at->Path, error);
  if (undo != nullptr) *undo = DeleteFileUndo(MakeUndo<TXUIDelFileItem>(), FileName);
  return true;
}

// Removing the file of a missing folder succeeds only for errUINotFound with ENOENT, after the
// error is cleared. A rejected path or any other open failure stays a failure.
bool TXUIDelFileItem::DoExecute(TXUIItemPtr*) {
  auto at = OpenFileAt(FileName);
  if (!at) {
    // A file whose folder is gone is gone too.
    return GetErrorCode() == errUINotFound && GetError().SystemCode == ENOENT ? (ClearError(), true) : false;
  }
  return DeleteFileAt(at->Folder.Get(), at->Name);
}

void TXUIRenameFileItem::Clear() {
  TXUICustomFileItem::Clear();
  SourceName.clear();
  Options = TXUIFileOptions::optfNone;
}

void TXUIRenameFileItem::ExpandMacros() {
  TXUICustomFileItem::ExpandMacros();
  Expand(SourceName);
}

// The source must exist, then whatever is at the target name is removed and the source renamed
// onto it. No reversal is produced, so SaveUndo has no effect here. A failed delete records
// errUIWrite without a system code.
bool TXUIRenameFileItem::DoExecute(TXUIItemPtr*) {
  auto source = OpenFileAt(SourceName);
  if (!source) return false;
  auto at = OpenFileAt(FileName);
  if (!at) return false;
  if (EntryTypeAt(source->Folder.Get(), source->Name) == TXEntryType::etMissing)
    return Failed(errUINotFound, source->Path, ENOENT);
  if (!MayOverwrite(Options, at->Folder.Get(), at->Name, at->Path, {},
                    ModificationTimeAt(source->Folder.Get(), source->Name)))
    return false;
  int error = 0;
  if (!DeleteFileAt(at->Folder.Get(), at->Name)) return Failed(errUIWrite, at->Path);
  return RenameAt(source->Folder.Get(), source->Name, at->Folder.Get(), at->Name, error) ||
         Failed(errUIWrite, at->Path, error);
}

void TXUIExecuteItem::Clear() {
  TXUICustomFileItem::Clear();
  Parameters.clear();
  WorkingFolder.clear();
  RunMinimized = false;
}

void TXUIExecuteItem::ExpandMacros() {
  TXUICustomFileItem::ExpandMacros();
  Expand(Parameters);
  Expand(WorkingFolder);
}

// The working folder defaults to the program's own folder. argv is the program followed by the
// split parameters. The wait keeps the user interface alive through Pump, or a no-op when none is
// set. Success means the process started; its exit status is not checked.
bool TXUIExecuteItem::DoExecute(TXUIItemPtr*) {
  const std::string program = CheckedItemPath(FileName);
  if (program.empty()) return false;
  std::string folder = WorkingFolder.empty() ? SplitPathName(program).first : CheckedItemPath(WorkingFolder);
  if (folder.empty()) return false;
  std::vector<std::string> argv{program};
  for (std::string& a : SplitParameters(Parameters)) argv.push_back(std::move(a));
  const TXSpawnResult r = SpawnAndWait(argv, folder, UIEnvironment().Pump ? UIEnvironment().Pump : [] {});
  return r.Started || Failed(errUINotFound, program, r.Error);
}

// --- many files ---

void TXUICustomFilesItem::Clear() {
  TXUICustomItem::Clear();
  IncludeSubFolders = false;
  FolderName.clear();
  Filter.clear();
}

void TXUICustomFilesItem::ExpandMacros() { Expand(FolderName); }

void TXUICopyFilesItem::Clear() {
  TXUICustomFilesItem::Clear();
  SourceFolder.clear();
  Options = TXUIFileOptions::optfNone;
}

void TXUICopyFilesItem::ExpandMacros() {
  TXUICustomFilesItem::ExpandMacros();
  Expand(SourceFolder);
}

// Each source folder's files are copied into the matching relative folder of the target: a file in
// source "a/b/" goes to target + "/a/b/". Each pattern scans all entries, so a file matching two
// patterns is handled twice. The reversal deletes the target's files by the same filter.
bool TXUICopyFilesItem::DoExecute(TXUIItemPtr* undo) {
  std::string source, target = CheckedItemPath(FolderName);
  if (target.empty()) return false;
  TXFd from = OpenWalkFolder(SourceFolder, source);
  if (!from.Valid()) return false;
  const std::vector<std::string> patterns = SplitFilter(Filter);
  TXFilesWalk walk;
  const bool ok = walk.Run(from.Get(), source, IncludeSubFolders,
                           [&](int folder, const std::vector<TXFolderEntry>& entries, const std::string&,
                               const std::string& relative) {
    bool all = true;
    TXFd to;
    for (const std::string& pattern : patterns) {
      for (const TXFolderEntry& e : entries) {
        if (e.Type != TXEntryType::etFile || !MatchesPattern(e.Name, pattern)) continue;
        int error = 0;
        if (!to.Valid()) {
          const std::string dest = target + "/" + relative;
          // The target folder is created and opened only on the first match in a source folder, so
          // folders with no matching files are not created.
          if (!MakeFolders(dest, error) || !(to = OpenFolder(dest, error)).Valid()) return false;
        }
        std::string name = e.Name;
        // `name` may be replaced by a rename answer, and the copy then goes to the new name.
        if (!MayOverwrite(Options, to.Get(), name, target + "/" + relative + name, {},
                          ModificationTimeAt(folder, e.Name)) ||
            !CopyFileAt(folder, e.Name, to.Get(), name, error))
          all = false;
      }
    }
    return all;
  });
  if (ok && undo != nullptr) {
    auto del = MakeUndo<TXUIDelFilesItem>();
    del->FolderName = FolderName;
    del->Filter = Filter;
    del->IncludeSubFolders = IncludeSubFolders;
    *undo = std::move(del);
  }
  return ok;
}

// Deletes matching files and links in each folder, deepest first. The folders stay, even when
// emptied.
bool TXUIDelFilesItem::DoExecute(TXUIItemPtr*) {
  std::string checked;
  TXFd dir = OpenWalkFolder(FolderName, checked);
  if (!dir.Valid()) return false;
  const std::vector<std::string> patterns = SplitFilter(Filter);
  TXFilesWalk walk;
  return walk.Run(dir.Get(), checked, IncludeSubFolders,
                  [&](int folder, const std::vector<TXFolderEntry>& entries, const std::string&, const std::string&) {
    bool all = true;
    for (const std::string& pattern : patterns)
      for (const TXFolderEntry& e : entries)
        if (IsFileEntry(e) && MatchesPattern(e.Name, pattern) && !DeleteFileAt(folder, e.Name)) all = false;
    return all;
  });
}

void TXUIRenameFilesItem::Clear() {
  TXUICustomFilesItem::Clear();
  SourceFilter.clear();
  Options = TXUIFileOptions::optfNone;
}

// SourceFilter[i] pairs with Filter[i], and only the extension of Filter[i] is used. With "*.txt"
// and "*.bak", "a.txt" becomes "a.bak".
bool TXUIRenameFilesItem::DoExecute(TXUIItemPtr*) {
  std::string checked;
  TXFd dir = OpenWalkFolder(FolderName, checked);
  if (!dir.Valid()) return false;
  const std::vector<std::string> from = SplitFilter(SourceFilter), to = SplitFilter(Filter);
  TXFilesWalk walk;
  return walk.Run(dir.Get(), checked, IncludeSubFolders,
                  [&](int folder, const std::vector<TXFolderEntry>& entries, const std::string& path,
                      const std::string&) {
    bool all = true;
    for (size_t i = 0; i < from.size(); ++i) {
      // A pattern without a counterpart fails the item; the others still run.
      if (i >= to.size()) {
        all = false;
        continue;
      }
      const std::string extension = ExtensionOf(to[i]);
      for (const TXFolderEntry& e : entries) {
        if (e.Type != TXEntryType::etFile || !MatchesPattern(e.Name, from[i])) continue;
        std::string name = ChangeExtension(e.Name, extension);
        // The listing was taken before any rename, so the type is checked again. An earlier
        // pattern in this pass may already have moved the file. Names that would not change are
        // skipped.
        if (name == e.Name || EntryTypeAt(folder, e.Name) != TXEntryType::etFile) continue;
        int error = 0;
        if (!MayOverwrite(Options, folder, name, path + "/" + name, {}, ModificationTimeAt(folder, e.Name)) ||
            !DeleteFileAt(folder, name) || !RenameAt(folder, e.Name, folder, name, error))
          all = false;
      }
    }
    return all;
  });
}

// --- groups and shortcuts ---

void TXUICustomGroupItem::Clear() {
  TXUICustomItem::Clear();
  FolderID = 0;
}

std::string TXUICustomGroupItem::SpecialFolder() const { return SpecialFolderPath(FolderID, true); }

void TXUIGroupItem::Clear() {
  TXUICustomGroupItem::Clear();
  FolderID = 2;
  GroupName.clear();
}

// GroupName is appended to the special folder as it is. The reversal stores the resolved path
// rather than the group name, so it deletes that exact folder.
bool TXUIGroupItem::DoExecute(TXUIItemPtr* undo) {
  const std::string folder = SpecialFolder();
  // An empty name would make the special folder itself the group.
  if (GroupName.empty()) return Failed(errUIUnsafePath, folder);
  const std::string path = CheckedItemPath(folder + GroupName);
  if (path.empty()) return false;
  int error = 0;
  if (!MakeFolders(path, error)) return Failed(errUIFolder, path, error);
  if (undo != nullptr) {
    auto del = MakeUndo<TXUIDelFolderItem>();
    del->FolderName = path;
    *undo = std::move(del);
  }
  return true;
}

bool TXUIDelGroupItem::DoExecute(TXUIItemPtr*) {
  const std::string folder = SpecialFolder();
  if (GroupName.empty()) return Failed(errUIUnsafePath, folder);
  const std::string path = CheckedItemPath(folder + GroupName);
  if (path.empty()) return false;
  // A missing group counts as removed. A group that still holds entries is not removed and reports
  // errUIFolder.
  if (PathEntryType(path) == TXEntryType::etMissing) return true;
  int error = 0;
  return RemoveEmptyFolder(path, error) || Failed(errUIFolder, path, error);
}

// The extension is compared lower-cased. "App.desktop" stays, "App.lnk" becomes "App.desktop", and
// "App" or "App.exe" gets ".desktop" appended. The folder is prefixed without adding a separator,
// and an empty name gives an empty path.
std::string ShortcutPath(const std::string& folder, const std::string& linkName) {
  if (linkName.empty()) return {};
  const std::string ext = LowerAscii(ExtensionOf(linkName));
  if (ext == ".desktop") return folder + linkName;
  if (ext == ".lnk") return folder + ChangeExtension(linkName, ".desktop");
  return folder + linkName + ".desktop";
}

void TXUIIconItem::Clear() {
  TXUICustomGroupItem::Clear();
  FolderID = 2;
  IconIndex = 0;
  IsDesktop = false;
  LinkName.clear();
  Description.clear();
  FileName.clear();
  Parameters.clear();
  WorkingFolder.clear();
}

void TXUIIconItem::ExpandMacros() {
  Expand(LinkName);
  Expand(FileName);
  Expand(Parameters);
  Expand(WorkingFolder);
}

// A desktop shortcut is skipped with success when desktop shortcuts are off. The entry's name is
// the shortcut file's name without its extension. Exec holds the target and then its split
// parameters. The reversal deletes the checked path that was written.
bool TXUIIconItem::DoExecute(TXUIItemPtr* undo) {
  if (IsDesktop && !UIEnvironment().CreateDesktopShortcuts) return true;
  const std::string folder = SpecialFolder();
  if (LinkName.empty()) return Failed(errUIUnsafePath, folder);
  auto at = OpenFileAt(ShortcutPath(folder, LinkName));
  if (!at) return false;
  TXDesktopEntry entry;
  entry.Name = ChangeExtension(SplitPathName(at->Path).second, "");
  entry.Exec.push_back(FileName);
  for (std::string& a : SplitParameters(Parameters)) entry.Exec.push_back(std::move(a));
  entry.Path = WorkingFolder;
  entry.Comment = Description;
  // The target's own icon; the desktop picks the class icon when none is given.
  if (IconIndex >= 0) entry.Icon = FileName;
  const std::string text = DesktopEntryText(entry);
  int error = 0;
  if (!WriteFileAt(at->Folder.Get(), at->Name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                   {}, error))
    return Failed(errUIWrite, at->Path, error);
  if (undo != nullptr) *undo = DeleteFileUndo(MakeUndo<TXUIDelFileItem>(), at->Path);
  return true;
}

void TXUIDelIconItem::Clear() {
  TXUICustomGroupItem::Clear();
  FolderID = 2;
  LinkName.clear();
}

bool TXUIDelIconItem::DoExecute(TXUIItemPtr*) {
  const std::string folder = SpecialFolder();
  if (LinkName.empty()) return Failed(errUIUnsafePath, folder);
  auto at = OpenFileAt(ShortcutPath(folder, LinkName));
  if (!at) return false;
  if (EntryTypeAt(at->Folder.Get(), at->Name) == TXEntryType::etMissing) return true;
  return DeleteFileAt(at->Folder.Get(), at->Name);
}

// --- ini items ---

void TXUICustomXIniItem::Clear() {
  TXUICustomItem::Clear();
  FileName.clear();
  ObjectName.clear();
  ObjectClass.clear();
  ValueName.clear();
}

void TXUICustomXIniItem::ExpandMacros() { Expand(FileName); }

void TXUIXIniItem::Clear() {
  TXUICustomXIniItem::Clear();
  Value.clear();
  Options = TXUIXIniOptions::optxNone;
}

// --- registry ---

void TXUICustomRegItem::Clear() {
  TXUICustomItem::Clear();
  RootID = kRegCurrentUser;
  Options = TXUIRegOptions::optrNone;
  KeyName.clear();
}

void TXUICustomRegItem::ExpandMacros() { Expand(KeyName); }

// Control characters are trimmed and a key made only of separators is refused, which keeps the
// hive root from being named. Only the user and machine roots are served. `key` receives the
// trimmed name even when null is returned, and a hive that cannot be opened also gives null.
IXRegistry* TXUICustomRegItem::OpenRoot(std::string& key) const {
  key = TrimControls(KeyName);
  // A key of separators only would name the hive's root.
  if (SplitRegistryKey(key).empty()) {
    SetError(errUIUnsafePath, 0, KeyName);
    return nullptr;
  }
  TXUIEnvironment& env = UIEnvironment();
  uint32_t root = RootID;
  // Without admin rights a machine key is written to the user's hive instead: RootID
  // kRegLocalMachine with AdminRights false ends in Hive(false).
  if (root == kRegLocalMachine && !env.AdminRights) root = kRegCurrentUser;
  if (root != kRegCurrentUser && root != kRegLocalMachine) {
    SetError(errUINotFound, 0, KeyName);
    return nullptr;
  }
  return env.Hive(root == kRegLocalMachine);
}

// The reversal stores RootID and the raw KeyName, so OpenRoot resolves them again at undo time,
// fallback to the user hive included.
bool TXUIRegKeyItem::DoExecute(TXUIItemPtr* undo) {
  std::string key;
  IXRegistry* hive = OpenRoot(key);
  if (hive == nullptr || !hive->CreateKey(key)) return false;
  if (undo != nullptr) {
    auto del = MakeUndo<TXUIDelRegKeyItem>();
    del->RootID = RootID;
    del->KeyName = KeyName;
    del->Options = Options;
    *undo = std::move(del);
  }
  return true;
}

bool TXUIDelRegKeyItem::DoExecute(TXUIItemPtr*) {
  std::string key;
  IXRegistry* hive = OpenRoot(key);
  return hive != nullptr && hive->DeleteKey(key);
}

void TXUICustomRegValItem::Clear() {
  TXUICustomRegItem::Clear();
  ValueName.clear();
}

void TXUIRegValItem::Clear() {
  TXUICustomRegValItem::Clear();
  Value.clear();
  ValueType = TXUIRegValues::optrBoolean;
}

namespace {

// The whole trimmed text must be a base-10 integer. "12" gives 12, while "12a", "" and
// out-of-range values (stoll throws) give nullopt.
std::optional<long long> IntegerOf(const std::string& text) {
  const std::string t = TrimControls(text);
  if (t.empty()) return std::nullopt;
  size_t used = 0;
  try {
    const long long v = std::stoll(t, &used, 10);
    if (used == t.size()) return v;
  } catch (...) {
  }
  return std::nullopt;
}

// A decimal number with a point, whatever the locale.
double DecimalOf(const std::string& text) {
  // The classic locale makes "1.5" read as 1.5 whatever the process locale. A failed read gives 0,
  // and trailing text is ignored: "1.5x" reads 1.5.
  const std::string t = TrimControls(text);
  double v = 0;
  std::istringstream in(t);
  in.imbue(std::locale::classic());
  in >> v;
  return in.fail() ? 0 : v;
}

// Stores the double's bit pattern as 8 bytes, least significant byte first, whatever the host's
// byte order.
TXRegistryValue DoubleValue(double d) {
  std::vector<uint8_t> bytes(8);
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return TXRegistryValue::Binary(std::move(bytes));
}

}  // namespace

bool TXUIRegValItem::DoExecute(TXUIItemPtr* undo) {
  std::string key;
  IXRegistry* hive = OpenRoot(key);
  if (hive == nullptr || !hive->CreateKey(key)) return false;
  // The key is created before this check, so a refused item still leaves the key in place.
  if (Options == TXUIRegOptions::optrFailIfExists && hive->ReadValue(key, ValueName)) return false;
  TXRegistryValue value;
  switch (ValueType) {
    // The first letter decides T/t or F/f, otherwise a non-zero integer means true. "True" gives
    // 1, "0" gives 0, and "yes" (no integer) gives 0.
    case TXUIRegValues::optrBoolean: {
      const std::string t = TrimControls(Value);
      bool b;
      if (!t.empty() && (t[0] == 'T' || t[0] == 't')) b = true;
      else if (!t.empty() && (t[0] == 'F' || t[0] == 'f')) b = false;
      else b = IntegerOf(t).value_or(0) != 0;
      value = TXRegistryValue::UInt32(b ? 1 : 0);
      break;
    }
    case TXUIRegValues::optrString: value = TXRegistryValue::String(Value); break;
    case TXUIRegValues::optrInteger:
      // The 64-bit value is cut to 32 bits: "-1" stores 4294967295, and text that is not an
      // integer stores 0.
      value = TXRegistryValue::UInt32(static_cast<uint32_t>(IntegerOf(Value).value_or(0)));
      break;
    case TXUIRegValues::optrFloat:
    case TXUIRegValues::optrDateTime: value = DoubleValue(DecimalOf(Value)); break;
    case TXUIRegValues::optrDate: value = DoubleValue(static_cast<double>(IntegerOf(Value).value_or(0))); break;
    // Only the digits are kept and read as a fraction after "0.": "12:30" gives digits "1230" and
    // the value 0.123. No digits gives 0.
    case TXUIRegValues::optrTime: {
      std::string digits;
      for (char c : Value)
        if (c >= '0' && c <= '9') digits += c;
      value = DoubleValue(DecimalOf("0." + (digits.empty() ? std::string("0") : digits)));
      break;
    }
  }
  if (!hive->WriteValue(key, ValueName, value)) return false;
  if (undo != nullptr) {
    auto del = MakeUndo<TXUIDelRegValItem>();
    del->RootID = RootID;
    del->KeyName = KeyName;
    del->ValueName = ValueName;
    *undo = std::move(del);
  }
  return true;
}

bool TXUIDelRegValItem::DoExecute(TXUIItemPtr*) {
  std::string key;
  IXRegistry* hive = OpenRoot(key);
  if (hive == nullptr) return false;
  // A missing key means the value is already gone, which counts as success.
  if (!hive->KeyExists(key)) return true;
  return hive->DeleteValue(key, ValueName);
}

// --- system items ---

void TXUISysParametersItem::Clear() {
  TXUICustomItem::Clear();
  Options = TXUISysParametersOptions::optsNone;
  Action = uiParam = 0;
}

// Nothing is changed; the item only leaves a note and succeeds.
bool TXUISysParametersItem::DoExecute(TXUIItemPtr*) {
  UIEnvironment().Note("system parameter " + std::to_string(Action) + " has no Linux setting: nothing changed");
  return true;
}

void TXUISysProfilesItem::Clear() {
  TXUICustomItem::Clear();
  ProfileType = TXUISysProfileType::optProfileString;
  SectionName.clear();
  KeyName.clear();
  Value.clear();
  FileName.clear();
}

void TXUISysProfilesItem::ExpandMacros() { Expand(FileName); }

namespace {
// Empty when the config folder is unknown; the caller reports that as a write failure.
std::string SystemProfilePath() {
  const std::string config = XdgConfigHome();
  return config.empty() ? std::string() : config + "/Brindle/win.ini";
}
}  // namespace

// The private kinds edit FileName, the others edit the shared profile, whose folder is created
// first. For sections, an empty Value deletes the section and otherwise replaces its lines. For
// strings, an empty KeyName deletes the section, an empty Value deletes the key, and otherwise the
// key is written.
bool TXUISysProfilesItem::DoExecute(TXUIItemPtr*) {
  const bool isPrivate = ProfileType == TXUISysProfileType::optPrivateProfileSection ||
                         ProfileType == TXUISysProfileType::optPrivateProfileString;
  const bool isSection = ProfileType == TXUISysProfileType::optProfileSection ||
                         ProfileType == TXUISysProfileType::optPrivateProfileSection;
  if (SectionName.empty()) return false;
  std::string path;
  if (isPrivate) {
    path = CheckedItemPath(FileName);
    if (path.empty()) return false;
  } else {
    path = SystemProfilePath();
    int error = 0;
    if (path.empty() || !MakeFolders(SplitPathName(path).first, error)) return Failed(errUIWrite, path, error);
  }
  TXIniFile ini;
  int error = 0;
  if (!ini.Load(path, error)) return Failed(errUIWrite, path, error);
  if (isSection) {
    if (Value.empty()) {
      ini.DeleteSection(SectionName);
    } else {
      std::vector<std::string> lines;
      std::string line;
      // Values are split at NUL, CR or LF, dropping empty lines: "a=1\0b=2\r\n" gives ["a=1",
      // "b=2"]. The appended '\n' flushes the last line.
      for (char c : Value + '\n') {
        if (c == '\0' || c == '\r' || c == '\n') {
          if (!line.empty()) lines.push_back(line);
          line.clear();
        } else {
          line += c;
        }
      }
      ini.WriteSection(SectionName, lines);
    }
  } else if (KeyName.empty()) {
    ini.DeleteSection(SectionName);
  } else if (Value.empty()) {
    ini.DeleteKey(SectionName, KeyName);
  } else {
    ini.Write(SectionName, KeyName, Value);
  }
  return ini.Save(path, error) || Failed(errUIWrite, path, error);
}

void TXUIMessageItem::Clear() {
  TXUICustomItem::Clear();
  WndClass.clear();
  WndTitle.clear();
  MsgName.clear();
  WndMsg = Timeout = 0;
  wParam = lParam = 0;
  Options = TXUIMessageOptions::optmPost;
  Broadcast = false;
}

bool TXUIMessageItem::DoExecute(TXUIItemPtr*) {
  // A message name takes precedence over WndMsg and is registered to get its number. A zero number
  // fails the item.
  const uint32_t msg = MsgName.empty() ? WndMsg : RegisterWindowMessage(MsgName);
  if (msg == 0) return false;
  TXWindowMessage message;
  message.Msg = msg;
  message.WParam = wParam;
  message.LParam = lParam;
  TXSendTarget target;
  // A broadcast leaves the target's class and title empty.
  if (!Broadcast) {
    target.WindowClass = WndClass;
    target.Title = WndTitle;
  }
  const TXSendMode mode = Options == TXUIMessageOptions::optmSend          ? TXSendMode::smSend
                          : Options == TXUIMessageOptions::optmSendTimeout ? TXSendMode::smSendTimeout
                                                                          : TXSendMode::smPost;
  SendWindowMessage(target, message, mode, Timeout);
  // The result of the send is not checked, so the item succeeds whether or not a window received
  // the message. Only a send to a given window waits the extra 100 ms.
  if (!Broadcast && mode != TXSendMode::smPost) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

// --- search items ---

void TXUICustomSearchVersionItem::Clear() {
  TXUICustomItem::Clear();
  Section = TXUISection::isSearch;
  FileName.clear();
  FromVersion.clear();
  ToVersion.clear();
  // Find and Options are reset to their value-initialised defaults.
  Find = {};
  Options = {};
}

void TXUIRegSearchVersionItem::Clear() {
  TXUICustomSearchVersionItem::Clear();
  RootID = kRegCurrentUser;
  KeyName.clear();
  ValueName.clear();
}
