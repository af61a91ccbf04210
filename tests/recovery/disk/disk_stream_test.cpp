/*
 * Tests a windowed disk stream over a fault-injecting in-memory device. The device can fail reads,
 * cut them short, vanish, or delay them. Each test runs on a fixture holding 16384 bytes, which is
 * four windows of 4096. The test drives reads through the byte-access helpers, the search, or the
 * stream itself. It then checks three things: the bytes that come back, the error record left
 * behind, and how many reads reached the device. Together these show that each window is loaded
 * once and reused until a read leaves it.
 */
#include "recovery/disk/disk_stream.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/streams/error_record.h"
#include "tests/fixtures/fault_device.h"
#include "recovery/disk/byte_access.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/search.h"
#include "tests/fixtures/file_bytes.h"

namespace {

constexpr int32_t kWindow = 4096;

class DiskStreamTest : public ::testing::Test {
 protected:
  // Clears the shared error record first, so each test's assertions see only errors raised by its
  // own reads.
  void SetUp() override {
    ClearError();
    SetErrorPolicy({1, 11});  // as the recovery engine runs its threads
    Data = NoiseBytes(4 * kWindow, 3);
    // Keeps a raw pointer to the fault device before ownership moves into the stream. The pointer
    // stays valid only while Stream lives, and the tests use it to inject faults after
    // construction.
    auto faulty = std::make_unique<TXFaultDevice>(std::make_unique<TXMemoryDevice>(Data));
    Device = faulty.get();
    TXDiskInfoRecord info;
    // Both TotalBytes and Size are the 16384 data bytes. Test
    // ASizeBeyondTheDeviceReadsAsZerosAndRecords39 later enlarges only the stream's size.
    info.TotalBytes = info.Size = static_cast<int64_t>(Data.size());
    Stream = std::make_unique<TXBufDiskStream>("/dev/test", std::move(faulty), info, kWindow);
  }

  std::vector<uint8_t> Data;
  TXFaultDevice* Device = nullptr;
  std::unique_ptr<TXBufDiskStream> Stream;
};

TEST_F(DiskStreamTest, ABadWindowReadsAsZerosRecords44AndReadingGoesOn) {
  // One failing byte at 4196 lies in window 1, which spans bytes 4096 to 8191, so that whole
  // window reads as zeros.
  Device->FailRange(kWindow + 100, 1);
  std::vector<uint8_t> all(Data.size(), 0xAA);
  // Reads the image in 32 chunks of 512 bytes. Eight chunks fall in each window, yet the device
  // should see one read per window.
  for (int64_t off = 0; off < static_cast<int64_t>(Data.size()); off += 512)
    ASSERT_TRUE(ReadBytesAt(*Stream, off, all.data() + off, 512));  // never throws under {1, 11}
  EXPECT_EQ(GetError().Code, errReadFailed);
  EXPECT_EQ(GetError().SystemCode, EIO);
  EXPECT_EQ(GetError().Text, "/dev/test");
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + kWindow, Data.begin()));
  EXPECT_TRUE(std::all_of(all.begin() + kWindow, all.begin() + 2 * kWindow,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(all.begin() + 2 * kWindow, all.end(), Data.begin() + 2 * kWindow));
  // Four windows give four device reads, so the failed window is not retried by the seven later
  // chunks that fall inside it.
  EXPECT_EQ(Device->ReadCount(), 4) << "the bad window is tried once";
}

TEST_F(DiskStreamTest, AVanishedDeviceRecords11AndStopsTheWork) {
  uint8_t b;
  // Loads window 0 before the device vanishes, so the loss is met on a later window, not on the
  // first read.
  ASSERT_TRUE(ReadByteAt(*Stream, 0, b));
  Device->Vanish();
  TXSearch search(Stream.get());
  int index = 0;
  try {
    const int64_t found =
        search.FindAny(TXPatternList{TXPattern{0x57, 0x58, 0x59, 0x5A}}, index, 512, 0, Stream->GetSize() - 1, 0);
    FAIL() << "the scan went on and returned " << found << " with error " << GetErrorCode();
  } catch (const EXError& e) {
    EXPECT_EQ(e.Code(), errDeviceMissing);
  }
  // The throw also leaves the device-loss code in the shared record.
  EXPECT_EQ(GetErrorCode(), errDeviceMissing);
}

TEST_F(DiskStreamTest, AStreamReadRaisesADeviceLossWhateverThePolicy) {
  // An empty policy shows that Stream->Read throws on device loss whatever the policy says.
  SetErrorPolicy({});
  Device->Vanish();
  uint8_t b = 0xAA;
  EXPECT_THROW(Stream->Read(&b, 1), EXError);
  EXPECT_EQ(GetErrorCode(), errDeviceMissing);
  // Byte routines leave the decision to the policy: here the loss only reads as zeros.
  ASSERT_TRUE(ReadBytesAt(*Stream, 2 * kWindow, &b, 1));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(GetErrorCode(), errDeviceMissing);
}

TEST_F(DiskStreamTest, APartialReadKeepsWhatWasReadAndRecords44) {
  // The device returns only the first 1000 bytes of the window's read. Those bytes are kept and
  // bytes 1000 to 4095 are zero-filled.
  Device->ShortenBefore(1000, 1);
  std::vector<uint8_t> w(kWindow, 0xAA);
  ASSERT_TRUE(ReadBytesAt(*Stream, 0, w.data(), kWindow));
  EXPECT_TRUE(std::equal(w.begin(), w.begin() + 1000, Data.begin()));
  EXPECT_TRUE(std::all_of(w.begin() + 1000, w.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(GetErrorCode(), errReadFailed);
  // A short read is not retried, so the device sees exactly one read.
  EXPECT_EQ(Device->ReadCount(), 1);
}

TEST_F(DiskStreamTest, ASizeBeyondTheDeviceReadsAsZerosAndRecords39) {
  // Sets the size to 16384 + 6144 = 22528, so one and a half windows lie past the device's last
  // byte.
  Stream->SetSize(static_cast<int64_t>(Data.size()) + 3 * kWindow / 2);
  std::vector<uint8_t> tail(kWindow, 0xAA);
  ASSERT_TRUE(ReadBytesAt(*Stream, static_cast<int64_t>(Data.size()), tail.data(), kWindow));
  EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(GetErrorCode(), errReadPastEnd);
  const int reads = Device->ReadCount();
  uint8_t b;
  // Byte 16394 lies in the same past-end window just filled with zeros, so it is served from that
  // window without another device read.
  ASSERT_TRUE(ReadByteAt(*Stream, static_cast<int64_t>(Data.size()) + 10, b));
  EXPECT_EQ(Device->ReadCount(), reads) << "not reloaded";
}

TEST_F(DiskStreamTest, OnlyAReadOverASecondIsReportedSlow) {
  std::vector<int64_t> slow;
  Stream->OnSlowRead = [&](int64_t ms) { slow.push_back(ms); };
  uint8_t b;
  // A delay of 150 ms is under the one-second threshold, so OnSlowRead must not fire.
  Device->DelayReads(150);
  ASSERT_TRUE(ReadByteAt(*Stream, 0, b));
  EXPECT_TRUE(slow.empty());
  Device->DelayReads(1100);
  ASSERT_TRUE(ReadByteAt(*Stream, kWindow, b));
  // Offset 4097 shares window 1 with 4096, so the slow read is reported once, not twice.
  ASSERT_TRUE(ReadByteAt(*Stream, kWindow + 1, b));  // same window: no second read
  ASSERT_EQ(slow.size(), 1u);
  EXPECT_GE(slow[0], 1100);
}

}  // namespace
