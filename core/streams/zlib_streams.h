// zlib stream adapters: deflate into a destination stream, inflate out of a source stream.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/streams/stream.h"

class IXProgress;

// Compression levels a container or stream object may use.
enum class TXCompressionLevel { clNone, clFastest, clDefault, clMax };

// The zlib level of a compression level.
int ZlibLevel(TXCompressionLevel level);

// Write-only stream: what is written is deflated (window bits 15) into the destination.
class TXZCompressionStream : public TXStream {
 public:
  // Borrows `destination`, which must outlive this stream.
  TXZCompressionStream(TXStream& destination, TXCompressionLevel level);
  ~TXZCompressionStream() override;

  // Deflates `count` bytes into the destination; -1 when zlib or the destination fails.
  int64_t Write(const void* buffer, int64_t count) override;
  // Ends the zlib stream and writes what is pending; false on failure.
  bool Finish();
  // Not readable: always -1.
  int64_t Read(void*, int64_t) override { return -1; }
  // Only reports the number of bytes taken in.
  int64_t Seek(int64_t, TXSeekOrigin) override { return TotalIn_; }
  // Not supported.
  void SetSize(int64_t) override {}
  // Bytes written into the destination so far.
  int64_t CompressedSize() const { return TotalOut_; }

 private:
  bool Drain(int flush);

  TXStream& Destination_;
  std::unique_ptr<z_stream> Z_;
  std::vector<uint8_t> Out_;
  bool Ok_ = false;
  bool Finished_ = false;
  int64_t TotalIn_ = 0;
  int64_t TotalOut_ = 0;
};

// Read-only stream: inflates one zlib stream read from the source in 64 KiB blocks,
// yielding at most `limit` bytes.
class TXZDecompressionStream : public TXStream {
 public:
  // Borrows `source`, which must outlive this stream; reading starts at its position.
  TXZDecompressionStream(TXStream& source, int64_t limit);
  ~TXZDecompressionStream() override;

  // Inflated bytes (0 at the end of the zlib stream), or -1 on corrupt data.
  int64_t Read(void* buffer, int64_t count) override;
  // Not writable: always -1.
  int64_t Write(const void*, int64_t) override { return -1; }
  // Only reports the number of bytes produced.
  int64_t Seek(int64_t, TXSeekOrigin) override { return TotalOut_; }
  // Not supported.
  void SetSize(int64_t) override {}
  // True once the zlib stream's end was reached.
  bool Complete() const { return Ended_; }
  // True when more than `limit` bytes would have come out.
  bool OverLimit() const { return OverLimit_; }

 private:
  TXStream& Source_;
  std::unique_ptr<z_stream> Z_;
  std::vector<uint8_t> In_;
  int64_t Limit_;
  int64_t TotalOut_ = 0;
  bool Ok_ = false;
  bool Ended_ = false;
  bool OverLimit_ = false;
  bool SourceDone_ = false;
};

// Deflates the next `count` bytes of `source` into `destination`; the number of bytes
// written, or -1 when reading, compressing or writing fails.
int64_t DeflateInto(TXStream& source, int64_t count, TXStream& destination,
                    TXCompressionLevel level, IXProgress* progress = nullptr);

// Inflates one complete zlib stream from `source` into `destination`, at most `limit`
// bytes; false on corrupt or truncated data or when the limit would be passed.
bool InflateInto(TXStream& source, TXStream& destination, int64_t limit,
                 IXProgress* progress = nullptr);
