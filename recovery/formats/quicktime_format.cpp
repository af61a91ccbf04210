#include "recovery/formats/quicktime_format.h"

#include <algorithm>
#include <string_view>

#include "core/streams/error_record.h"
#include "core/engine/worker_intf.h"
#include "recovery/formats/byte_order.h"
#include "recovery/formats/search_bytes.h"
#include "recovery/formats/signatures.h"

namespace {
// The three ftyp sizes and the skip atom.
constexpr int kFirstGroup = 7;
constexpr int kLastGroup = 10;
constexpr uint32_t kQuickTimeGroups =
    SignatureGroupBit(7) | SignatureGroupBit(8) | SignatureGroupBit(9) | SignatureGroupBit(10);

constexpr uint8_t kIdMov = 15;
constexpr uint8_t kIdMp4 = 16;

bool TypeIs(const std::array<char, 4>& type, std::string_view name) {
  return std::string_view(type.data(), type.size()) == name;
}

bool StartsWithSignature(TXSearch& search, int64_t start) {
  for (int g = kFirstGroup; g <= kLastGroup; ++g) {
    const std::string_view sig = SignatureGroups()[static_cast<size_t>(g)].Bytes;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(sig.data()), sig.size());
    if (search.MatchAt(bytes, static_cast<int64_t>(bytes.size()) - 1, start)) return true;
  }
  return false;
}

// Whether the ftyp payload at `offset` names an mp4 brand.
bool NamesMp4(TXSearch& search, int64_t offset, uint64_t length) {
  std::array<uint8_t, kMaxBrandTextRead> text{};
  const size_t got = ReadSearchPrefix(
      search, offset, std::span<uint8_t>(text.data(), std::min<uint64_t>(length, text.size())));
  const std::string_view brands(reinterpret_cast<const char*>(text.data()), got);
  return brands.find("mp4") != std::string_view::npos;
}
}  // namespace

std::optional<TXAtomHeader> DecodeAtomHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return std::nullopt;
  TXAtomHeader h;
  h.Length = ReadU32(bytes.data(), TXByteOrder::Big);
  std::copy_n(reinterpret_cast<const char*>(bytes.data()) + 4, 4, h.Type.begin());
  if (h.Length == 1) {
    if (bytes.size() < 16) return std::nullopt;
    h.Length = ReadU64(bytes.data() + 8, TXByteOrder::Big);
    h.HeaderSize = 16;
  }
  return h;
}

bool IsMovieAtomType(const std::array<char, 4>& type) {
  for (std::string_view name : {"ftyp", "skip", "mdat", "moov", "free", "uuid"})
    if (TypeIs(type, name)) return true;
  return false;
}

const TXDRScanFormatClass& TXDRScanFormatMOV::Class() {
  static const TXDRScanFormatClass c{15, "TXDRScanFormatMOV", ".mov", kQuickTimeGroups,
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatMOV>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatMP4::Class() {
  static const TXDRScanFormatClass c{16, "TXDRScanFormatMP4", ".mp4", kQuickTimeGroups,
                                     &TXDRScanFormatMOV::Class(), &MakeScanFormat<TXDRScanFormatMP4>};
  return c;
}

int64_t TXDRScanFormatMOV::FindEnd(TXSearch& search, int64_t start) {
  SetCurrentFormatId(kIdMov);
  try {
    if (start < 0 || !StartsWithSignature(search, start)) return -1;
    // Every atom moves k on by at least its header, so the run is bounded by
    // the readable data; lengths that overflow end it.
    uint64_t k = 0;
    for (;;) {
      if (ShouldStop(search.Worker())) return -1;
      std::array<uint8_t, 16> bytes{};
      const size_t got = ReadSearchPrefix(search, start + static_cast<int64_t>(k), bytes);
      const std::optional<TXAtomHeader> atom = DecodeAtomHeader(std::span(bytes.data(), got));
      if (!atom || !IsMovieAtomType(atom->Type)) break;
      // An atom shorter than its own header is no atom.
      if (atom->Length < atom->HeaderSize) break;
      if (atom->Length > static_cast<uint64_t>(INT64_MAX - start) - k) break;
      if (TypeIs(atom->Type, "ftyp") &&
          NamesMp4(search, start + static_cast<int64_t>(k + atom->HeaderSize),
                   atom->Length - atom->HeaderSize))
        SetCurrentFormatId(kIdMp4);
      k += atom->Length;
    }
    if (ShouldStop(search.Worker()) || k == 0) return -1;
    return start + static_cast<int64_t>(k) - 1;
  } catch (const EXError&) {
    CheckError();
    return -1;
  }
}

bool TXDRScanFormatMOV::Check(TXSearch& search, int64_t start) { return FindEnd(search, start) >= 0; }
