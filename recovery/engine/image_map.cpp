/*
 * Keeps a card image's map as sorted blocks of one status each, covering [0, Size_) without gaps,
 * and reads and writes it as text: a current-position line, then one "pos size status" line per
 * block. Parse and Set both merge neighbours of equal status, and IndexAt binary-searches the
 * block starts. SaveImageMap writes Format's text to a side file, syncs it and renames it over the
 * map.
 */
#include "recovery/engine/image_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Only a whole, non-negative word counts: base 0 lets stoll read "0x200" as 512, and "12k" fails
// because used stops at 2.
bool ParseNumber(const std::string& word, int64_t& value) {
  if (word.empty()) return false;
  size_t used = 0;
  try {
    const long long v = std::stoll(word, &used, 0);  // 0x... as the format writes them, or decimal
    if (used != word.size() || v < 0) return false;
    value = v;
    return true;
  } catch (...) {
    return false;
  }
}

// A status other tools may leave: only copied and untried areas keep their meaning.
bool KnownStatus(char c) { return c == '+' || c == '-' || c == '?' || c == '*' || c == '/'; }

}  // namespace

// A negative size becomes 0 and leaves no blocks; otherwise one untried block spans the image.
void TXImageMap::Reset(int64_t size) {
  Size_ = std::max<int64_t>(size, 0);
  Blocks_.clear();
  if (Size_ > 0) Blocks_.push_back({0, Size_, kMapUntried});
  CurrentPos = 0;
}

bool TXImageMap::Parse(const std::string& text, int64_t size, std::string& problem) {
  Reset(size);
  // Reset sets only Size_ and CurrentPos for Parse; the blocks must come from the text alone.
  Blocks_.clear();
  std::istringstream lines(text);
  std::string line;
  bool haveCurrent = false;
  int64_t next = 0;
  while (std::getline(lines, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string a, b, c;
    if (!(words >> a)) continue;
    words >> b >> c;
    if (!haveCurrent) {
      // The first line that is not a comment holds the current position and a one-character
      // status; a pass number after them is ignored.
      if (!ParseNumber(a, CurrentPos) || b.size() != 1) {
        problem = "not a map file (no current position line)";
        return false;
      }
      haveCurrent = true;
      continue;
    }
    int64_t pos = 0, length = 0;
    if (!ParseNumber(a, pos) || !ParseNumber(b, length) || length <= 0 || c.size() != 1 || !KnownStatus(c[0])) {
      problem = "a block line is not \"pos size status\": " + line;
      return false;
    }
    // Blocks must follow on from 0: after "0x0 0x200", the next must start at 0x200.
    if (pos != next) {
      problem = "the blocks leave a gap or overlap at " + std::to_string(pos);
      return false;
    }
    // Compared as size - pos so that a huge length cannot overflow pos + length.
    if (length > size - pos) {
      problem = "the map is of a larger drive";
      return false;
    }
    // Every known status but '+' and '?' is stored as kMapUnreadable, so runs of them merge into
    // one block.
    const char status = c[0] == '+' || c[0] == '?' ? c[0] : kMapUnreadable;
    if (!Blocks_.empty() && Blocks_.back().Status == status)
      Blocks_.back().Size += length;
    else
      Blocks_.push_back({pos, length, status});
    next = pos + length;
  }
  if (!haveCurrent) {
    problem = "not a map file (empty)";
    return false;
  }
  if (next != size) {
    problem = "the map is of a smaller drive";
    return false;
  }
  CurrentPos = std::clamp<int64_t>(CurrentPos, 0, Size_);
  return true;
}

// Numbers are written in hex, padded to 8 digits, and the current status is '+' only when
// Complete(), so Parse reads the text back.
std::string TXImageMap::Format() const {
  std::string out;
  char line[128];
  out += "# Mapfile.";
  if (!Comment.empty()) out += " " + Comment;
  out += "\n# current_pos  current_status  current_pass\n";
  std::snprintf(line, sizeof line, "0x%08" PRIX64 "     %c               1\n", static_cast<uint64_t>(CurrentPos),
                Complete() ? '+' : '?');
  out += line;
  out += "#      pos        size  status\n";
  for (const TXImageMapBlock& b : Blocks_) {
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", static_cast<uint64_t>(b.Pos),
                  static_cast<uint64_t>(b.Size), b.Status);
    out += line;
  }
  return out;
}

