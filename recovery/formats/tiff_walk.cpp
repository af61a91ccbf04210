#include "recovery/formats/tiff_walk.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/engine/worker_intf.h"
#include "recovery/formats/search_bytes.h"
#include "recovery/formats/tiff_entry.h"

namespace {

constexpr uint16_t kTagSensorWidth = 2;
constexpr uint16_t kTagSensorHeight = 3;
constexpr uint16_t kTagPanasonicJpeg = 46;
constexpr uint16_t kTagMake = 271;
constexpr uint16_t kTagModel = 272;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagPanasonicRawOffset = 280;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagSubIfds = 330;
constexpr uint16_t kTagJpegOffset = 513;
constexpr uint16_t kTagJpegLength = 514;
constexpr uint16_t kTagExifIfd = 34665;
constexpr uint16_t kTagGpsIfd = 34853;
constexpr uint16_t kTagInteropIfd = 40965;
constexpr uint16_t kTagDngVersion = 50706;

constexpr uint32_t kNoStrip = 0xFFFFFFFF;
// An end candidate is an offset plus a length as the file's own 32-bit
// fields sum them: a header claiming more than 4 GiB wraps, as every reader
// of such a file would.
uint64_t Sum32(uint64_t a, uint64_t b) { return static_cast<uint32_t>(a + b); }

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Offsets or lengths of strips, tiles or a JPEG: held in the entry or listed elsewhere.
struct TXTiffList {
  uint32_t Count = 0;        // elements
  uint32_t ElementSize = 4;  // 2 or 4 bytes
  bool InEntry = true;
  std::array<uint32_t, 4> Inline{};
  uint32_t Offset = 0;
};

TXTiffList ListOf(const TXTiffEntry& e) {
  TXTiffList list;
  list.ElementSize = TiffTypeSize(e.Type) == 2 ? 2 : 4;
  list.InEntry = !e.OutOfLine();
  list.Offset = e.Field;
  list.Inline = e.Inline;
  list.Inline[0] = e.Value;
  // An entry holds at most two 16-bit elements, otherwise one value.
  list.Count = list.InEntry ? std::min<uint32_t>(e.Count, list.ElementSize == 2 ? 2 : 1) : e.Count;
  return list;
}

TXTiffList SingleValue(uint32_t value) {
  TXTiffList list;
  list.Count = 1;
  list.Inline[0] = value;
  return list;
}

// The value itself for one directory, else 32-bit offsets where the value points.
TXTiffList SubIfdListOf(const TXTiffEntry& e) {
  TXTiffList list;
  list.Count = e.Count;
  list.InEntry = e.Count == 1;
  list.Inline[0] = e.Value;
  list.Offset = e.Field;
  return list;
}

struct TXTiffRun {
  std::optional<TXTiffList> Offsets;
  std::optional<TXTiffList> Lengths;
};

// What one directory collects before its lists are read.
struct TXTiffDirectory {
  TXTiffRun Strips, Jpeg, Tiles;
  uint32_t SensorWidth = 0, SensorHeight = 0;
  std::optional<TXTiffList> SubIfds;
  uint64_t End = 0;
};

struct TXTiffAbort {
  TXTiffWalkStatus Status;
};

class TXTiffWalker {
 public:
  TXTiffWalker(TXSearch& search, int64_t start, TXByteOrder order, bool rw2)
      : Search_(search), Start_(start), Order_(order), Rw2_(rw2), Size_(SearchSourceSize(search)) {}

  TXTiffWalkResult Result;
  std::string Make, Model;  // the entries last read
  uint32_t ExifIfd = 0, GpsIfd = 0, InteropIfd = 0;

  uint32_t U32At(uint64_t offset) {
    std::array<uint8_t, 4> b{};
    Read(offset, b);
    return ReadU32(b.data(), Order_);
  }

