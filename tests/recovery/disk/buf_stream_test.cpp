/*
 * Tests the windowed read stream over an inner stream. A requested window size rounds to 512, each
 * window fills once from its aligned start, and seeks clamp inside the stream. Reading at the end
 * records errReadPastEnd, and a failed inner read throws but leaves its window loaded as zeros.
 * The byte routines are checked against these rules at the stream's edges. Every test starts with
 * the error cleared and the policy set.
 */
#include "recovery/disk/buf_stream.h"

#include <gtest/gtest.h>

#include <numeric>

#include "core/streams/error_record.h"
#include "recovery/disk/byte_access.h"
#include "recovery/disk/disk_errors.h"

namespace {

// Holds 0, 1, 2, ... wrapping at 256, so each byte shows its offset mod 256.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// A memory stream that counts reads and can be made to fail.
class ProbeStream : public TXMemoryStream {
 public:
  using TXMemoryStream::TXMemoryStream;
  int Reads = 0;
  bool Fail = false;
  // A failure returns -1 without delegating, but the read is still counted.
  int64_t Read(void* b, int64_t n) override {
    ++Reads;
    return Fail ? -1 : TXMemoryStream::Read(b, n);
  }
};

class BufStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearError();
    // Clears the recorded error so each test's checks see only its own failures.
    SetErrorPolicy({1, 11});
  }
};

TEST_F(BufStreamTest, ReadsAcrossWindowsAndClampsSeeks) {
  const std::vector<uint8_t> data = Counting(3000);
  TXCustomBufStream s(std::make_unique<TXMemoryStream>(data), 1000, "t");  // window rounds to 512
  EXPECT_EQ(s.BufferSize(), 512);
  std::vector<int64_t> fills;
  s.OnFill = [&](int64_t start) { fills.push_back(start); };
  std::vector<uint8_t> out(1500);
  s.Seek(100, TXSeekOrigin::Beginning);
  // 100..1599 spans the windows at 0, 512, 1024 and 1536. Each is filled once and reported through
  // OnFill.
  ASSERT_EQ(s.Read(out.data(), 1500), 1500);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 100));
  EXPECT_EQ(fills, (std::vector<int64_t>{0, 512, 1024, 1536}));

  EXPECT_EQ(s.Seek(5000, TXSeekOrigin::Beginning), 3000);
  EXPECT_EQ(s.Seek(-10, TXSeekOrigin::End), 2990);
  EXPECT_EQ(s.Seek(10, TXSeekOrigin::End), 2990);
  // 5000 back from a 3000-byte end clamps at 0, and the Current seek of -50 from there also stays
  // at 0.
  EXPECT_EQ(s.Seek(5000, TXSeekOrigin::End), 0);
  EXPECT_EQ(s.Seek(-50, TXSeekOrigin::Current), 0);
  EXPECT_EQ(s.Write("x", 1), 0) << "sources are read only";
}

TEST_F(BufStreamTest, ReadingAtTheEndRecords39) {
  TXCustomBufStream s(std::make_unique<TXMemoryStream>(Counting(100)), 512, "t");
  uint8_t b;
  s.Seek(100, TXSeekOrigin::Beginning);
  // At position 100 of a 100-byte stream the read returns 0 and records errReadPastEnd. ReadByteAt
  // fails at 100 and reads the last byte at 99.
  EXPECT_EQ(s.Read(&b, 1), 0);
  EXPECT_EQ(GetErrorCode(), errReadPastEnd);
  EXPECT_FALSE(ReadByteAt(s, 100, b));
  EXPECT_TRUE(ReadByteAt(s, 99, b));
  EXPECT_EQ(b, 99);
}

TEST_F(BufStreamTest, DataShorterThanTheSizeReadsAsZerosWithoutReloading) {
  auto inner = std::make_unique<ProbeStream>(Counting(700));
  ProbeStream* probe = inner.get();
  TXCustomBufStream s(std::move(inner), 512, "t");
  // The stated size, 2048, is four 512-byte windows over 700 data bytes. Each window loads once,
  // and bytes from 700 on come back as zeros, not the 0xEE fill.
  s.SetSize(2048);  // more than the data holds
  std::vector<uint8_t> out(2048, 0xEE);
  EXPECT_EQ(s.Read(out.data(), 2048), 2048);
  EXPECT_EQ(out[699], static_cast<uint8_t>(699));
  EXPECT_EQ(out[700], 0);
  EXPECT_EQ(out[2047], 0);
  EXPECT_EQ(probe->Reads, 4) << "one read per window, never repeated";
  EXPECT_EQ(GetErrorCode(), errReadPastEnd);
}

TEST_F(BufStreamTest, AFailedWindowIsZeroedCountedAsLoadedAndNotRetried) {
  auto inner = std::make_unique<ProbeStream>(Counting(2048));
  ProbeStream* probe = inner.get();
  TXCustomBufStream s(std::move(inner), 512, "card.bin");
  probe->Fail = true;
  uint8_t b[4] = {1, 1, 1, 1};
  // 520 lies in the window 512..1023. With Fail set, loading it throws EXError and records
  // errReadFailed with the stream's name as text.
  s.Seek(520, TXSeekOrigin::Beginning);
  EXPECT_THROW(s.Read(b, 4), EXError);
  EXPECT_EQ(GetError().Code, errReadFailed);
  EXPECT_EQ(GetError().Text, "card.bin");
  const int readsAfterFailure = probe->Reads;
  // The byte routines turn the failure into zeros and carry on.
  ASSERT_TRUE(ReadBytesAt(s, 600, b, 4));
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(probe->Reads, readsAfterFailure) << "served from the zeroed window";
  probe->Fail = false;
  ASSERT_TRUE(ReadBytesAt(s, 1024, b, 2));
  EXPECT_EQ(b[1], static_cast<uint8_t>(1025));
}

TEST_F(BufStreamTest, ByteRoutinesAtTheEdges) {
  TXCustomBufStream s(std::make_unique<TXMemoryStream>(Counting(10)), 512, "t");
  uint8_t four[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  s.Seek(6, TXSeekOrigin::Beginning);
  EXPECT_TRUE(ReadBytesHere(s, four, 4)) << "the last four bytes";
  EXPECT_EQ(four[0], 6);
  EXPECT_EQ(four[3], 9);
  EXPECT_FALSE(ReadBytesHere(s, four, 1));
  // From 8 only two bytes exist, yet ReadBytesAt succeeds and zero-fills the rest, while
  // ReadBytesHere at the end fails. At 10, the size, ReadBytesAt and SeekTo fail.
  EXPECT_TRUE(ReadBytesAt(s, 8, four, 4)) << "starts inside: the rest reads as zeros";
  EXPECT_EQ(four[0], 8);
  EXPECT_EQ(four[1], 9);
  EXPECT_EQ(four[2], 0);
  EXPECT_EQ(four[3], 0);
  EXPECT_FALSE(ReadBytesAt(s, 10, four, 1));
  EXPECT_FALSE(SeekTo(s, 10));
  EXPECT_TRUE(SeekTo(s, 9));
  uint8_t b = 0;
  EXPECT_TRUE(ReadByteHere(s, b));
  EXPECT_EQ(b, 9);
  EXPECT_FALSE(ReadByteHere(s, b));
}

}  // namespace
