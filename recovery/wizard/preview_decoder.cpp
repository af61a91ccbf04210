// The preview decoder thread.
#include "recovery/wizard/preview_decoder.h"

#include "core/streams/error_record.h"
#include "recovery/formats/format_registry.h"

namespace {

// Reads through to the source until a newer request comes; then raises a
// cancel, which the format turns into "no picture" after freeing its decoder.
class TXSupersedableStream : public TXStream {
 public:
  // Keeps references only. Decode creates it on the stack, so the source and the counter outlive
  // it.
  TXSupersedableStream(TXStream& source, const std::atomic<uint64_t>& current, uint64_t ticket)
      : Source_(source), Current_(current), Ticket_(ticket) {}

  int64_t Read(void* buffer, int64_t count) override {
    // Every Request, Cancel or destruction increments Current_, so any newer call makes the
    // counter differ from this ticket.
    if (Current_.load(std::memory_order_relaxed) != Ticket_) SetError(errCancelled, 0, {}, true);
    return Source_.Read(buffer, count);
  }
  // The stream is read-only: writes return -1 and SetSize does nothing.
  int64_t Write(const void*, int64_t) override { return -1; }
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override { return Source_.Seek(offset, origin); }
  int64_t GetSize() override { return Source_.GetSize(); }
  void SetSize(int64_t) override {}

 private:
  TXStream& Source_;
  const std::atomic<uint64_t>& Current_;
  uint64_t Ticket_;
};

QImage ToImage(const TXPicture& picture) {
  // Returns a null image for an empty picture or too few pixels; a 4 by 3 picture needs at least
  // 12.
  if (picture.Empty() || picture.Pixels.size() < static_cast<size_t>(picture.Width) * picture.Height) return {};
  // The stride is Width * 4 bytes. copy() detaches the image from the picture's buffer, which goes
  // away when Decode returns.
  return QImage(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Width, picture.Height,
                picture.Width * 4, QImage::Format_RGB32)
      .copy();
}

}  // namespace

TXDRPreviewDecoder::TXDRPreviewDecoder(TXDone done, QObject* parent)
    : QObject(parent), Done_(std::move(done)), Thread_([this] { Run(); }) {}

TXDRPreviewDecoder::~TXDRPreviewDecoder() {
  {
    // Stop_ and the dropped request are set under the lock, so Run's wait predicate sees them
    // together.
    std::lock_guard guard(Lock_);
    Stop_ = true;
    Pending_.reset();
  }
  // Incrementing Current_ also makes the in-flight result fail the ticket check in Run.
  ++Current_;  // stops a decode under way at its next read
  Wake_.notify_one();
  Thread_.join();
}

uint64_t TXDRPreviewDecoder::Request(TXRequest request) {
  uint64_t ticket;
  {
    std::lock_guard guard(Lock_);
    // A request that is still waiting is overwritten and counted as superseded; only the newest
    // one is decoded.
    if (Pending_) ++Superseded_;
    Pending_ = std::move(request);
    ticket = ++Current_;
  }
  Wake_.notify_one();
  return ticket;
}

// Sends no wake-up: with Pending_ empty, a waiting thread would only go back to sleep.
void TXDRPreviewDecoder::Cancel() {
  std::lock_guard guard(Lock_);
  if (Pending_) ++Superseded_;
  Pending_.reset();
  ++Current_;
}

void TXDRPreviewDecoder::Run() {
  RegisterErrorThread(CurrentThreadId());
  for (;;) {
    TXRequest request;
    uint64_t ticket;
    {
      std::unique_lock lock(Lock_);
      Wake_.wait(lock, [this] { return Stop_ || Pending_.has_value(); });
      // Stop wins even when a request is pending.
      if (Stop_) break;
      request = std::move(*Pending_);
      Pending_.reset();
      // Captured under the same lock as the request, so the ticket matches the request that was
      // taken.
      ticket = Current_;
    }
    TXResult result = Decode(request, ticket);
    // A result that a newer request or a Cancel overtook during decoding is never posted.
    if (Current_ != ticket) {
      ++Superseded_;
      continue;
    }
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)] {
          // Checked again on the receiving thread, because a request can arrive between posting
          // and running.
          if (result.Ticket == Current_)
            Done_(result);
          else
            ++Superseded_;
        },
        Qt::QueuedConnection);
  }
  Source_.reset();
  UnregisterErrorThread(CurrentThreadId());
}

bool TXDRPreviewDecoder::OpenSource(const TXRequest& request) {
  // An open source is reused only when both the name and the disk flag match.
  if (Source_ && Source_->GetStream() != nullptr && SourceName_ == request.SourceName &&
      SourceDisk_ == request.Disk)
    return true;
  Source_.reset();
  std::unique_ptr<TXCustomDiskIO> source;
  if (request.Disk)
    source = std::make_unique<TXDiskIO>();
  else
    source = std::make_unique<TXFileDiskIO>();
  try {
    // A failed open, or an EXError, leaves Source_ empty, so the next request tries again.
    if (!source->Open(request.SourceName, kModeRead)) return false;
  } catch (const EXError&) {
    return false;
  }
  Source_ = std::move(source);
  SourceName_ = request.SourceName;
  SourceDisk_ = request.Disk;
  return Source_->GetStream() != nullptr;
}

TXDRPreviewDecoder::TXResult TXDRPreviewDecoder::Decode(const TXRequest& request, uint64_t ticket) {
  TXResult result;
  result.Ticket = ticket;
  ClearError();
  SetErrorPolicy({});
  const TXDRScanFormatClass* cls = FormatClassOfExtension(request.Extension);
  // Unknown extensions, empty names and failed opens return a null picture that still carries the
  // ticket.
  if (cls == nullptr || request.SourceName.empty() || !OpenSource(request)) return result;
  try {
    TXSupersedableStream stream(*Source_->GetStream(), Current_, ticket);
    std::unique_ptr<TXDRScanFormat> format = cls->New();
    // The check locates what the picture is decoded from (a raw file's preview).
    format->Validate(stream, request.Extents);
    TXPicture picture;
    if (format->MakePreview(result.Size, picture, request.Extents, stream)) result.Picture = ToImage(picture);
  } catch (const EXError&) {
    result.Picture = {};
  }
  // The error state is cleared both before and after, so nothing carries over to the next request
  // on this thread.
  ClearError();
  return result;
}
