// A check or a picture fails only for the file's own reasons: running out of
// memory and losing the card are not "not a picture".
#include "recovery/formats/scan_format.h"

#include <gtest/gtest.h>

#include <new>

#include "core/streams/error_record.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/jpeg_format.h"
#include "tests/fixtures/jpeg_builder.h"

namespace {

// Which failure FailingStream injects once a read reaches past its healthy prefix; None leaves
// every read to the memory stream, so only the file's bytes decide.
enum class TXFault { None, OutOfMemory, CardLost };

// A file in memory whose reads past `healthy` bytes fail the chosen way.
class FailingStream : public TXMemoryStream {
 public:
  // `healthy` counts the leading bytes that read without fault: INT64_MAX means no read ever
  // fails, and 0 means the very first read fails.
  FailingStream(std::vector<uint8_t> bytes, int64_t healthy, TXFault fault)
      : TXMemoryStream(std::move(bytes)), Healthy_(healthy), Fault_(fault) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Seeking by 0 from the current position only reports where the next read starts.
    const int64_t at = Seek(0, TXSeekOrigin::Current);
    // A read faults if any part of it reaches past Healthy_, not only when it starts there: at 590
    // asking for 20 gives 610 > 600, so it fails.
    if (at + count > Healthy_) {
      if (Fault_ == TXFault::OutOfMemory) throw std::bad_alloc();
      // The lost card is reported through SetError with errDeviceMissing; the tests expect callers
      // to see it as an EXError carrying that code.
      if (Fault_ == TXFault::CardLost) SetError(errDeviceMissing, 0, "card", true);
    }
    return TXMemoryStream::Read(buffer, count);
  }

 private:
  int64_t Healthy_;
  TXFault Fault_;
};

class ScanFormatFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearError();
    // errCancelled and errDeviceMissing are listed in the policy for each test; TearDown empties
    // the list and clears the error so no state leaks into other tests.
    SetErrorPolicy({errCancelled, errDeviceMissing});
  }
  void TearDown() override {
    SetErrorPolicy({});
    ClearError();
  }
  const std::vector<uint8_t> Jpeg = BuildJpeg({.Width = 64, .Height = 48});
  // One extent from offset 0 spanning the whole JPEG, passed to every check as the file's
  // location.
  const TXBlocks Whole{{0, static_cast<int64_t>(Jpeg.size())}};
};

// The only way Validate may answer false is a real defect in the bytes, with every read
// succeeding.
TEST_F(ScanFormatFailures, TheFileItselfDecidesOnlyWhenReadsWork) {
  FailingStream fine(Jpeg, INT64_MAX, TXFault::None);
  TXSize size;
  TXPicture picture;
  EXPECT_TRUE(TXDRScanFormatJPG().Validate(fine, Whole));
  EXPECT_TRUE(TXDRScanFormatJPG().MakeThumbnail(size, picture, Whole, fine));
  std::vector<uint8_t> broken = Jpeg;
  broken[3] = 0x01;  // no APPn segment: not a JPEG
  FailingStream bad(broken, INT64_MAX, TXFault::None);
  EXPECT_FALSE(TXDRScanFormatJPG().Validate(bad, Whole));
}

TEST_F(ScanFormatFailures, OutOfMemoryIsNoAnswerAboutTheFile) {
  // Healthy 0 fails the first read, and 600 fails only a read reaching past byte 600, so both an
  // early and a later failure must come out as an exception, never as false.
  for (int64_t healthy : {int64_t{0}, int64_t{600}}) {
    FailingStream stream(Jpeg, healthy, TXFault::OutOfMemory);
    TXSize size;
    TXPicture picture;
    EXPECT_THROW(TXDRScanFormatJPG().Validate(stream, Whole), std::bad_alloc) << healthy;
    EXPECT_THROW(TXDRScanFormatJPG().MakeThumbnail(size, picture, Whole, stream), std::bad_alloc)
        << healthy;
  }
}

TEST_F(ScanFormatFailures, ALostCardStopsTheCheckAndThePicture) {
  for (int64_t healthy : {int64_t{0}, int64_t{600}}) {
    FailingStream stream(Jpeg, healthy, TXFault::CardLost);
    TXSize size;
    TXPicture picture;
    EXPECT_THROW(TXDRScanFormatJPG().Validate(stream, Whole), EXError) << healthy;
    // The code is checked and cleared after each call, so the thumbnail attempt starts with no
    // earlier error recorded.
    EXPECT_EQ(GetErrorCode(), errDeviceMissing);
    ClearError();
    EXPECT_THROW(TXDRScanFormatJPG().MakeThumbnail(size, picture, Whole, stream), EXError) << healthy;
    EXPECT_EQ(GetErrorCode(), errDeviceMissing);
    ClearError();
  }
}

}  // namespace
