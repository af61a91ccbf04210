// The chunked container: byte layout, reading back, append, damage and hostile input.
#include "core/persistence/container.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <numeric>

#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "tests/fixtures/container_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads n bytes at offset at as a little-endian unsigned value; bytes {0x34, 0x12} give 0x1234.
// vector::at throws if the range passes the end.
uint64_t Le(const Bytes& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t{b.at(at + i)} << (8 * i);
  return v;
}

// zlib crc32 seeded with 0 over n bytes; over zero bytes it yields 0, the value stored for empty
// data.
uint32_t ZCrc(const Bytes& b, size_t at, size_t n) {
  return static_cast<uint32_t>(crc32(0, b.data() + at, static_cast<uInt>(n)));
}

// The four-byte record tag starting at at.
std::string Magic(const Bytes& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Values cycle through (i*7) mod 13: 0, 7, 1, 8, 2, ..., which is compressible but not constant.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7) % 13);
  return b;
}

const TXOpenFlags kCreate{TXOpenFlag::ocCreate, TXOpenFlag::ocWrite};
const TXOpenFlags kRead{TXOpenFlag::ocRead};
const TXOpenFlags kAppend{TXOpenFlag::ocAppend, TXOpenFlag::ocRead, TXOpenFlag::ocWrite};

// Opens a header of the given kind with room for exactly resources.size() entries and adds each
// entry in order. It returns false at the first failure and leaves that header unfinished.
bool AddResources(TXQStream& q, const std::string& group, uint32_t kind,
                  const std::vector<std::pair<int32_t, Bytes>>& resources) {
  if (!q.BeginHeader(group, kind, static_cast<uint16_t>(resources.size()))) return false;
  for (const auto& [id, bytes] : resources) {
    TXMemoryStream source(bytes);
    if (!q.AddResource(id, source)) return false;
  }
  return q.EndHeader();
}

// A language-pack-like container: group "Language", a kind-3 header and a kind-4 header.
Bytes WriteSample() {
  // The expected header values written here show up in the file header bytes checked by the layout
  // test.
  TXMemoryStream out;
  TXQStream q;
  q.ExpectedHeader.Kind = 100;
  q.ExpectedHeader.AppID = 7;
  q.ExpectedHeader.AppVer = 500;
  q.ExpectedHeader.Name = "Language";
  EXPECT_TRUE(q.OpenStream(kCreate, out, 0));
  EXPECT_TRUE(q.AddGroup("Language", nullptr));
  // The ids -3 and -6 are stored deflated, while id 2 is kept as its 3 raw bytes.
  EXPECT_TRUE(AddResources(q, "Language", 3, {{-3, Pattern(3000)}, {-6, Text("<index/>")}, {2, Text("raw")}}));
  EXPECT_TRUE(AddResources(q, "Language", 4, {{-1, {}}, {-4, Text("item xml")}}));
  return out.Bytes();
}

