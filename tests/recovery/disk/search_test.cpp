/*
 * Checks TXSearch, which scans a TXStream for byte patterns, against plain reference scans and
 * against hand-placed data. Most searches run over a TXMemoryStream and over a TXCustomBufStream
 * with a small window, so the answers must not depend on where window boundaries fall. FindAny
 * tries candidates aligned to `base` modulo `step` and reports the matching pattern in `index`,
 * optionally comparing each pattern a fixed offset behind the candidate. FindForward and
 * FindForwardRaw return the first occurrence ending within a limit, MatchAt, AllEqualAt and
 * ReadByteAt look at one position, and FindStrideEnd follows a byte repeated at a fixed stride.
 * Once a worker attached to the search is cancelled, every search and read except MatchAt reports
 * nothing.
 */
#include "recovery/disk/search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/streams/error_record.h"
#include "core/engine/worker.h"
#include "core/streams/file_stream.h"
#include "recovery/disk/buf_stream.h"
#include "tests/fixtures/file_bytes.h"

namespace {

using namespace std::string_literals;

// Builds a pattern from the view's bytes; the tests pass `s` literals wherever a pattern holds
// zero bytes, because a view made from a plain C string stops at its first zero.
TXPattern P(std::string_view s) { return TXPattern(s.begin(), s.end()); }

// The column-by-column comparison, written plainly, to check the fast search against.
int64_t ReferenceFindAny(const std::vector<uint8_t>& d, const TXPatternList& pats, int& index,
                         int64_t step, int64_t base, int64_t end, int64_t from) {
  // A miss leaves `index` at -1, so callers can tell a miss by the index as well.
  index = -1;
  const int64_t size = static_cast<int64_t>(d.size());
  // Rounds `from` up to the next candidate c with (c - base) a multiple of `step`: with base 0,
  // step 512 and from 1000, r is 488 and c is 1024. Every call here passes from >= base, so r is
  // never negative.
  const int64_t r = (from - base) % step;
  int64_t c = r == 0 ? from : from + step - r;
  if (end < c) return -1;
  auto read = [&](int64_t p, uint8_t& b) {
    if (p < 0 || p >= size) return false;
    b = d[static_cast<size_t>(p)];
    return true;
  };
  // `alive[k]` stays true while pattern k has matched every column so far at the current
  // candidate.
  std::vector<bool> alive(pats.size(), true);
  // `p` is the byte being read and `j` is its column, so p == c + j throughout.
  int64_t p = c, j = 0;
  for (;;) {
    uint8_t b;
    // Running out of data or past `end` ends the whole search with -1, even in the middle of a
    // match.
    if (!read(p, b) || p > end) return -1;
    bool any = false;
    for (size_t k = 0; k < pats.size(); ++k) {
      // Dead patterns, and patterns too short to have column j, take no part; an empty pattern
      // therefore never completes.
      if (!alive[k] || static_cast<int64_t>(pats[k].size()) <= j) continue;
      if (pats[k][static_cast<size_t>(j)] == b) {
        any = true;
        // The first pattern in list order to complete wins, unless a lower-numbered pattern that
        // is still alive matches entirely within `end` and the data. With the list 'ab', 'a' over
        // "ab", 'a' completes at column 0, but 'ab' is reported.
        if (j == static_cast<int64_t>(pats[k].size()) - 1) {
          index = static_cast<int>(k);
          for (size_t q = 0; q < k; ++q) {
            if (!alive[q]) continue;
            bool all = true;
            for (size_t i = 0; i < pats[q].size() && all; ++i) {
              uint8_t x;
              const int64_t at = c + static_cast<int64_t>(i);
              all = at <= end && read(at, x) && x == pats[q][i];
            }
            if (all) {
              index = static_cast<int>(q);
              break;
            }
          }
          return c;
        }
      } else {
        // The mismatch kills pattern k only for this candidate.
        alive[k] = false;
      }
    }
    // While any pattern still matches, the next column is read; otherwise the scan moves one step
    // on and revives every pattern.
    if (any) {
      ++p;
      ++j;
    } else {
      c += step;
      p = c;
      j = 0;
      alive.assign(pats.size(), true);
    }
  }
}

// Runs a search over a memory stream and over a buffered stream with a small
// window, so every case also crosses window boundaries.
struct Sources {
  // Members are built in declaration order, so Memory is built from `bytes` before Buffered's
  // initializer moves `bytes` away; declaring Buffered first would give Memory a moved-from
  // vector.
  explicit Sources(std::vector<uint8_t> bytes)
      : Memory(bytes),
        Buffered(std::make_unique<TXMemoryStream>(std::move(bytes)), 512, "test") {}
  TXMemoryStream Memory;
  TXCustomBufStream Buffered;
};

// With step 512 and base 0 the candidates are 0, 512, 1024 and so on. The pair at 1024 lies on
// this grid and the pair at 700 does not, so only a step of 1 finds 700.
TEST(Search, FindAnyAlignsCandidatesToTheStep) {
  std::vector<uint8_t> d(4096, 0x11);
  d[700] = 0xFF, d[701] = 0xD8;
  d[1024] = 0xFF, d[1025] = 0xD8;
  Sources s(d);
  for (TXStream* src : {static_cast<TXStream*>(&s.Memory), static_cast<TXStream*>(&s.Buffered)}) {
    TXSearch search(src);
    int index = 0;
    EXPECT_EQ(search.FindAny({P("\xFF\xD8")}, index, 512, 0, 4095, 1000), 1024);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(search.FindAny({P("\xFF\xD8")}, index, 512, 0, 4095, 1024), 1024);
    // From 1025 the candidates are 1536, 2048, 2560, 3072 and 3584, and none of them holds the
    // pair.
    EXPECT_EQ(search.FindAny({P("\xFF\xD8")}, index, 512, 0, 4095, 1025), -1) << "700 is not aligned";
    EXPECT_EQ(index, -1);
    // From 5000 the first candidate is 5120, which lies beyond the 4096 bytes even though `end`
    // allows it.
    EXPECT_EQ(search.FindAny({P("\xFF\xD8")}, index, 512, 0, 10000, 5000), -1) << "past the end";
    EXPECT_EQ(search.FindAny({}, index, 512, 0, 4095, 0), -1) << "empty list";
    EXPECT_EQ(search.FindAny({P("\xFF\xD8")}, index, 1, 0, 4095, 0), 700);
  }
}

// The data is "abcdxxxx" with step 4, so every call matches at 0, and the cases check which index
// the tie rule picks.
TEST(Search, FindAnyPrefersTheShorterPatternUnlessALowerOneMatches) {
  Sources s({'a', 'b', 'c', 'd', 'x', 'x', 'x', 'x'});
  TXSearch search(&s.Buffered);
  int index = 0;
  EXPECT_EQ(search.FindAny({P("abcd"), P("ab")}, index, 4, 0, 7, 0), 0);
  EXPECT_EQ(index, 0) << "the lower-numbered pattern matches entirely";
  EXPECT_EQ(search.FindAny({P("abce"), P("ab")}, index, 4, 0, 7, 0), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(search.FindAny({P("ab"), P("a")}, index, 4, 0, 7, 0), 0);
  EXPECT_EQ(index, 0) << "'a' completes first, but 'ab' is alive and matches entirely";
  EXPECT_EQ(search.FindAny({P("ac"), P("a")}, index, 4, 0, 7, 0), 0);
  EXPECT_EQ(index, 1) << "'ac' is alive when 'a' completes, but does not match entirely";
}

TEST(Search, FindAnyAgreesWithThePlainComparison) {
  std::mt19937 rng(7);
  // The list mixes patterns that share prefixes with a one-byte pattern and an empty one; only the
  // first eleven are planted.
  const TXPatternList pats = {P("\xFF\xD8"), P("II*\0"s), P("MM\0*"s), P("IIRO"),
                              P("IIU\0"s),   P("\0MRM"s), P("RIFF"),   P("\0\0\0\x18" "ftyp"s),
                              P("\0\0\0 ftyp"s), P("\0\0\0\x1C" "ftyp"s), P("\0\0\x01\x18" "skip"s),
                              P("I"), P("")};
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> d(2000 + rng() % 3000);
    // Small alphabet so that partial and overlapping matches are common.
    const uint8_t alphabet[] = {0, 0, 'I', 'M', 'R', 0xFF, 0xD8, '*', 'f', 0x18, 'U'};
    // The alphabet holds 0 twice, so zero bytes come up twice as often as each other value.
    for (auto& b : d) b = alphabet[rng() % sizeof alphabet];
    for (int k = 0; k < 4; ++k) {
      const TXPattern& p = pats[rng() % 11];
      const size_t at = rng() % d.size();
      for (size_t i = 0; i < p.size() && at + i < d.size(); ++i) d[at + i] = p[i];
    }
    // A random prefix of the list, 1 to 13 patterns long.
    TXPatternList list(pats.begin(), pats.begin() + 1 + rng() % pats.size());
    const int64_t step = std::vector<int64_t>{1, 2, 3, 16, 512}[rng() % 5];
    const int64_t base = rng() % 7;
    const int64_t from = base + rng() % 100;
    // `end` either stops up to 49 bytes short of the last byte or lies 100 bytes past the data, so
    // both bounds get exercised.
    const int64_t end = rng() % 2 ? static_cast<int64_t>(d.size()) - 1 - rng() % 50
                                  : static_cast<int64_t>(d.size()) + 100;
    Sources s(d);
    TXSearch search(&s.Buffered);
    int want = 0, got = 0;
    int64_t expected = 0, found = 0;
    int hits = 0;
    // The loop stops at the reference's first miss, and the fast search is compared only at starts
    // where the reference has a hit.
    for (int64_t start = from; (expected = ReferenceFindAny(d, list, want, step, base, end, start)) >= 0;
         start = expected + 1) {
      found = search.FindAny(list, got, step, base, end, start);
      ASSERT_EQ(found, expected) << "round " << round << " from " << start;
      ASSERT_EQ(got, want) << "round " << round;
      ++hits;
    }
    // After the forward starts, going back to start 0 (never later than `from`), the search must
    // report some match exactly when the reference found at least one.
    EXPECT_EQ(search.FindAny(list, got, step, base, end, hits ? 0 : from) >= 0, hits > 0);
  }
}

// The data is "aab". The second argument is the last position a match may reach, so 'ab', which
// ends at 2, needs a limit of at least 2.
TEST(Search, FindForwardIsThePlainFirstOccurrenceWithinTheLimit) {
  Sources s({'a', 'a', 'b'});
  for (TXStream* src : {static_cast<TXStream*>(&s.Memory), static_cast<TXStream*>(&s.Buffered)}) {
    TXSearch search(src);
    EXPECT_EQ(search.FindForward(P("ab"), 100, 0), 1);
    EXPECT_EQ(search.FindForward(P("ab"), 1, 0), -1) << "the match must end within the limit";
    EXPECT_EQ(search.FindForward(P("ab"), 2, 0), 1);
    EXPECT_EQ(search.FindForward(P("ab"), 2, 2), -1);
    EXPECT_EQ(search.FindForward(P("b"), 2, 3), -1);
    const uint8_t raw[] = {'a', 'b'};
    // The raw form takes a byte pointer, and with 1 as its second argument it finds the same pair
    // at 1.
    EXPECT_EQ(search.FindForwardRaw(raw, 1, 0), 1);
  }
}

// The raw search remembers its last answer; every start, in any order and
// with other patterns between, still gets the plain first occurrence.
TEST(Search, FindForwardRawRemembersOnlyWhatHolds) {
  std::mt19937 random(11);
  std::vector<uint8_t> d(20000);
  // A quarter of the bytes are 0xFF on average and the rest fall in 0x20..0xF8, so both searched
  // pairs can also occur by chance.
  for (auto& b : d) b = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random() % 0xD9 + 0x20);
  // Planting at 3001 overwrites the second byte planted at 3000, which leaves 0xFF 0xFF 0xD9 at
  // 3000..3002, so the pair starts at 3001.
  for (int64_t at : {3000, 3001, 9000, 15000}) d[static_cast<size_t>(at)] = 0xFF, d[static_cast<size_t>(at) + 1] = 0xD9;
  const uint8_t end[] = {0xFF, 0xD9}, other[] = {0xFF, 0x20};
  // The reference is a linear scan from the start, treating negative starts as 0, that returns -1
  // when no pair follows.
  auto plain = [&](const uint8_t* p, int64_t start) {
    for (int64_t i = std::max<int64_t>(start, 0); i + 1 < static_cast<int64_t>(d.size()); ++i)
      if (d[static_cast<size_t>(i)] == p[0] && d[static_cast<size_t>(i) + 1] == p[1]) return i;
    return int64_t{-1};
  };
  Sources s(d);
  TXSearch search(&s.Buffered);
  for (int round = 0; round < 2000; ++round) {
    // Starts run from -5 to 20004 in random order, so any remembered answer is checked against
    // both earlier and later starts, including starts past the data.
    const int64_t start = static_cast<int64_t>(random() % 20010) - 5;
    // One call in five asks for the other pair, so an answer remembered for one pattern must not
    // serve the other.
    const uint8_t* p = random() % 5 == 0 ? other : end;
    ASSERT_EQ(search.FindForwardRaw(p, 1, start), plain(p, start)) << start;
  }
  auto worker = Make<TXCustomWorker>();
  // A worker can be attached after construction; once it is cancelled, even the pair planted at
  // 15000 goes unreported.
  search.SetWorker(worker.get());
  worker->Cancel();
  EXPECT_EQ(search.FindForwardRaw(end, 1, 15000), -1) << "a stopped search answers nothing";
}

