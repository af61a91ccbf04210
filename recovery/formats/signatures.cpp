#include "recovery/formats/signatures.h"

using namespace std::string_view_literals;

const std::array<TXSignatureGroup, kSignatureGroupCount>& SignatureGroups() {
  static constexpr std::array<TXSignatureGroup, kSignatureGroupCount> groups{{
      {"\xFF\xD8"sv, 0, "JPEG"},
      {"II\x2A\x00"sv, 1, "TIFF little-endian"},
      {"MM\x00\x2A"sv, 1, "TIFF big-endian"},
      {"IIRO"sv, 5, "ORF"},
      {"IIU\x00"sv, 13, "RW2"},
      {"\x00MRM"sv, 12, "MRW"},
      {"RIFF"sv, 14, "RIFF/AVI"},
      {"\x00\x00\x00\x18" "ftyp"sv, 15, "QuickTime ftyp 24"},
      {"\x00\x00\x00\x20" "ftyp"sv, 15, "QuickTime ftyp 32"},
      {"\x00\x00\x00\x1C" "ftyp"sv, 15, "QuickTime ftyp 28"},
      {"\x00\x00\x01\x18" "skip"sv, 15, "QuickTime skip"},
      // ISO media files open with one of these box types behind a length of
      // any value; the walk checks the length.
      {"ftyp"sv, 15, "ISO media ftyp", 4},
      {"moov"sv, 15, "ISO media moov", 4},
      {"mdat"sv, 15, "ISO media mdat", 4},
      {"wide"sv, 15, "QuickTime wide", 4},
      {"free"sv, 15, "ISO media free", 4},
      {"skip"sv, 15, "ISO media skip", 4},
      {"pnot"sv, 15, "QuickTime pnot", 4},
      {"FUJIFILMCCD-RAW"sv, 22, "RAF"},
      // A 192-byte transport packet behind its time stamp: the sync byte and
      // the program table's id with its start flag, which such streams open with.
      {"\x47\x40\x00"sv, 23, "MPEG-TS 192", 4},
  }};
  return groups;
}

TXPatternList AllSignaturePatterns() {
  TXPatternList patterns;
  for (const TXSignatureGroup& g : SignatureGroups())
    patterns.emplace_back(g.Bytes.begin(), g.Bytes.end());
  return patterns;
}

std::vector<uint8_t> AllSignatureOffsets() {
  std::vector<uint8_t> offsets;
  for (const TXSignatureGroup& g : SignatureGroups()) offsets.push_back(g.Offset);
  return offsets;
}
