#include "apps/recoverer-cli/scan_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "apps/recoverer-cli/found_list.h"
#include "apps/recoverer-cli/settings_command.h"
#include "apps/recoverer-cli/source_kind.h"
#include "core/engine/main_waker.h"
#include "core/object/aspects.h"
#include "core/streams/output_file.h"
#include "platform/volume_query.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/restore.h"
#include "recovery/formats/extension_kinds.h"

namespace {

using Clock = std::chrono::steady_clock;

// "common", "all" or a list of extensions such as "jpg,cr2,mov".
bool SelectTypes(const std::string& selection, TXDRFileTypes& types, std::string& unknown) {
  if (selection == "common") {
    types.SelectCommon();
    return true;
  }
  if (selection == "all") {
    types.SelectAll();
    return true;
  }
  for (int i = 3; i < kFileTypeSwitchCount; ++i) types.Set(i, false);
  for (int g = 0; g < 3; ++g) types.Set(g, true);
  size_t start = 0;
  while (start <= selection.size()) {
    const size_t comma = selection.find(',', start);
    std::string ext = selection.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (!ext.empty() && !types.Set("_" + LowerExtension("." + ext).substr(1), true)) {
      unknown = ext;
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Ctrl-C and SIGTERM become a cancel in the main thread. Whatever the program
// is waiting for (a card that hangs in a read, a pipe nobody empties), it ends
// soon after: a second signal, or a cancel that has not ended the program
// within the grace period, exits at once.
class TXInterruptWatch {
 public:
  static constexpr std::chrono::milliseconds kGrace{3000};

  explicit TXInterruptWatch(TXDRViewGear& view) : View_(view) {
    sigset_t set = Signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    Thread_ = std::thread([this, set] {
      const timespec tick{0, 100 * 1000 * 1000};
      Clock::time_point deadline = Clock::time_point::max();
      int first = 0;
      while (!Done_.load()) {
        const int signal = sigtimedwait(&set, nullptr, &tick);
        if (Done_.load()) break;
        if (signal > 0 && first != 0) _exit(128 + signal);
        if (signal > 0) {
          first = signal;
          deadline = Clock::now() + kGrace;
          Cancelled_.store(true);
          View_.Post(NewNotification<TXActionCancelAspect>(TXCountMode::cmThreadSafe));
        } else if (Clock::now() >= deadline) {
          static const char message[] = "\nrecoverer-cli: stopped\n";
          (void)!::write(STDERR_FILENO, message, sizeof message - 1);
          _exit(128 + first);
        }
      }
    });
  }
  ~TXInterruptWatch() {
    Done_.store(true);
    pthread_kill(Thread_.native_handle(), SIGINT);  // ends the wait at once
    Thread_.join();
  }
  bool Cancelled() const { return Cancelled_.load(); }

 private:
  static sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
  }
  TXDRViewGear& View_;
  std::thread Thread_;
  std::atomic<bool> Done_{false};
  std::atomic<bool> Cancelled_{false};
};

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

void PrintFailure(const char* what, const TXErrorData& e) {
  std::fprintf(stderr, "recoverer-cli: %s failed: error %d", what, e.Code);
  if (!e.Text.empty()) std::fprintf(stderr, " (%s)", e.Text.c_str());
  if (e.SystemCode != 0) std::fprintf(stderr, ": %s", std::strerror(e.SystemCode));
  std::fprintf(stderr, "\n");
}

// Runs the engine until the started thread ends; false when nothing started.
bool RunUntilEnded(TXLyxEngine& engine, TXPlainMainLoop& loop) {
  if (engine.WorkerGear().Thread() == nullptr) return false;
  loop.Run();
  return true;
}

// Writes the JSON to standard output or a file (replaced whole, never through
// a link); false with a message when it could not be written completely.
bool WriteJson(const std::string& path, const std::string& text) {
  if (path == "-") {
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok) std::fprintf(stderr, "recoverer-cli: cannot write the JSON to standard output: %s\n", std::strerror(errno));
    return ok;
  }
  ClearError();
  if (WriteOutputFile(path, TXOutputMode::Replace, text)) return true;
  const TXErrorData e = GetError();
  std::fprintf(stderr, "recoverer-cli: cannot write %s: %s\n", path.c_str(), std::strerror(e.SystemCode));
  return false;
}

// Lists the files that failed, then the summary line; true when none failed.
bool ReportRestore(const TXDRRestoreReport& report, const TXDRFileCollection& files) {
  for (const TXDRRestoredFile& r : report.Files) {
    if (r.Restored()) continue;
    std::fprintf(stderr, "recoverer-cli: %s not restored: %s", files[r.Index].Name.c_str(), FailureText(r.Failure));
    if (r.SystemCode != 0) std::fprintf(stderr, " (%s)", std::strerror(r.SystemCode));
    std::fprintf(stderr, "\n");
  }
  for (const TXDRRestoredFile& r : report.Files)
    if (r.Restored() && r.UnreadableBytes > 0)
      std::fprintf(stderr, "recoverer-cli: %s: %lld bytes could not be read and are zeros\n", r.Path.c_str(),
                   static_cast<long long>(r.UnreadableBytes));
  std::fprintf(stderr, "restored %zu of %zu files; %zu failed; %zu with unreadable areas\n", report.RestoredCount(),
               report.Selected, report.FailedCount(), report.WithUnreadableCount());
  return report.FailedCount() == 0;
}

// Restores every found file into the chosen folder; the exit status.
int Restore(TXLyxEngine& engine, TXPlainMainLoop& loop, TXScanMonitor& monitor, const TXScanOptions& o) {
  TXDRDataGear& data = engine.DataGear();
  std::string folder = o.RestoreDir;
  if (folder.back() != '/') folder += '/';
  data.RestoreFolder = folder;
  monitor.Begin("Restoring");
  engine.ViewGear().Notify(*NewNotification<TXDRActionRestoreFiles>());
  RunUntilEnded(engine, loop);
  monitor.ClearLine();
  const TXErrorData restore = data.RestoreResult;
  if (restore.Code == 1) return 3;
  if (restore.Code == errRestoreOnSource) {
    std::fprintf(stderr,
                 "recoverer-cli: will not restore into %s: it is on %s, the card being recovered; "
                 "choose a folder on another drive\n",
                 o.RestoreDir.c_str(), o.Source.c_str());
    return 2;
  }
  if (restore.Code > 1) {
    PrintFailure("restore", restore);
    return 2;
  }
  const bool allRestored = ReportRestore(engine.WorkerGear().Data->RestoreReport, data.Files);
  if (!o.Quiet) std::fprintf(stderr, "Restored into %s\n", folder.c_str());
  return allRestored ? 0 : 2;
}

}  // namespace

int RunScan(const TXScanOptions& o) {
  if (!CheckSourceKind(o.Source)) return 2;
  // Without --types the scan looks for the selection stored in the settings.
  TXOwned<TXLyxIni> stored = LoadStoredSettings();
  TXLyxIni& ini = *stored;
  if (!o.Types.empty()) {
    std::string unknown;
    if (!SelectTypes(o.Types, ini.FileTypes(), unknown)) {
      std::fprintf(stderr, "recoverer-cli: unknown file type '%s'\n", unknown.c_str());
      return 2;
    }
  }
  TXPlainMainLoop loop;
  TXOwned<TXLyxEngine> engine = CreateLyxEngine(ini, loop);
  TXDRDataGear& data = engine->DataGear();
  data.AdvancedMode = true;

  const bool device = IsBlockDevice(o.Source);
  int64_t size = SizeOf(o.Source);
  if (device) {
    TXVolumeQuery volume;
    int error = 0;
    if (QueryVolume(o.Source, volume, error)) size = volume.SizeBytes;
  }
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
  engine->ViewGear().Notify(*NewNotification<TXDRActionDeepScan>());
  RunUntilEnded(*engine, loop);
  monitor.ClearLine();
  const TXErrorData scan = data.ScanResult;
  if (scan.Code > 1) {
    PrintFailure("scan", scan);
    return 2;
  }
  const bool cancelled = scan.Code == 1 || interrupts.Cancelled();
  if (o.JsonPath != "-") PrintFileTable(stdout, data.Files);
  if (!o.Quiet)
    std::fprintf(stderr, "%zu files found%s\n", data.Files.Count(), cancelled ? " before the scan was cancelled" : "");

  int status = cancelled ? 3 : 0;
  const TXDRRestoreReport* report = nullptr;
  if (!cancelled && !o.RestoreDir.empty()) {
    status = Restore(*engine, loop, monitor, o);
    // Files restored before a lost card stopped the work are still told.
    if (data.RestoreResult.Code != errRestoreOnSource) report = &engine->WorkerGear().Data->RestoreReport;
    if (interrupts.Cancelled()) status = 3;
  }
  if (!o.JsonPath.empty() && !WriteJson(o.JsonPath, FileJson(data.Files, report)) && status == 0) status = 2;
  return status;
}