TEST(Search, FindForwardAcrossWindowBoundariesShiftedBy65) {
  // Shift 0 puts the five bytes at 1022..1026 across 1024, 511 puts them at 1533..1537 across
  // 1536, and 1023 puts them at 2045..2049 across 2048, all multiples of the 512-byte window;
  // shift 65 gives 1087..1091, inside one window.
  for (int64_t shift : {0, 65, 511, 1023}) {
    std::vector<uint8_t> d(4096, 'x');
    const std::string needle = "<xml>";
    const int64_t at = 1022 + shift;  // straddles the 1024 boundary for shift 0
    std::copy(needle.begin(), needle.end(), d.begin() + at);
    Sources s(d);
    TXSearch search(&s.Buffered);
    EXPECT_EQ(search.FindForward(P(needle), 4095, 0), at) << "shift " << shift;
    // The needle's last byte is at at + 4, so a limit of at + 3 misses it.
    EXPECT_EQ(search.FindForward(P(needle), at + 3, 0), -1);
    EXPECT_EQ(search.FindForward(P(needle), at + 4, 0), at);
  }
}

// The data is "abc" followed by three zeros. MatchAt's second argument is the last pattern index
// compared: 1 checks only 'ab', and -1 compares nothing and succeeds. AllEqualAt(value, count,
// position) succeeds for a count of 0 even past the end.
TEST(Search, MatchAndAllEqual) {
  Sources s({'a', 'b', 'c', 0, 0, 0});
  for (TXStream* src : {static_cast<TXStream*>(&s.Memory), static_cast<TXStream*>(&s.Buffered)}) {
    TXSearch search(src);
    EXPECT_TRUE(search.MatchAt(P("abc"), 2, 0));
    EXPECT_TRUE(search.MatchAt(P("abX"), 1, 0));
    EXPECT_FALSE(search.MatchAt(P("abX"), 2, 0));
    EXPECT_TRUE(search.MatchAt(P("zzz"), -1, 0));
    // Positions 3..6 would be compared, but the data ends at 5.
    EXPECT_FALSE(search.MatchAt(P("\0\0\0\0"s), 3, 3)) << "runs past the end";
    EXPECT_TRUE(search.AllEqualAt(0, 3, 3));
    EXPECT_FALSE(search.AllEqualAt(0, 4, 3));
    EXPECT_FALSE(search.AllEqualAt(0, 3, 2));
    EXPECT_TRUE(search.AllEqualAt(7, 0, 100));
    uint8_t b = 9;
    EXPECT_TRUE(search.ReadByteAt(2, b));
    EXPECT_EQ(b, 'c');
    EXPECT_FALSE(search.ReadByteAt(6, b));
  }
}