  // The end of the directory at `d` and what it reaches; 0 for a directory
  // already walked or beyond the budget, whose chain then ends.
  uint64_t WalkDirectory(uint32_t d, int depth, uint32_t* next) {
    if (next != nullptr) *next = 0;
    // A directory reached a second time (a SubIFD that is also in the chain)
    // adds nothing, but its chain goes on; the chain's own set cuts true loops.
    if (const auto seen = NextOf_.find(d); seen != NextOf_.end()) {
      if (next != nullptr) *next = seen->second;
      return 0;
    }
    if (DirectoriesLeft_ == 0) return 0;
    --DirectoriesLeft_;
    NextOf_[d] = 0;
    std::array<uint8_t, 2> countBytes{};
    Read(d, countBytes);
    const uint32_t n = ReadU16(countBytes.data(), Order_);
    // No camera writes more entries than this in a whole file; a hostile
    // header could otherwise cost seconds per sector.
    if (n > EntriesLeft_) throw TXTiffAbort{TXTiffWalkStatus::TooLarge};
    EntriesLeft_ -= n;
    // The walk would fail at the first entry past the end anyway.
    Require(d, 2 + uint64_t{kTiffEntrySize} * n + 4);
    TXTiffDirectory dir;
    for (uint32_t i = 0; i < n; ++i) {
      std::array<uint8_t, kTiffEntrySize> bytes{};
      Read(uint64_t{d} + 2 + uint64_t{kTiffEntrySize} * i, bytes);
      Handle(DecodeTiffEntry(bytes, Order_), dir);
    }
    const uint32_t following = U32At(uint64_t{d} + 2 + uint64_t{kTiffEntrySize} * n);
    NextOf_[d] = following;
    if (next != nullptr) *next = following;

    const uint64_t panasonicLength =
        Rw2_ ? uint64_t{dir.SensorWidth} * dir.SensorHeight * 2 : 0;
    uint64_t end = dir.End;
    end = std::max(end, RunEnd(dir.Strips, panasonicLength));
    end = std::max(end, RunEnd(dir.Jpeg, 0));
    end = std::max(end, RunEnd(dir.Tiles, 0));
    if (dir.SubIfds && depth < kMaxTiffSubIfdDepth) {
      const TXTiffList& subs = *dir.SubIfds;
      Prepare(subs, subs.Count);
      for (uint32_t i = 0; i < subs.Count && DirectoriesLeft_ > 0; ++i) {
        const uint32_t sub = Element(subs, i);
        if (sub != 0) end = std::max(end, WalkDirectory(sub, depth + 1, nullptr));
      }
    }
    return end;
  }

 private:
  void Read(uint64_t offset, std::span<uint8_t> out) {
    if (!ReadSearchBytes(Search_, Start_ + static_cast<int64_t>(offset), out)) throw Failure();
  }

  TXTiffAbort Failure() const {
    return {ShouldStop(Search_.Worker()) ? TXTiffWalkStatus::Stopped : TXTiffWalkStatus::PastEnd};
  }

  // Fails unless `length` bytes from `offset` lie within the source.
  void Require(uint64_t offset, uint64_t length) const {
    if (static_cast<uint64_t>(Start_) + offset + length > static_cast<uint64_t>(Size_))
      throw TXTiffAbort{TXTiffWalkStatus::PastEnd};
  }

  // Checks an elsewhere-listed list before its first `count` elements are read.
  void Prepare(const TXTiffList& list, uint32_t count) {
    if (list.InEntry || count == 0) return;
    if (count > ElementsLeft_) throw TXTiffAbort{TXTiffWalkStatus::TooLarge};
    ElementsLeft_ -= count;
    Require(list.Offset, uint64_t{count} * list.ElementSize);
  }

  uint32_t Element(const TXTiffList& list, uint32_t i) {
    if (list.InEntry) return i < list.Inline.size() ? list.Inline[i] : 0;
    const uint64_t at = uint64_t{list.Offset} + uint64_t{i} * list.ElementSize;
    std::array<uint8_t, 4> b{};
    if (list.ElementSize == 2) {
      Read(at, std::span<uint8_t>(b.data(), 2));
      return ReadU16(b.data(), Order_);
    }
    Read(at, b);
    return ReadU32(b.data(), Order_);
  }

