/*
 * Tests the reader that rebuilds FAT long file names from the 32-byte records before a short
 * record. Names may be built from live records or from deleted ones whose first bytes were
 * overwritten. Each case writes a long name's records plus its short record, may alter them as on
 * disk, and feeds them in order to the reader. The name taken at the short record must be the
 * whole long name or nothing, and a taken name is consumed. A last test pins the short-name first
 * bytes that a deleted record's lost first byte is matched against.
 */
#include "recovery/disk/fat_long_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "tests/fixtures/fat_builder.h"

namespace {

using Record = std::array<uint8_t, 32>;

// Builds a short-name record with attribute 0x20. Deleting it overwrites name byte 0 with 0xE5, so
// that byte is lost.
Record ShortRecord(const uint8_t* name11, bool deleted) {
  Record r{};
  std::memcpy(r.data(), name11, 11);
  r[11] = 0x20;
  if (deleted) r[0] = 0xE5;
  return r;
}

struct Case {
  const char* what;
  std::u16string longName;
  std::string shortLeaf;  // what the checksum is taken over
  // Changes the records as they stand on disk (long-name records, then the short one).
  std::function<void(std::vector<Record>&)> change;
  std::string expected;
};

void DeleteAll(std::vector<Record>& rs) {
  // Deletion overwrites byte 0 of every record, so the long-name sequence numbers and the short
  // name's first letter are all lost.
  for (Record& r : rs) r[0] = 0xE5;
}

TEST(LongNameReader, TakesWholeMatchingNamesOnly) {
  // 35 UTF-16 units. At 13 units per long-name record, that needs three records.
  const std::u16string thirty = u"Family holiday 2024 - beach (1).jpg";
  const Case cases[] = {
      {"one piece", u"a b.jpg", "AB~1.JPG", nullptr, "a b.jpg"},
      {"three pieces", thirty, "FAMILY~1.JPG", nullptr, "Family holiday 2024 - beach (1).jpg"},
      {"exactly one full piece", u"abcdefghi.jpg", "ABCDEF~1.JPG", nullptr, "abcdefghi.jpg"},
      {"missing middle piece", thirty, "FAMILY~1.JPG", [](auto& rs) { rs.erase(rs.begin() + 1); }, ""},
      {"pieces out of order", thirty, "FAMILY~1.JPG", [](auto& rs) { std::swap(rs[1], rs[2]); }, ""},
      {"last piece missing", thirty, "FAMILY~1.JPG", [](auto& rs) { rs.erase(rs.begin()); }, ""},
      {"checksum of another short name", u"a b.jpg", "AB~1.JPG", [](auto& rs) { rs.back()[1] = 'X'; }, ""},
      {"surrogate pair", u"\U0001F389 party.jpg", "_PART~1.JPG", nullptr, "\U0001F389 party.jpg"},
      {"unpaired surrogate", u"\xD800x y.jpg", "_XY~1.JPG", nullptr, "\xEF\xBF\xBDx y.jpg"},
      {"more pieces than a name has", std::u16string(270, u'a'), "AAAAAA~1", nullptr, ""},
      {"deleted, first letter upper-cased", u"family photo.jpg", "FAMILY~1.JPG",
       [](auto& rs) { DeleteAll(rs); }, "family photo.jpg"},
      {"deleted, a character a short name cannot hold", u"+plus one.jpg", "_PLUSO~1.JPG",
       [](auto& rs) { DeleteAll(rs); }, "+plus one.jpg"},
      {"deleted, leading dots and spaces dropped", u". .hidden file", "HIDDEN~1",
       [](auto& rs) { DeleteAll(rs); }, ". .hidden file"},
      {"deleted, code page 850 letter", u"\u00e9t\u00e9 2024.jpg", "\x90T\x90" "202~1.JPG",
       [](auto& rs) { DeleteAll(rs); }, "\u00e9t\u00e9 2024.jpg"},
      {"deleted, three pieces", thirty, "FAMILY~1.JPG", [](auto& rs) { DeleteAll(rs); },
       "Family holiday 2024 - beach (1).jpg"},
      {"deleted, short name not one the long name suggests", u"abc def.jpg", "XBCDEF~1.JPG",
       [](auto& rs) { DeleteAll(rs); }, ""},
      // The far pieces' slots taken by another file: what is left is a run of
      // its own, whose checksum matches but whose extension cannot be the short name's.
      {"deleted, the last piece's slot reused", thirty, "FAMILY~1.JPG",
       [](auto& rs) {
         // The first record, the last long-name piece, is replaced by a live short record. The two
         // pieces left behind are still checked against FAMILY~1.JPG.
         DeleteAll(rs);
         rs[0] = ShortRecord(ShortNameBytes("OTHER.JPG").data(), false);
       },
       ""},
      {"deleted, the last piece's slot reused by a deleted record", thirty, "FAMILY~1.JPG",
       [](auto& rs) {
         DeleteAll(rs);
         // Byte 13 is the checksum byte of a long-name record. Changing it makes that deleted
         // piece belong to another short name.
         rs[0][13] ^= 0x55;
       },
       ""},
      {"deleted, no extension", u"read me", "README~1", [](auto& rs) { DeleteAll(rs); }, "read me"},
      {"deleted records before a live short record", u"a b.jpg", "AB~1.JPG",
       [](auto& rs) {
         DeleteAll(rs);
         rs.back()[0] = 'A';
       },
       ""},
      {"live records before a deleted short record", u"a b.jpg", "AB~1.JPG", [](auto& rs) { rs.back()[0] = 0xE5; },
       "a b.jpg"},
      {"another file's deleted records first", u"a b.jpg", "AB~1.JPG",
       [](auto& rs) {
         DeleteAll(rs);
         // The inserted record copies the first piece but has another checksum and character. The
         // reader must start its run after it and still take the name.
         Record other = rs.front();
         other[13] ^= 0x55;
         other[1] = 'Z';
         rs.insert(rs.begin(), other);
       },
       "a b.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The checksum stored in each long-name record is computed over these 11 bytes.
    const auto short11 = ShortNameBytes(c.shortLeaf);
    std::vector<Record> records = LongNameRecords(c.longName, short11.data());
    records.push_back(ShortRecord(short11.data(), false));
    if (c.change) c.change(records);
    TXLongNameReader reader;
    // As a directory read does: any other record breaks the run.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
      // Byte 11 of 0x0F marks a long-name record. Any other record resets the reader, so only an
      // unbroken run reaches Take.
      if (records[i][11] == 0x0F) reader.Add(records[i].data());
      else reader.Reset();
    }
    EXPECT_EQ(reader.Take(records.back().data()), c.expected);
    // Take consumes the run, so asking again with the same short record yields nothing.
    EXPECT_EQ(reader.Take(records.back().data()), "") << "taken once";
  }
}

// A record that belongs to no long name breaks the run before it.
TEST(LongNameReader, ResetForgetsTheRecordsBefore) {
  const auto short11 = ShortNameBytes("AB~1.JPG");
  TXLongNameReader reader;
  for (const auto& r : LongNameRecords(u"a b.jpg", short11.data())) reader.Add(r.data());
  reader.Reset();
  EXPECT_EQ(reader.Take(ShortRecord(short11.data(), false).data()), "");
}

// Each row lists the bytes that could stand first in a short name derived from the long name.
// Leading spaces and dots are skipped, letters are upper-cased or turned into code page 850 bytes,
// and '_' is the fallback. A name with nothing usable gives no candidates.
TEST(FirstByteCandidates, FollowTheShortNameRules) {
  struct Row {
    std::u16string name;
    std::vector<uint8_t> expected;
  };
  const Row rows[] = {
      {u"photo.jpg", {'P', '_'}},
      {u"  ..x", {'X', '_'}},
      {u"_a", {'_'}},
      {u"[a]", {'_'}},
      {u"\u00c9t\u00e9", {0x90, '_'}},
      {u"\u00e0 la", {0xB7, '_'}},
      {u"\u00f5", {0x05, '_'}},  // cp850 0xE5 is stored as 0x05
      {u"\u65e5\u672c", {'_'}},
      {u" . ", {}},
  };
  for (const Row& row : rows) {
    uint8_t out[kMaxFirstByteCandidates];
    // n is how many bytes were written into out, which holds at most kMaxFirstByteCandidates.
    const int n = FirstByteCandidates(row.name, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), row.expected);
  }
}

}  // namespace
