#include "apps/recoverer-cli/scan_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "apps/recoverer-cli/cli_errors.h"
#include "apps/recoverer-cli/exif_date.h"
#include "apps/recoverer-cli/found_list.h"
#include "apps/recoverer-cli/interrupt_watch.h"
#include "apps/recoverer-cli/json_text.h"
#include "apps/recoverer-cli/settings_command.h"
#include "apps/recoverer-cli/source_kind.h"
#include "core/engine/main_waker.h"
#include "core/object/aspects.h"
#include "core/streams/output_file.h"
#include "platform/block_device.h"
#include "platform/partition_table.h"
#include "platform/volume_query.h"
#include "recovery/engine/file_types.h"
#include "recovery/formats/format_registry.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/stream_io.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/restore.h"
#include "recovery/formats/extension_kinds.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Other names people use for a type.
std::string Canonical(std::string ext) {
  static const std::pair<const char*, const char*> aliases[] = {
      {"jpeg", "jpg"}, {"jpe", "jpg"}, {"tiff", "tif"}, {"mpeg", "mpg"}, {"heif", "heic"}};
  for (const auto& [alias, name] : aliases)
    if (ext == alias) return name;
  return ext;
}

// "common", "all" or a list of extensions such as "jpg, CR2,.mov", in any
// case; false with the offending word in `bad` (empty for an empty list).
bool SelectTypes(const std::string& selection, TXDRFileTypes& types, std::string& bad) {
  const std::string words = Lower(Trimmed(selection));
  if (words == "common") {
    types.SelectCommon();
    return true;
  }
  if (words == "all") {
    types.SelectAll();
    return true;
  }
  for (int i = 3; i < kFileTypeSwitchCount; ++i) types.Set(i, false);
  for (int g = 0; g < 3; ++g) types.Set(g, true);
  int chosen = 0;
  size_t start = 0;
  while (start <= words.size()) {
    const size_t comma = words.find(',', start);
    std::string ext = Trimmed(words.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (!ext.empty()) {
      if (!types.Set("_" + Canonical(ext), true)) {
        bad = ext;
        return false;
      }
      ++chosen;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  bad.clear();
  return chosen > 0;
}

const char* GroupName(const std::string& ext) {
  switch (FileKind("." + ext)) {
    case 1: return "picture";
    case 2: return "video";
    case 3: return "audio";
    default: return "other";
  }
}

// Whether carving finds files of this type, or only a file system's entries.
bool Carved(const std::string& ext) { return FormatClassOfExtension("." + ext) != nullptr; }

void PrintTypeList() {
  const auto& names = TXDRFileTypes::SwitchNames();
  std::printf("%-8s %-8s %s\n", "TYPE", "GROUP", "FOUND BY");
  for (int i = 3; i < kFileTypeSwitchCount; ++i) {
    const std::string ext = names[static_cast<size_t>(i)].substr(1);
    std::printf("%-8s %-8s %s\n", ext.c_str(), GroupName(ext), Carved(ext) ? "carving and file system" : "file system only");
  }
  std::printf("Keywords: common, all. Aliases: jpeg (jpg), tiff (tif), mpeg (mpg), heif (heic).\n");
}

// Follows the engine from its view gear: progress, found files, the end of a run.
class TXScanMonitor {
 public:
  TXScanMonitor(TXDRViewGear& view, TXPlainMainLoop& loop, int64_t sourceSize, bool showProgress)
      : View_(view), Loop_(loop), SourceSize_(sourceSize), ShowProgress_(showProgress) {
    View_.Subscribe(TXProgressChangedAspect::Class, TXHandler(this, &TXScanMonitor::Progress));
    View_.Subscribe(TXDRAddFileAspect::Class, TXHandler(this, &TXScanMonitor::Added));
    View_.Subscribe(TXOperationThreadTerminatedAspect::Class, TXHandler(this, &TXScanMonitor::Ended));
  }
  ~TXScanMonitor() { View_.UnsubscribeObject(this); }

  void Begin(const char* what) {
    What_ = what;
    Started_ = Clock::now();
    Position_ = 0;
  }
  void ClearLine() {
    if (ShowProgress_) std::fprintf(stderr, "\r\033[K");
  }
  long Found = 0;

 private:
  void Progress(IXNotification& n) {
    Position_ = static_cast<TXProgressChangedAspect*>(n.GetAspect())->Position;
    Draw();
  }
  void Added(IXNotification&) {
    ++Found;
    Draw();
  }
  void Ended(IXNotification&) { Loop_.PostQuit(0); }
  void Draw() {
    if (!ShowProgress_) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - Started_).count();
    const double done = Position_ / 1000.0;
    const double rate = seconds > 0 ? done * static_cast<double>(SourceSize_) / 1e6 / seconds : 0;
    char left[32] = "--:--";
    if (done > 0.01) {
      const long s = static_cast<long>(seconds * (1 - done) / done);
      std::snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
    }
    std::fprintf(stderr, "\r\033[K%s %3d%%  %ld files  %.1f MB/s  %s left", What_, Position_ / 10, Found, rate,
                 left);
    std::fflush(stderr);
  }

  TXDRViewGear& View_;
  TXPlainMainLoop& Loop_;
  int64_t SourceSize_;
  bool ShowProgress_;
  const char* What_ = "";
  Clock::time_point Started_ = Clock::now();
  int Position_ = 0;
};

int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

// Runs the engine until the started thread ends; false when nothing started.
bool RunUntilEnded(TXLyxEngine& engine, TXPlainMainLoop& loop) {
  if (engine.WorkerGear().Thread() == nullptr) return false;
  loop.Run();
  return true;
}

// Writes the JSON to standard output or into `file`, opened before the scan
// (it replaces its target whole, never through a link); false with a message
// when it could not be written completely.
bool WriteJson(const std::string& path, TXOutputFile* file, const std::string& text) {
  if (file == nullptr) {
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok) PrintError("write error: %s", std::strerror(errno));
    return ok;
  }
  ClearError();
  const bool written = file->WriteExact(text.data(), static_cast<int64_t>(text.size()));
  const int writeError = errno;
  // Commit checks every write; it also removes what a failed one left.
  if (file->Commit() && written) return true;
  const int error = file->Error() != 0 ? file->Error() : GetError().SystemCode != 0 ? GetError().SystemCode : writeError;
  PrintError("%s: write error: %s", path.c_str(), std::strerror(error != 0 ? error : EIO));
  return false;
}

// Makes the restore folder (never on the card being recovered) and checks it
// can be written into; false with a message.
bool PrepareRestoreFolder(const TXScanOptions& o, bool device) {
  if (device && RestoreFolderOnSource(o.RestoreDir, o.Source)) {
    PrintError("will not restore into %s: it is on %s, the card being recovered; choose a folder on another drive",
               o.RestoreDir.c_str(), o.Source.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(o.RestoreDir, ec);
  if (!ec && !std::filesystem::is_directory(o.RestoreDir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec && ::access(o.RestoreDir.c_str(), W_OK | X_OK) != 0) ec = std::error_code(errno, std::generic_category());
  if (!ec) return true;
  PrintError("%s: %s", o.RestoreDir.c_str(), std::strerror(ec.value()));
  return false;
}

// Lists the files that failed, then the summary line; true when none failed.
bool ReportRestore(const TXDRRestoreReport& report, const TXDRFileCollection& files) {
  for (const TXDRRestoredFile& r : report.Files) {
    if (r.Restored()) continue;
    if (r.SystemCode != 0)
      PrintError("%s: not restored: %s (%s)", files[r.Index].Name.c_str(), FailureText(r.Failure),
                 std::strerror(r.SystemCode));
    else
      PrintError("%s: not restored: %s", files[r.Index].Name.c_str(), FailureText(r.Failure));
  }
  for (const TXDRRestoredFile& r : report.Files)
    if (r.Restored() && r.UnreadableBytes > 0)
      PrintError("%s: %lld bytes could not be read and are zeros", r.Path.c_str(),
                 static_cast<long long>(r.UnreadableBytes));
  std::fprintf(stderr, "restored %zu of %zu files; %zu failed; %zu with unreadable areas\n", report.RestoredCount(),
               report.Selected, report.FailedCount(), report.WithUnreadableCount());
  return report.FailedCount() == 0;
}

// A restored file keeps the date the card gave it: the file system's
// modification date, or for a carved photo the moment EXIF says it was taken.
void KeepDates(const TXDRRestoreReport& report, const TXDRFileCollection& files) {
  for (const TXDRRestoredFile& r : report.Files) {
    if (!r.Restored() || r.Path.empty()) continue;
    const TXDateTime date = files[r.Index].Modified;
    if (date.IsZero()) continue;
    const auto since = date.ToSystemClock().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(seconds.count()),
                                static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())}};
    if (::utimensat(AT_FDCWD, r.Path.c_str(), times, 0) != 0)
      PrintError("%s: cannot set its date: %s", r.Path.c_str(), std::strerror(errno));
  }
}

// Carved photos have no file-system dates; their EXIF tells when they were taken.
void DateCarvedPhotos(const std::string& source, bool device, TXDRFileCollection& files) {
  std::unique_ptr<TXCustomDiskIO> io;
  if (device)
    io = std::make_unique<TXDiskIO>();
  else
    io = std::make_unique<TXFileDiskIO>();
  ClearError();
  if (!io->Open(source, kModeRead)) {
    ClearError();
    return;
  }
  constexpr int64_t kHead = 128 * 1024;  // EXIF lives in the first 64 KiB segment
  std::vector<uint8_t> head;
  for (size_t i = 0; i < files.Count(); ++i) {
    TXDRFileItem& f = files[i];
    if (f.Status.Contains(TXDRFileStatusValue::drEntry) || f.Status.IsDeletedEntry()) continue;
    if (FileKind(LowerExtension(f.Extension)) != 1 || !f.Modified.IsZero()) continue;
    head.resize(static_cast<size_t>(std::min(kHead, f.Extents.Total())));
    try {
      TXBlockStream blocks(*io->GetStream(), f.Extents);
      head.resize(static_cast<size_t>(std::max<int64_t>(0, blocks.Read(head.data(), static_cast<int64_t>(head.size())))));
    } catch (const EXError&) {
      continue;  // an unreadable head has no date to give
    }
    const TXDateTime taken = ExifDateTimeOriginal(head);
    if (!taken.IsZero()) f.Created = f.Modified = taken;
  }
  ClearError();
}

// Restores every found file into the chosen folder; the exit status.
int Restore(TXLyxEngine& engine, TXPlainMainLoop& loop, TXScanMonitor& monitor, const TXScanOptions& o) {
  TXDRDataGear& data = engine.DataGear();
  std::string folder = o.RestoreDir;
  if (folder.back() != '/') folder += '/';
  data.RestoreFolder = folder;
  data.RestoreLayout = o.Flat ? TXRestoreLayout::rlFlat : TXRestoreLayout::rlFolders;
  monitor.Begin("Restoring");
  engine.ViewGear().Notify(*NewNotification<TXDRActionRestoreFiles>());
  RunUntilEnded(engine, loop);
  monitor.ClearLine();
  KeepDates(engine.WorkerGear().Data->RestoreReport, data.Files);
  const TXErrorData restore = data.RestoreResult;
  if (restore.Code == 1) {
    std::fprintf(stderr, "restore cancelled: %zu of %zu files restored\n",
                 engine.WorkerGear().Data->RestoreReport.RestoredCount(), data.Files.Count());
    return 3;
  }
  if (restore.Code == errRestoreOnSource) {
    PrintError("will not restore into %s: it is on %s, the card being recovered; choose a folder on another drive",
               o.RestoreDir.c_str(), o.Source.c_str());
    return 2;
  }
  if (restore.Code > 1) {
    PrintRecordedError(o.RestoreDir, restore);
    return 2;
  }
  const bool allRestored = ReportRestore(engine.WorkerGear().Data->RestoreReport, data.Files);
  if (!o.Quiet) std::fprintf(stderr, "Restored into %s\n", folder.c_str());
  return allRestored ? 0 : 2;
}

// --partition N needs a whole card with a trusted table that has partition N.
bool CheckPartitionChoice(const TXScanOptions& o, int64_t size) {
  const TXPartitionTable table = ReadPartitionTable(o.Source, size);
  if (!table.Found()) {
    PrintError("%s: no partition table, so there is no partition %d", o.Source.c_str(), o.Partition);
    return false;
  }
  if (!table.Trusted()) {
    PrintError("%s: the partition table is not trusted (%s)", o.Source.c_str(), table.Problem.c_str());
    return false;
  }
  if (table.Find(o.Partition) == nullptr) {
    PrintError("%s: no partition %d", o.Source.c_str(), o.Partition);
    return false;
  }
  return true;
}

// Types that only a file system's entries reveal cannot be found on a source
// without one; the user is told before the scan rather than left wondering.
void WarnFileSystemOnlyTypes(const TXScanOptions& o, const TXDRFileTypes& types, int64_t size) {
  const auto& names = TXDRFileTypes::SwitchNames();
  std::string only;
  for (int i = 3; i < kFileTypeSwitchCount; ++i) {
    const std::string ext = names[static_cast<size_t>(i)].substr(1);
    if (types.Get(i) && !Carved(ext)) only += (only.empty() ? "" : ", ") + ext;
  }
  if (only.empty()) return;
  auto isFileSystem = [](const std::string& type) { return type == "vfat" || type == "exfat"; };
  const TXPartitionTable table = ReadPartitionTable(o.Source, size);
  bool has = false;
  if (table.Trusted()) {
    for (const TXPartition& p : table.Partitions)
      has = has || ((o.Partition == 0 || p.Number == o.Partition) && isFileSystem(p.FileSystemType));
  } else {
    has = isFileSystem(ProbeFileSystem(o.Source).Type);
  }
  if (!has)
    PrintError("warning: %s has no file system, and %s files are found only through one", o.Source.c_str(),
               only.c_str());
}

// A recorded failure for the report: the engine's code, the errno and the words.
std::string ErrorJson(const std::string& fallback, const TXErrorData& e) {
  return "{\"code\": " + std::to_string(e.Code) + ", \"errno\": " + std::to_string(e.SystemCode) +
         ", \"name\": " + JsonString(e.Text.empty() ? fallback : e.Text) + ", \"message\": " +
         JsonString(ReasonOf(e)) + "}";
}

// What the report tells about the run besides the files.
TXRunFacts RunFacts(const TXScanOptions& o, bool device, int64_t size, const TXDRFileTypes& types) {
  TXRunFacts run;
  run.ProgramVersion = RECOVERER_CLI_VERSION;
  run.CommandLine = o.CommandLine;
  run.Source = o.Source;
  run.Device = device;
  run.SourceSize = size;
  run.Partition = o.Partition;
  const TXProbeResult probe = ProbeFileSystem(o.Source);
  if (!probe.Type.empty()) run.FileSystem = FileSystemNameOf(probe.Type, probe.Version);
  const TXPartitionTable table = ReadPartitionTable(o.Source, size);
  if (table.Trusted()) {
    run.PartitionJson = "[";
    for (const TXPartition& p : table.Partitions)
      run.PartitionJson += std::string(run.PartitionJson.size() > 1 ? ", " : "") + "{\"number\": " +
                           std::to_string(p.Number) + ", \"start\": " + std::to_string(p.Start) +
                           ", \"size\": " + std::to_string(p.Size) + ", \"file_system\": " +
                           (p.FileSystemType.empty() ? std::string("null")
                                                     : JsonString(FileSystemNameOf(p.FileSystemType, p.FileSystemVersion))) +
                           "}";
    run.PartitionJson += "]";
  }
  std::set<std::string> extensions;
  BuildExtensionList(types, true, extensions);
  for (const std::string& e : extensions) run.Selection.push_back(e.substr(e[0] == '.' ? 1 : 0));
  return run;
}

}  // namespace

