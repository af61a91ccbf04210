// The abstract 64-bit byte stream every reader and writer works through.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

enum class TXSeekOrigin { Beginning, Current, End };

class TXStream {
 public:
  TXStream() = default;
  TXStream(const TXStream&) = delete;
  TXStream& operator=(const TXStream&) = delete;
  virtual ~TXStream() = default;

  // Bytes read (0 at the end), or -1 on failure.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written, or -1 on failure.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, TXSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t size) = 0;

  int64_t GetPosition() { return Seek(0, TXSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TXSeekOrigin::Beginning); }

  // True when exactly `count` bytes were read or written.
  bool ReadExact(void* buffer, int64_t count) { return Read(buffer, count) == count; }
  bool WriteExact(const void* buffer, int64_t count) { return Write(buffer, count) == count; }
  bool WriteExact(std::span<const uint8_t> bytes) {
    return WriteExact(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // Copies `count` bytes (all from the current position to the end when 0) from
  // `source`; the number of bytes copied.
  int64_t CopyFrom(TXStream& source, int64_t count);
};

// A stream over bytes held in memory.
class TXMemoryStream : public TXStream {
 public:
  TXMemoryStream() = default;
  explicit TXMemoryStream(std::vector<uint8_t> bytes) : Bytes_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(Bytes_.size()); }
  void SetSize(int64_t size) override;

  const std::vector<uint8_t>& Bytes() const { return Bytes_; }

 private:
  std::vector<uint8_t> Bytes_;
  int64_t Position_ = 0;
};
