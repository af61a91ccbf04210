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
#include "core/object/aspects.h"
#include "core/engine/main_waker.h"
#include "platform/volume_query.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/extension_kinds.h"

namespace {

using Clock = std::chrono::steady_clock;

bool IsBlockDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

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

// Ctrl-C and SIGTERM become a cancel in the main thread; a second Ctrl-C ends
// the program at once.
class TXInterruptWatch {
 public:
  explicit TXInterruptWatch(TXDRViewGear& view) : View_(view) {
    sigset_t set = Signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    Thread_ = std::thread([this, set] {
      const timespec tick{0, 100 * 1000 * 1000};
      while (!Done_.load()) {
        if (sigtimedwait(&set, nullptr, &tick) <= 0 || Done_.load()) continue;
        if (Cancelled_.exchange(true)) _exit(130);
        View_.Post(NewNotification<TXActionCancelAspect>(TXCountMode::cmThreadSafe));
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

}  // namespace

int RunScan(const TXScanOptions& o) {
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

  if (!o.JsonPath.empty()) {
    std::FILE* out = o.JsonPath == "-" ? stdout : std::fopen(o.JsonPath.c_str(), "w");
    if (out == nullptr) {
      std::fprintf(stderr, "recoverer-cli: cannot write %s: %s\n", o.JsonPath.c_str(), std::strerror(errno));
      return 2;
    }
    PrintFileJson(out, data.Files);
    if (out != stdout) std::fclose(out);
  }
  if (o.JsonPath != "-") PrintFileTable(stdout, data.Files);
  if (!o.Quiet)
    std::fprintf(stderr, "%zu files found%s\n", data.Files.Count(), cancelled ? " before the scan was cancelled" : "");
  if (cancelled) return 3;

  if (!o.RestoreDir.empty()) {
    std::string folder = o.RestoreDir;
    if (folder.back() != '/') folder += '/';
    data.RestoreFolder = folder;
    monitor.Begin("Restoring");
    engine->ViewGear().Notify(*NewNotification<TXDRActionRestoreFiles>());
    RunUntilEnded(*engine, loop);
    monitor.ClearLine();
    const TXErrorData restore = data.RestoreResult;
    if (restore.Code == 1 || interrupts.Cancelled()) return 3;
    if (restore.Code > 1) {
      PrintFailure("restore", restore);
      return 2;
    }
    if (!o.Quiet) std::fprintf(stderr, "Restored into %s\n", folder.c_str());
  }
  return 0;
}