// Traces the sample byte by byte. The file header takes bytes 0 to 106, and its CRC at 4 covers
// the 75 bytes 8 to 82. The first link sits at 107, its group at 123 and the next link at 216.
TEST(Container, WritesTheExactByteLayout) {
  const Bytes b = WriteSample();
  // File header at 0.
  EXPECT_EQ(Magic(b, 0), "XXFQ");
  // The file header CRC covers bytes 8 to 82, which include the name, so any change there breaks
  // it.
  EXPECT_EQ(Le(b, 4, 4), ZCrc(b, 8, 75));
  EXPECT_EQ(Le(b, 8, 4), 1u);
  EXPECT_EQ(Le(b, 12, 4), 100u);
  EXPECT_EQ(Le(b, 16, 4), 7u);
  EXPECT_EQ(Le(b, 20, 4), 500u);
  EXPECT_EQ(Le(b, 24, 8), 0u);
  // The byte at 32 equals 8, the length of "Language", and those 8 characters follow at 33.
  EXPECT_EQ(b[32], 8);
  EXPECT_EQ(std::string(b.begin() + 33, b.begin() + 41), "Language");
  EXPECT_TRUE(std::all_of(b.begin() + 41, b.begin() + 107, [](uint8_t c) { return c == 0; }));
  // The reserved bytes at 83 are zero (checked above); the chain starts at 107.
  size_t at = 107;
  // A link is 16 bytes: tag, a CRC over its 8-byte next offset, then that offset. Here next = 123
  // + 93 = 216.
  EXPECT_EQ(Magic(b, at), "XXNQ");
  EXPECT_EQ(Le(b, at + 4, 4), ZCrc(b, at + 8, 8));
  const size_t group = at + 16;
  EXPECT_EQ(Le(b, at + 8, 8), group + 93);  // empty data: nothing follows the record
  EXPECT_EQ(Magic(b, group), "XXGQ");
  // The group record is 93 bytes: 8 bytes of tag and CRC, then an 85-byte body covered by the CRC.
  EXPECT_EQ(Le(b, group + 4, 4), ZCrc(b, group + 8, 85));
  EXPECT_EQ(Le(b, group + 8, 4), 0u);   // CRC of no data
  EXPECT_EQ(Le(b, group + 12, 4), 1u);  // first id
  EXPECT_EQ(b[group + 16], 8);
  // group + 8 + 77 is the 8-byte group data size, 0 here.
  EXPECT_EQ(Le(b, group + 8 + 77, 8), 0u);

  // Header of kind 3 with three resources.
  at = group + 93;
  EXPECT_EQ(Magic(b, at), "XXNQ");
  // The header record's body CRC covers 28 bytes. Its first body field is a CRC of the
  // 16-byte-per-entry table that starts at h3 + 36.
  const size_t h3 = at + 16;
  EXPECT_EQ(Magic(b, h3), "XXHQ");
  EXPECT_EQ(Le(b, h3 + 4, 4), ZCrc(b, h3 + 8, 28));
  // With h3 = 232, the table runs from 268 to 315 and resource data begins at 316.
  EXPECT_EQ(Le(b, h3 + 8, 4), ZCrc(b, h3 + 36, 3 * 16));
  EXPECT_EQ(Le(b, h3 + 12, 4), 1u);
  EXPECT_EQ(Le(b, h3 + 16, 4), 3u);
  EXPECT_EQ(Le(b, h3 + 26, 2), 3u);
  const Bytes pattern = Pattern(3000), index = Text("<index/>");
  // Each entry holds a CRC of the plain bytes, a signed id and an 8-byte stored size. The stored
  // bytes follow one another in table order.
  size_t data = h3 + 36 + 48;
  const Bytes deflated = Deflated(pattern);
  const struct { int32_t id; const Bytes* plain; size_t stored; } expect[] = {
      {-3, &pattern, deflated.size()}, {-6, &index, Deflated(index).size()}, {2, nullptr, 3}};
  for (int i = 0; i < 3; ++i) {
    const size_t e = h3 + 36 + 16 * i;
    EXPECT_EQ(static_cast<int32_t>(Le(b, e + 4, 4)), expect[i].id);
    EXPECT_EQ(Le(b, e + 8, 8), expect[i].stored) << i;
    if (expect[i].plain) {
      EXPECT_EQ(Le(b, e, 4), ZCrc(*expect[i].plain, 0, expect[i].plain->size()));
    }
    data += expect[i].stored;
  }
  EXPECT_EQ(std::string(b.begin() + data - 3, b.begin() + data), "raw");
  // For the raw entry the CRC is simply that of the 3 stored bytes.
  EXPECT_EQ(Le(b, h3 + 36 + 32, 4), ZCrc(b, data - 3, 3));
  EXPECT_EQ(Le(b, at + 8, 8), data);
  // Header of kind 4: an empty resource is stored as nothing with CRC 0.
  EXPECT_EQ(Magic(b, data), "XXNQ");
  const size_t h4 = data + 16;
  EXPECT_EQ(Magic(b, h4), "XXHQ");
  EXPECT_EQ(Le(b, h4 + 16, 4), 4u);
  EXPECT_EQ(Le(b, h4 + 36, 4), 0u);
  EXPECT_EQ(Le(b, h4 + 36 + 8, 8), 0u);
  // The last link's next offset points at the end record, the final 16 bytes of the file.
  const size_t end = Le(b, data + 8, 8);
  EXPECT_EQ(end, h4 + 36 + 32 + Deflated(Text("item xml")).size());
  EXPECT_EQ(Magic(b, end), "XXEQ");
  EXPECT_EQ(b.size(), end + 16);
  EXPECT_TRUE(std::all_of(b.begin() + end + 4, b.end(), [](uint8_t c) { return c == 0; }));
}

