/*
 * Wraps zlib deflate and inflate as streams. TXZCompressionStream passes written bytes through
 * deflate and writes each output block to the destination; Finish emits the end of the zlib
 * stream. TXZDecompressionStream pulls source blocks on demand and inflates into the caller's
 * buffer, refusing to produce more than a byte limit. DeflateInto and InflateInto drive these two
 * over whole ranges and report progress in percent.
 */
#include "core/streams/zlib_streams.h"

#include <algorithm>
#include <cmath>

#include "core/engine/progress_intf.h"

namespace {

// Size of the input, output and copy buffers, and the most handed to zlib in one call.
constexpr size_t kBlock = 64 * 1024;
// Window bits 15 in deflateInit2 and inflateInit2 select the zlib format, with header and Adler-32
// trailer, rather than raw deflate.
constexpr int kWindowBits = 15;

void ReportPercent(IXProgress* progress, int64_t done, int64_t total) {
  if (progress == nullptr || total <= 0) return;
  // Rounded percent: done 1 of total 3 gives 33.
  const double p = std::round(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  progress->SetPercent(static_cast<uint8_t>(std::clamp(p, 0.0, 100.0)));
}

}  // namespace

int ZlibLevel(TXCompressionLevel level) {
  switch (level) {
    case TXCompressionLevel::clNone: return 0;
    case TXCompressionLevel::clFastest: return 1;
    case TXCompressionLevel::clDefault: return Z_DEFAULT_COMPRESSION;
    case TXCompressionLevel::clMax: return 9;
  }
  return Z_DEFAULT_COMPRESSION;
}

TXZCompressionStream::TXZCompressionStream(TXStream& destination, TXCompressionLevel level)
    : Destination_(destination), Z_(std::make_unique<z_stream>()), Out_(kBlock) {
  // After a failed init, Ok_ stays false, so every Write fails and deflateEnd is skipped.
  Ok_ = deflateInit2(Z_.get(), ZlibLevel(level), Z_DEFLATED, kWindowBits, 8,
                     Z_DEFAULT_STRATEGY) == Z_OK;
}

TXZCompressionStream::~TXZCompressionStream() {
  if (Ok_) deflateEnd(Z_.get());
}

bool TXZCompressionStream::Drain(int flush) {
  for (;;) {
    Z_->next_out = Out_.data();
    Z_->avail_out = static_cast<uInt>(Out_.size());
    const int rc = deflate(Z_.get(), flush);
    if (rc == Z_STREAM_ERROR) return false;
    const auto produced = static_cast<int64_t>(Out_.size() - Z_->avail_out);
    if (produced > 0 && !Destination_.WriteExact(Out_.data(), produced)) return false;
    TotalOut_ += produced;
    // With Z_FINISH, loops until deflate reports the stream end. Otherwise it stops once all input
    // is taken and the output block was not filled, because a full block may leave more output
    // pending.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (Z_->avail_out != 0 && Z_->avail_in == 0))
      return true;
  }
}

int64_t TXZCompressionStream::Write(const void* buffer, int64_t count) {
  if (!Ok_ || Finished_) return -1;
  auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const auto n = static_cast<uInt>(std::min<int64_t>(count - done, kBlock));
    Z_->next_in = const_cast<Bytef*>(in + done);
    Z_->avail_in = n;
    if (!Drain(Z_NO_FLUSH)) {
      Ok_ = false;
      // The zlib state is released here and Ok_ stays false, so the destructor does not end it a
      // second time.
      deflateEnd(Z_.get());
      return -1;
    }
    done += n;
  }
  TotalIn_ += count;
  return count;
}

bool TXZCompressionStream::Finish() {
  if (!Ok_) return false;
  if (Finished_) return true;
  Z_->next_in = nullptr;
  Z_->avail_in = 0;
  // Marked finished before draining, so later writes fail even when this drain fails.
  Finished_ = true;
  return Drain(Z_FINISH);
}

