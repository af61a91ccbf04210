// The ISO media box walk: kinds by brand, the shapes a file may open with,
// where the run ends, and hostile sizes.
#include "recovery/formats/iso_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "recovery/formats/quicktime_format.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/quicktime_builder.h"

namespace {

// A source of `size` bytes: `head`, then zeros; lets a box of gigabytes lie
// inside the source without the memory.
class HeadStream : public TXStream {
 public:
  HeadStream(std::vector<uint8_t> head, int64_t size) : Head_(std::move(head)), Size_(size) {}
  // Reads are clamped to the bytes left before Size_ and never go below 0. Bytes past Head_ read
  // as zeros, so no memory is needed for them.
  int64_t Read(void* buffer, int64_t count) override {
    count = std::max<int64_t>(0, std::min(count, Size_ - Position_));
    auto* out = static_cast<uint8_t*>(buffer);
    for (int64_t i = 0; i < count; ++i) {
      const int64_t at = Position_ + i;
      out[i] = at < static_cast<int64_t>(Head_.size()) ? Head_[static_cast<size_t>(at)] : 0;
    }
    Position_ += count;
    return count;
  }
  // Writing is refused with -1.
  int64_t Write(const void*, int64_t) override { return -1; }
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override {
    // The new position is clamped into 0 to Size_, so seeking past either end stops at it.
    const int64_t base = origin == TXSeekOrigin::Beginning ? 0 : origin == TXSeekOrigin::Current ? Position_ : Size_;
    Position_ = std::clamp<int64_t>(base + offset, 0, Size_);
    return Position_;
  }
  int64_t GetSize() override { return Size_; }
  // The size is fixed at construction, and SetSize leaves it as it is.
  void SetSize(int64_t) override {}