// Opening parses the whole chain; each resource is then fetched by group name, header index and
// entry index.
TEST(Container, ReadsTheSampleBackResourceByResource) {
  TXMemoryStream in(WriteSample());
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kRead, in, 0));
  EXPECT_TRUE(q.EndRecordSeen());
  EXPECT_EQ(GetErrorCode(), 0);
  EXPECT_EQ(q.FileHeader.Name, "Language");
  ASSERT_EQ(q.Groups().Items().size(), 1u);
  TXRGroupObject* g = q.Groups().FindByName("Language");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Body.Id, 1u);
  ASSERT_EQ(g->Headers.size(), 2u);
  EXPECT_EQ(g->Headers[0]->Body.Kind, 3u);
  EXPECT_EQ(g->Headers[1]->Body.Kind, 4u);

  const struct { size_t h, r; Bytes want; } cases[] = {
      {0, 0, Pattern(3000)}, {0, 1, Text("<index/>")}, {0, 2, Text("raw")}, {1, 0, {}}, {1, 1, Text("item xml")}};
  for (const auto& c : cases) {
    TXMemoryStream out;
    ASSERT_TRUE(q.ReadResource("Language", c.h, c.r, out)) << c.h << "/" << c.r;
    EXPECT_EQ(out.Bytes(), c.want);
    // LastResourceCount reports the Count of the header just read from.
    EXPECT_EQ(q.LastResourceCount(), g->Headers[c.h]->Body.Count);
  }
  TXMemoryStream out;
  // An id given to ReadResource matches the stored id with either sign, but the index must still
  // agree: entry 1 holds -6, so -3 is refused.
  EXPECT_TRUE(q.ReadResource("Language", 0, 2, -2, out));  // stored 2 accepts -2
  EXPECT_TRUE(q.ReadResource("Language", 0, 1, 6, out));   // stored -6 accepts 6
  EXPECT_FALSE(q.ReadResource("Language", 0, 1, -3, out));
  EXPECT_FALSE(q.ReadResource("Language", 0, 3, out));
  EXPECT_FALSE(q.ReadResource("Missing", 0, 0, out));
}

// Opening without the read flag succeeds, but each resource read then fails with errContainerRead.
TEST(Container, ReadingIsRefusedWithoutTheReadFlag) {
  TXMemoryStream in(WriteSample());
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(TXOpenFlags{}, in, 0));
  TXMemoryStream out;
  EXPECT_FALSE(q.ReadResource("Language", 0, 0, out));
  EXPECT_EQ(GetErrorCode(), errContainerRead);
}

// A new container is just the file header, with no end record. A reader accepts it but notes
// errContainerNoEnd.
TEST(Container, EmptyContainerIs107BytesAndReadsWith47Noted) {
  TXMemoryStream out;
  TXQStream w;
  ASSERT_TRUE(w.OpenStream(kCreate, out, 0));
  EXPECT_EQ(out.GetSize(), 107);
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(kRead, out, 0));
  EXPECT_FALSE(r.EndRecordSeen());
  EXPECT_EQ(GetErrorCode(), errContainerNoEnd);
}

// A link whose next offset is 0 stops the walk without error, so group B and the end record are
// never reached.
TEST(Container, LinkWithNextZeroEndsTheWalk) {
  TXContainerBuilder b;
  b.Group(1, "A");
  b.LinkZero();
  b.Group(2, "B");  // never reached
  b.End();
  TXMemoryStream in(b.Bytes());
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kRead, in, 0));
  EXPECT_EQ(q.Groups().Items().size(), 1u);
  EXPECT_FALSE(q.EndRecordSeen());
}

// Adding a name already present returns true without writing; the next new group still gets id 2.
TEST(Container, AddingAnExistingGroupWritesNothing) {
  TXMemoryStream out;
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kCreate, out, 0));
  ASSERT_TRUE(q.AddGroup("G", nullptr));
  const int64_t size = out.GetSize();
  EXPECT_TRUE(q.AddGroup("G", nullptr));
  EXPECT_EQ(out.GetSize(), size);
  ASSERT_TRUE(q.AddGroup("H", nullptr));
  EXPECT_EQ(q.Groups().FindByName("H")->Body.Id, 2u);
}

// The file is smaller than file header + link + group record + 10000 raw bytes, so the group data
// was compressed.
TEST(Container, GroupDataRoundTripsCompressed) {
  TXMemoryStream out;
  TXQStream w;
  ASSERT_TRUE(w.OpenStream(kCreate, out, 0));
  TXMemoryStream data(Pattern(10000));
  ASSERT_TRUE(w.AddGroup("G", &data));
  EXPECT_LT(out.GetSize(), 107 + 16 + 93 + 10000);
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(kRead, out, 0));
  TXRGroupObject* g = r.Groups().FindByName("G");
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->Valid);
  EXPECT_EQ(g->Data.Bytes(), Pattern(10000));
}

// A header naming group 5 before that group exists creates a placeholder, which the later group
// record fills in with its name.
TEST(Container, HeaderBeforeItsGroupMakesAPlaceholderFilledLater) {
  TXContainerBuilder b;
  b.Header(5, 3, {{2, Text("early")}});
  b.Group(5, "Late");
  b.End();
  TXMemoryStream in(b.Bytes());
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kRead, in, 0));
  ASSERT_EQ(q.Groups().Items().size(), 1u);
  TXRGroupObject* g = q.Groups().FindByName("Late");
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->IsPlaceholder());
  ASSERT_EQ(g->Headers.size(), 1u);
  TXMemoryStream out;
  ASSERT_TRUE(q.ReadResource("Late", 0, 0, out));
  EXPECT_EQ(out.Bytes(), Text("early"));
}