TXZDecompressionStream::TXZDecompressionStream(TXStream& source, int64_t limit)
    : Source_(source),
      Z_(std::make_unique<z_stream>()),
      In_(kBlock),
      Limit_(std::clamp<int64_t>(limit, 0, INT64_MAX - 1)) {
  Ok_ = inflateInit2(Z_.get(), kWindowBits) == Z_OK;
}

TXZDecompressionStream::~TXZDecompressionStream() {
  if (Ok_) inflateEnd(Z_.get());
}

int64_t TXZDecompressionStream::Read(void* buffer, int64_t count) {
  if (!Ok_) return -1;
  if (Ended_ || count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && !Ended_) {
    if (Z_->avail_in == 0 && !SourceDone_) {
      const int64_t got = Source_.Read(In_.data(), static_cast<int64_t>(In_.size()));
      // A failed or empty source read counts as the end of input.
      if (got <= 0) SourceDone_ = true;
      Z_->next_in = In_.data();
      Z_->avail_in = static_cast<uInt>(std::max<int64_t>(got, 0));
    }
    // Ask for one byte beyond the limit so a stream that would pass it is caught.
    const int64_t room = std::min<int64_t>(count - done, Limit_ - TotalOut_ + 1);
    Z_->next_out = out + done;
    Z_->avail_out = static_cast<uInt>(std::min<int64_t>(room, kBlock));
    const int rc = inflate(Z_.get(), Z_NO_FLUSH);
    const int64_t produced = static_cast<int64_t>(std::min<int64_t>(room, kBlock)) - Z_->avail_out;
    TotalOut_ += produced;
    done += produced;
    // Example: with limit 100 and 100 bytes already out, room is 1; one more byte makes TotalOut_
    // 101, and the read fails with OverLimit_ set.
    if (TotalOut_ > Limit_) {
      OverLimit_ = true;
      return -1;
    }
    if (rc == Z_STREAM_END) {
      Ended_ = true;
    } else if (rc == Z_BUF_ERROR) {
      // No progress possible: the source ran dry before the stream ended.
      if (SourceDone_ && Z_->avail_in == 0) return done > 0 ? done : -1;
    } else if (rc != Z_OK) {
      return -1;
    }
    // Nothing produced with no input left means a truncated stream. Bytes already produced are
    // returned first, and -1 comes on the next call.
    if (produced == 0 && SourceDone_ && Z_->avail_in == 0 && !Ended_) return done > 0 ? done : -1;
  }
  return done;
}

int64_t DeflateInto(TXStream& source, int64_t count, TXStream& destination,
                    TXCompressionLevel level, IXProgress* progress) {
  TXZCompressionStream z(destination, level);
  // A count of 0 still gets a 1-byte buffer; the loop is skipped and Finish writes an empty
  // compressed stream.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::clamp<int64_t>(count, 1, kBlock)));
  int64_t done = 0;
  while (done < count) {
    const int64_t want = std::min<int64_t>(count - done, static_cast<int64_t>(chunk.size()));
    const int64_t got = source.Read(chunk.data(), want);
    if (got <= 0 || z.Write(chunk.data(), got) != got) return -1;
    done += got;
    ReportPercent(progress, done, count);
  }
  return z.Finish() ? z.CompressedSize() : -1;
}

bool InflateInto(TXStream& source, TXStream& destination, int64_t limit, IXProgress* progress) {
  TXZDecompressionStream z(source, limit);
  std::vector<uint8_t> chunk(kBlock);
  // Progress is measured on the compressed input, as source position over source size.
  const int64_t total = source.GetSize();
  for (;;) {
    const int64_t got = z.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
    if (got < 0) return false;
    // Read gives 0 here only after the stream end was seen; whether that counts as success rests
    // on Complete().
    if (got == 0) return z.Complete();
    if (!destination.WriteExact(chunk.data(), got)) return false;
    ReportPercent(progress, source.GetPosition(), total);
  }
}
