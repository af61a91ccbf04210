/*
 * Tests the exFAT helpers against cards built by a test builder. Names convert from UTF-16 to
 * UTF-8, and unpaired surrogates become the replacement character. Packed timestamps decode
 * together with their hundredths byte. Directory entry sets are parsed from the root cluster with
 * checksums checked, deleted sets can optionally be included, and stored names are sanitized. A
 * loaded volume reports its label and allocation bitmap, and its cluster count is bounded by the
 * bytes actually available.
 */
#include "recovery/disk/exfat.h"

#include <gtest/gtest.h>

#include "core/streams/stream.h"
#include "recovery/disk/exfat_entries.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/file_bytes.h"

namespace {

TEST(ExfatNames, Utf16BecomesUtf8WithSurrogatePairs) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"IMG_0001.JPG", "IMG_0001.JPG"},
      {u"Été ü", "Été ü"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"a\U0001F389b", "a\xF0\x9F\x8E\x89" "b"},
      {std::u16string{u'x', char16_t(0xD83C)}, "x\xEF\xBF\xBD"},  // a lone high surrogate
      {std::u16string{char16_t(0xDF89), u'y'}, "\xEF\xBF\xBDy"},  // a lone low surrogate
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> units(c.in.begin(), c.in.end());
    EXPECT_EQ(Utf8OfUtf16(units.data(), units.size()), c.out);
  }
}

TEST(ExfatTimes, TimestampsAndTheirHundredths) {
  // The high 16 bits hold the date: year 44 after 1980 gives 2024, then month 5 and day 17. The
  // low 16 bits hold 10:30 with a seconds field of 3, counted in two-second units, which gives 6
  // s.
  const uint32_t ts = (uint32_t{(44 << 9) | (5 << 5) | 17} << 16) | ((10 << 11) | (30 << 5) | 3);
  EXPECT_EQ(ExFatDateTime(ts, 0), *TXDateTime::FromCivil(2024, 5, 17, 10, 30, 6));
  // A hundredths value of 150 adds 1.5 s to the 6 s, giving 7.5 s. Days is a fractional day count,
  // so the extra half second is 0.5/86400.
  EXPECT_NEAR(ExFatDateTime(ts, 150).Days, TXDateTime::FromCivil(2024, 5, 17, 10, 30, 7)->Days + 0.5 / 86400, 1e-9);
  EXPECT_TRUE(ExFatDateTime(0, 0).IsZero());
}

class ExfatEntriesTest : public ::testing::Test {
 protected:
  // The root directory's bytes of a card holding `names`.
  std::vector<uint8_t> Root(const std::vector<std::string>& names, const std::string& deleted = "") {
    ExfatBuilder::Options o;
    // A 1 MiB card with 8 sectors per cluster. Each file added below gets 10 data bytes.
    o.SizeBytes = 1 << 20;
    o.SectorsPerCluster = 8;
    ExfatBuilder card(o);
    for (const std::string& n : names) card.AddFile(n, NoiseBytes(10, 1));
    if (!deleted.empty()) card.Delete(deleted);
    const std::vector<uint8_t> bytes = card.Bytes();
    const auto at = bytes.begin() + card.ClusterOffset(card.RootCluster());
    // Only the root's first cluster is returned, so every set the tests parse must fit in it.
    return std::vector<uint8_t>(at, at + card.ClusterSize());
  }
};

TEST_F(ExfatEntriesTest, LiveAndDeletedSetsWithTheirChecksums) {
  // A 200-character name needs many name records, so this set spans far more than the three
  // 32-byte records of a short name.
  const std::string longName(200, 'n');
  std::vector<uint8_t> root = Root({"a.bin", longName, "gone.bin"}, "gone.bin");
  auto live = ExFatEntrySetsOf(root.data(), root.size(), false);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].Name, "a.bin");
  EXPECT_EQ(live[1].Name, longName);
  EXPECT_EQ(live[0].Size, 10u);
  // NoFatChain is expected for a file whose 10 bytes fit in one cluster.
  EXPECT_TRUE(live[0].NoFatChain);
  auto all = ExFatEntrySetsOf(root.data(), root.size(), true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].Name, "gone.bin");
  EXPECT_TRUE(all[2].Deleted);

  // A changed byte inside the deleted set breaks its checksum.
  root[all[2].Index * 32 + 32 + 24] ^= 1;
  EXPECT_EQ(ExFatEntrySetsOf(root.data(), root.size(), true).size(), 2u);
  // A set cut off by the end of the data is not taken.
  EXPECT_EQ(ExFatEntrySetsOf(root.data(), all[1].Index * 32 + 64, true).size(), 1u);
}