// The second group with id 1 is ignored, and the header for id 1 attaches to the first.
TEST(Container, FirstOfTwoGroupsWithOneIdWins) {
  TXContainerBuilder b;
  b.Group(1, "First");
  b.Group(1, "Second");
  b.Header(1, 3, {{2, Text("x")}});
  b.End();
  TXMemoryStream in(b.Bytes());
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kRead, in, 0));
  ASSERT_EQ(q.Groups().Items().size(), 1u);
  EXPECT_NE(q.Groups().FindByName("First"), nullptr);
  EXPECT_EQ(q.Groups().FindByName("Second"), nullptr);
  EXPECT_EQ(q.Groups().FindByName("First")->Headers.size(), 1u);
}

// A changed tag byte gives errContainerMismatch and leaves the container closed. Version 2 gives
// errContainerVersion, and a flipped name bit fails the file header CRC. With the last argument
// true the same failure throws EXError.
TEST(Container, BadMagicAndVersionAreRefused) {
  Bytes bad = WriteSample();
  bad[2] = 'Y';
  TXMemoryStream in1(bad);
  TXQStream q;
  EXPECT_FALSE(q.OpenStream(kRead, in1, 0));
  EXPECT_EQ(GetErrorCode(), errContainerMismatch);
  EXPECT_FALSE(q.IsOpen());

  TXContainerBuilder v2(2);
  v2.End();
  TXMemoryStream in2(v2.Bytes());
  EXPECT_FALSE(q.OpenStream(kRead, in2, 0));
  EXPECT_EQ(GetErrorCode(), errContainerVersion);

  Bytes crc = WriteSample();
  crc[40] ^= 1;  // inside the name
  TXMemoryStream in3(crc);
  EXPECT_FALSE(q.OpenStream(kRead, in3, 0));
  EXPECT_EQ(GetErrorCode(), errContainerMismatch);
  EXPECT_THROW(q.OpenStream(kRead, in3, 0, nullptr, true), EXError);
}

// The hook sees the parsed file header once; returning false refuses the file with
// errContainerVersion.
TEST(Container, CheckHeaderHookMayRefuseTheFile) {
  TXMemoryStream in(WriteSample());
  TXQStream q;
  int calls = 0;
  q.OnCheckHeader = [&](TXRStream& c) {
    ++calls;
    return c.FileHeader.Kind == 99;
  };
  EXPECT_FALSE(q.OpenStream(kRead, in, 0));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetErrorCode(), errContainerVersion);
  EXPECT_FALSE(q.IsOpen());
}

// With base 7 the container starts after the 7-byte prefix. Reading must pass the same base to
// find it.
TEST(Container, ContainerAtABaseOffsetKeepsWhatPrecedesIt) {
  TXMemoryStream out(Text("prefix!"));
  {
    TXQStream w;
    ASSERT_TRUE(w.OpenStream(kCreate, out, 7));
    ASSERT_TRUE(w.AddGroup("G", nullptr));
    ASSERT_TRUE(AddResources(w, "G", 3, {{-3, Text("hello")}}));
  }
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().begin() + 7), "prefix!");
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(kRead, out, 7));
  TXMemoryStream res;
  ASSERT_TRUE(r.ReadResource("G", 0, 0, res));
  EXPECT_EQ(res.Bytes(), Text("hello"));
}

// Appending starts at the old end record, 16 bytes before the end, and overwrites it. All earlier
// bytes stay unchanged, and group ids continue from 2.
TEST(Container, AppendingOverwritesTheEndRecordAndKeepsTheOldChain) {
  TXMemoryStream file(WriteSample());
  const Bytes before = file.Bytes();
  {
    TXQStream a;
    ASSERT_TRUE(a.OpenStream(kAppend, file, 0));
    EXPECT_TRUE(a.IsAppending());
    EXPECT_EQ(a.WritePosition(), static_cast<int64_t>(before.size()) - 16);
    ASSERT_TRUE(a.AddGroup("Second", nullptr));
    EXPECT_EQ(a.Groups().FindByName("Second")->Body.Id, 2u);  // ids continue
    ASSERT_TRUE(AddResources(a, "Second", 4, {{2, Text("more")}}));
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end() - 16, file.Bytes().begin()));
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(kRead, file, 0));
  EXPECT_TRUE(r.EndRecordSeen());
  TXMemoryStream out;
  ASSERT_TRUE(r.ReadResource("Language", 0, 0, out));
  EXPECT_EQ(out.Bytes(), Pattern(3000));
  ASSERT_TRUE(r.ReadResource("Second", 0, 0, out));
  EXPECT_EQ(out.Bytes(), Text("more"));
}

