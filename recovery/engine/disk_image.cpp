#include "recovery/engine/disk_image.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include "core/engine/command.h"
#include "core/engine/progress_intf.h"
#include "core/engine/terminating.h"
#include "core/language/text_format.h"
#include "core/language/text_id.h"
#include "core/object/aspects.h"
#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "core/streams/output_file.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/image_map.h"
#include "recovery/engine/restore.h"
#include "recovery/engine/worker_gear.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a map is brought up to date on the disk while copying.
constexpr auto kMapInterval = std::chrono::seconds(3);
// Clusters are gathered into writes of this size.
constexpr int64_t kWriteBuffer = int64_t{1} << 20;

// A question on its way to the main thread and its answer on the way back. The
// thread may stop waiting (a cancel), so both sides share it.
struct TXClusterQuestion {
  TXDRClusterErrorDialog Dialog;
  std::promise<void> Answered;
  std::atomic<bool> Abandoned{false};
};

// Runs in the main thread: asks whoever the program installed, or ignores
// the errors when nobody can be asked.
class TXAskClusterErrorCommand : public TXCommand {
 public:
  TXAskClusterErrorCommand(TXDREngine* engine, std::shared_ptr<TXClusterQuestion> question)
      : Engine_(engine), Question_(std::move(question)) {}
  void Execute() override {
    if (Done_) return;
    Done_ = true;
    if (!Question_->Abandoned.load()) {
      IXClusterErrorAsker* asker = Engine_ != nullptr ? Engine_->ClusterErrorAsker() : nullptr;
      try {
        if (asker != nullptr)
          asker->Ask(Question_->Dialog);
        else
          Question_->Dialog.Choice = ceIgnoreAll;
      } catch (...) {
        Question_->Dialog.Choice = ceFinish;  // an asker that fails must not let the copy run on unasked
      }
    }
    Question_->Answered.set_value();
  }

 private:
  TXDREngine* Engine_;
  std::shared_ptr<TXClusterQuestion> Question_;
  bool Done_ = false;
};

// The image file: clusters gathered into large writes at their own offsets,
// and the map (when there is one) told only about what has been written.
class TXImageWriter {
 public:
  TXImageWriter(TXFileStream& file, TXImageMap* map) : File_(file), Map_(map), Buffer_(kWriteBuffer) {}

  // Room for `n` bytes of the image at `pos`.
  uint8_t* Slot(int64_t pos, int64_t n) {
    if (Fill_ > 0 && (pos != Start_ + Fill_ || Fill_ + n > kWriteBuffer)) Flush();
    if (Fill_ == 0) Start_ = pos;
    if (n > static_cast<int64_t>(Buffer_.size())) Buffer_.resize(static_cast<size_t>(n));
    return Buffer_.data() + Fill_;
  }
  // The `n` bytes of the last slot are the image's, in state `status`.
  void Put(int64_t n, char status) {
    const int64_t pos = Start_ + Fill_;
    if (!Marks_.empty() && Marks_.back().Status == status && Marks_.back().Pos + Marks_.back().Size == pos)
      Marks_.back().Size += n;
    else
      Marks_.push_back({pos, n, status});
    Fill_ += n;
  }
  // Writes what is gathered; raises the creation error (82) when the disk
  // refuses it, after which nothing more is written.
  void Flush() {
    if (Fill_ == 0) return;
    const int64_t n = Fill_;
    Fill_ = 0;
    if (Broken_) return;
    File_.Seek(Start_, TXSeekOrigin::Beginning);
    if (File_.Write(Buffer_.data(), n) != n) Fail(File_.LastError());
    End_ = std::max(End_, Start_ + n);
    if (Map_ != nullptr)
      for (const TXImageMapBlock& m : Marks_) Map_->Set(m.Pos, m.Size, m.Status);
    Marks_.clear();
  }
  // Data first, then the map, so the map never claims what a crash lost.
  // After a failed write the map is still saved: it tells how far the image got.
  void SaveMap(const std::string& mapPath, int64_t current) {
    if (Map_ == nullptr || MapBroken_) return;
    LastSave_ = Clock::now();
    if (!Broken_ && !File_.Sync()) Fail(File_.LastError(), false);
    Map_->CurrentPos = current;
    if (const int error = SaveImageMap(mapPath, *Map_); error != 0) {
      Broken_ = MapBroken_ = true;
      SetError(errCreateFile, error, mapPath, true);
    }
    if (Broken_) RaiseError();
  }
  bool MapDue() const { return Map_ != nullptr && Clock::now() - LastSave_ >= kMapInterval; }
  bool Broken() const { return Broken_; }
  int64_t End() const { return End_; }

 private:
  void Fail(int error, bool raise = true) {
    Broken_ = true;
    Marks_.clear();
    SetError(errCreateFile, error != 0 ? error : EIO, File_.Path(), raise);
  }

