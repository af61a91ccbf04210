/*
 * Images a block device to a file through the recovery engine. RunImage checks the options and
 * paths, sets up the engine with the drive, output and optional map, then triggers the image
 * action and runs the main loop until the worker ends. During the run, TXTerminalAsker answers
 * read-error questions from --on-error or the terminal, and TXImageMonitor prints log lines and a
 * progress line, which the asker clears before each question. The final result and counters decide
 * the summary, the message and the exit status.
 */
#include "apps/recoverer-cli/image_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <regex>

#include "apps/recoverer-cli/cli_errors.h"
#include "apps/recoverer-cli/interrupt_watch.h"
#include "apps/recoverer-cli/source_kind.h"
#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/engine/main_waker.h"
#include "core/language/app_wizard.h"
#include "core/language/text_format.h"
#include "core/language/text_id.h"
#include "core/streams/output_file.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/engine/disk_image.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/lyx_ini.h"
#include "recovery/engine/restore.h"

namespace {

using Clock = std::chrono::steady_clock;

// The read-error question on the terminal, or a fixed answer from --on-error.
class TXTerminalAsker : public IXClusterErrorAsker {
 public:
  // When fixed is ceNotAsked, each question goes to the terminal; otherwise every question gets
  // the same choice and skip count.
  TXTerminalAsker(uint8_t fixed, int64_t skipCount) : Fixed_(fixed), SkipCount_(skipCount) {}
  // Called before a question, so it starts on a clean line.
  std::function<void()> BeforeAsk;

  void Ask(TXDRClusterErrorDialog& q) override {
    if (Fixed_ != ceNotAsked) {
      q.Choice = Fixed_;
      q.SkipCount = SkipCount_;
      return;
    }
    // Nobody to answer: stop rather than guess.
    if (!::isatty(STDIN_FILENO)) {
      q.Choice = ceFinish;
      return;
    }
    if (BeforeAsk) BeforeAsk();
    const TXLg& lg = CurrentLanguage();
    const uint8_t preselected = q.Preselected();
    // Runs of two or more spaces in the translated text are replaced by the current skip count, so
    // the option shows the number in that gap.
    const std::string skipMany =
        std::regex_replace(lg.GetText("$8200817A"_tx), std::regex("  +"), " " + std::to_string(q.SkipCount) + " ");
    std::fprintf(stderr, "%s (%s)\n%s\n", FormatLgText("$8200B100"_tx, q.ClusterNumber, q.ClusterCount).c_str(),
                 FormatLgText("$8300FDA3"_tx, q.ClusterSize).c_str(), lg.GetText("$8600FB4A"_tx).c_str());
    const std::string options[] = {
        lg.GetText("$8200E1E0"_tx) + " (" + lg.GetText("$8300BE50"_tx) + ")", lg.GetText("$82009214"_tx), skipMany,
        lg.GetText("$8200452A"_tx)};
    for (int i = 0; i < 4; ++i) std::fprintf(stderr, "  %d) %s\n", i + 1, options[i].c_str());
    // Repeats until a single digit from 1 to 4 is typed. Enter takes the preselected choice, and
    // end of input stops the copy with finish.
    for (;;) {
      std::fprintf(stderr, "[1-4, Enter for %d]: ", preselected);
      std::string line;
      if (!std::getline(std::cin, line)) {
        q.Choice = ceFinish;
        return;
      }
      const std::string answer = line.empty() ? std::to_string(preselected) : line;
      if (answer.size() != 1 || answer[0] < '1' || answer[0] > '4') continue;
      // The typed digit is stored directly as the choice, so the menu order must match the choice
      // values.
      q.Choice = static_cast<uint8_t>(answer[0] - '0');
      break;
    }
    if (q.Choice != ceSkipMany) return;
    std::fprintf(stderr, "%s [%lld]: ", skipMany.c_str(), static_cast<long long>(q.SkipCount));
    std::string count;
    // An empty answer keeps the count the engine offered.
    if (std::getline(std::cin, count) && !count.empty()) q.SetSkipCountText(count);
  }

 private:
  uint8_t Fixed_;
  int64_t SkipCount_;
};

// Log lines and the progress line of the copy.
class TXImageMonitor {
 public:
  TXImageMonitor(TXLyxEngine& engine, TXPlainMainLoop& loop, int64_t size, bool progress, bool quiet)
      : Engine_(engine), Loop_(loop), Size_(size), ShowProgress_(progress), Quiet_(quiet) {
    TXDRViewGear& view = engine.ViewGear();
    // These subscriptions are dropped in the destructor, so the monitor must live until the loop
    // has ended.
    view.Subscribe(TXProgressChangedAspect::Class, TXHandler(this, &TXImageMonitor::Progress));
    view.Subscribe(TXLogStringAspect::Class, TXHandler(this, &TXImageMonitor::Logged));
    view.Subscribe(TXOperationThreadTerminatedAspect::Class, TXHandler(this, &TXImageMonitor::Ended));
  }
  ~TXImageMonitor() { Engine_.ViewGear().UnsubscribeObject(this); }