// Appending to an empty stream writes a fresh file header first.
TEST(Container, AppendingToAnEmptyStreamCreatesTheContainer) {
  TXMemoryStream file;
  TXQStream a;
  ASSERT_TRUE(a.OpenStream(kAppend, file, 0));
  ASSERT_TRUE(a.AddGroup("G", nullptr));
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(kRead, file, 0));
  EXPECT_NE(r.Groups().FindByName("G"), nullptr);
  EXPECT_TRUE(r.EndRecordSeen());
}

// Records every write so an append can be replayed up to any byte.
class TXRecordingStream : public TXMemoryStream {
 public:
  using TXMemoryStream::TXMemoryStream;
  // Records the position and bytes of each write before passing it on, so the test can replay
  // them.
  int64_t Write(const void* buffer, int64_t count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    Writes.push_back({GetPosition(), std::vector<uint8_t>(p, p + count)});
    return TXMemoryStream::Write(buffer, count);
  }
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> Writes;
};

// Checks two resources of the sample from its two headers, whatever happened to the bytes after
// them.
void ExpectFirstGroupIntact(const Bytes& file, const std::string& where) {
  TXMemoryStream in(file);
  TXQStream q;
  q.OpenStream(kRead, in, 0);  // the walk may fail on the torn tail; what was read stays
  ASSERT_NE(q.Groups().FindByName("Language"), nullptr) << where;
  TXMemoryStream out;
  ASSERT_TRUE(q.ReadResource("Language", 0, 0, out)) << where;
  EXPECT_EQ(out.Bytes(), Pattern(3000)) << where;
  ASSERT_TRUE(q.ReadResource("Language", 1, 1, out)) << where;
  EXPECT_EQ(out.Bytes(), Text("item xml")) << where;
}

// A crash during an append may leave any prefix of its writes. After each single replayed byte,
// the sample's original records must still read correctly.
TEST(Container, AnAppendInterruptedAtAnyByteLeavesEarlierRecordsReadable) {
  const Bytes base = WriteSample();
  TXRecordingStream file(base);
  {
    TXQStream a;
    ASSERT_TRUE(a.OpenStream(kAppend, file, 0));
    // Only the writes made by AddResources are kept for the replay.
    file.Writes.clear();
    ASSERT_TRUE(AddResources(a, "Language", 4, {{-4, Pattern(200)}, {2, Text("tail")}}));
  }
  // Replay the writes of the append one byte at a time, as a crash could leave them.
  Bytes state = base;
  size_t replayed = 0;
  for (const auto& [offset, bytes] : file.Writes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const size_t at = static_cast<size_t>(offset) + i;
      // Writes past the current end grow the buffer, as a file would.
      if (state.size() <= at) state.resize(at + 1);
      state[at] = bytes[i];
      ExpectFirstGroupIntact(state, "write byte " + std::to_string(replayed++));
      if (HasFailure()) return;
    }
  }
  // And a file cut at every offset of its last record.
  const Bytes& full = file.Bytes();
  // Cuts start at the old end record, where the append began, and run up to the last byte.
  for (size_t cut = base.size() - 16; cut < full.size(); ++cut) {
    ExpectFirstGroupIntact(Bytes(full.begin(), full.begin() + cut), "cut at " + std::to_string(cut));
    if (HasFailure()) return;
  }
  // An append after an interrupted one continues the chain where it ended.
  Bytes torn(full.begin(), full.end() - 20);
  // Dropping the last 20 bytes tears the new end record and part of what precedes it. Appending
  // again must still produce a readable chain that ends properly.
  TXMemoryStream again(torn);
  TXQStream a;
  ASSERT_TRUE(a.OpenStream(kAppend, again, 0));
  ASSERT_TRUE(a.AddGroup("After", nullptr));
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(kRead, again, 0));
  EXPECT_NE(r.Groups().FindByName("After"), nullptr);
  EXPECT_TRUE(r.EndRecordSeen());
}