int RunScan(const TXScanOptions& o) {
  if (o.TypesGiven && Lower(Trimmed(o.Types)) == "list") {
    PrintTypeList();
    return 0;
  }
  if (o.Source.empty()) {
    PrintError("scan needs a SOURCE; try 'recoverer-cli --help'");
    return 2;
  }
  if (!CheckSourceKind(o.Source)) return 2;
  // Without --types the scan looks for the selection stored in the settings.
  TXOwned<TXLyxIni> stored = LoadStoredSettings();
  TXLyxIni& ini = *stored;
  if (o.TypesGiven) {
    std::string bad;
    if (!SelectTypes(o.Types, ini.FileTypes(), bad)) {
      if (bad.empty())
        PrintError("no file type selected; try 'recoverer-cli scan --types list'");
      else
        PrintError("unknown file type '%s'; try 'recoverer-cli scan --types list'", bad.c_str());
      return 2;
    }
  }
  const bool device = IsBlockDevice(o.Source);
  int64_t size = SizeOf(o.Source);
  if (device) {
    TXVolumeQuery volume;
    int error = 0;
    if (QueryVolume(o.Source, volume, error)) {
      size = volume.SizeBytes;
    } else if (const auto opened = OpenBlockDevice(o.Source, error)) {
      size = opened->Size();  // a drive read through the descriptor the disk service hands out
    }
  }
  if (o.Partition != 0 && !CheckPartitionChoice(o, size)) return 2;
  if (o.TypesGiven) WarnFileSystemOnlyTypes(o, ini.FileTypes(), size);
  // A typo in an output path is told now, not after a long scan.
  std::unique_ptr<TXOutputFile> jsonFile;
  if (!o.JsonPath.empty() && o.JsonPath != "-") {
    ClearError();
    jsonFile = TXOutputFile::Create(o.JsonPath, TXOutputMode::Replace);
    if (!jsonFile) {
      PrintError("%s: %s", o.JsonPath.c_str(), std::strerror(GetError().SystemCode != 0 ? GetError().SystemCode : EIO));
      return 2;
    }
  }
  if (!o.RestoreDir.empty() && !PrepareRestoreFolder(o, device)) return 2;
  std::unique_ptr<TXOutputFile> reportFile;
  const std::string reportPath =
      !o.ReportPath.empty() ? o.ReportPath : o.RestoreDir.empty() ? std::string() : o.RestoreDir + "/report.json";
  if (!reportPath.empty()) {
    ClearError();
    reportFile = TXOutputFile::Create(reportPath, TXOutputMode::Replace);
    if (!reportFile) {
      PrintError("%s: %s", reportPath.c_str(), std::strerror(GetError().SystemCode != 0 ? GetError().SystemCode : EIO));
      return 2;
    }
    // The report is renamed into place at the end: until then its name is
    // held, so no restored file or folder takes it.
    const int hold = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (hold >= 0) ::close(hold);
  }
  TXRunFacts run = RunFacts(o, device, size, ini.FileTypes());

  TXPlainMainLoop loop;
  TXOwned<TXLyxEngine> engine = CreateLyxEngine(ini, loop);
  TXDRDataGear& data = engine->DataGear();
  data.AdvancedMode = true;
  engine->WorkerGear().Data->OnlyPartition = o.Partition;
  engine->WorkerGear().Data->CarveJobs = o.Jobs;
  if (device) {
    auto disk = NewNotification<TXDiskAspect>();
    disk->GetAspect()->Name = o.Source;
    disk->GetAspect()->Unusable = 0;
    engine->ViewGear().Notify(*disk);
  } else {
    data.Action = kActionImageFile;
    data.ImageFileName = o.Source;
  }
  const bool progress = !o.Quiet && ::isatty(STDERR_FILENO);
  TXInterruptWatch interrupts(engine->ViewGear());
  TXScanMonitor monitor(engine->ViewGear(), loop, size, progress);

  monitor.Begin("Scanning");
  run.Started = TXDateTime::FromSystemClock(std::chrono::system_clock::now());
  engine->ViewGear().Notify(*NewNotification<TXDRActionDeepScan>());
  RunUntilEnded(*engine, loop);
  monitor.ClearLine();
  // The cancelled scan has ended in time; the restore of what it found may run.
  if (interrupts.Cancelled() && !o.RestoreDir.empty()) interrupts.Rearm();
  const TXErrorData scan = data.ScanResult;
  if (scan.Code > 1) {
    PrintRecordedError(o.Source, scan);
    // The report still tells what stopped the scan, with the engine's code.
    run.Ended = TXDateTime::FromSystemClock(std::chrono::system_clock::now());
    run.ErrorJson = ErrorJson(o.Source, scan);
    const std::string json = ReportJson(run, data.Files, nullptr);
    if (reportFile) WriteJson(reportPath, reportFile.get(), json);
    if (!o.JsonPath.empty()) WriteJson(o.JsonPath, jsonFile.get(), json);
    return 2;
  }
  const bool cancelled = scan.Code == 1 || interrupts.Cancelled();
  DateCarvedPhotos(o.Source, device, data.Files);
  if (o.JsonPath != "-") PrintFileTable(stdout, data.Files);
  if (!o.Quiet)
    std::fprintf(stderr, "%zu files found%s\n", data.Files.Count(), cancelled ? " before the scan was cancelled" : "");

  int status = cancelled ? 3 : 0;
  const TXDRRestoreReport* report = nullptr;
  // What a cancelled scan found is restored all the same; a further Ctrl-C stops that too.
  const bool restoreAfterCancel = cancelled && interrupts.Cancelled() && data.Files.Count() > 0;
  if (!o.RestoreDir.empty() && (!cancelled || restoreAfterCancel)) {
    if (restoreAfterCancel) {
      std::fprintf(stderr, "Restoring the %zu files found before the cancel; Ctrl-C again stops that too\n",
                   data.Files.Count());
    }
    status = Restore(*engine, loop, monitor, o);
    if (restoreAfterCancel && status != 2) status = 3;
    // Files restored before a lost card stopped the work are still told.
    if (data.RestoreResult.Code != errRestoreOnSource) report = &engine->WorkerGear().Data->RestoreReport;
    if (interrupts.Cancelled()) status = 3;
  }
  run.Ended = TXDateTime::FromSystemClock(std::chrono::system_clock::now());
  run.Cancelled = cancelled || interrupts.Cancelled();
  if (data.RestoreResult.Code > 1) run.ErrorJson = ErrorJson(o.RestoreDir, data.RestoreResult);
  const std::string json = ReportJson(run, data.Files, report);
  if (reportFile && !WriteJson(reportPath, reportFile.get(), json) && status == 0) status = 2;
  if (!o.JsonPath.empty() && !WriteJson(o.JsonPath, jsonFile.get(), json) && status == 0) status = 2;
  return status;
}
