// The map of a card image being copied, in the mapfile format of rescue tools:
// which byte ranges were copied, found unreadable or not tried yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Block states as the format writes them.
inline constexpr char kMapCopied = '+';
inline constexpr char kMapUnreadable = '-';
inline constexpr char kMapUntried = '?';

struct TXImageMapBlock {
  int64_t Pos = 0;
  int64_t Size = 0;
  char Status = kMapUntried;
};

class TXImageMap {
 public:
  // One untried block over [0, size).
  void Reset(int64_t size);
  // Parses a map of a drive of `size` bytes; false with `problem` set when the
  // text is not a map, its blocks do not cover [0, size) in order, or a status
  // is unknown. Trimmed, non-scraped and bad areas all count as unreadable: a
  // failing card is not read there again.
  bool Parse(const std::string& text, int64_t size, std::string& problem);
  // The text of the map: the current position and status, then the blocks.
  std::string Format() const;

  // Gives [pos, pos + size) the status, merging equal neighbours.
  void Set(int64_t pos, int64_t size, char status);
  // The first untried byte at or after `pos`; Size() when there is none.
  int64_t NextUntried(int64_t pos) const;
  // Bytes in the given state.
  int64_t Total(char status) const;
  bool Complete() const { return Total(kMapUntried) == 0; }

  int64_t Size() const { return Size_; }
  const std::vector<TXImageMapBlock>& Blocks() const { return Blocks_; }
  // Where copying goes on: the next untried byte.
  int64_t CurrentPos = 0;
  // A comment line written at the top (the program that wrote it).
  std::string Comment;

 private:
  // Index of the block holding `pos`; Blocks_.size() when none does.
  size_t IndexAt(int64_t pos) const;
  // Makes a block start at `pos` (0 < pos < Size_).
  void SplitAt(int64_t pos);

  std::vector<TXImageMapBlock> Blocks_;
  int64_t Size_ = 0;
};

// Reads the map file; false when there is none (`exists` false) or it cannot
// be read or parsed (`problem` says why).
bool LoadImageMap(const std::string& path, int64_t size, TXImageMap& map, bool& exists, std::string& problem);
// Writes the map as a new file beside `path`, flushed to disk and renamed over
// it, so a crash leaves the old map or the new one, never half of one. The
// errno of a failure, or 0.
int SaveImageMap(const std::string& path, const TXImageMap& map);