// Flipping a byte at h + 20, inside the first header's body, fails its CRC. That header is dropped
// with errContainerMismatch noted, the walk continues, and "two" becomes index 0.
TEST(Container, DamagedRecordsAreDroppedAndTheWalkGoesOn) {
  TXContainerBuilder b;
  const int64_t g = b.Group(1, "G");
  const int64_t h = b.Header(1, 3, {{2, Text("one")}});
  b.Header(1, 3, {{2, Text("two")}});
  b.End();
  Bytes bytes = b.Bytes();
  bytes[h + 20] ^= 0xFF;  // header body: CRC mismatch
  TXMemoryStream in(bytes);
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kRead, in, 0));
  EXPECT_EQ(GetErrorCode(), errContainerMismatch);
  ASSERT_EQ(q.Groups().FindByName("G")->Headers.size(), 1u);
  TXMemoryStream out;
  ASSERT_TRUE(q.ReadResource("G", 0, 0, out));
  EXPECT_EQ(out.Bytes(), Text("two"));
  (void)g;
}

// Resource bytes are not checked on open; the mismatch surfaces when the resource is read.
TEST(Container, CorruptResourceBytesFailTheirCrc) {
  TXContainerBuilder b;
  b.Group(1, "G");
  b.Header(1, 3, {{2, Text("abcdef")}});
  b.End();
  Bytes bytes = b.Bytes();
  bytes.at(bytes.size() - 18) ^= 1;  // last byte of the resource
  TXMemoryStream in(bytes);
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kRead, in, 0));
  TXMemoryStream out;
  EXPECT_FALSE(q.ReadResource("G", 0, 0, out));
  EXPECT_EQ(GetErrorCode(), errContainerMismatch);
}

// Chains that must fail the walk (46) without looping.
TEST(Container, BadLinksFailTheWalk) {
  // Each case rewrites the next offset of the first link at 107: to itself, to before it, past the
  // end, and to a negative value. All must fail the open and mark the container damaged.
  struct Case { const char* name; int64_t next; };
  TXContainerBuilder probe;
  const int64_t first = 107;
  for (const Case c : {Case{"into itself", first}, Case{"backwards", 50}, Case{"past the end", 1 << 20},
                       Case{"negative", -5}}) {
    TXContainerBuilder b;
    b.Group(1, "G");
    b.Group(2, "H");
    b.End();
    b.PatchLink(first, c.next);
    TXMemoryStream in(b.Bytes());
    TXQStream q;
    EXPECT_FALSE(q.OpenStream(kRead, in, 0)) << c.name;
    EXPECT_TRUE(q.IsDamaged()) << c.name;
  }
  // A loop further down the chain: the second link points back at the first.
  TXContainerBuilder b;
  b.Group(1, "G");
  // Group returns the record's offset, and subtracting 16 gives the link that precedes it.
  const int64_t second = b.Group(2, "H") - 16;
  b.End();
  // Pointing the second link back at the first would loop. The walk must stop with
  // errContainerDamaged yet keep group G, which it had already read.
  b.PatchLink(second, first);
  TXMemoryStream in(b.Bytes());
  TXQStream q;
  EXPECT_FALSE(q.OpenStream(kRead, in, 0));
  EXPECT_EQ(GetErrorCode(), errContainerDamaged);
  EXPECT_NE(q.Groups().FindByName("G"), nullptr);  // what was read stays
}

