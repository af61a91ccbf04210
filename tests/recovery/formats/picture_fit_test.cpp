// Fitting pictures into thumbnail and preview boxes.
#include "recovery/formats/picture_fit.h"

#include <gtest/gtest.h>

namespace {

// Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Other quotients round to
// nearest, so 2.75 becomes 3 and 2.25 becomes 2.
TEST(PictureFitTest, RoundsHalvesToEven) {
  EXPECT_EQ(RoundedQuotient(5, 2), 2);   // 2.5
  EXPECT_EQ(RoundedQuotient(7, 2), 4);   // 3.5
  EXPECT_EQ(RoundedQuotient(10, 4), 2);  // 2.5
  EXPECT_EQ(RoundedQuotient(11, 4), 3);  // 2.75
  EXPECT_EQ(RoundedQuotient(9, 4), 2);   // 2.25
  EXPECT_EQ(RoundedQuotient(0, 7), 0);
}

struct FitCase {
  TXSize picture, box, fitted;
};

class FitIntoTest : public testing::TestWithParam<FitCase> {};

// The bound side is scaled to the box and the other side by the same ratio. For 144 by 45 in 72 by
// 72, the height is 45*72/144 = 22.5, which rounds to 22.
TEST_P(FitIntoTest, KeepsTheAspectAndNeverEnlarges) {
  EXPECT_EQ(FitInto(GetParam().picture, GetParam().box), GetParam().fitted);
}

// 4000 by 1 scales its height to 0.018, which is kept at 1. A zero side gives 0 by 0 whatever the
// box.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitIntoTest,
    testing::Values(FitCase{{500, 375}, {72, 72}, {72, 54}},       // wide
                    FitCase{{375, 500}, {72, 72}, {54, 72}},       // tall: height bound
                    FitCase{{1024, 768}, {72, 72}, {72, 54}},
                    FitCase{{4000, 3000}, {600, 600}, {600, 450}},
                    FitCase{{60, 40}, {72, 72}, {60, 40}},         // fits: kept
                    FitCase{{72, 72}, {72, 72}, {72, 72}},
                    FitCase{{144, 45}, {72, 72}, {72, 22}},        // 22.5 rounds to 22
                    FitCase{{144, 47}, {72, 72}, {72, 24}},        // 23.5 rounds to 24
                    FitCase{{4000, 1}, {72, 72}, {72, 1}},         // never vanishes
                    FitCase{{0, 10}, {72, 72}, {0, 0}}));

}  // namespace