// FindForward works before the cancel; afterwards FindForward, FindAny, ReadByteAt and AllEqualAt
// all fail on bytes that are present.
TEST(Search, AStoppedWorkerEndsEverySearch) {
  Sources s({'a', 'b', 0xFF, 0xD8});
  auto worker = Make<TXCustomWorker>();
  TXSearch search(&s.Buffered, worker.get());
  int index = 0;
  EXPECT_EQ(search.FindForward(P("b"), 3, 0), 1);
  worker->Cancel();
  EXPECT_EQ(search.FindForward(P("b"), 3, 0), -1);
  EXPECT_EQ(search.FindAny({P("\xFF\xD8")}, index, 1, 0, 3, 0), -1);
  EXPECT_EQ(index, -1);
  uint8_t b;
  EXPECT_FALSE(search.ReadByteAt(0, b));
  EXPECT_FALSE(search.AllEqualAt('a', 1, 0));
  EXPECT_TRUE(search.MatchAt(P("ab"), 1, 0)) << "matching has no stop check";
}

}  // namespace

namespace {

// With offsets {0, 4, 4}, 'moov' is compared 4 bytes behind each candidate, so the copy at 1024 is
// found at candidate 1024 through its bytes at 1028..1031.
TEST(Search, FindAnyWithOffsetsMatchesBehindTheCandidate) {
  // A type behind a length of any value, and a one-byte sync behind a time stamp.
  std::vector<uint8_t> d(4096, 0x11);
  const std::string movie = std::string("\x00\x00\x01\x23", 4) + "moov";
  std::copy(movie.begin(), movie.end(), d.begin() + 1024);
  d[2048 + 4] = 0x47;
  std::copy(movie.begin(), movie.end(), d.begin() + 3000);  // not at a step
  TXMemoryStream stream(d);
  TXSearch search(&stream);
  const TXPatternList patterns{P("\xFF\xD8"), P("moov"), P("\x47")};
  const std::vector<uint8_t> offsets{0, 4, 4};
  int index = -1;
  EXPECT_EQ(search.FindAny(patterns, offsets, index, 512, 0, 4095, 0), 1024);
  EXPECT_EQ(index, 1);
  // From 1025 the next candidates are 1536 and 2048; the single byte at 2052 lies 4 behind 2048,
  // which gives index 2.
  EXPECT_EQ(search.FindAny(patterns, offsets, index, 512, 0, 4095, 1025), 2048);
  EXPECT_EQ(index, 2);
  // The copy at 3000 is not on the 512 grid, so no candidate reaches it.
  EXPECT_EQ(search.FindAny(patterns, offsets, index, 512, 0, 4095, 2049), -1);
  // The end bounds the pattern's bytes, not the candidate.
  EXPECT_EQ(search.FindAny(patterns, offsets, index, 512, 0, 1030, 0), -1);
  // Without offsets the same patterns must start at the candidate.
  EXPECT_EQ(search.FindAny(patterns, index, 512, 0, 4095, 0), -1);
}

// Records start at 100, 292, 484 and so on, and the fill byte differs from the record byte, so the
// run ends at the slot after the 150th record, 100 + 150 * 192 = 28900.
TEST(Search, FindStrideEndFollowsRecordsAcrossWindowsAndRemembersTheRun) {
  // 192-byte records with 0x47 at their first byte over two windows, then a break.
  const int64_t window = 4096;
  std::vector<uint8_t> d(40000, 0x47 ^ 0x10);
  const int64_t records = 150;
  for (int64_t r = 0; r < records; ++r) d[static_cast<size_t>(100 + r * 192)] = 0x47;
  const std::string path = ::testing::TempDir() + "/stride.bin";
  WriteFileBytes(path, d);
  int error = 0;
  TXBufFileStream stream(TXFileStream::Open(path, TXFileAccess::Read, error), window, "stride");
  TXSearch search(&stream);
  const int64_t end = 100 + records * 192;
  // The answer is the first grid position from the start that does not hold the byte.
  EXPECT_EQ(search.FindStrideEnd(0x47, 192, 100), end);
  EXPECT_EQ(search.FindStrideEnd(0x47, 192, 100 + 77 * 192), end) << "a later record of the run";
  // The byte is absent at 101, so the run is empty and the start itself comes back.
  EXPECT_EQ(search.FindStrideEnd(0x47, 192, 101), 101) << "off the grid: no run";
  EXPECT_EQ(search.FindStrideEnd(0x47, 192, end), end);
  // A run up to the source's end.
  std::vector<uint8_t> all(192 * 10, 0);
  for (size_t r = 0; r < 10; ++r) all[r * 192] = 0x47;
  TXMemoryStream memory(all);
  TXSearch plain(&memory);
  // Ten records fill the 1920 bytes exactly, so a run that reaches the source's end returns the
  // size, 1920.
  EXPECT_EQ(plain.FindStrideEnd(0x47, 192, 0), 1920);
  EXPECT_EQ(plain.FindStrideEnd(0x47, 0, 0), -1);
}

}  // namespace