// Each block forges one size field and expects the read to refuse it.
TEST(Container, HostileSizesAreRejected) {
  // A resource table of 65535 entries in a small file: the header is dropped.
  {
    TXContainerBuilder b;
    b.Group(1, "G");
    const int64_t h = b.Header(1, 3, {{2, Text("x")}});
    b.End();
    Bytes bytes = b.Bytes();
    // h + 8 + 18 = h + 26 is the header's 2-byte entry count, here set to 65535, which cannot fit
    // in the file.
    bytes[h + 8 + 18] = 0xFF;
    bytes[h + 8 + 19] = 0xFF;
    TXMemoryStream in(bytes);
    TXQStream q;
    q.OpenStream(kRead, in, 0);
    EXPECT_TRUE(q.Groups().FindByName("G")->Headers.empty());
  }
  // A stored resource size reaching past the file: 44 on reading.
  for (const int64_t size : {int64_t{1} << 40, int64_t{-1}, INT64_MAX}) {
    TXContainerBuilder b;
    b.Group(1, "G");
    b.Header(1, 3, {{2, Text("x")}, {2, Text("y")}});
    b.End();
    TXMemoryStream in(b.Bytes());
    TXQStream q;
    ASSERT_TRUE(q.OpenStream(kRead, in, 0));
    auto& header = *q.Groups().FindByName("G")->Headers[0];
    header.Table[0].Size = size;  // as if the table said so
    TXMemoryStream out;
    EXPECT_FALSE(q.ReadResource(header, 1, out)) << size;
    EXPECT_FALSE(q.ReadResource(header, 0, out)) << size;
  }
  // A group's stored data size past its slot: the group is dropped.
  {
    TXContainerBuilder b;
    const int64_t g = b.Group(1, "G");
    b.End();
    Bytes bytes = b.Bytes();
    // g + 8 + 77 is the group data size. Setting its byte 5 to 1 makes it 1 << 40.
    bytes[g + 8 + 77 + 5] = 1;
    // Keep the body CRC valid so only the size check can catch it.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + g + 8, 85));
    for (int i = 0; i < 4; ++i) bytes[g + 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    TXMemoryStream in(bytes);
    TXQStream q;
    q.OpenStream(kRead, in, 0);
    EXPECT_EQ(q.Groups().FindByName("G"), nullptr);
  }
}

// A 1 MiB resource is read with a 64 KiB limit: the read fails and output stays within the limit.
// With a limit equal to the full size, the read succeeds.
TEST(Container, DecompressionIsCappedByTheLimit) {
  // A megabyte of zeros deflates to about a kilobyte.
  TXContainerBuilder b;
  b.Group(1, "G");
  b.Header(1, 3, {{-3, Bytes(1 << 20, 0)}});
  b.End();
  TXMemoryStream in(b.Bytes());
  TXQStream q;
  q.MaxInflatedSize = 64 * 1024;
  ASSERT_TRUE(q.OpenStream(kRead, in, 0));
  TXMemoryStream out;
  EXPECT_FALSE(q.ReadResource("G", 0, 0, out));
  EXPECT_LE(out.GetSize(), 64 * 1024);
  q.MaxInflatedSize = 1 << 20;
  TXMemoryStream full;
  EXPECT_TRUE(q.ReadResource("G", 0, 0, full));
  EXPECT_EQ(full.GetSize(), 1 << 20);
}

TEST(Container, TruncatedZlibStreamFailsTheRead) {
  TXContainerBuilder b;
  b.Group(1, "G");
  const int64_t h = b.Header(1, 3, {{-3, Pattern(5000)}});
  b.End();
  Bytes bytes = b.Bytes();
  // Shrink the stored size by 10 (with the table CRC fixed) so the stream is cut short.
  const size_t sizeAt = h + 36 + 8;
  bytes[sizeAt] -= 10;
  // The table CRC at h + 8 is fixed first, because the body CRC over h + 8..h + 35 includes it.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + h + 36, 16));
  for (int i = 0; i < 4; ++i) bytes[h + 8 + i] = static_cast<uint8_t>(crc >> (8 * i));
  const uint32_t bodyCrc = static_cast<uint32_t>(crc32(0, bytes.data() + h + 8, 28));
  for (int i = 0; i < 4; ++i) bytes[h + 4 + i] = static_cast<uint8_t>(bodyCrc >> (8 * i));
  TXMemoryStream in(bytes);
  TXQStream q;
  q.OpenStream(kRead, in, 0);
  TXMemoryStream out;
  EXPECT_FALSE(q.ReadResource("G", 0, 0, out));
}

// AddResource needs an open header, and BeginHeader needs an existing group. Once Count entries
// are added, one more fails with errContainerWrite. Ids 2 and -2 fill separate entries.
TEST(Container, WritingNeedsAnOpenHeaderAndRespectsItsCount) {
  TXMemoryStream out;
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kCreate, out, 0));
  TXMemoryStream src(Text("x"));
  EXPECT_FALSE(q.AddResource(2, src));
  EXPECT_FALSE(q.BeginHeader("NoSuchGroup", 3, 1));
  ASSERT_TRUE(q.AddGroup("G", nullptr));
  ASSERT_TRUE(q.BeginHeader("G", 3, 2));
  EXPECT_TRUE(q.AddResource(2, src));
  EXPECT_TRUE(q.AddResource(-2, src));
  EXPECT_FALSE(q.AddResource(2, src));
  EXPECT_EQ(GetErrorCode(), errContainerWrite);
  ASSERT_TRUE(q.EndHeader());
  // Entries never added stay zero.
  ASSERT_TRUE(q.BeginHeader("G", 4, 3));
  ASSERT_TRUE(q.AddResource(2, src));
  ASSERT_TRUE(q.EndHeader());
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(kRead, out, 0));
  // The second header declared 3 entries but got 1; entries 1 and 2 read back as all zeros.
  const auto& h = *r.Groups().FindByName("G")->Headers[1];
  EXPECT_EQ(h.Table[1], (TXRResRec{0, 0, 0}));
  EXPECT_EQ(h.Table[2], (TXRResRec{0, 0, 0}));
  TXQStream readOnly;
  ASSERT_TRUE(readOnly.OpenStream(kRead, out, 0));
  // A container opened only for reading refuses AddGroup.
  EXPECT_FALSE(readOnly.AddGroup("New", nullptr));
}

