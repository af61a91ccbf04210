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

TEST(QuickTimeFormatTest, RunsOfKnownAtomsAndTheirBrand) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Outcome expected;
  };
  const Case cases[] = {
      {"QuickTime brand",
       Concat({QtFtyp(), Atom("moov", 1000), AtomHeader("mdat", 5000000)}),
       {5001024 - 1, ".mov"}},
      {"ISO brands with mp41",
       Concat({FtypAtom("isom", 512, {"isom", "mp41"}), Atom("moov", 1000), Atom("free", 8), Atom("mdat", 3000)}),
       {24 + 1000 + 8 + 3000 - 1, ".mp4"}},
      {"wide atom ends the run", Concat({QtFtyp(), Atom("wide", 8), Atom("mdat", 100)}),
       {24 - 1, ".mov"}},
      {"64-bit mdat skipped whole",
       Concat({FtypAtom("isom", 0, {"isom", "mp42"}), AtomHeader("mdat", 5368709120, true)}),
       {24 + 5368709120 - 1, ".mp4"}},
      {"skip signature with uuid",
       Concat({Atom("skip", 0x118), Atom("uuid", 64), Atom("moov", 200)}), {0x118 + 64 + 200 - 1, ".mov"}},
      {"atom shorter than its header ends the run",
       Concat({QtFtyp(), Atom("moov", 100), AtomHeader("free", 4)}), {124 - 1, ".mov"}},
      {"extended length shorter than its header",
       Concat({QtFtyp(), AtomHeader("mdat", 12, true)}), {24 - 1, ".mov"}},
      {"extended length beyond 63 bits",
       Concat({QtFtyp(), AtomHeader("mdat", 0x8000000000000000u, true)}), {24 - 1, ".mov"}},
      {"extended length overflowing with the start",
       Concat({QtFtyp(), AtomHeader("mdat", 0x7FFFFFFFFFFFFFF0u, true)}), {24 - 1, ".mov"}},
  };
  for (const Case& c : cases) {
    for (size_t shift : {0, 4096}) {
      Outcome expected = c.expected;
      expected.Last += static_cast<int64_t>(shift);
      EXPECT_EQ(FindEndOf(c.file, shift), expected) << c.name << " at " << shift;
    }
  }
}

TEST(QuickTimeFormatTest, BrandTextIsReadOnlyInPart) {
  // An ftyp claiming 4 GiB: its brand is looked for in the first bytes only.
  std::vector<uint8_t> file = Concat({Atom("skip", 0x118), AtomHeader("ftyp", 0xFFFFFFF0)});
  for (char c : std::string("mp42")) file.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(FindEndOf(file), (Outcome{int64_t{0x118} + 0xFFFFFFF0 - 1, ".mp4"}));
}

TEST(QuickTimeFormatTest, StartsOnlyAtASignatureAndAnMp4ObjectStartsAsMov) {
  EXPECT_EQ(FindEndOf(Concat({Atom("moov", 100), Atom("mdat", 100)})).Last, -1);
  EXPECT_EQ(FindEndOf(Concat({AtomHeader("ftyp", 0x30), Atom("mdat", 100)})).Last, -1);
  // A file named .mp4 whose brand says QuickTime is a movie.
  EXPECT_EQ(FindEndOf<TXDRScanFormatMP4>(QtFtyp()), (Outcome{23, ".mov"}));
}

TEST(QuickTimeFormatTest, AStoppedWorkerEndsTheRunWithNothing) {
  const std::vector<uint8_t> file = Concat({QtFtyp(), Atom("moov", 100)});
  TXMemoryStream stream(file);
  TXRef<TXCustomWorker> worker = MakeCounted<TXCustomWorker>(TXCountMode::cmCounted);
  worker->Cancel();
  TXSearch search(&stream, worker.get());
  EXPECT_EQ(TXDRScanFormatMOV().FindEnd(search, 0), -1);
}

}  // namespace
