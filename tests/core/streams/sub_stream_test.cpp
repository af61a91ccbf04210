// Windows over an inner stream.
#include "core/streams/sub_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Byte i holds the value i, so the value read shows the inner offset it came from.
TXMemoryStream Hundred() {
  std::vector<uint8_t> bytes(100);
  std::iota(bytes.begin(), bytes.end(), 0);
  return TXMemoryStream(bytes);
}

TEST(SubStream, WindowPastTheEndIsShortenedAndReadsStopThere) {
  TXMemoryStream inner = Hundred();
  // The arguments are the window size and then its start in the inner stream: 20 bytes from 90
  // would end at 110, so the window is cut to the 10 bytes 90 to 99.
  TXSubStream window(&inner, 20, 90);
  EXPECT_EQ(window.GetSize(), 10);
  window.Seek(0, TXSeekOrigin::Beginning);
  std::vector<uint8_t> buffer(64 * 1024);
  ASSERT_EQ(window.Read(buffer.data(), 64 * 1024), 10);
  EXPECT_EQ(buffer[0], 90);
  EXPECT_EQ(buffer[9], 99);
  EXPECT_EQ(window.Read(buffer.data(), 64 * 1024), 0);
}

TEST(SubStream, ReadsExactlyTheWindowAndNothingMore) {
  TXMemoryStream inner = Hundred();
  // A window of 10 from 0 must stop at byte 9 even though the buffer has room for 32; buffer[10]
  // keeps its zero.
  TXSubStream window(&inner, 10, 0);
  window.Seek(0, TXSeekOrigin::Beginning);
  uint8_t buffer[32] = {};
  ASSERT_EQ(window.Read(buffer, 32), 10);
  EXPECT_EQ(buffer[9], 9);
  EXPECT_EQ(buffer[10], 0);
  EXPECT_EQ(window.Read(buffer, 32), 0);
}

TEST(SubStream, NegativeSizeAndStartBeyondTheInnerEndGiveAnEmptyWindow) {
  TXMemoryStream inner = Hundred();
  TXSubStream window(&inner, 10, 5);
  // A negative size clamps to an empty window, as does a start at 150, past the inner end of 100.
  window.SetSize(-1);
  EXPECT_EQ(window.GetSize(), 0);
  TXSubStream beyond(&inner, 10, 150);
  EXPECT_EQ(beyond.GetSize(), 0);
  // A size of INT64_MAX from 50 is cut to the 50 bytes left, not wrapped around by overflow.
  TXSubStream huge(&inner, INT64_MAX, 50);
  EXPECT_EQ(huge.GetSize(), 50);
}

TEST(SubStream, InnerPositionBeforeTheWindowStartsAtItsFirstByte) {
  TXMemoryStream inner = Hundred();
  TXSubStream window(&inner, 5, 40);
  // Moving the inner stream to 3, before the window's start of 40, still makes the read start at
  // byte 40.
  inner.SetPosition(3);
  uint8_t buffer[8] = {};
  ASSERT_EQ(window.Read(buffer, 8), 5);
  EXPECT_EQ(buffer[0], 40);
  EXPECT_EQ(buffer[4], 44);
}

TEST(SubStream, SeeksRelativeToTheWindowAndIgnoresTheEndOrigin) {
  TXMemoryStream inner = Hundred();
  TXSubStream window(&inner, 20, 30);
  // Window offsets map to inner offsets: window 4 is inner 34, and window 7 is inner 37.
  EXPECT_EQ(window.Seek(4, TXSeekOrigin::Beginning), 4);
  EXPECT_EQ(inner.GetPosition(), 34);
  EXPECT_EQ(window.Seek(3, TXSeekOrigin::Current), 7);
  // The End origin is ignored: the call returns 0 and leaves the position at window offset 7, so
  // the next byte read is 37.
  EXPECT_EQ(window.Seek(-2, TXSeekOrigin::End), 0);
  EXPECT_EQ(inner.GetPosition(), 37);
  uint8_t b = 0;
  ASSERT_EQ(window.Read(&b, 1), 1);
  EXPECT_EQ(b, 37);
}

TEST(SubStream, OwnsItsInnerStreamWhenHandedOne) {
  auto inner = std::make_unique<TXMemoryStream>(std::vector<uint8_t>(8, 7));
  // Given a unique_ptr, the window owns the inner stream; 4 bytes from 2 fit inside 8, so nothing
  // is cut.
  TXSubStream window(std::move(inner), 4, 2);
  EXPECT_TRUE(window.OwnsInner());
  EXPECT_EQ(window.GetSize(), 4);
}

}  // namespace
