// Extent lists: building, complement, sub-ranges, mapping and copying.
#include "recovery/disk/blocks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/streams/error_record.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Copies the extent list out, so EXPECT_EQ can compare it with a plain vector.
std::vector<TXBlock> Items(const TXBlocks& b) { return b.Items(); }

// Describes one Add sequence: name labels the test instance, adds are applied in order, and
// expected and total are the resulting list and byte count.
struct AddCase {
  const char* name;
  std::vector<TXBlock> adds;
  std::vector<TXBlock> expected;
  int64_t total;
};

class BlocksAddTest : public testing::TestWithParam<AddCase> {};

TEST_P(BlocksAddTest, MergesOnlyWithTheLastExtentAndKeepsTheTotal) {
  TXBlocks blocks;
  for (const TXBlock& b : GetParam().adds) blocks.Add(b.Start, b.Length);
  EXPECT_EQ(Items(blocks), GetParam().expected);
  EXPECT_EQ(blocks.Total(), GetParam().total);
}

// Adjacent: {150,10} starts where {100,50} ends, giving {100,60}. OneByteBefore: {99,1} ends at
// 100, so it extends the last extent back to {99,51}. OverlapCountsOnce: {120,10} lies inside, so
// nothing changes. TwoBeforeIsAppended: {98,1} ends at 99, one short of touching.
// OnlyLastIsMergedWith: {10,5} touches {0,10}, but the last extent is {100,10}.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlocksAddTest,
    testing::Values(
        AddCase{"Adjacent", {{100, 50}, {150, 10}}, {{100, 60}}, 60},
        AddCase{"OneByteGap", {{100, 50}, {151, 10}}, {{100, 50}, {151, 10}}, 60},
        AddCase{"OneByteBefore", {{100, 50}, {99, 1}}, {{99, 51}}, 51},
        AddCase{"OverlapCountsOnce", {{100, 50}, {120, 10}}, {{100, 50}}, 50},
        AddCase{"TwoBeforeIsAppended", {{100, 50}, {98, 1}}, {{100, 50}, {98, 1}}, 51},
        AddCase{"EmptyAndNegativeIgnored", {{100, 0}, {5, -3}}, {}, 0},
        AddCase{"OnlyLastIsMergedWith", {{0, 10}, {100, 10}, {10, 5}},
                {{0, 10}, {100, 10}, {10, 5}}, 25}),
    [](const auto& info) { return info.param.name; });

TEST(BlocksTest, NormaliseSortsAndMergesTouchingNeighbours) {
  // Sorted by start, the list is {100,50},{105,10},{150,20},{300,10}. {105,10} is absorbed,
  // {150,20} touches 150 and makes {100,70}, and the zero-length extent is dropped, for a total of
  // 80.
  TXBlocks blocks{{300, 10}, {100, 50}, {150, 20}, {105, 10}, {400, 0}};
  blocks.Normalise();
  EXPECT_EQ(Items(blocks), (std::vector<TXBlock>{{100, 70}, {300, 10}}));
  EXPECT_EQ(blocks.Total(), 80);
}

TEST(BlocksTest, ComplementFillsTheGapsClippedToTheLimit) {
  const TXBlocks used{{100, 100}, {500, 100}};
  TXBlocks gaps{{7, 7}};
  // Complement replaces the old {7,7}. With limit 1000 the gaps are 0..100, 200..500 and
  // 600..1000.
  gaps.Complement(used, 1000);
  EXPECT_EQ(Items(gaps), (std::vector<TXBlock>{{0, 100}, {200, 300}, {600, 400}}));
  EXPECT_EQ(gaps.Total(), 800);
  // With limit 300, the gap after 200 is cut to 100 bytes and the extent at 500 lies beyond the
  // limit, so there is no third gap.
  gaps.Complement(used, 300);
  EXPECT_EQ(Items(gaps), (std::vector<TXBlock>{{0, 100}, {200, 100}}));
  gaps.Complement(TXBlocks{}, 1000);
  EXPECT_EQ(Items(gaps), (std::vector<TXBlock>{{0, 1000}}));
  gaps.Complement(TXBlocks{{0, 1000}}, 1000);
  EXPECT_TRUE(gaps.Empty());
}

TEST(BlocksTest, ComplementOfOverlappingExtentsHasNoNegativeGaps) {
  TXBlocks gaps;
  // {100,50} lies inside {0,500} and must not pull the running end back to 150. Only 500..600 and
  // 610..1000 remain.
  gaps.Complement(TXBlocks{{0, 500}, {100, 50}, {600, 10}}, 1000);
  EXPECT_EQ(Items(gaps), (std::vector<TXBlock>{{500, 100}, {610, 390}}));
}

TEST(BlocksTest, LogicalToPhysical) {
  const TXBlocks blocks{{100, 50}, {1000, 100}};
  // Logical 50 is the second extent's first byte. 150 (the total) and anything beyond map to that
  // extent's end, 1100, while a negative position or an empty list gives -1.
  EXPECT_EQ(blocks.LogicalToPhysical(0), 100);
  EXPECT_EQ(blocks.LogicalToPhysical(49), 149);
  EXPECT_EQ(blocks.LogicalToPhysical(50), 1000);
  EXPECT_EQ(blocks.LogicalToPhysical(60), 1010);
  EXPECT_EQ(blocks.LogicalToPhysical(150), 1100);
  EXPECT_EQ(blocks.LogicalToPhysical(5000), 1100);
  EXPECT_EQ(blocks.LogicalToPhysical(-1), -1);
  EXPECT_EQ(TXBlocks{}.LogicalToPhysical(0), -1);
}