 private:
  std::vector<uint8_t> Head_;
  int64_t Size_;
  int64_t Position_ = 0;
};

// The last byte and the extension of one FindEnd, printed by gtest when a comparison fails.
struct Outcome {
  int64_t Last;
  std::string Extension;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend void PrintTo(const Outcome& o, std::ostream* out) { *out << o.Last << " " << o.Extension; }
};

Outcome FindEndIn(TXStream& stream, int64_t start) {
  TXSearch search(&stream);
  TXDRScanFormatMOV format;
  const int64_t last = format.FindEnd(search, start);
  // The extension is only read when a file was found and is empty otherwise.
  return {last, last < 0 ? "" : std::string(format.CurrentExtension())};
}

// The file at `shift` with noise behind it.
Outcome FindEndOf(const std::vector<uint8_t>& file, size_t shift = 0) {
  // The file starts after shift zero bytes and is followed by 1000 bytes of noise (seed 11). A
  // correct end therefore stops before the noise.
  std::vector<uint8_t> bytes(shift, 0);
  bytes.insert(bytes.end(), file.begin(), file.end());
  const std::vector<uint8_t> tail = NoiseBytes(1000, 11);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  TXMemoryStream stream(bytes);
  return FindEndIn(stream, static_cast<int64_t>(shift));
}

// 300 + 2000 = 2300 bytes.
std::vector<uint8_t> Movie() { return Concat({Atom("moov", 300), Atom("mdat", 2000)}); }

TEST(IsoMediaTest, BrandsNameTheKind) {
  struct Case {
    std::vector<uint8_t> ftyp;
    const char* extension;
  };
  // Each file is placed 1024 bytes in, so its last byte is 1024 + size - 1. An unknown major brand
  // defers to the compatible brands. When none of those is known either, the kind is .mov.
  const Case cases[] = {
      {FtypAtom("qt  ", 0x20050300, {"qt  "}), ".mov"},
      {FtypAtom("isom", 512, {"isom", "iso2", "avc1", "mp41"}), ".mp4"},
      {FtypAtom("mp42", 0, {"mp42", "isom"}), ".mp4"},
      {FtypAtom("avc1", 0, {}), ".mp4"},
      {FtypAtom("3gp4", 0, {"isom", "3gp4"}), ".3gp"},
      {FtypAtom("3g2a", 0, {"3g2a"}), ".3gp"},
      {FtypAtom("M4V ", 1, {"M4V ", "M4A ", "mp42", "isom"}), ".m4v"},
      {FtypAtom("crx ", 1, {"crx ", "isom"}), ".cr3"},
      {FtypAtom("XAVC", 0, {"XAVC", "mp42", "iso2"}), ".mp4"},  // unknown major: the compatible brands decide
      {FtypAtom("abcd", 0, {"efgh"}), ".mov"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = Concat({c.ftyp, Movie()});
    EXPECT_EQ(FindEndOf(file, 1024), (Outcome{1024 + static_cast<int64_t>(file.size()) - 1, c.extension}))
        << c.extension;
  }
  // Pictures need their meta box; HEIF brands.
  const auto picture = [](std::vector<uint8_t> ftyp) {
    return FindEndOf(Concat({ftyp, Atom("meta", 200), Atom("mdat", 500)})).Extension;
  };
  EXPECT_EQ(picture(FtypAtom("heic", 0, {"mif1", "heic"})), ".heic");
  EXPECT_EQ(picture(FtypAtom("mif1", 0, {"mif1", "heic"})), ".heic");
  EXPECT_EQ(picture(FtypAtom("mif1", 0, {"mif1"})), ".heic");
  EXPECT_EQ(picture(FtypAtom("msf1", 0, {"msf1", "hevc"})), ".heic");
  EXPECT_EQ(picture(FtypAtom("avif", 0, {"avif", "mif1", "miaf"})), ".avif");
  EXPECT_EQ(picture(FtypAtom("mif1", 0, {"mif1", "avif", "miaf"})), ".avif");
}

// The ftyp sizes 16, 20, 24, 36 and 256 are header, major brand, minor word and 0, 1, 2, 5 or 60
// brands. Sizes below 16, not a multiple of 4, or above 256 stop the file from being found.
TEST(IsoMediaTest, FtypSizesFrom16To256InStepsOf4) {
  for (size_t brands : {0u, 1u, 2u, 5u, 60u}) {
    std::vector<uint8_t> ftyp = AtomHeader("ftyp", 16 + 4 * brands);
    for (const char* b : {"isom", "0000"}) ftyp.insert(ftyp.end(), b, b + 4);
    for (size_t i = 0; i < brands; ++i) ftyp.insert(ftyp.end(), {'m', 'p', '4', '1'});
    const std::vector<uint8_t> file = Concat({ftyp, Movie()});
    EXPECT_EQ(FindEndOf(file).Last, static_cast<int64_t>(file.size()) - 1) << ftyp.size();
  }
  for (uint32_t bad : {12u, 18u, 260u, 0x1000u}) {
    std::vector<uint8_t> ftyp = Atom("ftyp", bad);
    std::memcpy(ftyp.data() + 8, "isom", 4);
    EXPECT_EQ(FindEndOf(Concat({ftyp, Movie()})).Last, -1) << bad;
  }
}

TEST(IsoMediaTest, OpeningShapesAndWhereTheRunEnds) {
  const std::vector<uint8_t> ftyp = FtypAtom("qt  ", 0, {"qt  ", "    "});  // 24 bytes
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int64_t last;  // -1: no file
  };
  // In the first case the end is 24 + 8 + 900 + 100 = 1032 bytes in, which is last byte 1031. A
  // second ftyp or an unknown box type ends the run before it. A run needs moov and mdat for
  // movies and meta for pictures, and it cannot open with meta or consist of one box.
  const Case cases[] = {
      {"wide then mdat then moov", Concat({ftyp, Atom("wide", 8), Atom("mdat", 900), Atom("moov", 100)}), 24 + 1008 - 1},
      {"moov first", Concat({Atom("moov", 300), Atom("free", 16), Atom("mdat", 700)}), 1016 - 1},
      {"mdat first", Concat({Atom("mdat", 700), Atom("moov", 300)}), 1000 - 1},
      {"wide first", Concat({Atom("wide", 8), Atom("mdat", 700), Atom("moov", 300)}), 1008 - 1},
      {"pnot, PICT, moov, mdat", Concat({Atom("pnot", 20), Atom("PICT", 400), Atom("moov", 100), Atom("mdat", 100)}), 620 - 1},
      {"every top-level type", Concat({ftyp, Atom("pdin", 20), Atom("moov", 100), Atom("meta", 40), Atom("uuid", 40),
                                       Atom("sidx", 40), Atom("styp", 16), Atom("moof", 60), Atom("mdat", 100),
                                       Atom("mfra", 30), Atom("junk", 12), Atom("skip", 8)}),
       24 + 20 + 100 + 40 + 40 + 40 + 16 + 60 + 100 + 30 + 12 + 8 - 1},
      {"a second ftyp is the next file", Concat({ftyp, Movie(), ftyp, Movie()}), 24 + 2300 - 1},
      {"unknown type ends the run", Concat({ftyp, Movie(), Atom("abcd", 100), Atom("free", 100)}), 24 + 2300 - 1},
      {"a lone ftyp is no file", Concat({ftyp, Atom("abcd", 100)}), -1},
      {"one box is no file", Concat({Atom("moov", 300), Atom("abcd", 100)}), -1},
      {"a movie without mdat", Concat({ftyp, Atom("moov", 300), Atom("free", 30)}), -1},
      {"a movie without moov", Concat({ftyp, Atom("mdat", 300)}), -1},
      {"a picture without meta", Concat({FtypAtom("heic", 0, {"mif1"}), Atom("mdat", 300), Atom("moov", 30)}), -1},
      {"meta cannot open a file", Concat({Atom("meta", 100), Atom("moov", 100), Atom("mdat", 100)}), -1},
  };
  for (const Case& c : cases)
    for (size_t shift : {0u, 512u}) {
      // Every case is run again 512 bytes in: the end moves by 512 and -1 stays -1.
      const int64_t expected = c.last < 0 ? -1 : c.last + static_cast<int64_t>(shift);
      EXPECT_EQ(FindEndOf(c.file, shift).Last, expected) << c.name << " at " << shift;
    }
}

TEST(IsoMediaTest, HostileSizesEndTheRunAtTheLastSoundBox) {
  const std::vector<uint8_t> head = Concat({FtypAtom("isom", 0, {"mp41"}), Atom("moov", 100), Atom("mdat", 200)});
  // The 20-byte ftyp with one brand, moov 100 and mdat 200 end at byte 319.
  const int64_t sound = static_cast<int64_t>(head.size()) - 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
  };
  // In each tail box header the size is unsound. It is 0, or 1 without the 8 further bytes of a
  // 64-bit size, or so large it overflows or passes the source, or 15 and 4, smaller than the 16-
  // and 8-byte headers they belong to. Each one ends the run at mdat's last byte.
  const Case cases[] = {
      {"size 0", AtomHeader("free", 0)},
      {"size 1 without room for the 64-bit size", std::vector<uint8_t>{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0}},
      {"64-bit size near 2^63", AtomHeader("free", 0x7FFFFFFFFFFFFFF8u, true)},
      {"64-bit size of 2^64 - 1", AtomHeader("free", 0xFFFFFFFFFFFFFFFFu, true)},
      {"64-bit size below its header", AtomHeader("free", 15, true)},
      {"size past the source", AtomHeader("free", 0xFFFFFF00)},
      {"size 4", AtomHeader("free", 4)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Concat({head, c.tail});
    // Nothing behind: the source ends with the box header.
    TXMemoryStream stream(file);
    EXPECT_EQ(FindEndIn(stream, 0).Last, sound) << c.name;
  }
  // A truncated mdat: the run ends before it, and without mdat there is no file.
  std::vector<uint8_t> cut = Concat({FtypAtom("isom", 0, {"mp41"}), Atom("moov", 100), Atom("mdat", 5000)});
  // With one byte missing, mdat no longer fits. The run then ends after moov, and without mdat
  // that is no file.
  cut.resize(cut.size() - 1);
  TXMemoryStream stream(cut);
  EXPECT_EQ(FindEndIn(stream, 0).Last, -1);
}

TEST(IsoMediaTest, BoxesOfGigabytesInsideTheSource) {
  // A 64-bit mdat of 5 GiB and an ftyp-less start, in a source that holds them.
  const std::vector<uint8_t> head =
      Concat({FtypAtom("isom", 0, {"isom", "mp42"}), Atom("moov", 100), AtomHeader("mdat", 5368709120, true)});
  // 24 + 100 + 5 GiB fits in 6 GiB. The second source is sized to end one byte before the mdat
  // does.
  HeadStream big(head, int64_t{6} << 30);
  EXPECT_EQ(FindEndIn(big, 0), (Outcome{24 + 100 + 5368709120 - 1, ".mp4"}));
  HeadStream small(head, 24 + 100 + 5368709120 - 1);
  EXPECT_EQ(FindEndIn(small, 0).Last, -1) << "one byte short";
}

TEST(IsoMediaTest, ATailOfTheRunWalkedBeforeIsNoFileOfItsOwn) {
  const std::vector<uint8_t> file =
      Concat({FtypAtom("isom", 0, {"mp41"}), Atom("free", 492), Atom("moov", 512), Atom("mdat", 4096)});
  TXMemoryStream stream(file);
  TXSearch search(&stream);
  TXDRScanFormatMOV first;
  EXPECT_EQ(first.FindEnd(search, 0), static_cast<int64_t>(file.size()) - 1);
  TXDRScanFormatMOV tail;
  // The same search remembers the run the first call walked, so a start inside it is not taken as
  // a new file.
  EXPECT_EQ(tail.FindEnd(search, 512), -1) << "moov at a sector start inside the file";
  // A fresh search has no memory of the run: the same start is a movie.
  TXSearch fresh(&stream);
  // From 512, moov and mdat reach the same last byte as the whole file.
  EXPECT_EQ(tail.FindEnd(fresh, 512), static_cast<int64_t>(file.size()) - 1);
}

TEST(IsoMediaTest, ChildBoxesStopAtTheParentsEndAndBrokenBoxes) {
  // The boxes lie at 0, 16 and 56, so THMB is 40 bytes from 16 to 56 and the bytes total 64.
  const std::vector<uint8_t> bytes = Concat({Atom("abcd", 16), Atom("THMB", 40), Atom("wxyz", 8)});
  TXMemoryStream stream(bytes);
  TXSearch search(&stream);
  const auto thmb = FindChildBox(search, 0, static_cast<int64_t>(bytes.size()), "THMB");
  ASSERT_TRUE(thmb);
  EXPECT_EQ(thmb->Offset, 16);
  EXPECT_EQ(thmb->Length, 40u);
  // A parent ending at 50 cuts through THMB, which ends at 56, so the box is not returned.
  EXPECT_FALSE(FindChildBox(search, 0, 50, "THMB")) << "THMB runs past the parent";
  EXPECT_FALSE(FindChildBox(search, 0, static_cast<int64_t>(bytes.size()), "none"));
  const std::vector<uint8_t> zero = Concat({AtomHeader("abcd", 0), Atom("THMB", 8)});
  TXMemoryStream zs(zero);
  TXSearch zsearch(&zs);
  // With a zero size the search cannot step over abcd, so it never reaches the THMB behind it.
  EXPECT_FALSE(FindChildBox(zsearch, 0, 16, "THMB")) << "a box of size 0 cannot be stepped over";
}

}  // namespace
