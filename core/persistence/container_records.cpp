/*
 * Converts the container's fixed-size record bodies to and from byte arrays, each integer
 * little-endian at a fixed offset. Each Encode starts from a zeroed array, so bytes no field
 * covers are written as zeros, and the matching Decode reads the same offsets back. The file
 * header and group bodies share a length-prefixed name field. Link records carry a CRC over their
 * next offset, while end records carry only the magic.
 */
#include "core/persistence/container_records.h"

#include <algorithm>
#include <cstring>

#include "core/streams/byte_order.h"
#include "core/streams/crc32.h"

// The stored length byte is used only up to 50 and up to the bytes the field really holds, so a
// length byte of 200 in a 51-byte field yields 50 characters.
std::string DecodeName(std::span<const uint8_t> field) {
  const size_t length = std::min<size_t>({field[0], kRMaxName, field.size() - 1});
  return std::string(reinterpret_cast<const char*>(field.data() + 1), length);
}

void EncodeName(std::span<uint8_t> field, const std::string& name) {
  // Zeroing first leaves every byte after the name as zero: a 10-byte name in a 52-byte field
  // becomes 1 length byte, 10 name bytes and 41 zeros, and a 60-byte name is cut to 50.
  std::fill(field.begin(), field.end(), 0);
  const size_t length = std::min({name.size(), kRMaxName, field.size() - 1});
  field[0] = static_cast<uint8_t>(length);
  std::memcpy(field.data() + 1, name.data(), length);
}

std::array<uint8_t, kRFileHeaderBodySize> EncodeFileHeader(const TXRFileHeader& header) {
  std::array<uint8_t, kRFileHeaderBodySize> b{};
  PutLE<uint32_t>(b, 0, header.Version);
  PutLE<uint32_t>(b, 4, header.Kind);
  PutLE<uint32_t>(b, 8, header.AppID);
  PutLE<uint32_t>(b, 12, header.AppVer);
  PutLE<int64_t>(b, 16, header.Stamp);
  EncodeName(std::span(b).subspan(24, 51), header.Name);
  return b;
}

TXRFileHeader DecodeFileHeader(std::span<const uint8_t, kRFileHeaderBodySize> b) {
  TXRFileHeader h;
  h.Version = GetLE<uint32_t>(b, 0);
  h.Kind = GetLE<uint32_t>(b, 4);
  h.AppID = GetLE<uint32_t>(b, 8);
  h.AppVer = GetLE<uint32_t>(b, 12);
  h.Stamp = GetLE<int64_t>(b, 16);
  h.Name = DecodeName(b.subspan(24, 51));
  return h;
}

std::array<uint8_t, kRGroupBodySize> EncodeGroupBody(const TXRGroupBody& g) {
  std::array<uint8_t, kRGroupBodySize> b{};
  PutLE<uint32_t>(b, 0, g.DataCrc);
  PutLE<uint32_t>(b, 4, g.Id);
  EncodeName(std::span(b).subspan(8, 52), g.Name);
  // Bytes 61 to 76 are not written and stay zero; StoredSize follows at 77, filling the body to 85
  // bytes.
  b[60] = g.Deleted ? 1 : 0;
  PutLE<int64_t>(b, 77, g.StoredSize);
  return b;
}

TXRGroupBody DecodeGroupBody(std::span<const uint8_t, kRGroupBodySize> b) {
  TXRGroupBody g;
  g.DataCrc = GetLE<uint32_t>(b, 0);
  g.Id = GetLE<uint32_t>(b, 4);
  g.Name = DecodeName(b.subspan(8, 52));
  g.Deleted = b[60] != 0;
  g.StoredSize = GetLE<int64_t>(b, 77);
  return g;
}

std::array<uint8_t, kRHeaderBodySize> EncodeHeaderBody(const TXRHeaderBody& h) {
  std::array<uint8_t, kRHeaderBodySize> b{};
  PutLE<uint32_t>(b, 0, h.TableCrc);
  PutLE<uint32_t>(b, 4, h.GroupId);
  PutLE<uint32_t>(b, 8, h.Kind);
  b[13] = h.Deleted ? 1 : 0;
  PutLE<uint16_t>(b, 18, h.Count);
  return b;
}

TXRHeaderBody DecodeHeaderBody(std::span<const uint8_t, kRHeaderBodySize> b) {
  TXRHeaderBody h;
  h.TableCrc = GetLE<uint32_t>(b, 0);
  h.GroupId = GetLE<uint32_t>(b, 4);
  h.Kind = GetLE<uint32_t>(b, 8);
  h.Deleted = b[13] != 0;
  h.Count = GetLE<uint16_t>(b, 18);
  return h;
}

std::array<uint8_t, kRResRecSize> EncodeResRec(const TXRResRec& r) {
  std::array<uint8_t, kRResRecSize> b{};
  PutLE<uint32_t>(b, 0, r.Crc);
  PutLE<int32_t>(b, 4, r.Id);
  PutLE<int64_t>(b, 8, r.Size);
  return b;
}

TXRResRec DecodeResRec(std::span<const uint8_t, kRResRecSize> b) {
  return {GetLE<uint32_t>(b, 0), GetLE<int32_t>(b, 4), GetLE<int64_t>(b, 8)};
}

std::array<uint8_t, kRLinkSize> EncodeLink(const TXRMagic& magic, int64_t next) {
  std::array<uint8_t, kRLinkSize> b{};
  std::copy(magic.begin(), magic.end(), b.begin());
  PutLE<int64_t>(b, 8, next);
  // The CRC at offset 4 covers only bytes 8 to 15, the next offset, so it can be computed only
  // after that offset is written.
  PutLE<uint32_t>(b, 4, Crc32(std::span(b).subspan(8)));
  return b;
}

std::array<uint8_t, kRLinkSize> EncodeEnd(const TXRMagic& magic) {
  std::array<uint8_t, kRLinkSize> b{};
  std::copy(magic.begin(), magic.end(), b.begin());
  return b;
}