namespace {

// The plain meaning of FindAny with offsets: the first candidate at which some
// pattern lies entirely within the source and the end, `offsets[k]` bytes
// behind it; the lowest-numbered such pattern there.
int64_t ReferenceFindAnyAt(const std::vector<uint8_t>& d, const TXPatternList& pats,
                           const std::vector<uint8_t>& offsets, int& index, int64_t step, int64_t base,
                           int64_t end, int64_t from) {
  // Each pattern is compared whole at each candidate, so no partial match can end the search
  // early.
  index = -1;
  // `last` bounds the candidates and every pattern's last byte; with `end` at INT64_MAX it becomes
  // the data's last index.
  const int64_t last = std::min<int64_t>(end, static_cast<int64_t>(d.size()) - 1);
  const int64_t r = (from - base) % step;
  for (int64_t c = r == 0 ? from : from + step - r; c <= last; c += step) {
    for (size_t k = 0; k < pats.size(); ++k) {
      // Patterns beyond the end of the offsets list are compared at the candidate itself.
      const int64_t at = c + (k < offsets.size() ? offsets[k] : 0);
      const int64_t n = static_cast<int64_t>(pats[k].size());
      // Empty patterns never match, and skipping a pattern whose last byte would pass `last` keeps
      // std::equal inside `d`.
      if (n == 0 || at + n - 1 > last) continue;
      if (std::equal(pats[k].begin(), pats[k].end(), d.begin() + at)) {
        index = static_cast<int>(k);
        return c;
      }
    }
  }
  return -1;
}

// The start signatures' shapes: types behind a length, a sync byte behind a
// time stamp, a long header, prefixes of one another; with a third offset
// (four tables) and with more offsets than the tables hold.
TEST(Search, FindAnyWithOffsetsAgreesWithThePlainMeaning) {
  const TXPatternList pats = {P("\xFF\xD8"), P("II*\0"s), P("\0MRM"s), P("\0\0\0\x18" "ftyp"s),
                              P("ftyp"),     P("moov"),   P("free"),   P("FUJIFILMCCD-RAW"),
                              P("\x47\x40\0"s), P("\x47"), P("fr"), P("M")};
  const std::vector<std::vector<uint8_t>> offsetKinds = {
      {0, 0, 0, 0, 4, 4, 4, 0, 4, 4, 4, 1},  // the deep scan's two
      {0, 0, 0, 0, 4, 4, 4, 0, 4, 7, 4, 1},  // three: four tables
      {0, 1, 2, 3, 4, 5, 6, 0, 4, 7, 8, 1},  // more than the tables hold
      {0, 0, 0, 0, 4, 4, 4},                 // shorter than the list: 0 for the rest
  };
  std::mt19937 rng(21);
  for (int round = 0; round < 400; ++round) {
    // The rounds cycle through the four offset lists.
    const std::vector<uint8_t>& offsets = offsetKinds[static_cast<size_t>(round) % offsetKinds.size()];
    std::vector<uint8_t> d(3000 + rng() % 5000);
    // Noise, or a small alphabet so that partial and overlapping matches are common.
    const uint8_t alphabet[] = {0, 0, 'I', 'M', 'f', 'r', 'e', 0x47, 0x40, 0xFF, 0xD8, 't', 'y'};
    for (auto& b : d) b = round % 3 == 0 ? static_cast<uint8_t>(rng()) : alphabet[rng() % sizeof alphabet];
    // Plant each kind, at steps and between them, near window ends and the source's end.
    for (int k = 0; k < 8; ++k) {
      const size_t p = rng() % pats.size();
      const size_t shift = rng() % 2 ? 0 : rng() % 16;
      // A planted pattern lands either in the last 24 bytes, where it may be cut short, or at a
      // 512 multiple plus a shift of up to 15. It then moves by its own offset, so a candidate at
      // that multiple can find it.
      size_t at = (rng() % 3 == 0 ? d.size() - 1 - rng() % 24 : (rng() % (d.size() / 512)) * 512 + shift) +
                  (p < offsets.size() ? offsets[p] : 0);
      for (size_t i = 0; i < pats[p].size() && at + i < d.size(); ++i) d[at + i] = pats[p][i];
    }
    // 512 is listed twice, so sector-sized steps come up two times in five.
    const int64_t step = std::vector<int64_t>{1, 3, 16, 512, 512}[rng() % 5];
    const int64_t base = rng() % 7;
    const int64_t from = base + rng() % 100;
    const int64_t size = static_cast<int64_t>(d.size());
    const int64_t end = std::vector<int64_t>{size - 1, size - 1 - static_cast<int64_t>(rng() % 40),
                                             INT64_MAX}[rng() % 3];
    // A 700-byte window is not a power of two, so its boundaries fall between sector multiples.
    const int32_t window = std::vector<int32_t>{512, 700, 4096}[rng() % 3];
    TXMemoryStream memory(d);
    TXCustomBufStream buffered(std::make_unique<TXMemoryStream>(d), window, "test");
    for (TXStream* src : {static_cast<TXStream*>(&memory), static_cast<TXStream*>(&buffered)}) {
      TXSearch search(src);
      int want = 0, got = 0;
      int64_t expected = 0;
      // The miss that ends the loop is compared too, together with its index of -1.
      for (int64_t start = from;; start = expected + 1) {
        expected = ReferenceFindAnyAt(d, pats, offsets, want, step, base, end, start);
        ASSERT_EQ(search.FindAny(pats, offsets, got, step, base, end, start), expected)
            << "round " << round << " from " << start << " step " << step << " window " << window;
        ASSERT_EQ(got, want) << "round " << round << " at " << expected;
        if (expected < 0) break;
      }
    }
  }
}

}  // namespace