// Finds the last block starting at or before pos. With blocks [0,512) and [512,1024), pos 700
// gives 1; pos 2000 gives Blocks_.size().
size_t TXImageMap::IndexAt(int64_t pos) const {
  const auto it = std::upper_bound(Blocks_.begin(), Blocks_.end(), pos,
                                   [](int64_t p, const TXImageMapBlock& b) { return p < b.Pos; });
  if (it == Blocks_.begin()) return Blocks_.size();
  const size_t i = static_cast<size_t>(it - Blocks_.begin()) - 1;
  return pos < Blocks_[i].Pos + Blocks_[i].Size ? i : Blocks_.size();
}

// Cuts the block holding pos in two with the same status: [0,1024) split at 300 gives [0,300) and
// [300,1024).
void TXImageMap::SplitAt(int64_t pos) {
  const size_t i = IndexAt(pos);
  if (i == Blocks_.size() || Blocks_[i].Pos == pos) return;
  TXImageMapBlock tail = Blocks_[i];
  tail.Size = Blocks_[i].Pos + Blocks_[i].Size - pos;
  tail.Pos = pos;
  Blocks_[i].Size -= tail.Size;
  Blocks_.insert(Blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
}

void TXImageMap::Set(int64_t pos, int64_t size, char status) {
  pos = std::max<int64_t>(pos, 0);
  const int64_t end = std::min(pos + size, Size_);
  if (end <= pos) return;
  SplitAt(pos);
  SplitAt(end);
  // After both splits the range starts a block and ends on a boundary, so blocks first to last lie
  // wholly inside it.
  const size_t first = IndexAt(pos);
  size_t last = first;
  while (last < Blocks_.size() && Blocks_[last].Pos < end) ++last;
  Blocks_.erase(Blocks_.begin() + static_cast<std::ptrdiff_t>(first), Blocks_.begin() + static_cast<std::ptrdiff_t>(last));
  size_t at = first;
  Blocks_.insert(Blocks_.begin() + static_cast<std::ptrdiff_t>(at), {pos, end - pos, status});
  // The right neighbour is merged first so that `at` still names the new block when the left one
  // is checked.
  if (at + 1 < Blocks_.size() && Blocks_[at + 1].Status == status) {
    Blocks_[at].Size += Blocks_[at + 1].Size;
    Blocks_.erase(Blocks_.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  }
  if (at > 0 && Blocks_[at - 1].Status == status) {
    Blocks_[at - 1].Size += Blocks_[at].Size;
    Blocks_.erase(Blocks_.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// Inside an untried block the answer is pos itself; Size_ when nothing untried follows.
int64_t TXImageMap::NextUntried(int64_t pos) const {
  for (size_t i = IndexAt(std::max<int64_t>(pos, 0)); i < Blocks_.size(); ++i)
    if (Blocks_[i].Status == kMapUntried) return std::max(pos, Blocks_[i].Pos);
  return Size_;
}

int64_t TXImageMap::Total(char status) const {
  int64_t total = 0;
  for (const TXImageMapBlock& b : Blocks_) total += b.Status == status ? b.Size : 0;
  return total;
}

// `exists` is false only for ENOENT; any other open failure counts as existing, with errno's text
// in `problem`.
bool LoadImageMap(const std::string& path, int64_t size, TXImageMap& map, bool& exists, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  if (!exists) {
    if (errno != ENOENT) {
      exists = true;
      problem = std::strerror(errno);
    }
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    problem = "cannot be read";
    return false;
  }
  return map.Parse(text.str(), size, problem);
}

// Returns 0 or an errno value. O_EXCL after the unlink makes a fresh side file, and O_NOFOLLOW
// refuses a link there; syncing before the rename leaves either the old map or the new one whole.
int SaveImageMap(const std::string& path, const TXImageMap& map) {
  const std::string text = map.Format();
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried; a write of zero bytes becomes EIO instead of looping.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // On any failure the side file is removed and the old map stays.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  // The rename itself must reach the disk too.
  const size_t slash = path.rfind('/');
  // A bare name is in ".", and a file at the root is in "/".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}
