// The TIFF directory walk: file ends and the camera kinds files are told as.
#include "recovery/formats/tiff_format.h"

#include <gtest/gtest.h>

#include "core/streams/error_record.h"
#include "recovery/disk/disk_errors.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/tiff_builder.h"

namespace {

constexpr TestTiffOrder kOrders[] = {TestTiffOrder::Little, TestTiffOrder::Big};

// `file` at `shift` in zeros, followed by noise.
std::vector<uint8_t> Placed(const std::vector<uint8_t>& file, size_t shift) {
  std::vector<uint8_t> bytes(shift, 0);
  bytes.insert(bytes.end(), file.begin(), file.end());
  const std::vector<uint8_t> tail = NoiseBytes(2000, 3);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

struct Outcome {
  int64_t Last;
  std::string Extension;
};

template <class Format = TXDRScanFormatTIF>
Outcome FindEndOf(const std::vector<uint8_t>& bytes, int64_t start = 0) {
  TXMemoryStream stream(bytes);
  TXSearch search(&stream);
  Format format;
  const int64_t last = format.FindEnd(search, start);
  return {last, std::string(format.CurrentExtension())};
}

// One strip at 8 of 1000 bytes, then IFD0, then an 18-byte Make at 1100.
std::vector<uint8_t> NikonFile(TestTiffOrder order) {
  TiffBuilder b(order);
  b.FirstIfd(1008).PadTo(1008);
  b.Directory(1008, {TiffAt(271, kTestTiffAscii, 18, 1100), TiffLong(273, 8), TiffLong(279, 1000)});
  b.Text(1100, std::string("NIKON CORPORATION") + '\0');
  return b.File();
}

TEST(TiffFormatTest, NikonFileEndsAtItsMakeInBothByteOrdersAndAnyStart) {
  for (TestTiffOrder order : kOrders) {
    const std::vector<uint8_t> file = NikonFile(order);
    ASSERT_EQ(file.size(), 1118u);
    for (size_t shift : {0, 4096}) {
      const Outcome o = FindEndOf(Placed(file, shift), static_cast<int64_t>(shift));
      EXPECT_EQ(o.Last, static_cast<int64_t>(shift) + 1117) << static_cast<int>(order) << " " << shift;
      EXPECT_EQ(o.Extension, ".nef");
    }
  }
}

TEST(TiffFormatTest, CameraKindComesFromMakeAndModel) {
  struct Case {
    const char* make;
    const char* model;
    bool dng;
    const char* extension;
    uint8_t id;
  };
  const Case cases[] = {
      {"NIKON CORPORATION", "NIKON D70", false, ".nef", 4},
      {"nikon", "d40", false, ".nef", 4},  // compared upper-cased
      {"PENTAX Corporation", "PENTAX K10D", false, ".pef", 6},
      {"Canon", "Canon EOS 5D", false, ".cr2", 3},
      {"SONY", "DSLR-A700", false, ".arw", 8},
      {"SONY", "DSC-R1", false, ".sr2", 10},
      {"SONY", "NEX-5", false, ".tif", 1},  // strips and no rule that fits
      {"OLYMPUS", "E-3", false, ".tif", 1},  // only the header tells ORF
      {"Canon", "Canon EOS 5D", true, ".dng", 2},
      {"", "", false, ".tif", 1},
  };
  for (const Case& c : cases) {
    for (TestTiffOrder order : kOrders) {
      TestCameraTiff options;
      options.Order = order;
      options.Make = c.make;
      options.Model = c.model;
      options.Dng = c.dng;
      const std::vector<uint8_t> file = BuildCameraTiff(options);
      TXMemoryStream stream(file);
      TXSearch search(&stream);
      TXDRScanFormatTIF format;
      EXPECT_EQ(format.FindEnd(search, 0), static_cast<int64_t>(file.size()) - 1) << c.make;
      EXPECT_EQ(format.CurrentFormatId(), c.id) << c.make << " " << c.model;
      EXPECT_EQ(format.CurrentExtension(), c.extension) << c.make << " " << c.model;
      EXPECT_TRUE(format.Check(search, 0));
    }
  }
}

// A Sony file: Make and Model strings behind IFD0, and `entries` more.
std::vector<uint8_t> SonyFile(TestTiffOrder order, const std::string& model,
                              std::vector<TestTiffEntry> entries) {
  TiffBuilder b(order);
  b.FirstIfd(8);
  entries.insert(entries.begin(), {TiffAt(271, kTestTiffAscii, 5, 200),
                                   TiffAt(272, kTestTiffAscii, static_cast<uint32_t>(model.size() + 1), 208)});
  b.Directory(8, entries);
  b.Text(200, std::string("SONY") + '\0').Text(208, model + '\0');
  return b.File();
}

TEST(TiffFormatTest, SonyRulesNameA100AndSrfFiles) {
  for (TestTiffOrder order : kOrders) {
    // The A100's raw data lies beyond everything its directories reach.
    Outcome o = FindEndOf(SonyFile(order, "DSLR-A100", {TiffLong(330, 30000000)}));
    EXPECT_EQ(o.Last, 20534752 - 1);
    EXPECT_EQ(o.Extension, ".arw");
    // Within the file, the walk's own end stands.
    o = FindEndOf(SonyFile(order, "DSLR-A100", {TiffLong(330, 100)}));
    EXPECT_EQ(o.Last, 208 + 10 - 1);
    EXPECT_EQ(o.Extension, ".arw");
    // No strip offsets and one strip length: that length follows the rest.
    o = FindEndOf(SonyFile(order, "DSC-F828", {TiffLong(279, 5000)}));
    EXPECT_EQ(o.Last, 208 + 9 + 5000 - 1);
    EXPECT_EQ(o.Extension, ".srf");
  }
}

// A Panasonic header with a 4000 x 3000 sensor, raw data at 4096 without a
// length and a JPEG preview named by tag 46.
std::vector<uint8_t> PanasonicFile() {
  TiffBuilder b(TestTiffOrder::Little, std::string_view("IIU\0", 4));
  b.FirstIfd(8);
  b.Directory(8, {TiffShort(2, 4000), TiffShort(3, 3000), TiffAt(46, kTestTiffUndefined, 300, 100),
                  TiffLong(280, 4096)});
  b.PadTo(4096);
  return b.File();
}

TEST(TiffFormatTest, PanasonicRawDataIsSizedFromTheSensor) {
  TXMemoryStream stream(PanasonicFile());
  TXSearch search(&stream);
  TXDRScanFormatRW2 rw2;
  EXPECT_EQ(rw2.FindEnd(search, 0), 4096 + 4000 * 3000 * 2 - 1);
  EXPECT_EQ(rw2.CurrentExtension(), ".rw2");
  EXPECT_EQ(rw2.ThumbnailOffset(), 100);
  // Only an object made for the Panasonic header knows its tags; the header
  // still names the kind.
  TXDRScanFormatTIF tif;
  EXPECT_EQ(tif.FindEnd(search, 0), 100 + 300 - 1);
  EXPECT_EQ(tif.CurrentExtension(), ".rw2");
}

TEST(TiffFormatTest, OlympusHeaderMakesAnOrf) {
  TiffBuilder b(TestTiffOrder::Little, "IIRO");
  b.FirstIfd(8).Directory(8, {TiffLong(273, 64), TiffLong(279, 1000)});
  TXMemoryStream stream(b.File());
  TXSearch search(&stream);
  TXDRScanFormatORF orf;
  EXPECT_EQ(orf.FindEnd(search, 0), 1063);
  EXPECT_EQ(orf.CurrentExtension(), ".orf");
}

TEST(TiffFormatTest, NoDirectoryOrOneBeyondTheSourceIsNoFile) {
  TiffBuilder none(TestTiffOrder::Little);
  none.PadTo(64);
  EXPECT_EQ(FindEndOf(none.File()).Last, -1);

  TiffBuilder beyond(TestTiffOrder::Big);
  beyond.FirstIfd(5000).PadTo(64);
  ClearError();
  EXPECT_EQ(FindEndOf(beyond.File()).Last, -1);
  EXPECT_EQ(GetErrorCode(), errReadPastEnd);
  ClearError();

  // A directory that starts inside but whose entries run past the end.
  TiffBuilder cut(TestTiffOrder::Little);
  cut.FirstIfd(8).Directory(8, {TiffLong(273, 8), TiffLong(279, 10)});
  std::vector<uint8_t> bytes = cut.File();
  bytes.resize(20);
  EXPECT_EQ(FindEndOf(bytes).Last, -1);
  ClearError();

  EXPECT_EQ(FindEndOf({'I', 'X', 0x2A, 0, 8, 0, 0, 0}).Last, -1);
}

// Files in which one kind of reference reaches furthest; the file end is 9000.
struct Reach {
  const char* name;
  std::vector<uint8_t> (*build)(TestTiffOrder);
};

const Reach kReaches[] = {
    {"strip list of shorts",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffAt(273, kTestTiffShort, 3, 100), TiffAt(279, kTestTiffShort, 3, 120)});
       b.Shorts(100, {500, 8000, 600}).Shorts(120, {10, 1000, 10});
       return b.File();
     }},
    {"tile lists",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffAt(324, kTestTiffLong, 4, 100), TiffAt(325, kTestTiffLong, 4, 120)});
       b.Longs(100, {500, 8500, 600, 700}).Longs(120, {10, 500, 10, 10});
       return b.File();
     }},
    {"tile in the entry",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffLong(324, 8000), TiffLong(325, 1000)});
       return b.File();
     }},
    {"second SubIFD",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffAt(330, kTestTiffLong, 2, 100)});
       b.Longs(100, {200, 300});
       b.Directory(200, {TiffLong(273, 400), TiffLong(279, 10)});
       b.Directory(300, {TiffLong(273, 8000), TiffLong(279, 1000)});
       return b.File();
     }},
    {"JPEG preview beside a strip",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffLong(273, 100), TiffLong(279, 10), TiffLong(513, 8000),
                                   TiffLong(514, 1000)});
       return b.File();
     }},
    {"EXIF entry",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffLong(34665, 100)});
       b.Directory(100, {TiffAt(37500, kTestTiffUndefined, 1000, 8000)});
       return b.File();
     }},
    {"interoperability IFD named in the EXIF IFD",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffLong(34665, 100)});
       b.Directory(100, {TiffLong(40965, 200)});
       b.Directory(200, {TiffAt(1, kTestTiffAscii, 999, 8000)});  // text ends one further
       return b.File();
     }},
    {"GPS IFD",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffLong(34853, 100)});
       b.Directory(100, {TiffAt(2, 5, 125, 8000)});  // latitude rationals, 8 bytes each
       return b.File();
     }},
    {"second directory of the chain",
     [](TestTiffOrder o) {
       TiffBuilder b(o);
       b.FirstIfd(8).Directory(8, {TiffLong(273, 100), TiffLong(279, 10)}, 100);
       b.Directory(100, {TiffLong(273, 8000), TiffLong(279, 1000)});
       return b.File();
     }},
};

TEST(TiffFormatTest, EveryKindOfReferenceCountsTowardsTheEnd) {
  for (const Reach& r : kReaches) {
    for (TestTiffOrder order : kOrders) {
      std::vector<uint8_t> file = r.build(order);
      file.resize(9000, 0);
      EXPECT_EQ(FindEndOf(file).Last, 8999) << r.name << " " << static_cast<int>(order);
    }
  }
}

TEST(TiffFormatTest, EndsAreSummedIn32Bits) {
  // No TIFF reaches past 4 GiB: 0xFFFFFF00 + 0x200 wraps to 0x100, and the
  // directory itself (up to byte 26) is then the end.
  TiffBuilder b(TestTiffOrder::Little);
  b.FirstIfd(8).Directory(8, {TiffLong(273, 0xFFFFFF00), TiffLong(279, 0x200)});
  EXPECT_EQ(FindEndOf(b.File()).Last, 0x100 - 1);
}

}  // namespace
