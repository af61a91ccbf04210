// Decoders on several threads share one memory budget: a decode that needs
// more than is free waits for it rather than adding to the process's memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "recovery/disk/buf_stream.h"
#include "recovery/formats/decode_memory.h"
#include "recovery/formats/jpeg_decode.h"
#include "tests/fixtures/jpeg_builder.h"

namespace {

using namespace std::chrono_literals;

// Tests TXDecodeMemory, a counted budget in which Take blocks until enough of the total is free.
// Take refuses at once any amount above the total or below zero, and Give returns an amount.
// TXDecodeMemoryHold takes from a budget and gives its share back on Release or when it is
// destroyed. The JPEG decoder draws from the process-wide JpegDecodeMemory, so holding that whole
// budget stalls a progressive decode, and decodes that fail must leave nothing in use. Blocking is
// observed through timed sleeps.
TEST(DecodeMemory, TakerWaitsUntilEnoughIsGivenBack) {
  TXDecodeMemory budget(100);
  ASSERT_TRUE(budget.Take(70));
  std::atomic<bool> taken{false};
  std::thread other([&] {
    EXPECT_TRUE(budget.Take(40));
    taken = true;
  });
  // The sleep gives the other thread time to block on its Take of 40 while only 30 of 100 are
  // free.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(taken) << "took 40 while only 30 were free";
  budget.Give(70);
  other.join();
  EXPECT_TRUE(taken);
  // After the 70 come back, only the other thread's 40 remain taken.
  EXPECT_EQ(budget.InUse(), 40);
}

TEST(DecodeMemory, MoreThanTheTotalIsRefusedAtOnce) {
  TXDecodeMemory budget(100);
  EXPECT_FALSE(budget.Take(101));
  EXPECT_FALSE(budget.Take(-1));
  EXPECT_EQ(budget.InUse(), 0);
  {
    TXDecodeMemoryHold hold;
    ASSERT_TRUE(hold.Take(budget, 100));
    EXPECT_EQ(budget.InUse(), 100);
  }
  // The hold's destructor gave its 100 back when the block closed.
  EXPECT_EQ(budget.InUse(), 0);
}

std::vector<uint8_t> Progressive() {
  TestJpegOptions o;
  o.Width = 640;
  o.Height = 480;
  o.Progressive = true;
  return BuildJpeg(o);
}

bool DecodeWhole(const std::vector<uint8_t>& jpeg) {
  TXMemoryStream stream(jpeg);
  TXPicture image;
  TXJpegDecodeInfo info;
  return DecodeJpegPicture(stream, {72, 72}, image, info);
}

TEST(DecodeMemory, ProgressiveDecodeWaitsForTheSharedBudget) {
  const std::vector<uint8_t> jpeg = Progressive();
  TXDecodeMemory& budget = JpegDecodeMemory();
  // The shared budget must be idle here, or taking its whole Total would block this thread.
  ASSERT_EQ(budget.InUse(), 0);
  TXDecodeMemoryHold everything;
  ASSERT_TRUE(everything.Take(budget, budget.Total()));
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread decoder([&] {
    ok = DecodeWhole(jpeg);
    done = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(done) << "decoded while another decoder held the whole budget";
  everything.Release();
  decoder.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(budget.InUse(), 0);
}

TEST(DecodeMemory, FailedDecodesGiveTheirShareBack) {
  std::vector<uint8_t> truncated = Progressive();
  TruncateJpegEntropy(truncated, 2000);
  std::vector<uint8_t> corrupt = Progressive();
  CorruptJpegEntropy(corrupt, 100, 400, 7);
  EXPECT_FALSE(DecodeWhole(truncated));
  EXPECT_FALSE(DecodeWhole(corrupt));
  // Both failed decodes returned whatever share they took.
  EXPECT_EQ(JpegDecodeMemory().InUse(), 0);
}

}  // namespace
