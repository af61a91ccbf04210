// QuickTime and MP4 files: the run of known atoms from the signature on.
#include "recovery/formats/quicktime_format.h"

#include <gtest/gtest.h>

#include "core/object/object.h"
#include "core/engine/worker.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/quicktime_builder.h"

namespace {

struct Outcome {
  int64_t Last;
  std::string Extension;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  // Lets gtest print a failing Outcome as its last byte and extension.
  friend void PrintTo(const Outcome& o, std::ostream* out) { *out << o.Last << " " << o.Extension; }
};

template <class Format = TXDRScanFormatMOV>
Outcome FindEndOf(std::vector<uint8_t> file, size_t shift = 0) {
  std::vector<uint8_t> bytes(shift, 0);
  bytes.insert(bytes.end(), file.begin(), file.end());
  const std::vector<uint8_t> tail = NoiseBytes(1000, 11);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  TXMemoryStream stream(bytes);
  TXSearch search(&stream);
  Format format;
  return {format.FindEnd(search, static_cast<int64_t>(shift)), std::string(format.CurrentExtension())};
}

// A 24-byte ftyp with the QuickTime brand.
std::vector<uint8_t> QtFtyp() { return FtypAtom("qt  ", 0x20050300, {"qt  ", "    "}); }

// A short header is 8 bytes with a 32-bit length. An extended one is 16 bytes with a 64-bit
// length. Spans cut to 12 or 7 bytes hold neither and are refused.
TEST(QuickTimeFormatTest, DecodesShortAndExtendedHeaders) {
  const std::vector<uint8_t> plain = AtomHeader("moov", 1000);
  auto h = DecodeAtomHeader(plain);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Length, 1000u);
  EXPECT_EQ(h->HeaderSize, 8u);
  const std::vector<uint8_t> wide = AtomHeader("mdat", 5368709120, /*extended=*/true);
  h = DecodeAtomHeader(wide);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Length, 5368709120u);
  EXPECT_EQ(h->HeaderSize, 16u);
  EXPECT_FALSE(DecodeAtomHeader(std::span(wide.data(), 12)));
  EXPECT_FALSE(DecodeAtomHeader(std::span(plain.data(), 7)));
}

// Each expected last byte is the sum of the run's atom lengths minus one; the wide atom case is 24
// + 8 + 100 + 50 - 1. The last four cases append a bad header to the 224-byte movie, so the run
// ends at byte 223.
TEST(QuickTimeFormatTest, RunsOfKnownAtomsAndTheirBrand) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Outcome expected;
  };
  // ftyp, moov and mdat: 224 bytes.
  const std::vector<uint8_t> movie = Concat({QtFtyp(), Atom("moov", 100), Atom("mdat", 100)});
  const Case cases[] = {
      {"QuickTime brand",
       Concat({QtFtyp(), Atom("moov", 1000), Atom("mdat", 5000000)}),
       {5001024 - 1, ".mov"}},
      {"ISO brands with mp41",
       Concat({FtypAtom("isom", 512, {"isom", "mp41"}), Atom("moov", 1000), Atom("free", 8), Atom("mdat", 3000)}),
       {24 + 1000 + 8 + 3000 - 1, ".mp4"}},
      {"wide atom inside the run", Concat({QtFtyp(), Atom("wide", 8), Atom("mdat", 100), Atom("moov", 50)}),
       {24 + 158 - 1, ".mov"}},
      {"64-bit mdat inside the source",
       Concat({FtypAtom("isom", 0, {"isom", "mp42"}), Atom("moov", 40), Atom("mdat", 3000, true)}),
       {24 + 40 + 3000 - 1, ".mp4"}},
      {"skip signature with uuid",
       Concat({Atom("skip", 0x118), Atom("uuid", 64), Atom("moov", 200), Atom("mdat", 30)}),
       {0x118 + 64 + 200 + 30 - 1, ".mov"}},
      {"atom shorter than its header ends the run", Concat({movie, AtomHeader("free", 4)}), {224 - 1, ".mov"}},
      {"extended length shorter than its header", Concat({movie, AtomHeader("free", 12, true)}), {224 - 1, ".mov"}},
      {"extended length beyond 63 bits",
       Concat({movie, AtomHeader("free", 0x8000000000000000u, true)}), {224 - 1, ".mov"}},
      {"extended length overflowing with the start",
       Concat({movie, AtomHeader("free", 0x7FFFFFFFFFFFFFF0u, true)}), {224 - 1, ".mov"}},
  };
  // Every case runs at offsets 0 and 4096, and the expected last byte moves with the start.
  for (const Case& c : cases) {
    for (size_t shift : {0, 4096}) {
      Outcome expected = c.expected;
      expected.Last += static_cast<int64_t>(shift);
      EXPECT_EQ(FindEndOf(c.file, shift), expected) << c.name << " at " << shift;
    }
  }
}

TEST(QuickTimeFormatTest, StartsOnlyAtAnOpeningBoxAndAnMp4ObjectStartsAsMov) {
  EXPECT_EQ(FindEndOf(Concat({Atom("moov", 100), Atom("mdat", 100)})), (Outcome{199, ".mov"}));
  EXPECT_EQ(FindEndOf(Concat({Atom("uuid", 100), Atom("moov", 100), Atom("mdat", 100)})).Last, -1);
  EXPECT_EQ(FindEndOf(Concat({AtomHeader("ftyp", 0x30), Atom("mdat", 100)})).Last, -1);
  // A file named .mp4 whose brand says QuickTime is a movie.
  EXPECT_EQ(FindEndOf<TXDRScanFormatMP4>(Concat({QtFtyp(), Atom("moov", 100), Atom("mdat", 100)})),
            (Outcome{223, ".mov"}));
}

// The worker is cancelled before the search, so even a well-formed start gives -1.
TEST(QuickTimeFormatTest, AStoppedWorkerEndsTheRunWithNothing) {
  const std::vector<uint8_t> file = Concat({QtFtyp(), Atom("moov", 100)});
  TXMemoryStream stream(file);
  TXRef<TXCustomWorker> worker = MakeCounted<TXCustomWorker>(TXCountMode::cmCounted);
  worker->Cancel();
  TXSearch search(&stream, worker.get());
  EXPECT_EQ(TXDRScanFormatMOV().FindEnd(search, 0), -1);
}

}  // namespace