  TXFileStream& File_;
  TXImageMap* Map_;
  std::vector<uint8_t> Buffer_;
  std::vector<TXImageMapBlock> Marks_;
  int64_t Start_ = 0, Fill_ = 0, End_ = 0;
  bool Broken_ = false;
  bool MapBroken_ = false;
  Clock::time_point LastSave_ = Clock::now();
};

// Opens the image: a new file, or with a usable map the file it maps.
std::unique_ptr<TXFileStream> OpenImage(const std::string& path, const std::string& mapPath, int64_t size,
                                        TXImageMap& map, bool& resumed) {
  resumed = false;
  map.Reset(size);
  int error = 0;
  if (!mapPath.empty()) {
    bool exists = false;
    std::string problem;
    if (LoadImageMap(mapPath, size, map, exists, problem)) {
      // Only a plain file goes on: never a link, a device or a folder by that name.
      std::error_code ec;
      const auto kind = std::filesystem::symlink_status(path, ec).type();
      if (kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::not_found)
        SetError(errCreateFile, kind == std::filesystem::file_type::directory ? EISDIR : EINVAL, path, true);
      std::unique_ptr<TXFileStream> file = TXFileStream::Open(path, TXFileAccess::ReadWrite, error);
      if (!file) SetError(errImageMap, error, path, true);
      // What the map calls done must be in the file.
      int64_t done = 0;
      for (const TXImageMapBlock& b : map.Blocks())
        if (b.Status != kMapUntried) done = b.Pos + b.Size;
      if (file->GetSize() < done) SetError(errImageMap, 0, path, true);
      // An earlier end may have appended the trailer; it is written again at the end.
      if (file->GetSize() > size) file->SetSize(size);
      resumed = true;
      return file;
    }
    if (exists) SetError(errImageMap, 0, mapPath + ": " + problem, true);
    map.Reset(size);
  }
  std::unique_ptr<TXFileStream> file = TXFileStream::Open(path, TXFileAccess::CreateNew, error);
  if (!file) SetError(errCreateFile, error, path, true);
  return file;
}

}  // namespace

// The copy loop and what it keeps between clusters.
class TXDRDiskImageThread::TXCopy {
 public:
  TXCopy(TXDRDiskImageThread& t, TXCustomBufStream& source, TXImageWriter& writer, TXImageMap* map)
      : T_(t), Source_(source), Writer_(writer), Map_(map) {}

  void Run(int64_t size, int64_t clusterSize);
  int64_t Index() const { return I_; }

 private:
  bool Stop() const { return ShouldStop(T_.Worker.get()); }
  // Reads cluster I_ into the writer's slot; false when it could not be read.
  bool ReadCluster(uint8_t* slot, int64_t pos, int64_t n);
  void Progress(int64_t size);
  bool Untried(int64_t pos, int64_t n) const { return Map_ == nullptr || Map_->NextUntried(pos) < pos + n; }

  TXDRDiskImageThread& T_;
  TXCustomBufStream& Source_;
  TXImageWriter& Writer_;
  TXImageMap* Map_;
  int64_t I_ = 0;
  int LastPercent_ = -1;
};

bool TXDRDiskImageThread::TXCopy::ReadCluster(uint8_t* slot, int64_t pos, int64_t n) {
  try {
    Source_.Seek(pos, TXSeekOrigin::Beginning);
    if (Source_.Read(slot, n) == n && Source_.UnreadableInWindow(pos, n) == 0) return true;
  } catch (const EXError&) {
    if (GetErrorCode() == errDeviceMissing) throw;
  }
  // Every cluster the window served as zeros counts, not only the first read
  // from it; what the error record holds now was handled here.
  ClearError();
  return false;
}

void TXDRDiskImageThread::TXCopy::Progress(int64_t size) {
  const double total = static_cast<double>(std::max<int64_t>(size, 1));
  const int percent = static_cast<int>(std::lround(std::min(1.0, static_cast<double>(I_) * 1.0 / total) * 100.0));
  if (percent == LastPercent_) return;
  LastPercent_ = percent;
  try {
    if (IXProgress* progress = T_.Worker->GetProgress()) progress->SetPercent(static_cast<uint8_t>(percent));
  } catch (...) {
  }
}