TEST(Container, WriteResourceStoresOneResourceHeader) {
  TXMemoryStream out;
  TXQStream q;
  ASSERT_TRUE(q.OpenStream(kCreate, out, 0));
  ASSERT_TRUE(q.AddGroup("G", nullptr));
  TXMemoryStream src(Pattern(100));
  // Stores a one-resource header that reads back as header 0, entry 0, with id -2.
  ASSERT_TRUE(q.WriteResource("G", 2, -2, src));
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(kRead, out, 0));
  TXMemoryStream res;
  ASSERT_TRUE(r.ReadResource("G", 0, 0, -2, res));
  EXPECT_EQ(res.Bytes(), Pattern(100));
}

// One TXQStream is reopened in each mode in turn; each CloseContainer ends the previous mode.
TEST(ContainerFile, OpenModesFollowTheFlags) {
  TempDir dir;
  const std::string path = dir / "c.xui";
  TXQStream q;
  // Reading a missing file fails and leaves the container closed.
  EXPECT_FALSE(q.OpenFile(kRead, path, 0));
  EXPECT_EQ(GetErrorCode(), errContainerRead);
  EXPECT_FALSE(q.IsOpen());
  // Appending creates a missing file.
  ASSERT_TRUE(q.OpenFile(kAppend, path, 0));
  ASSERT_TRUE(q.AddGroup("A", nullptr));
  q.CloseContainer();
  // Appending again adds to it.
  ASSERT_TRUE(q.OpenFile(kAppend, path, 0));
  ASSERT_TRUE(q.AddGroup("B", nullptr));
  q.CloseContainer();
  ASSERT_TRUE(q.OpenFile(kRead, path, 0));
  EXPECT_EQ(q.Groups().Items().size(), 2u);
  // Read and write loads the directory and continues at its end.
  ASSERT_TRUE(q.OpenFile({TXOpenFlag::ocRead, TXOpenFlag::ocWrite}, path, 0));
  EXPECT_TRUE(q.AddGroup("A", nullptr));
  ASSERT_TRUE(q.AddGroup("C", nullptr));
  EXPECT_EQ(q.Groups().FindByName("C")->Body.Id, 3u);
  q.CloseContainer();
  // Creating at base 0 starts over.
  ASSERT_TRUE(q.OpenFile(kCreate, path, 0));
  q.CloseContainer();
  EXPECT_EQ(std::filesystem::file_size(path), 107u);
  ASSERT_TRUE(q.OpenFile(kRead, path, 0));
  EXPECT_TRUE(q.Groups().Items().empty());
  q.CloseContainer();
  // Creating at a base offset keeps the bytes before it.
  {
    int error = 0;
    std::filesystem::remove(path);
    // Ten bytes are written first, so creating at base 10 must keep them.
    auto f = TXFileStream::Open(path, TXFileAccess::CreateNew, error);
    ASSERT_TRUE(f);
    f->WriteExact(Text("0123456789"));
  }
  ASSERT_TRUE(q.OpenFile(kCreate, path, 10));
  ASSERT_TRUE(q.AddGroup("X", nullptr));
  q.CloseContainer();
  ASSERT_TRUE(q.OpenFile(kRead, path, 10));
  EXPECT_NE(q.Groups().FindByName("X"), nullptr);
}

// Creating a container file replaces what is there only when it is closed,
// and replaces a link rather than writing through it.
TEST(ContainerFile, CreatingReplacesWholeAndNeverFollowsALink) {
  // path starts as a symbolic link to another file whose bytes must survive.
  TempDir dir;
  const std::string theirs = dir / "theirs", path = dir / "c.xui";
  WriteFileBytes(theirs, {1, 2, 3});
  std::filesystem::create_symlink(theirs, path);
  TXQStream q;
  ASSERT_TRUE(q.OpenFile(kCreate, path, 0));
  // Until the close, the path is still the link.
  EXPECT_TRUE(std::filesystem::is_symlink(path)) << "nothing replaced before the close";
  ASSERT_TRUE(q.AddGroup("A", nullptr));
  ClearError();
  q.CloseContainer();
  EXPECT_EQ(GetErrorCode(), 0);
  // After closing, path is a regular file holding the container, and the link target still holds
  // 1, 2, 3.
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadFileBytes(theirs), (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_TRUE(q.OpenFile(kRead, path, 0));
  EXPECT_NE(q.Groups().FindByName("A"), nullptr);
  q.CloseContainer();

  // Creating on /dev/full fails, and the path is still a character device afterwards.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(q.OpenFile(kCreate, "/dev/full", 0));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  }
}

}  // namespace
