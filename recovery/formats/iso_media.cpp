/*
 * Recognizes ISO base media files on a raw source by walking their top-level boxes and naming the
 * kind from the ftyp brands. WalkIsoBoxes reads each 8- or 16-byte header with DecodeAtomHeader
 * and checks it against the type lists. It passes the ftyp payload to IsoFormatOfBrands and
 * tallies moov, mdat, meta and moof, and IsWholeIsoFile then judges that tally. The box starts of
 * a walked run go into the search's run memo, so a later start inside that run is reported as a
 * tail without a walk. FindChildBox walks headers the same way inside one box.
 */
#include "recovery/formats/iso_media.h"

#include <algorithm>

#include "recovery/formats/byte_order.h"
#include "recovery/formats/search_bytes.h"

namespace {

// Marks the run memo as this walker's.
constexpr uint32_t kIsoRunTag = 0x69736F21;

// The kind a single brand names, or 0.
uint8_t FormatOfBrand(std::string_view b) {
  // Each brand is exactly four bytes with trailing spaces, so "qt  " needs both of its spaces to
  // match.
  if (b == "qt  ") return kIdMov;
  if (b == "crx ") return kIdCr3;
  for (std::string_view heic : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
    if (b == heic) return kIdHeic;
  if (b == "avif" || b == "avis") return kIdAvif;
  if (b == "M4V " || b == "M4VH" || b == "M4VP") return kIdM4v;
  // Any brand that begins with 3gp or 3g2 counts, whatever its fourth byte.
  if (b.substr(0, 3) == "3gp" || b.substr(0, 3) == "3g2") return kId3gp;
  for (std::string_view mp4 : {"isom", "iso2", "iso4", "iso5", "iso6", "mp41", "mp42", "avc1", "dash"})
    if (b == mp4) return kIdMp4;
  return 0;
}

// mif1 and msf1 only say "some HEIF": a compatible brand may be more precise.
bool IsGenericHeif(std::string_view b) { return b == "mif1" || b == "msf1"; }

std::string_view BrandAt(std::span<const uint8_t> payload, size_t at) {
  // The caller keeps at + 4 within the payload; nothing is checked here.
  return {reinterpret_cast<const char*>(payload.data()) + at, 4};
}

}  // namespace

std::optional<TXAtomHeader> DecodeAtomHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return std::nullopt;
  TXAtomHeader h;
  h.Length = ReadU32(bytes.data(), TXByteOrder::Big);
  std::copy_n(reinterpret_cast<const char*>(bytes.data()) + 4, 4, h.Type.begin());
  // A 32-bit length of 1 means a 64-bit length follows in the next eight bytes. A length of 0 is
  // returned as it is, and callers reject it as shorter than its header.
  if (h.Length == 1) {
    if (bytes.size() < 16) return std::nullopt;
    h.Length = ReadU64(bytes.data() + 8, TXByteOrder::Big);
    h.HeaderSize = 16;
  }
  return h;
}

bool IsTopLevelBoxType(const TXBoxType& type) {
  for (std::string_view name : {"ftyp", "wide", "free", "skip", "mdat", "moov", "meta", "uuid", "pnot", "PICT",
                                "moof", "mfra", "sidx", "styp", "pdin", "junk"})
    if (TypeIs(type, name)) return true;
  return false;
}