  void ClearLine() {
    // A carriage return plus erase-to-end-of-line removes the progress line, and only when one was
    // drawn.
    if (ShowProgress_ && Drawn_) std::fprintf(stderr, "\r\033[K");
    Drawn_ = false;
  }

 private:
  int64_t Done() const {
    const TXDRImageCounters& c = Engine_.WorkerGear().Data->ImageCounters;
    return c.Copied + c.Unreadable + c.Skipped;
  }
  void Progress(IXNotification& n) {
    // Position divided by 10 gives the shown percent, so 537 shows 53%.
    Percent_ = static_cast<TXProgressChangedAspect*>(n.GetAspect())->Position / 10;
    Draw();
  }
  void Logged(IXNotification& n) {
    ClearLine();
    if (!Quiet_) std::fprintf(stderr, "%s\n", static_cast<TXLogStringAspect*>(n.GetAspect())->Text.c_str());
    Draw();
  }
  void Ended(IXNotification&) {
    ClearLine();
    // Posting quit is what makes loop.Run in RunImage return.
    Loop_.PostQuit(0);
  }
  void Draw() {
    if (!ShowProgress_) return;
    const int64_t done = Done();
    if (Start_ < 0) {
      Start_ = done;  // what an earlier run copied does not count towards the speed
      Began_ = Clock::now();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - Began_).count();
    const double rate = seconds > 0 ? static_cast<double>(done - Start_) / seconds : 0;
    char left[32] = "--:--";
    if (rate > 0) {
      // The remaining time is the bytes left divided by the speed. For example, 6e9 bytes left at
      // 2e7 bytes a second gives 300 s, shown as 5:00; with no speed yet it stays --:--.
      const long s = static_cast<long>(static_cast<double>(Size_ - done) / rate);
      std::snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
    }
    const int64_t bad = Engine_.WorkerGear().Data->ImageCounters.Unreadable;
    // Speed is shown in decimal megabytes and unreadable bytes in KiB.
    std::fprintf(stderr, "\r\033[KImaging %3d%%  %.1f MB/s  %lld KiB unreadable  %s left", Percent_, rate / 1e6,
                 static_cast<long long>(bad / 1024), left);
    std::fflush(stderr);
    Drawn_ = true;
  }

  TXLyxEngine& Engine_;
  TXPlainMainLoop& Loop_;
  int64_t Size_;
  bool ShowProgress_, Quiet_;
  bool Drawn_ = false;
  int Percent_ = 0;
  int64_t Start_ = -1;
  Clock::time_point Began_ = Clock::now();
};

void SelectEnglish() {
  TXAppWizard w;
  w.AppID = 7000;
  w.AppVer = 500;
  // A language is selected only when the built-in stream is added, and then it is the first one in
  // it.
  if (w.AddLanguage(RecovererLgStream().Data.DataStream)) w.SelectLanguage(0);
}

void RefuseSameMedium(const std::string& path, const std::string& drive) {
  PrintError("will not write %s: it is on %s, the card being imaged; choose a place on another drive",
             path.c_str(), drive.c_str());
}

// The message and exit status of a failed or stopped copy.
int ReportFailure(const TXImageOptions& o, const TXErrorData& e) {
  // The hint that the same command continues the copy is given only when a map path was set.
  const std::string again = o.MapPath.empty() ? "" : "; the same command continues it";
  switch (e.Code) {
    // Cancelled gives exit status 3; every other failure gives 2.
    case errCancelled:
      std::fprintf(stderr, "imaging cancelled: %s is partial%s\n", o.Output.c_str(), again.c_str());
      return 3;
    case errRestoreOnSource:
      RefuseSameMedium(o.Output, o.Drive);
      return 2;
    case errFinishReading:
      PrintError("%s: reading finished at an unreadable cluster; the image is partial%s", o.Output.c_str(),
                 again.c_str());
      return 2;
    case errImageMap:
      PrintError("%s: cannot continue from this map: %s", o.MapPath.c_str(),
                 e.SystemCode != 0 ? std::strerror(e.SystemCode) : e.Text.c_str());
      return 2;
    case errCreateFile:
      PrintRecordedError(o.Output, e);
      // The extra hint appears only when the output itself already exists, and --map is suggested
      // only when none was given.
      if (e.SystemCode == EEXIST && e.Text == o.Output)
        PrintError("an image is never written over an existing file; choose a new name%s",
                   o.MapPath.empty() ? " (or continue it with --map)" : "");
      return 2;
    case errDeviceMissing:
      PrintRecordedError(o.Drive, e);
      std::fprintf(stderr, "the partial image is kept in %s%s\n", o.Output.c_str(), again.c_str());
      return 2;
    default:
      PrintRecordedError(o.Drive, e);
      return 2;
  }
}

}  // namespace