void TXDRDiskImageThread::TXCopy::Run(int64_t size, int64_t clusterSize) {
  const int64_t chunk = std::max<int64_t>(1, std::min(clusterSize, size));
  TXDRClusterErrorDialog& dialog = T_.ErrorDialog;
  dialog.Choice = ceNotAsked;
  dialog.SkipCount = 10;
  // Rounded up: the short last cluster is one too, and must not read "11 of 10".
  dialog.ClusterCount = (size + clusterSize - 1) / clusterSize;
  dialog.ClusterSize = clusterSize;
  TXDRImageCounters* counters = &T_.Data.ImageCounters;
  int64_t remaining = size;
  while (remaining > 0) {
    if (Stop()) break;
    int64_t pos = I_ * chunk;
    if (Map_ != nullptr && !Untried(pos, std::min(chunk, remaining))) {
      // Done by an earlier run: not read again. A bad run does not continue across.
      const int64_t next = Map_->NextUntried(pos);
      if (T_.RunFirst_ >= 0) T_.LogBadRun();
      I_ = std::max(I_ + 1, next / chunk);
      remaining = std::max<int64_t>(0, size - I_ * chunk);
      continue;
    }
    int64_t n = std::min(chunk, remaining);
    uint8_t* slot = Writer_.Slot(pos, n);
    const bool failed = !ReadCluster(slot, pos, n);
    if (Stop()) break;
    if (failed) {
      // Zeros, whatever a failed read left in the buffer.
      std::memset(slot, 0, static_cast<size_t>(n));
      if (dialog.Choice != ceIgnoreAll) {
        dialog.ClusterNumber = I_ + 1;
        if (!T_.AskUser() || Stop()) break;
      }
      if (T_.RunFirst_ < 0) T_.RunFirst_ = I_;
      T_.RunLast_ = I_;
      if (dialog.Choice == ceSkipMany && dialog.SkipCount > 1) {
        T_.LogBadRun();
        const int64_t last = std::min(I_ + dialog.SkipCount - 1, (size - 1) / chunk);
        T_.Log(CurrentLanguage().GetText("$820003D6"_tx) + ": " + std::to_string(I_) + "-" + std::to_string(last));
      }
    } else if (T_.RunFirst_ >= 0) {
      T_.LogBadRun();
    }
    if (!failed || dialog.Choice <= ceSkipOne) {
      Writer_.Put(n, failed ? kMapUnreadable : kMapCopied);
      if (counters != nullptr) (failed ? counters->Unreadable : counters->Copied) += n;
      remaining -= n;
      T_.LastHandled_ = I_++;
    } else if (dialog.Choice == ceSkipMany) {
      Writer_.Put(n, kMapUnreadable);
      if (counters != nullptr) counters->Unreadable += n;
      remaining -= n;
      T_.LastHandled_ = I_++;
      // The rest of the skip, never read; n is taken again for a short last cluster.
      for (int64_t k = 1; k < dialog.SkipCount && remaining > 0; ++k) {
        pos = I_ * chunk;
        n = std::min(chunk, remaining);
        if (Untried(pos, n)) {
          std::memset(Writer_.Slot(pos, n), 0, static_cast<size_t>(n));
          Writer_.Put(n, kMapUnreadable);
          if (counters != nullptr) counters->Skipped += n;
        }
        remaining -= n;
        T_.LastHandled_ = I_++;
      }
    } else {
      SetError(errFinishReading, 0, {}, true);  // the failed cluster stays untried
    }
    if (Writer_.MapDue()) {
      Writer_.Flush();
      Writer_.SaveMap(T_.MapFileName, I_ * chunk);
    }
    Progress(size / chunk + (size % chunk != 0));
  }
}

TXDRDiskImageThread::TXDRDiskImageThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker, TXDRData& data)
    : TXCustomDRThread(gear, std::move(worker), data) {}

void TXDRDiskImageThread::PostLog() {
  auto n = NewNotification<TXLogStringAspect>(TXCountMode::cmThreadSafe);
  n->GetAspect()->Text = LogLine;
  Worker->Post(n);
  LogLine.clear();
}

void TXDRDiskImageThread::LogBadRun() {
  if (RunFirst_ < 0) return;
  if (RunFirst_ == RunLast_)
    LogLine = CurrentLanguage().GetText("$82000811"_tx) + ": " + std::to_string(RunFirst_);
  else
    LogLine = CurrentLanguage().GetText("$82005371"_tx) + ": " + std::to_string(RunFirst_) + "-" +
              std::to_string(RunLast_);
  PostLog();
  RunFirst_ = RunLast_ = -1;
}

bool TXDRDiskImageThread::AskUser() {
  auto question = std::make_shared<TXClusterQuestion>();
  question->Dialog = ErrorDialog;
  std::future<void> answered = question->Answered.get_future();
  Gear()->PostThroughOwner(MakeCounted<TXAskClusterErrorCommand>(TXCountMode::cmThreadSafe, Gear()->Engine, question));
  // The main thread may be closing the program; the wait ends with the work.
  while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (ShouldStop(Worker.get())) {
      question->Abandoned = true;
      return false;
    }
  }
  try {
    answered.get();
  } catch (const std::future_error&) {
    return false;  // the question was dropped unanswered: the program is closing
  }
  ErrorDialog = question->Dialog;
  if (ErrorDialog.Choice < ceIgnoreAll || ErrorDialog.Choice > ceFinish) ErrorDialog.Choice = ceSkipOne;
  if (ErrorDialog.SkipCount < 1) ErrorDialog.SkipCount = 1;
  return true;
}