TEST(BlocksTest, SubRangeTakesThePartsBetweenTwoPhysicalPositions) {
  const TXBlocks regions{{100, 50}, {1000, 100}, {2000, 10}};
  TXBlocks part;
  // The end position is inclusive. 120..1010 gives 30 bytes up to the first extent's end plus
  // 1000..1010 (11 bytes), and the third extent is outside. A start past the end gives nothing.
  part.SubRange(regions, 120, 1010);
  EXPECT_EQ(Items(part), (std::vector<TXBlock>{{120, 30}, {1000, 11}}));
  EXPECT_EQ(part.Total(), 41);
  part.SubRange(regions, 1010, 1020);
  EXPECT_EQ(Items(part), (std::vector<TXBlock>{{1010, 11}}));
  part.SubRange(regions, 120, 2009);
  EXPECT_EQ(Items(part), (std::vector<TXBlock>{{120, 30}, {1000, 100}, {2000, 10}}));
  part.SubRange(regions, 1010, 1009);
  EXPECT_TRUE(part.Empty());
}

TEST(BlocksTest, SubRangeOfALogicalRangeMatchesTheBytes) {
  // How the deep scan turns a found file's logical range into extents.
  const TXBlocks regions{{100, 50}, {1000, 100}};
  TXBlocks file;
  // Logical 40 is physical 140 and logical 69 is 1019. The range 140..1019 yields 10 + 20 = 30
  // bytes, exactly logical 40..69.
  file.SubRange(regions, regions.LogicalToPhysical(40), regions.LogicalToPhysical(69));
  EXPECT_EQ(Items(file), (std::vector<TXBlock>{{140, 10}, {1000, 20}}));
  EXPECT_EQ(file.Total(), 30);
}

TEST(BlocksTest, EqualsAndOrdering) {
  const TXBlocks a{{1, 2}, {5, 6}};
  EXPECT_TRUE(a.Equals(TXBlocks{{1, 2}, {5, 6}}));
  // Equals compares extents in order, so the same extents reversed are not equal.
  EXPECT_FALSE(a.Equals(TXBlocks{{5, 6}, {1, 2}}));
  EXPECT_FALSE(a.Equals(TXBlocks{{1, 2}}));
  // The one-extent list sorts first although its start and total are both larger, so the extent
  // count decides before the contents. Single extents order by start, then by length.
  EXPECT_LT(CompareBlockLists(TXBlocks{{9, 9}}, a), 0);
  EXPECT_LT(CompareBlockLists(a, TXBlocks{{1, 2}, {5, 7}}), 0);
  EXPECT_EQ(CompareBlockLists(a, TXBlocks{{1, 2}, {5, 6}}), 0);
  EXPECT_LT(CompareBlocks({1, 9}, {2, 1}), 0);
  EXPECT_GT(CompareBlocks({2, 2}, {2, 1}), 0);
}

TEST(BlocksTest, CopyToWritesTheExtentsInListOrder) {
  TXMemoryStream source(NoiseBytes(4096, 7));
  // The zero-length extent adds nothing. The output is 10 bytes from 3000 then 20 from 5, in list
  // order rather than disk order.
  const TXBlocks file{{3000, 10}, {5, 20}, {100, 0}};
  TXMemoryStream target;
  ASSERT_TRUE(file.CopyTo(source, target));
  std::vector<uint8_t> expected(source.Bytes().begin() + 3000, source.Bytes().begin() + 3010);
  expected.insert(expected.end(), source.Bytes().begin() + 5, source.Bytes().begin() + 25);
  EXPECT_EQ(target.Bytes(), expected);
}

TEST(BlocksTest, CopyToFailsWhenAnExtentRunsPastTheSource) {
  TXMemoryStream source(NoiseBytes(100, 1));
  TXMemoryStream target;
  // 90 + 20 = 110 runs past the 100-byte source.
  EXPECT_FALSE(TXBlocks({{90, 20}}).CopyTo(source, target));
}

TEST(BlocksTest, SaveToFileWritesTheFileBytes) {
  TempDir dir;
  TXMemoryStream source(NoiseBytes(1000, 3));
  ASSERT_TRUE(TXBlocks({{10, 5}, {900, 100}}).SaveToFile(source, dir / "out.jpg"));
  const std::vector<uint8_t> saved = ReadFileBytes(dir / "out.jpg");
  ASSERT_EQ(saved.size(), 105u);
  EXPECT_EQ(saved[0], source.Bytes()[10]);
  EXPECT_EQ(saved[104], source.Bytes()[999]);
  // A target folder that does not exist makes the save fail.
  EXPECT_FALSE(TXBlocks({{0, 1}}).SaveToFile(source, dir / "missing-folder/out.jpg"));
}

// Never through a link, never over a file, nothing left of a file that could
// not be finished.
TEST(BlocksTest, SaveToFileCreatesOnlyNewFilesAndLeavesNoPart) {
  TempDir dir;
  TXMemoryStream source(NoiseBytes(1000, 3));
  WriteFileBytes(dir / "victim", {1, 2, 3});
  std::filesystem::create_symlink(dir / "victim", dir / "link.jpg");
  // Both a link to an existing file and an existing file are refused, and the victim keeps 1,2,3.
  EXPECT_FALSE(TXBlocks({{0, 10}}).SaveToFile(source, dir / "link.jpg"));
  EXPECT_FALSE(TXBlocks({{0, 10}}).SaveToFile(source, dir / "victim"));
  EXPECT_EQ(ReadFileBytes(dir / "victim"), (std::vector<uint8_t>{1, 2, 3}));
  // 990 + 20 overruns the 1000-byte source, and no partial file may remain under the name.
  EXPECT_FALSE(TXBlocks({{990, 20}}).SaveToFile(source, dir / "short.jpg")) << "runs past the source";
  EXPECT_FALSE(std::filesystem::exists(dir / "short.jpg"));
}

}  // namespace
