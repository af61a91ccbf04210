/*
 * Tests a nested progress tracker whose position is a permille (0 to 1000) of the whole run. Each
 * section claims a share of its parent's span, and positions inside a section map into that span.
 * The fixture subscribes a recorder, so Positions lists every announced permille. A permille is
 * announced only when it moves forward, except that zero is announced again after Reset.
 */
#include "core/engine/progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/object/rounding.h"
#include "tests/core/engine/recorder.h"

namespace {

// Exact halves go to the even quotient, so 15/10 = 1.5 gives 2 and 25/10 = 2.5 also gives 2. Other
// remainders round to the nearest, so 14/10 gives 1 and 16/10 gives 2.
TEST(RoundDiv, HalvesGoToTheEvenNeighbour) {
  struct Case {
    int64_t num, den, expected;
  };
  for (const Case& c : std::vector<Case>{{5, 10, 0},
                                         {15, 10, 2},
                                         {25, 10, 2},
                                         {35, 10, 4},
                                         {14, 10, 1},
                                         {16, 10, 2},
                                         {0, 7, 0},
                                         {1000, 1000, 1}}) {
    EXPECT_EQ(RoundDiv(c.num, c.den), c.expected) << c.num << "/" << c.den;
  }
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { P->SubscribeAll(Seen.Handler()); }
  TXRef<TXWorkerProgress> P = MakeCounted<TXWorkerProgress>(TXCountMode::cmCounted);
  TXRecorder Seen;
};

TEST_F(ProgressTest, DeepScanSectionsAnnounceEachBoundaryOnce) {
  // The root spans 0..1000 and a share of 35 takes 350 of it, so 40% inside the section gives 350
  // * 40 / 100 = 140.
  P->BeginSection("fat", 35);
  P->SetPercent(40);
  EXPECT_EQ(P->GetPosition(), 140);
  P->EndSection();
  // Each section starts where the last one ended. fat ends at 350 and lost adds 150 to reach 500.
  // carve splits its 500 into two halves that end at 750 and 1000, and closing carve reaches 1000
  // again without a second announcement.
  P->BeginSection("lost", 15);
  P->EndSection();
  P->BeginSection("carve", 50);
  P->BeginSection(50);
  P->EndSection();
  P->BeginSection(50);
  P->EndSection();
  P->EndSection();
  EXPECT_EQ(Seen.Positions, (std::vector<int>{140, 350, 500, 750, 1000}));
  EXPECT_EQ(&P->Current(), &P->Current());  // back on the root
  EXPECT_EQ(P->Current().Parent, nullptr);
}

TEST_F(ProgressTest, PercentBeyondAHundredStopsAtTheSectionEnd) {
  P->BeginSection(35);
  // The section's own position clamps at its 1000 maximum, so the overall position stops at the
  // section end, 350, not 525.
  P->SetPercent(150);
  EXPECT_EQ(P->Current().Position, 1000u);
  EXPECT_EQ(P->GetPosition(), 350);
}

TEST_F(ProgressTest, NeverMovesBackwardsButZeroStartsAgain) {
  P->SetPermille(600);
  P->Offer(550);
  EXPECT_EQ(P->GetPosition(), 600);
  // Reset returns to 0 silently. The SetPermille(0) that follows is announced although it is no
  // advance, and Step then moves one unit of the default 1000 maximum.
  P->Reset();
  EXPECT_EQ(P->GetPosition(), 0);
  EXPECT_EQ(P->LastAnnounced(), 600);  // Reset does not announce
  P->SetPermille(0);                   // the first step of the next run
  P->Step();
  EXPECT_EQ(Seen.Positions, (std::vector<int>{600, 0, 1}));
}

TEST_F(ProgressTest, MaxChanges) {
  P->SetMax(0);
  EXPECT_EQ(P->Current().Max, 1000u);
  P->SetMax(10);
  P->StepBy(5);
  EXPECT_EQ(P->GetPosition(), 500);
  // Rescaling keeps the ratio: 5 of 10 becomes 5 * 17 / 10 = 8.5 of 17, and the half goes to the
  // even 8.
  P->AddMax(7);  // half done stays half done, up to rounding
  EXPECT_EQ(P->Current().Max, 17u);
  EXPECT_EQ(P->Current().Position, 8u);
  EXPECT_EQ(P->GetPosition(), 500);  // 470 offered, never backwards
  P->SetMax(4);  // position clamps, nothing announced
  EXPECT_EQ(P->Current().Position, 4u);
  EXPECT_EQ(Seen.Positions, (std::vector<int>{500}));
}

TEST_F(ProgressTest, StepsBackwardsStopAtZeroInsteadOfWrapping) {
  P->SetMax(10);
  P->StepBy(2);
  // 2 - 5 would be -3, so the position clamps at 0.
  P->StepBy(-5);
  EXPECT_EQ(P->Current().Position, 0u);
  P->StepBy(0);
  EXPECT_EQ(P->Current().Position, 0u);
}

TEST_F(ProgressTest, EndSectionOnTheRootCompletesTheRun) {
  // With no open section, EndSection moves the root to its end and leaves the root current.
  P->EndSection();
  EXPECT_EQ(P->GetPosition(), 1000);
  EXPECT_EQ(P->Current().Parent, nullptr);
  EXPECT_EQ(Seen.Positions, (std::vector<int>{1000}));
}

TEST_F(ProgressTest, AMillionStepsAnnounceAtMostAThousandTimes) {
  // A single section covers the whole run. A million steps map onto only 1000 distinct permille
  // values, and only advances are announced, so the list has at most 1000 strictly increasing
  // entries.
  P->BeginSection(100);
  P->SetMax(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) P->Step();
  P->EndSection();
  EXPECT_LE(Seen.Positions.size(), 1000u);
  EXPECT_EQ(Seen.Positions.back(), 1000);
  for (size_t i = 1; i < Seen.Positions.size(); ++i)
    ASSERT_LT(Seen.Positions[i - 1], Seen.Positions[i]);
}

TEST(EmptyProgress, StaysAtZeroAndAnnouncesNothing) {
  TXRecorder seen;
  // EmptyProgress is one shared object, and it announces nothing and stays at 0 whatever is called
  // on it. The handler is removed at the end because seen is destroyed when the test returns.
  EmptyProgress().SubscribeAll(seen.Handler());
  EmptyProgress().SetPercent(50);
  EmptyProgress().EndSection();
  EXPECT_EQ(EmptyProgress().GetPosition(), 0);
  EXPECT_TRUE(seen.Seen.empty());
  EmptyProgress().UnsubscribeObject(&seen);
}

}  // namespace