void TXDRDiskImageThread::Run() {
  OperationName = "ImageFile";
  Worker->SetName(OperationName);
  ClearError();
  Data.ImageCounters.Reset();
  RunFirst_ = RunLast_ = LastHandled_ = -1;
  // Never onto the card being copied, and nothing written before that is known.
  if (RestoreFolderOnSource(OutputFileName, DriveName) || (!MapFileName.empty() && RestoreFolderOnSource(MapFileName, DriveName))) {
    SetError(errRestoreOnSource, 0, OutputFileName);
    Worker->Finish(GetError());
    return;
  }
  try {
    if (!OpenSource()) RaiseError();
    TXCustomDiskIO& drive = *Data.Source;
    struct TXCloseSource {
      TXCustomDiskIO& Drive;
      bool Owned;
      ~TXCloseSource() {
        if (Owned) Drive.Close();
      }
    } closeSource{drive, HasSource};
    TXCustomBufStream& source = *drive.GetStream();
    const int64_t size = source.GetSize();
    const int64_t clusterSize = drive.DiskInfo.ClusterSize > 0 ? drive.DiskInfo.ClusterSize : 1024;
    TXImageMap map;
    bool resumed = false;
    std::unique_ptr<TXFileStream> file = OpenImage(OutputFileName, MapFileName, size, map, resumed);
    map.Comment = "Card image of " + (DriveName.empty() ? source.Name() : DriveName);
    TXImageMap* mapped = MapFileName.empty() ? nullptr : &map;
    TXImageWriter writer(*file, mapped);
    if (mapped != nullptr) {
      Data.ImageCounters.Copied = map.Total(kMapCopied);
      Data.ImageCounters.Unreadable = map.Total(kMapUnreadable);
    }
    Log(FormatLgText("$8200E6CE"_tx, OutputFileName));
    TXCopy copy(*this, source, writer, mapped);
    const int64_t chunk = std::max<int64_t>(1, std::min<int64_t>(clusterSize, size));
    // Whatever ends the copy, the trailer follows the data, unless the image
    // cannot be written or a map says there is more to copy.
    auto finish = [&] {
      const TXErrorData kept = GetError();
      try {
        writer.Flush();
        writer.SaveMap(MapFileName, mapped != nullptr ? map.NextUntried(copy.Index() * chunk) : 0);
        if (!writer.Broken() && (mapped == nullptr || map.Complete())) {
          file->Seek(mapped != nullptr ? size : writer.End(), TXSeekOrigin::Beginning);
          const std::string xml = drive.DiskInfo.DiskInfoToXml();
          if (!file->WriteExact(xml.data(), static_cast<int64_t>(xml.size())) || !file->Sync())
            SetError(errCreateFile, file->LastError() != 0 ? file->LastError() : EIO, OutputFileName, true);
          if (mapped != nullptr) writer.SaveMap(MapFileName, size);
          Data.ImageCounters.Complete = true;
        }
      } catch (const EXError&) {
        return;  // the write failure is the result
      }
      if (kept.Code != 0) SetError(kept.Code, kept.SystemCode, kept.Text);
    };
    try {
      writer.SaveMap(MapFileName, map.NextUntried(0));  // a map exists from the start
      copy.Run(size, clusterSize);
    } catch (...) {
      finish();
      throw;
    }
    finish();
  } catch (const EXError&) {
  } catch (...) {
    RecordUnexpectedFailure();
  }
  if (IsTerminating()) {
    RemoveEndHook();
    return;
  }
  if (Worker->IsCancelled())
    SetError(errCancelled, 0, OperationName);
  else if (GetErrorCode() == errReadPastEnd)
    ClearError();
  if (RunFirst_ >= 0) LogBadRun();
  const int32_t code = GetErrorCode();
  const std::string stopLine =
      CurrentLanguage().GetText("$82009C04"_tx) + ": " + std::to_string(std::max<int64_t>(LastHandled_, 0));
  if (code == 0) {
    Log(CurrentLanguage().GetText("$8600721D"_tx));
  } else if (code == errCancelled) {
    Log(stopLine);
    Log(CurrentLanguage().GetText("$86006266"_tx));
  } else if (code == errDeviceMissing) {
    Log(stopLine);
    Log(CurrentLanguage().GetText("$810012DE"_tx));
    Log(CurrentLanguage().GetText("$8600EAFD"_tx));
  }
  Worker->Finish(code == 0 ? TXErrorData::Make(0, 0, {}) : GetError());
}