bool IsOpeningBoxType(const TXBoxType& type) {
  for (std::string_view name : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"})
    if (TypeIs(type, name)) return true;
  return false;
}

uint8_t IsoFormatOfBrands(std::span<const uint8_t> payload) {
  if (payload.size() >= 4) {
    const std::string_view major = BrandAt(payload, 0);
    const uint8_t id = FormatOfBrand(major);
    // A major brand that names a specific kind wins outright; mif1 or msf1 only serve as the
    // fallback at the end.
    if (id != 0 && !IsGenericHeif(major)) return id;
    // Compatible brands begin at 8, after the major brand and the four-byte minor version.
    for (size_t at = 8; at + 4 <= payload.size(); at += 4) {
      const std::string_view brand = BrandAt(payload, at);
      const uint8_t other = FormatOfBrand(brand);
      // With a generic HEIF major, only AVIF overrides it. For example, mif1 with avif gives
      // kIdAvif, while mif1 with mp42 stays kIdHeic. With an unknown major (id 0), isom gives
      // kIdMp4.
      if (other != 0 && !IsGenericHeif(brand)) return id == kIdHeic && other != kIdAvif ? kIdHeic : other;
    }
    if (id != 0) return id;
  }
  // This point is reached when no brand names a kind or the payload is under four bytes. The text
  // mp4 is then searched anywhere in the payload, even across brand boundaries.
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  return text.find("mp4") != std::string_view::npos ? kIdMp4 : kIdMov;
}

bool IsIsoPictureFormat(uint8_t id) { return id == kIdHeic || id == kIdAvif; }

TXIsoBoxRun WalkIsoBoxes(TXSearch& search, int64_t start) {
  TXIsoBoxRun run;
  if (start < 0) return run;
  TXSearch::TXRunMemo& memo = search.RunMemo();
  // The run's own first box is no tail of it: asked again, it is walked again.
  if (memo.Tag == kIsoRunTag && memo.Starts.size() > 1 &&
      std::binary_search(memo.Starts.begin() + 1, memo.Starts.end(), start)) {
    run.Tail = true;
    return run;
  }
  const int64_t size = SearchSourceSize(search);
  std::vector<int64_t> starts;
  bool typed = false;
  // Every box moves k on by at least its header and stays inside the source,
  // so the walk is bounded by the source and the box cap.
  uint64_t k = 0;
  while (run.Boxes < kMaxTopLevelBoxes) {
    // A stop returns an empty run with Boxes 0, which IsWholeIsoFile never accepts.
    if (ShouldStop(search.Worker())) return {};
    const int64_t at = start + static_cast<int64_t>(k);
    std::array<uint8_t, 16> bytes{};
    // Near the end of the source, got may be under 16. DecodeAtomHeader then refuses fewer than 8
    // bytes, or fewer than 16 for a 64-bit length.
    const size_t got = ReadSearchPrefix(search, at, bytes);
    const std::optional<TXAtomHeader> box = DecodeAtomHeader(std::span(bytes.data(), got));
    if (!box || !IsTopLevelBoxType(box->Type)) break;
    if (run.Boxes == 0 && !IsOpeningBoxType(box->Type)) break;
    // Shorter than its header (0 and 1 included) or past the source: the run
    // ends at the last sound box.
    if (box->Length < box->HeaderSize || at >= size || box->Length > static_cast<uint64_t>(size - at)) break;
    if (TypeIs(box->Type, "ftyp")) {
      // Lengths from 16 to 256 in steps of 4 keep the payload to the major brand, the minor
      // version and whole brands; 20 leaves a single compatible brand.
      if (typed || box->Length < kMinFtypSize || box->Length > kMaxFtypSize || box->Length % 4 != 0) break;
      typed = true;
      std::array<uint8_t, kMaxFtypSize> payload{};
      const size_t n = ReadSearchPrefix(
          search, at + box->HeaderSize,
          std::span<uint8_t>(payload.data(), static_cast<size_t>(box->Length - box->HeaderSize)));
      // The read may return fewer bytes than asked, and IsoFormatOfBrands accepts any length.
      run.FormatId = IsoFormatOfBrands(std::span<const uint8_t>(payload.data(), n));
    }
    run.Moov = run.Moov || TypeIs(box->Type, "moov");
    run.Mdat = run.Mdat || TypeIs(box->Type, "mdat");
    run.Meta = run.Meta || TypeIs(box->Type, "meta");
    run.Moof = run.Moof || TypeIs(box->Type, "moof");
    starts.push_back(at);
    ++run.Boxes;
    k += box->Length;
  }
  if (ShouldStop(search.Worker())) return {};
  run.Length = k;
  // A single-box run is not stored, so the memo keeps the starts of the last run of two boxes or
  // more.
  if (run.Boxes >= 2) {
    memo.Tag = kIsoRunTag;
    memo.Starts = std::move(starts);
  }
  return run;
}

bool IsWholeIsoFile(const TXIsoBoxRun& run) {
  if (run.Boxes < 2) return false;
  // A picture needs only its meta box; a movie needs mdat with moov or moof.
  if (IsIsoPictureFormat(run.FormatId)) return run.Meta;
  return (run.Moov || run.Moof) && run.Mdat;
}

std::optional<TXBoxPlace> FindChildBox(TXSearch& search, int64_t from, int64_t end, std::string_view type) {
  int64_t at = from;
  // Each box moves on by at least 8 bytes, so at most (end - from) / 8 steps.
  while (at >= 0 && at + 8 <= end) {
    if (ShouldStop(search.Worker())) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    const size_t got = ReadSearchPrefix(search, at, bytes);
    const std::optional<TXAtomHeader> box = DecodeAtomHeader(std::span(bytes.data(), got));
    // A broken or overlong box ends the search with nothing, because the place of the next header
    // is then unknown.
    if (!box || box->Length < box->HeaderSize || box->Length > static_cast<uint64_t>(end - at)) return std::nullopt;
    if (TypeIs(box->Type, type)) return TXBoxPlace{at, box->Length, box->HeaderSize};
    at += static_cast<int64_t>(box->Length);
  }
  return std::nullopt;
}
