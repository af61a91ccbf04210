// The format table: classes, ids, extensions, signature groups, pattern sets.
#include "recovery/formats/format_registry.h"

#include <gtest/gtest.h>

#include "recovery/formats/iso_media_format.h"
#include "recovery/formats/jpeg_format.h"
#include "recovery/formats/mrw_format.h"
#include "recovery/formats/mts_format.h"
#include "recovery/formats/quicktime_format.h"
#include "recovery/formats/raf_format.h"
#include "recovery/formats/tiff_format.h"

namespace {

// The expected values for one format id: class name, extension, signature-group bit mask and
// parent class name.
struct Row {
  const char* name;
  const char* extension;
  uint32_t groups;
  const char* parent;
};

// The four QuickTime signatures of old (groups 7 to 10) and the box types
// behind a length of any value (11 to 17).
constexpr uint32_t kIsoGroups = 0x3FF80;

// Id order.
const Row kRows[kFormatCount] = {
    {"TXDRScanFormatJPG", ".jpg", 1, "TXDRScanFormat"},
    {"TXDRScanFormatTIF", ".tif", 6, "TXDRScanFormat"},
    {"TXDRScanFormatDNG", ".dng", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatCR2", ".cr2", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatNEF", ".nef", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatORF", ".orf", 8, "TXDRScanFormatTIF"},
    {"TXDRScanFormatPEF", ".pef", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatARW", ".arw", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatARWTIF", ".arw", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatSRF", ".srf", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatSR2", ".sr2", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatRAW", ".raw", 6, "TXDRScanFormatTIF"},
    {"TXDRScanFormatMRW", ".mrw", 32, "TXDRScanFormat"},
    {"TXDRScanFormatRW2", ".rw2", 16, "TXDRScanFormatTIF"},
    {"TXDRScanFormatAVI", ".avi", 64, "TXDRScanFormat"},
    {"TXDRScanFormatMOV", ".mov", kIsoGroups, "TXDRScanFormat"},
    {"TXDRScanFormatMP4", ".mp4", kIsoGroups, "TXDRScanFormatMOV"},
    {"TXDRScanFormat3GP", ".3gp", kIsoGroups, "TXDRScanFormatMOV"},
    {"TXDRScanFormatM4V", ".m4v", kIsoGroups, "TXDRScanFormatMOV"},
    {"TXDRScanFormatHEIC", ".heic", kIsoGroups, "TXDRScanFormatMOV"},
    {"TXDRScanFormatAVIF", ".avif", kIsoGroups, "TXDRScanFormatMOV"},
    {"TXDRScanFormatCR3", ".cr3", kIsoGroups, "TXDRScanFormatMOV"},
    {"TXDRScanFormatRAF", ".raf", 1u << 18, "TXDRScanFormat"},
    {"TXDRScanFormatMTS", ".mts", 1u << 19, "TXDRScanFormat"},
};

// The group masks assign bit 0 to JPG, bits 1 and 2 to the TIFF family, bit 3 to ORF, 4 to RW2, 5
// to MRW, 6 to AVI, bits 7 to 17 to all ISO media, 18 to RAF and 19 to MTS. Each class's New()
// must give an object that reports that class, id and extension and starts with a width of 0.
TEST(FormatRegistryTest, EveryClassAnswersItsTableRowAndCreatesItself) {
  ASSERT_EQ(FormatClasses().size(), static_cast<size_t>(kFormatCount));
  for (int id = 0; id < kFormatCount; ++id) {
    const TXDRScanFormatClass& c = FormatClass(static_cast<uint8_t>(id));
    const Row& row = kRows[id];
    EXPECT_EQ(c.Id, id);
    EXPECT_EQ(c.Name, row.name);
    EXPECT_EQ(c.Extension, row.extension) << row.name;
    EXPECT_EQ(c.SignatureGroups, row.groups) << row.name;
    ASSERT_NE(c.Parent, nullptr);
    EXPECT_EQ(c.Parent->Name, row.parent) << row.name;
    const std::unique_ptr<TXDRScanFormat> format = c.New();
    EXPECT_EQ(&format->ClassOf(), &c);
    EXPECT_EQ(format->CurrentFormatId(), id);
    EXPECT_EQ(format->CurrentExtension(), row.extension);
    EXPECT_EQ(format->Width(), 0);
  }
  // InheritsFrom follows Parent links upward, so RW2 reaches the base class through TIF, and the
  // relation does not hold in reverse.
  EXPECT_TRUE(TXDRScanFormatMP4::Class().InheritsFrom(TXDRScanFormatMOV::Class()));
  EXPECT_TRUE(TXDRScanFormatRW2::Class().InheritsFrom(ScanFormatBaseClass()));
  EXPECT_FALSE(TXDRScanFormatMOV::Class().InheritsFrom(TXDRScanFormatMP4::Class()));
}

// Only the low seven bits pick the id, so 0x80 | 15 is MOV. Ids past the last one, 23, give JPG,
// and so does 255, which masks to 127.
TEST(FormatRegistryTest, FormatClassUsesTheLowSevenBitsAndFallsBackToJpeg) {
  EXPECT_EQ(&FormatClass(15), &TXDRScanFormatMOV::Class());
  EXPECT_EQ(&FormatClass(0x80 | 15), &TXDRScanFormatMOV::Class());
  EXPECT_EQ(&FormatClass(0x80 | 2), &TXDRScanFormatDNG::Class());
  EXPECT_EQ(&FormatClass(23), &TXDRScanFormatMTS::Class());
  EXPECT_EQ(&FormatClass(24), &TXDRScanFormatJPG::Class());
  EXPECT_EQ(&FormatClass(255), &TXDRScanFormatJPG::Class());
}

// .arw belongs to both ARW (id 7) and ARWTIF (id 8), and the lower id wins. .heif and .m2ts map to
// HEIC and MTS although no row carries them.
TEST(FormatRegistryTest, ClassOfExtensionTakesTheLowestIdInAnyCase) {
  EXPECT_EQ(FormatClassOfExtension(".ARW"), &TXDRScanFormatARW::Class());
  EXPECT_EQ(FormatClassOfExtension(".Mp4"), &TXDRScanFormatMP4::Class());
  EXPECT_EQ(FormatClassOfExtension(".jpg"), &TXDRScanFormatJPG::Class());
  EXPECT_EQ(FormatClassOfExtension(".HEIC"), &TXDRScanFormatHEIC::Class());
  EXPECT_EQ(FormatClassOfExtension(".heif"), &TXDRScanFormatHEIC::Class());
  EXPECT_EQ(FormatClassOfExtension(".m2ts"), &TXDRScanFormatMTS::Class());
  EXPECT_EQ(FormatClassOfExtension(".3gp"), &TXDRScanFormat3GP::Class());
  EXPECT_EQ(FormatClassOfExtension(".png"), nullptr);
  EXPECT_EQ(FormatClassOfExtension("jpg"), nullptr);
  EXPECT_EQ(FormatClassOfExtension(""), nullptr);
}

// A group's owner is the lowest id whose mask has its bit. Groups 1 and 2 therefore go to TIF (1)
// ahead of its subclasses, and groups 7 to 17 go to MOV (15). Out-of-range groups give 0.
TEST(FormatRegistryTest, FormatOfGroupIsTheFirstOwnerAndAgreesWithTheSignatureTable) {
  const uint8_t owners[kSignatureGroupCount] = {0, 1, 1, 5, 13, 12, 14, 15, 15, 15,
                                                15, 15, 15, 15, 15, 15, 15, 15, 22, 23};
  for (int g = 0; g < kSignatureGroupCount; ++g) {
    EXPECT_EQ(FormatOfGroup(g), owners[g]) << g;
    EXPECT_EQ(SignatureGroups()[static_cast<size_t>(g)].OwnerFormatId, owners[g]) << g;
  }
  EXPECT_EQ(FormatOfGroup(kSignatureGroupCount), 0);
  EXPECT_EQ(FormatOfGroup(-1), 0);
}

// With all 24 formats the set is the full signature table unchanged and each group maps to itself.
TEST(FormatRegistryTest, PatternSetOfAllFormatsIsEveryGroupInOrder) {
  EXPECT_EQ(AllFormats().count(), 24u);
  const TXDRPatternSet set = BuildPatternSet(AllFormats());
  EXPECT_EQ(set.Patterns, AllSignaturePatterns());
  EXPECT_EQ(set.Offsets, AllSignatureOffsets());
  for (int g = 0; g < kSignatureGroupCount; ++g) {
    EXPECT_EQ(set.GroupMap[static_cast<size_t>(g)], g);
    EXPECT_EQ(GroupOfPattern(set.GroupMap, g), g);
  }
}

// The chosen groups are 3, 7 to 17 and 19, in group order, which makes 1 + 11 + 1 = 13 patterns.
// They are renumbered 3 to 0, 7 to 17 to 1 to 11, and 19 to 12, and every other group gets -1.
// GroupOfPattern inverts that map, so pattern 2 is group 8.
TEST(FormatRegistryTest, PatternSetOfSomeFormatsRenumbersTheirGroups) {
  TXDRFormatSet formats;
  formats.set(16);  // MP4: groups 7 to 17
  formats.set(5);   // ORF: group 3
  formats.set(23);  // MTS: group 19
  const TXDRPatternSet set = BuildPatternSet(formats);
  ASSERT_EQ(set.Patterns.size(), 13u);
  EXPECT_EQ(set.Patterns[0], (TXPattern{'I', 'I', 'R', 'O'}));
  EXPECT_EQ(set.Patterns[4], (TXPattern{0, 0, 1, 0x18, 's', 'k', 'i', 'p'}));
  EXPECT_EQ(set.Patterns[5], (TXPattern{'f', 't', 'y', 'p'}));
  // The ORF pattern and the four from the first MP4 groups are matched at offset 0. ftyp and the
  // box-type patterns that follow it sit 4 bytes in, past a box's length field.
  EXPECT_EQ(set.Offsets, (std::vector<uint8_t>{0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4}));
  EXPECT_EQ(set.GroupMap,
            (TXDRGroupMap{-1, -1, -1, 0, -1, -1, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1, 12}));
  EXPECT_EQ(GroupOfPattern(set.GroupMap, 0), 3);
  EXPECT_EQ(GroupOfPattern(set.GroupMap, 2), 8);
  EXPECT_EQ(GroupOfPattern(set.GroupMap, 12), 19);
  // Pattern indices outside the set give group 0.
  EXPECT_EQ(GroupOfPattern(set.GroupMap, 13), 0);
  // FindAny's "no pattern" index must not pick a group that is left out.
  EXPECT_EQ(GroupOfPattern(set.GroupMap, -1), 0);
  // An empty format set builds no patterns.
  EXPECT_TRUE(BuildPatternSet(TXDRFormatSet{}).Patterns.empty());
}

TEST(FormatRegistryTest, BaseBehavioursOfFormatsWithoutTheirOwn) {
  // A TIFF whose first directory lies beyond the data is no file.
  TXDRScanFormatTIF tif;
  TXMemoryStream bytes(std::vector<uint8_t>{'I', 'I', 0x2A, 0, 8, 0, 0, 0});
  TXSearch search(&bytes);
  EXPECT_EQ(tif.FindEnd(search, 0), -1);
  EXPECT_FALSE(tif.Check(search, 0));
  // FindEnd, Check and Validate all refuse this header.
  EXPECT_FALSE(tif.Validate(bytes, TXBlocks{{0, 8}}));
  // Formats without pictures make an empty thumbnail successfully.
  TXDRScanFormatMRW mrw;
  EXPECT_FALSE(mrw.HasThumbnail());
  TXSize size{1, 1};
  TXPicture image;
  image.Width = image.Height = 1;
  image.Pixels = {0};
  // MakeThumbnail resets the given size and picture and still returns true.
  EXPECT_TRUE(mrw.MakeThumbnail(size, image, TXBlocks{{0, 8}}, bytes));
  EXPECT_EQ(size, (TXSize{0, 0}));
  EXPECT_TRUE(image.Empty());
}

}  // namespace