bool ParseOnError(const std::string& text, uint8_t& choice, int64_t& skipCount) {
  // skipCount is reset to 10 on every call, so any accepted word other than skip:N leaves it at
  // 10.
  skipCount = 10;
  if (text == "ask") choice = ceNotAsked;
  else if (text == "ignore") choice = ceIgnoreAll;
  else if (text == "skip") choice = ceSkipOne;
  else if (text == "finish") choice = ceFinish;
  else if (text.rfind("skip:", 0) == 0) {
    const std::string count = text.substr(5);
    // At most 18 digits keeps stoll within range. skip:25 gives 25, while skip:, skip:-1, skip:0
    // and skip:x are all rejected.
    if (count.empty() || count.size() > 18 || count.find_first_not_of("0123456789") != std::string::npos) return false;
    skipCount = std::stoll(count);
    if (skipCount < 1) return false;
    choice = ceSkipMany;
  } else {
    return false;
  }
  return true;
}

int RunImage(const TXImageOptions& o) {
  uint8_t choice = 0;
  int64_t skipCount = 10;
  if (!ParseOnError(o.OnError, choice, skipCount)) {
    PrintError("--on-error: '%s' is not ask, ignore, skip, skip:N (N at least 1) or finish", o.OnError.c_str());
    return 2;
  }
  // Every check here runs before any engine is made, and each failure exits with status 2. The
  // checks are CheckSourceKind, a block device, an output and map not on the drive being imaged,
  // and a map and output that are two different files.
  if (!CheckSourceKind(o.Drive)) return 2;
  if (!IsBlockDevice(o.Drive)) {
    PrintError("%s: %s", o.Drive.c_str(),
               ::access(o.Drive.c_str(), F_OK) == 0 ? "not a drive; image files are copies already" : std::strerror(errno));
    return 2;
  }
  for (const std::string& path : {o.Output, o.MapPath}) {
    if (!path.empty() && RestoreFolderOnSource(path, o.Drive)) {
      RefuseSameMedium(path, o.Drive);
      return 2;
    }
  }
  if (!o.MapPath.empty() && o.MapPath == o.Output) {
    PrintError("the map and the image must be two files");
    return 2;
  }
  SelectEnglish();
  TXOwned<TXLyxIni> ini = Make<TXLyxIni>();
  TXPlainMainLoop loop;
  TXOwned<TXLyxEngine> engine = CreateLyxEngine(*ini, loop);
  TXDRDataGear& data = engine->DataGear();
  auto disk = NewNotification<TXDiskAspect>();
  disk->GetAspect()->Name = o.Drive;
  disk->GetAspect()->Unusable = 0;
  engine->ViewGear().Notify(*disk);
  data.ImageFileName = o.Output;
  data.ImageMapFileName = o.MapPath;
  TXDiskIO probe;
  int64_t size = 0;
  // The size only feeds the progress estimate, so a failed probe leaves it at 0 and the copy still
  // starts.
  if (probe.Open(o.Drive, kModeRead)) size = probe.GetStream()->GetSize();
  probe.Close();
  ClearError();

  TXTerminalAsker asker(choice, skipCount);
  engine->SetClusterErrorAsker(&asker);
  TXInterruptWatch interrupts(engine->ViewGear());
  // The progress line is drawn only when stderr is a terminal and --quiet is off; log lines are
  // hidden under --quiet.
  TXImageMonitor monitor(*engine, loop, size, !o.Quiet && ::isatty(STDERR_FILENO), o.Quiet);
  asker.BeforeAsk = [&monitor] { monitor.ClearLine(); };
  engine->ViewGear().Notify(*NewNotification<TXDRActionImageFile>());
  // The loop runs only if the action started a worker thread; otherwise the result is read at
  // once.
  if (engine->WorkerGear().Thread() != nullptr) loop.Run();
  // The asker is unset here, before the local asker goes out of scope.
  engine->SetClusterErrorAsker(nullptr);

  const TXErrorData result = data.ImageFileResult;
  const TXDRImageCounters& counters = engine->WorkerGear().Data->ImageCounters;
  if (result.Code == 0 && !o.Quiet)
    std::fprintf(stderr, "%s: %lld bytes copied, %lld unreadable, %lld skipped\n", o.Output.c_str(),
                 static_cast<long long>(counters.Copied.load()), static_cast<long long>(counters.Unreadable.load()),
                 static_cast<long long>(counters.Skipped.load()));
  // A copy that ends without an error code still exits with 3 when an interrupt was seen.
  if (result.Code == 0) return interrupts.Cancelled() ? 3 : 0;
  return ReportFailure(o, result);
}