  // The largest offset + length of a run; a lone Panasonic raw offset without
  // a length is followed by `panasonicLength` bytes.
  uint64_t RunEnd(const TXTiffRun& run, uint64_t panasonicLength) {
    if (!run.Offsets) return 0;
    const TXTiffList& offsets = *run.Offsets;
    Prepare(offsets, offsets.Count);
    uint32_t lengthCount = 0;
    if (run.Lengths) {
      lengthCount = std::min(run.Lengths->Count, offsets.Count);
      if (!run.Lengths->InEntry) Require(run.Lengths->Offset, uint64_t{lengthCount} * run.Lengths->ElementSize);
    }
    uint64_t end = 0;
    for (uint32_t i = 0; i < offsets.Count; ++i) {
      const uint32_t offset = Element(offsets, i);
      uint64_t length = i < lengthCount ? Element(*run.Lengths, i) : 0;
      if (offsets.Count == 1 && length == 0) length = panasonicLength;
      if (offset > 0) end = std::max(end, Sum32(offset, length));
    }
    return end;
  }

  // The first element of the entry's data, read as one element of its type.
  uint32_t FirstValue(const TXTiffEntry& e) {
    if (!e.OutOfLine()) return e.Value;
    const uint32_t size = TiffTypeSize(e.Type);
    std::array<uint8_t, 4> b{};
    Read(e.Field, std::span<uint8_t>(b.data(), std::min<uint32_t>(size, 4)));
    return size == 1 ? b[0] : size == 2 ? ReadU16(b.data(), Order_) : ReadU32(b.data(), Order_);
  }

