// The fixed-layout records of the chunked container, decoded from and encoded to bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

inline constexpr int64_t kRFileHeaderSize = 83;   // magic, CRC, 75-byte body
inline constexpr int64_t kRReservedSize = 24;     // zeros after the file header
inline constexpr int64_t kRFirstSlot = 107;       // where the chain starts
inline constexpr int64_t kRLinkSize = 16;         // link and end records
inline constexpr int64_t kRGroupRecordSize = 93;  // magic, CRC, 85-byte body
inline constexpr int64_t kRHeaderRecordSize = 36; // magic, CRC, 28-byte body
inline constexpr int64_t kRResRecSize = 16;       // one resource table entry
inline constexpr size_t kRFileHeaderBodySize = 75;
inline constexpr size_t kRGroupBodySize = 85;
inline constexpr size_t kRHeaderBodySize = 28;
inline constexpr size_t kRMaxName = 50;           // characters of a stored name

// A record's four magic bytes.
using TXRMagic = std::array<uint8_t, 4>;

// The file header body; also the expected-header descriptor a filer compares with.
struct TXRFileHeader {
  uint32_t Version = 1;
  uint32_t Kind = 0;
  uint32_t AppID = 0;
  uint32_t AppVer = 0;
  int64_t Stamp = 0;
  std::string Name;  // at most 50 bytes are stored

  bool operator==(const TXRFileHeader&) const = default;
  // True when every owner field is zero or empty.
  bool IsEmpty() const { return Kind == 0 && AppID == 0 && AppVer == 0 && Stamp == 0 && Name.empty(); }
};

// The body of a group record.
struct TXRGroupBody {
  uint32_t DataCrc = 0;  // CRC of the uncompressed group data, 0 for none
  uint32_t Id = 0;
  std::string Name;
  bool Deleted = false;
  int64_t StoredSize = 0;  // bytes of group data following the record
};

// The body of a header record.
struct TXRHeaderBody {
  uint32_t TableCrc = 0;  // CRC of the resource table
  uint32_t GroupId = 0;
  uint32_t Kind = 0;
  bool Deleted = false;
  uint16_t Count = 0;  // resource table entries
};

// One resource table entry.
struct TXRResRec {
  uint32_t Crc = 0;      // CRC of the uncompressed bytes
  int32_t Id = 0;        // negative ids are stored compressed
  int64_t Size = 0;      // stored bytes in the file

  bool operator==(const TXRResRec&) const = default;
};

// The 75-byte file header body; the name is cut to 50 bytes.
std::array<uint8_t, kRFileHeaderBodySize> EncodeFileHeader(const TXRFileHeader& header);
TXRFileHeader DecodeFileHeader(std::span<const uint8_t, kRFileHeaderBodySize> body);

// The 85-byte group body.
std::array<uint8_t, kRGroupBodySize> EncodeGroupBody(const TXRGroupBody& group);
TXRGroupBody DecodeGroupBody(std::span<const uint8_t, kRGroupBodySize> body);

// The 28-byte header body.
std::array<uint8_t, kRHeaderBodySize> EncodeHeaderBody(const TXRHeaderBody& header);
TXRHeaderBody DecodeHeaderBody(std::span<const uint8_t, kRHeaderBodySize> body);

// One 16-byte table entry.
std::array<uint8_t, kRResRecSize> EncodeResRec(const TXRResRec& rec);
TXRResRec DecodeResRec(std::span<const uint8_t, kRResRecSize> bytes);

// A 16-byte link record: magic, CRC of `next`, next.
std::array<uint8_t, kRLinkSize> EncodeLink(const TXRMagic& magic, int64_t next);
// A 16-byte end record: magic and zeros.
std::array<uint8_t, kRLinkSize> EncodeEnd(const TXRMagic& magic);

// A name field: a length byte and up to `kRMaxName` bytes; the length is clamped to 50.
std::string DecodeName(std::span<const uint8_t> field);
void EncodeName(std::span<uint8_t> field, const std::string& name);