TEST_F(ExfatEntriesTest, NamesNeverNameAPath) {
  std::vector<uint8_t> root = Root({"x.bin", "ab", "c"});
  const auto sets = ExFatEntrySetsOf(root.data(), root.size(), false);
  ASSERT_EQ(sets.size(), 3u);
  // Names patched in place, each set resealed.
  auto rename = [&](const TXExFatEntrySet& set, size_t unit, uint16_t value) {
    // Within a set, the primary record is at 0 and the stream extension at 32. The first name
    // record starts at 64, with its UTF-16 units from byte 2.
    uint8_t* e = root.data() + set.Index * 32;
    e[64 + 2 + 2 * unit] = static_cast<uint8_t>(value);
    e[64 + 3 + 2 * unit] = static_cast<uint8_t>(value >> 8);
    // Byte 1 holds the secondary count, so e[1] + 1 records are summed. The new sum is written to
    // bytes 2 and 3 so the patched set still validates.
    const uint16_t sum = ExFatSetChecksum(e, size_t{e[1]} + 1, false);
    e[2] = static_cast<uint8_t>(sum);
    e[3] = static_cast<uint8_t>(sum >> 8);
  };
  rename(sets[0], 1, '/');
  rename(sets[1], 0, '.');
  rename(sets[1], 1, '.');
  rename(sets[2], 0, 0);
  const auto renamed = ExFatEntrySetsOf(root.data(), root.size(), false);
  ASSERT_EQ(renamed.size(), 3u);
  // The '/' written over the dot of x.bin is replaced by '_'.
  EXPECT_EQ(renamed[0].Name, "x_bin");
  // A name of ".." and a name made only of a NUL unit both come back as underscores, never as a
  // path component.
  EXPECT_EQ(renamed[1].Name, "__");
  EXPECT_EQ(renamed[2].Name, "_");
}

TEST(ExfatVolume, BoundsTheHeapByTheSourceAndReadsTheBitmap) {
  ExfatBuilder::Options o;
  o.SizeBytes = 4 << 20;
  o.SectorsPerCluster = 8;
  o.Label = "HOLIDAY";
  ExfatBuilder card(o);
  card.AddFile("x.bin", NoiseBytes(10000, 2));
  std::vector<uint8_t> bytes = card.Bytes();
  TXMemoryStream whole(bytes);
  TXExFAT volume;
  ASSERT_TRUE(volume.Load(whole));
  EXPECT_EQ(volume.ClusterCount(), card.ClusterCount());
  EXPECT_EQ(volume.Label(), "HOLIDAY");
  // Bitmap, up-case table, root and the file's three clusters are allocated.
  EXPECT_EQ(volume.FreeClusters(), card.ClusterCount() - 6);
  EXPECT_TRUE(volume.IsAllocated(2));
  EXPECT_FALSE(volume.IsAllocated(card.NextFree()));
  // A cluster number past the heap reports as allocated.
  EXPECT_TRUE(volume.IsAllocated(card.ClusterCount() + 2)) << "past the heap";

  // Cuts the image to 2 MiB and reloads the same volume object.
  bytes.resize(2 << 20);
  TXMemoryStream half(bytes);
  ASSERT_TRUE(volume.Load(half));
  EXPECT_LT(volume.ClusterCount(), card.ClusterCount());
  // ClusterCount is bounded by the truncated source, while Geometry keeps the count the boot
  // sector states.
  EXPECT_EQ(volume.Geometry().ClusterCount, card.ClusterCount());
}

}  // namespace