  // Upper-cased text of Make or Model; long ones are read only in part.
  std::string Text(const TXTiffEntry& e) {
    std::string text;
    if (!e.OutOfLine()) {
      text.assign(e.FieldBytes.begin(), e.FieldBytes.begin() + std::min<uint64_t>(e.Count, 4));
    } else {
      text.resize(std::min<uint64_t>(e.Count, kMaxTiffTextRead));
      Read(e.Field, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
    }
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  }

  void OtherTag(const TXTiffEntry& e, TXTiffDirectory& dir) {
    if (!e.OutOfLine()) return;
    const uint64_t ascii = e.Type == kTiffTypeAscii ? 1 : 0;
    dir.End = std::max(dir.End, Sum32(e.Field, e.DataSize() + ascii));
  }

  void TakeThumbnail(uint32_t offset) {
    if (Result.ThumbnailOffset == 0) Result.ThumbnailOffset = offset;
  }

  void Handle(const TXTiffEntry& e, TXTiffDirectory& dir) {
    switch (e.Tag) {
      // Tags 2 and 3 mean other things in GPS and interoperability IFDs,
      // whose data still belongs to the file.
      case kTagSensorWidth: dir.SensorWidth = e.Value; return OtherTag(e, dir);
      case kTagSensorHeight: dir.SensorHeight = e.Value; return OtherTag(e, dir);
      case kTagPanasonicJpeg:
        if (Rw2_) TakeThumbnail(e.Value);
        // The preview's bytes belong to the file wherever they lie.
        OtherTag(e, dir);
        return;
      case kTagMake:
      case kTagModel: {
        (e.Tag == kTagMake ? Make : Model) = Text(e);
        // Text held in the entry has no offset to end at.
        if (e.OutOfLine()) dir.End = std::max(dir.End, Sum32(e.Field, e.Count));
        return;
      }
      case kTagStripOffsets:
        if (e.Value == kNoStrip) return;
        dir.Strips.Offsets = ListOf(e);
        Result.Strips = true;
        if (Result.ThumbnailOffset == 0) TakeThumbnail(FirstValue(e));
        return;
      case kTagStripByteCounts:
        dir.Strips.Lengths = ListOf(e);
        if (!e.OutOfLine() && e.Value > 0) Result.SingleStripLength = e.Value;
        return;
      case kTagPanasonicRawOffset:
        if (!Rw2_) return OtherTag(e, dir);
        Result.Strips = true;
        dir.Strips.Offsets = SingleValue(e.Value);
        return;
      case kTagTileOffsets: dir.Tiles.Offsets = ListOf(e); return;
      case kTagTileByteCounts: dir.Tiles.Lengths = ListOf(e); return;
      case kTagSubIfds:
        if (Contains(Model, "DSLR-A100"))
          Result.A100RawOffset = e.Value;
        else
          dir.SubIfds = SubIfdListOf(e);
        return;
      case kTagJpegOffset: {
        if (e.Value == kNoStrip) return;
        // Kept apart from the strips so that neither hides the other's end.
        dir.Jpeg.Offsets = ListOf(e);
        const uint32_t first = FirstValue(e);
        Result.JpegOffset = first;
        TakeThumbnail(first);
        return;
      }
      case kTagJpegLength: dir.Jpeg.Lengths = ListOf(e); return;
      case kTagExifIfd: ExifIfd = e.Value; return;
      case kTagGpsIfd: GpsIfd = e.Value; return;
      case kTagInteropIfd: InteropIfd = e.Value; return;
      case kTagDngVersion: Result.Dng = true; return;
      default: OtherTag(e, dir); return;
    }
  }

  TXSearch& Search_;
  int64_t Start_;
  TXByteOrder Order_;
  bool Rw2_;
  int64_t Size_;
  std::unordered_map<uint32_t, uint32_t> NextOf_;  // walked directories and their next offsets
  int DirectoriesLeft_ = kMaxTiffDirectories;
  uint32_t EntriesLeft_ = kMaxTiffEntries;
  uint64_t ElementsLeft_ = kMaxTiffListElements;
};

TXTiffHeaderKind HeaderKindOf(std::span<const uint8_t, 4> b) {
  if (b[0] == 'I' && b[1] == 'I' && b[2] == 'U' && b[3] == 0) return TXTiffHeaderKind::Panasonic;
  if (b[0] == 'I' && b[1] == 'I' && b[2] == 'R' && b[3] == 'O') return TXTiffHeaderKind::Olympus;
  return TXTiffHeaderKind::Standard;
}

}  // namespace

TXTiffWalkResult WalkTiff(TXSearch& search, int64_t start, bool rw2) {
  TXTiffWalkResult failed;
  std::array<uint8_t, 4> header{};
  if (!ReadSearchBytes(search, start, header)) {
    failed.Status = ShouldStop(search.Worker()) ? TXTiffWalkStatus::Stopped : TXTiffWalkStatus::NotTiff;
    return failed;
  }
  const std::optional<TXByteOrder> order = DecodeTiffByteOrder(std::span<const uint8_t, 2>(header.data(), 2));
  if (!order) {
    failed.Status = TXTiffWalkStatus::NotTiff;
    return failed;
  }
  TXTiffWalker walker(search, start, *order, rw2);
  TXTiffWalkResult& r = walker.Result;
  try {
    r.Chain.Header = HeaderKindOf(header);
    std::unordered_set<uint32_t> chain;  // cuts cycles in the chain itself
    for (uint32_t d = walker.U32At(4); d != 0 && chain.insert(d).second;) {
      uint32_t next = 0;
      r.FileEnd = std::max(r.FileEnd, walker.WalkDirectory(d, 0, &next));
      d = next;
    }
    r.Chain.Make = walker.Make;
    r.Chain.Model = walker.Model;
    r.Chain.Dng = r.Dng;
    r.Chain.Strips = r.Strips;
    r.Chain.SingleStripLength = r.SingleStripLength;
    // The interoperability IFD is usually named inside the EXIF IFD, so each
    // offset is taken only when its turn comes.
    for (uint32_t* ifd : {&walker.ExifIfd, &walker.GpsIfd, &walker.InteropIfd})
      if (*ifd != 0) r.FileEnd = std::max(r.FileEnd, walker.WalkDirectory(*ifd, 0, nullptr));
  } catch (const TXTiffAbort& abort) {
    failed.Status = abort.Status;
    return failed;
  }
  return r;
}

uint8_t IdentifyTiff(const TXTiffIdentity& id) {
  if (id.Dng) return 2;
  if (Contains(id.Make, "NIKON")) return 4;
  if (Contains(id.Make, "PENTAX")) return 6;
  if (Contains(id.Make, "CANON")) return 3;
  if (Contains(id.Make, "SONY")) {
    if (Contains(id.Model, "DSLR-A")) return 8;
    if (Contains(id.Model, "DSC-R1")) return 10;
    if (!id.Strips && id.SingleStripLength > 0) return 9;
    return 1;
  }
  if (id.Header == TXTiffHeaderKind::Panasonic) return 13;
  if (id.Header == TXTiffHeaderKind::Olympus) return 5;
  return 1;
}
