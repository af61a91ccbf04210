#include "recovery/disk/fat_long_name.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kLastPiece = 0x40;
constexpr int kUnitOffsets[TXLongNameReader::kUnitsPerPiece] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Characters a short name keeps as they are (after upper-casing).
bool KeptInShortName(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", static_cast<int>(c));
}

// Upper-case Latin-1 letters in the code pages cards are written with
// (850, then 437); 0 where a page has none. Indexed by c - 0xC0.
constexpr uint8_t kCp850[32] = {0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2,
                                0xD3, 0xDE, 0xD6, 0xD7, 0xD8, 0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5,
                                0x99, 0,    0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1};
constexpr uint8_t kCp437[32] = {0, 0, 0, 0, 0x8E, 0x8F, 0x92, 0x80, 0, 0x90, 0, 0, 0,    0, 0, 0,
                                0, 0xA5, 0, 0, 0, 0, 0x99, 0, 0, 0, 0, 0, 0x9A, 0, 0, 0xE1};

// Whether the short name's extension could have come from the long name's:
// its first three characters without spaces, upper-cased, where they are
// plain letters and digits. A deleted name that lost its far pieces has
// another extension, or none.
bool ExtensionAgrees(std::u16string_view name, const uint8_t* short11) {
  const size_t dot = name.rfind(u'.');
  std::u16string ext;
  if (dot != std::u16string_view::npos && name.find_first_not_of(u". ") < dot)
    for (char16_t c : name.substr(dot + 1))
      if (c != u' ' && ext.size() < 3) ext += c;
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t s = short11[8 + i];
    if (i >= ext.size()) {
      if (s != ' ') return false;
      continue;
    }
    char16_t c = ext[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 'a' + 'A');
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain ? s != c : s == ' ') return false;
  }
  return true;
}

}  // namespace

uint8_t ShortNameChecksum(const uint8_t* name11) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

int FirstByteCandidates(std::u16string_view longName, uint8_t (&out)[kMaxFirstByteCandidates]) {
  // A short name drops the long name's spaces and leading dots.
  const size_t at = longName.find_first_not_of(u" .");
  if (at == std::u16string_view::npos) return 0;
  char16_t c = longName[at];
  int n = 0;
  auto add = [&](uint8_t b) {
    if (b == kDeleted) b = 0x05;  // how a short name stores a first 0xE5
    if (std::find(out, out + n, b) == out + n && n < kMaxFirstByteCandidates) out[n++] = b;
  };
  if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 'a' + 'A');
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c = static_cast<char16_t>(c - 0x20);
  if (c < 0x80 && KeptInShortName(c)) add(static_cast<uint8_t>(c));
  if (c >= 0xC0 && c <= 0xDF) {
    if (kCp850[c - 0xC0]) add(kCp850[c - 0xC0]);
    if (kCp437[c - 0xC0]) add(kCp437[c - 0xC0]);
  }
  add('_');
  return n;
}

void TXLongNameReader::Reset() {
  Run_ = TXRun::None;
  Count_ = Expected_ = 0;
}

void TXLongNameReader::Add(const uint8_t* r) {
  const uint8_t sequence = r[0], checksum = r[13];
  char16_t units[kUnitsPerPiece];
  for (int i = 0; i < kUnitsPerPiece; ++i)
    units[i] = static_cast<char16_t>(r[kUnitOffsets[i]] | r[kUnitOffsets[i] + 1] << 8);
  int slot = -1;
  if (sequence == kDeleted) {
    if (Run_ == TXRun::Broken && checksum == Checksum_) return;
    if (Run_ == TXRun::Deleted && checksum == Checksum_) {
      slot = Count_ < kMaxPieces ? Count_++ : -1;  // more than a name can have: none
    } else {
      Run_ = TXRun::Deleted;
      Checksum_ = checksum;
      Count_ = 1;
      slot = 0;
    }
  } else {
    const int number = sequence & 0x1F;
    if ((sequence & 0xA0) != 0 || number == 0 || number > kMaxPieces) {
      slot = -1;
    } else if (sequence & kLastPiece) {
      Run_ = TXRun::Live;
      Checksum_ = checksum;
      Count_ = number;
      Expected_ = number - 1;
      slot = number - 1;
    } else if (Run_ == TXRun::Live && number == Expected_ && checksum == Checksum_) {
      --Expected_;
      slot = number - 1;
    }
  }
  if (slot < 0) {
    Reset();
    // A broken run stays broken until its short record: the records after the
    // break are not a name of their own.
    Run_ = TXRun::Broken;
    return;
  }
  std::copy(units, units + kUnitsPerPiece, Pieces_[slot]);
}

std::u16string TXLongNameReader::Units(int count, bool reversed) const {
  std::u16string units;
  for (int i = 0; i < count; ++i) {
    const char16_t* piece = Pieces_[reversed ? count - 1 - i : i];
    const char16_t* end = std::find(piece, piece + kUnitsPerPiece, u'\0');
    units.append(piece, end);
    // Only the last piece may end early.
    if (end != piece + kUnitsPerPiece) return i == count - 1 ? units : std::u16string();
  }
  return units;
}

std::string TXLongNameReader::Take(const uint8_t* r) {
  std::u16string name;
  if (Run_ == TXRun::Live && Expected_ == 0) name = Units(Count_, false);
  else if (Run_ == TXRun::Deleted) name = Units(Count_, true);
  const bool deletedRun = Run_ == TXRun::Deleted;
  const uint8_t checksum = Checksum_;
  Reset();
  if (name.empty()) return {};
  const bool deleted = r[0] == kDeleted;
  // A deleted file's records come with a deleted short record only.
  if (deletedRun && !deleted) return {};
  if (!deleted) return ShortNameChecksum(r) == checksum ? Utf8OfUtf16(name) : std::string();
  if (deletedRun && !ExtensionAgrees(name, r)) return {};
  uint8_t candidates[kMaxFirstByteCandidates];
  const int n = FirstByteCandidates(name, candidates);
  uint8_t shortName[11];
  std::copy(r, r + 11, shortName);
  for (int i = 0; i < n; ++i) {
    shortName[0] = candidates[i];
    if (ShortNameChecksum(shortName) == checksum) return Utf8OfUtf16(name);
  }
  return {};
}
