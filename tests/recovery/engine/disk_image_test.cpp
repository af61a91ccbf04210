// Card images: the copy loop's answers to unreadable clusters, the trailer, the
// map that lets an interrupted copy go on, and failures of the output file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/language/app_wizard.h"
#include "core/streams/output_file.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/disk_stream.h"
#include "recovery/engine/disk_image.h"
#include "recovery/engine/image_map.h"
#include "recovery/engine/restore.h"
#include "recovery/engine/work_commands.h"
#include "tests/fixtures/fault_device.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/engine_rig.h"

namespace {

// One KiB; in the copy-loop cases clusters are 1 KiB, so a cluster number times K is that
// cluster's byte offset.
constexpr int64_t K = 1024;

// Reads the whole file as raw bytes; if the file cannot be opened the stream yields nothing and
// the result is an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// caller's next step; an empty vector leaves an existing, empty file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// A drive of given bytes and cluster size over a fault-injecting device.
class FaultyDrive : public TXCustomDiskIO {
 public:
  // Stacks a fault-injecting device over an in-memory copy of `bytes` and hands it to a buffered
  // stream that reads `window` bytes at a time. Size and TotalBytes both equal the byte count, so
  // a size that is not a multiple of the cluster size leaves a short last cluster.
  FaultyDrive(const std::vector<uint8_t>& bytes, int32_t clusterSize, int32_t window) {
    auto device = std::make_unique<TXFaultDevice>(std::make_unique<TXMemoryDevice>(bytes));
    // The raw pointer is taken before ownership moves into the stream, which keeps the device
    // alive for as long as the drive exists.
    Device = device.get();
    DiskInfo.TotalBytes = DiskInfo.Size = static_cast<int64_t>(bytes.size());
    DiskInfo.ClusterSize = clusterSize;
    DiskInfo.FileSystemName = "FAT32";
    Stream_ = std::make_unique<TXBufDiskStream>("/dev/faulty", std::move(device), DiskInfo, window);
  }
  // Not owning; tests use it to set faults and count reads on the device the stream reads through.
  TXFaultDevice* Device;
};

// Answers the questions from a script and remembers what it was shown.
class ScriptedAsker : public IXClusterErrorAsker {
 public:
  // One scripted reply: the choice, and the count used when the choice is ceSkipMany.
  struct Answer {
    uint8_t Choice;
    int64_t Skip = 10;
  };
  std::deque<Answer> Answers;
  std::vector<int64_t> Asked;        // cluster numbers, from 1
  std::vector<uint8_t> Preselected;  // what the window would have preselected
  // Runs after the question is recorded and before it is answered, so a test can act, for example
  // cancel, while a question is open.
  std::function<void()> OnAsk;

  // Answers are used in order; once the script runs out every further question gets ceIgnoreAll,
  // with the default Skip of 10.
  void Ask(TXDRClusterErrorDialog& q) override {
    Asked.push_back(q.ClusterNumber);
    Preselected.push_back(q.Preselected());
    if (OnAsk) OnAsk();
    const Answer a = Answers.empty() ? Answer{ceIgnoreAll} : Answers.front();
    if (!Answers.empty()) Answers.pop_front();
    q.Choice = a.Choice;
    q.SkipCount = a.Skip;
  }
};

class DiskImageTest : public testing::Test {
 protected:
  // Loads the recoverer's language data once for the whole suite and selects its first language;
  // the log lines the tests compare are texts of that language.
  static void SetUpTestSuite() {
    TXAppWizard w;
    w.AppID = 7000;
    w.AppVer = 500;
    ASSERT_TRUE(w.AddLanguage(RecovererLgStream().Data.DataStream));
    ASSERT_TRUE(w.SelectLanguage(0));
  }
  DiskImageTest() {
    // Every log string the engine reports reaches the private Logged handler while this fixture
    // exists.
    Rig.Engine->ViewGear().Subscribe(TXLogStringAspect::Class, TXHandler(this, &DiskImageTest::Logged));
  }
  // Unsubscribing in the destructor keeps the engine from calling back into a destroyed fixture.
  ~DiskImageTest() override { Rig.Engine->ViewGear().UnsubscribeObject(this); }

  // Images the drive as it is (no drive name) into `output`; the result.
  TXErrorData Image(TXCustomDiskIO& drive, const std::string& output, const std::string& map = {}) {
    // Cleared per call, so Log.front() is this copy's start line and the later checks see only
    // this copy's lines.
    Log.clear();
    TXDRWorkerGear& gear = Rig.Engine->WorkerGear();
    // The drive is set as the source only for this copy and cleared afterwards, because callers
    // pass drives that go out of scope right after.
    gear.Data->Source = &drive;
    auto command = MakeCounted<TXDRCreateDiskImageWorkCommand>(TXCountMode::cmCounted);
    command->Gear = &gear;
    command->SourceName = output;
    command->MapFileName = map;
    gear.ExecuteCommand(*command);
    // The command does its work through the rig's loop, so the result below is read only after the
    // loop has run.
    Rig.Loop.Run();
    gear.Data->Source = nullptr;
    // Returned by value from the rig's data, so a later Image call cannot change a result already
    // returned.
    return Rig.Data().ImageFileResult;
  }
  // Exact match against any line logged since the last Image call; the private overload of the
  // same name is the subscription handler.
  bool Logged(const std::string& line) const { return std::find(Log.begin(), Log.end(), line) != Log.end(); }

  EngineRig Rig;
  TempDir Dir;
  std::vector<std::string> Log;

 private:
  void Logged(IXNotification& n) { Log.push_back(static_cast<TXLogStringAspect*>(n.GetAspect())->Text); }
};

// The image's bytes before the trailer, checking the trailer reads back.
std::vector<uint8_t> ImageData(const std::string& path, int64_t size) {
  // Reading the file as a drive image checks that the trailer parses and begins exactly at `size`.
  TXFileDiskIO image;
  EXPECT_TRUE(image.Open(path, kModeRead));
  EXPECT_EQ(image.TrailerOffset(), size) << path;
  std::vector<uint8_t> bytes = FileBytes(path);
  // Truncated to `size`, or kept whole if the file is shorter, so a short file shows up as a
  // failed comparison. Example: 10*K+300 bytes of data keep the first 10540 bytes.
  bytes.resize(static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(bytes.size()))));
  return bytes;
}

// The drive's bytes with the given clusters zeroed.
std::vector<uint8_t> WithZeros(std::vector<uint8_t> bytes, int64_t first, int64_t last, int64_t cluster) {
  // Clusters first to last inclusive, by zero-based number; the last cluster is clamped to the
  // data, so with 8*K+300 bytes, zeroing clusters 5-8 clears only 300 bytes of cluster 8. The
  // caller's vector is untouched because it is taken by value.
  for (int64_t c = first; c <= last; ++c)
    for (int64_t b = c * cluster; b < std::min<int64_t>((c + 1) * cluster, static_cast<int64_t>(bytes.size())); ++b)
      bytes[static_cast<size_t>(b)] = 0;
  return bytes;
}

}  // namespace

TEST(ClusterErrorDialog, PreselectsTheLastSkipOrFinishAndOtherwiseIgnoringAll) {
  // A previous answer of skip or finish is offered again; no answer yet, ignore-all, or an unknown
  // value such as 7 all preselect ceIgnoreAll.
  const std::pair<uint8_t, uint8_t> cases[] = {{ceNotAsked, ceIgnoreAll}, {ceIgnoreAll, ceIgnoreAll},
                                               {ceSkipOne, ceSkipOne},   {ceSkipMany, ceSkipMany},
                                               {ceFinish, ceFinish},     {7, ceIgnoreAll}};
  for (const auto& [previous, shown] : cases) {
    TXDRClusterErrorDialog q;
    q.Choice = previous;
    EXPECT_EQ(q.Preselected(), shown) << int(previous);
  }
}

TEST(ClusterErrorDialog, ASkipCountThatIsNotAPositiveNumberIsOne) {
  // Surrounding spaces and a leading plus are accepted; letters, trailing junk, empty text, zero,
  // negatives and a value too large for int64 all give 1.
  const std::pair<const char*, int64_t> cases[] = {{"12", 12}, {" 7 ", 7}, {"+3", 3}, {"abc", 1},  {"", 1},
                                                   {"0", 1},   {"-5", 1},  {"4x", 1}, {"99999999999999999999", 1}};
  for (const auto& [text, count] : cases) {
    TXDRClusterErrorDialog q;
    q.SetSkipCountText(text);
    EXPECT_EQ(q.SkipCount, count) << text;
  }
}

TEST(ImageMap, SetsMergesAndReadsBackItsOwnText) {
  TXImageMap map;
  map.Reset(10 * K);
  map.Set(0, 2 * K, kMapCopied);
  map.Set(2 * K, K, kMapUnreadable);
  map.Set(3 * K, K, kMapCopied);
  // Blocks now run [0,4K) copied, [4K,6K) untried, [6K,7K) unreadable, [7K,10K) untried: four
  // blocks, 2K+3K=5K untried, and NextUntried from 6K steps over the unreadable block to 7K.
  map.Set(2 * K, K, kMapCopied);  // merges the three
  map.Set(6 * K, K, kMapUnreadable);
  ASSERT_EQ(map.Blocks().size(), 4u);
  EXPECT_EQ(map.Blocks()[0].Size, 4 * K);
  EXPECT_EQ(map.NextUntried(0), 4 * K);
  EXPECT_EQ(map.NextUntried(6 * K), 7 * K);
  EXPECT_EQ(map.Total(kMapUntried), 5 * K);
  map.CurrentPos = 7 * K;
  TXImageMap back;
  std::string problem;
  // Formatting and parsing back must reproduce the same text and keep the current position.
  ASSERT_TRUE(back.Parse(map.Format(), 10 * K, problem)) << problem;
  EXPECT_EQ(back.Format(), map.Format());
  EXPECT_EQ(back.CurrentPos, 7 * K);
}

TEST(ImageMap, RefusesMapsOfOtherDrivesAndBrokenText) {
  // Each line after the first is offset, size and status. Sizes 0x800 and 0x2000 do not match the
  // 4096-byte drive, and a block starting at 0x900 after one ending at 0x800 leaves a gap.
  const std::pair<const char*, int64_t> bad[] = {
      {"", 4096},
      {"0x0 ?\n0x0 0x800 +\n", 4096},                   // smaller drive
      {"0x0 ?\n0x0 0x2000 +\n", 4096},                  // larger drive
      {"0x0 ?\n0x0 0x800 +\n0x900 0x700 ?\n", 4096},    // a gap
      {"0x0 ?\n0x0 0x1000 x\n", 4096},                  // unknown status
      {"hello\n", 4096},
  };
  for (const auto& [text, size] : bad) {
    TXImageMap map;
    std::string problem;
    EXPECT_FALSE(map.Parse(text, size, problem)) << text;
    // Every refusal must also say why.
    EXPECT_FALSE(problem.empty());
  }
  TXImageMap map;
  std::string problem;
  // Areas other tools leave half-done are not read again either.
  ASSERT_TRUE(map.Parse("# c\n0x800  *  2\n0x0 0x400 +\n0x400 0x400 /\n0x800 0x800 ?\n", 4096, problem)) << problem;
  // The '/' block is counted as unreadable (its 1024 bytes) and is not offered again, while the
  // '?' block at 0x800 is still untried, so NextUntried(0) is 2048; the comment line is skipped.
  EXPECT_EQ(map.Total(kMapUnreadable), 1024);
  EXPECT_EQ(map.NextUntried(0), 2048);
}

// The copy's answers to unreadable clusters. Clusters of 1 KiB read through
// windows of one cluster, so each fault hits exactly the clusters it names.
TEST_F(DiskImageTest, EdgeCasesOfTheCopyLoop) {
  struct Case {
    const char* Name;
    int64_t Size;
    std::vector<std::pair<int64_t, int64_t>> Bad;  // cluster ranges that fail
    std::deque<ScriptedAsker::Answer> Answers;
    std::vector<std::pair<int64_t, int64_t>> Zeros;  // cluster ranges zero in the image
    std::vector<std::string> Lines;                  // after the start line
    int32_t Code;
    int64_t ImageSize;                               // data before the trailer
    std::vector<int64_t> Asked;
    // -1 leaves the read count unchecked.
    int Reads = -1;                                  // device reads, when it matters
  };
  // Log lines give zero-based cluster numbers and Asked gives the same cluster counted from 1. In
  // "skip 10 at cluster 5" clusters 5-14 are zeroed and there are 11 reads: 5 for clusters 0-4,
  // the failed read of 5, then 5 for 15-19. In "skip beyond the end" the skip stops at cluster 8,
  // the short last one. After ignore-all, cluster 4 is not asked about and joins 3 in one log
  // line; ceFinish keeps only the 2 KiB already copied.
  const std::vector<Case> cases = {
      {"smaller than a cluster", 700, {}, {}, {}, {"The card image file was created successfully."}, 0, 700, {}},
      {"unaligned end", 10 * K + 300, {}, {}, {}, {"The card image file was created successfully."}, 0, 10 * K + 300, {}},
      {"two bad in a row, ignore all", 12 * K, {{3, 4}}, {{ceIgnoreAll}}, {{3, 4}},
       {"Unreadable clusters: 3-4", "The card image file was created successfully."}, 0, 12 * K, {4}},
      {"bad run at the end", 8 * K, {{6, 7}}, {{ceIgnoreAll}}, {{6, 7}},
       {"Unreadable clusters: 6-7", "The card image file was created successfully."}, 0, 8 * K, {7}},
      {"skip 10 at cluster 5", 20 * K, {{5, 5}}, {{ceSkipMany, 10}}, {{5, 14}},
       {"Unreadable cluster: 5", "Clusters skipped: 5-14", "The card image file was created successfully."}, 0,
       20 * K, {6}, 11},
      {"skip beyond the end", 8 * K + 300, {{5, 5}}, {{ceSkipMany, 100}}, {{5, 8}},
       {"Unreadable cluster: 5", "Clusters skipped: 5-8", "The card image file was created successfully."}, 0,
       8 * K + 300, {6}},
      {"skip one, twice", 10 * K, {{2, 2}, {6, 6}}, {{ceSkipOne}, {ceSkipOne}}, {{2, 2}, {6, 6}},
       {"Unreadable cluster: 2", "Unreadable cluster: 6", "The card image file was created successfully."}, 0,
       10 * K, {3, 7}},
      {"finish reading", 10 * K, {{2, 2}}, {{ceFinish}}, {}, {"Unreadable cluster: 2"}, errFinishReading, 2 * K, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = ImageLayout(static_cast<size_t>(c.Size), 3).Bytes();
    // A window of one cluster makes each device read cover exactly one cluster.
    FaultyDrive drive(bytes, 1024, 1024);
    // Cluster ranges become byte ranges: clusters 3-4 fail as 2 KiB starting at 3 KiB.
    for (const auto& [first, last] : c.Bad) drive.Device->FailRange(first * K, (last - first + 1) * K);
    ScriptedAsker asker;
    asker.Answers = c.Answers;
    Rig.Engine->SetClusterErrorAsker(&asker);
    const std::string out = Dir / (std::string(c.Name) + ".bin");
    EXPECT_EQ(Image(drive, out).Code, c.Code);
    // The asker lives only in this iteration, so the engine must not keep a pointer to it.
    Rig.Engine->SetClusterErrorAsker(nullptr);
    std::vector<uint8_t> expected = bytes;
    // Data the copy could not read ends up as zeros in the image.
    for (const auto& [first, last] : c.Zeros) expected = WithZeros(expected, first, last, K);
    expected.resize(static_cast<size_t>(c.ImageSize));
    EXPECT_EQ(ImageData(out, c.ImageSize), expected);
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.front(), "Creating the card image file " + out);
    EXPECT_EQ(std::vector<std::string>(Log.begin() + 1, Log.end()), c.Lines);
    EXPECT_EQ(asker.Asked, c.Asked);
    if (c.Reads >= 0) {
      EXPECT_EQ(drive.Device->ReadCount(), c.Reads);
    }
  }
}

TEST_F(DiskImageTest, TheNextQuestionPreselectsThePreviousAnswer) {
  // Faults at clusters 2 and 8: skipping 3 covers clusters 2-4 only, so cluster 8 brings a second
  // question.
  const std::vector<uint8_t> bytes = ImageLayout(12 * K, 4).Bytes();
  FaultyDrive drive(bytes, 1024, 1024);
  drive.Device->FailRange(2 * K, K);
  drive.Device->FailRange(8 * K, K);
  ScriptedAsker asker;
  asker.Answers = {{ceSkipMany, 3}, {ceSkipOne}};
  Rig.Engine->SetClusterErrorAsker(&asker);
  EXPECT_EQ(Image(drive, Dir / "p.bin").Code, 0);
  // The first question has no earlier answer and offers ignore-all; the second offers the
  // ceSkipMany given before.
  EXPECT_EQ(asker.Preselected, (std::vector<uint8_t>{ceIgnoreAll, ceSkipMany}));
  Rig.Engine->SetClusterErrorAsker(nullptr);
}

// A bad sector in a 256 KiB window zeroes the rest of the window: every
// cluster served from there is unreadable, not only the first.
TEST_F(DiskImageTest, EveryClusterOfAZeroedWindowCountsAsUnreadable) {
  const std::vector<uint8_t> bytes = ImageLayout(1 << 20, 5).Bytes();
  // With 256 KiB windows the second window covers 256-512 KiB. It is read up to 300 KiB and then
  // fails, so clusters 75 through 127 are all unreadable: 53 clusters, 53*4096 bytes.
  FaultyDrive drive(bytes, 4096, 262144);
  drive.Device->ShortenBefore(300 * K, 512);  // window 1 reads 44 KiB, then fails
  const std::string out = Dir / "w.bin";
  EXPECT_EQ(Image(drive, out).Code, 0);  // nobody to ask: the errors are ignored
  EXPECT_EQ(ImageData(out, 1 << 20), WithZeros(bytes, 75, 127, 4096));
  EXPECT_TRUE(Logged("Unreadable clusters: 75-127"));
  EXPECT_EQ(Rig.Engine->WorkerGear().Data->ImageCounters.Unreadable.load(), 53 * 4096);
}

TEST_F(DiskImageTest, ALostCardEndsWith11KeepingThePartialImageAndItsMap) {
  const std::vector<uint8_t> bytes = ImageLayout(1 << 20, 6).Bytes();
  for (const bool mapped : {false, true}) {
    SCOPED_TRACE(mapped);
    FaultyDrive drive(bytes, 4096, 65536);
    // ENODEV at 512 KiB stands for the card disappearing; the last cluster copied is 512/4 - 1 =
    // 127.
    drive.Device->FailRange(512 * K, 1, ENODEV);
    // The unmapped pass gives an empty map name, which Image passes on as "no map".
    const std::string out = Dir / (mapped ? "lost-m.bin" : "lost.bin"), map = mapped ? out + ".map" : "";
    EXPECT_EQ(Image(drive, out, map).Code, errDeviceMissing);
    EXPECT_EQ((std::vector<std::string>(Log.end() - 3, Log.end())),
              (std::vector<std::string>{"Reading stopped after cluster: 127", "Error",
                                        "The memory card or drive is no longer available. Please check that it is "
                                        "connected properly and try again."}));
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 512 * K);
    if (!mapped) {
      EXPECT_EQ(ImageData(out, 512 * K), head);  // the trailer follows what was copied
      continue;
    }
    // With a map the trailer waits for the rest; the same command later finishes it.
    std::vector<uint8_t> partial = FileBytes(out);
    ASSERT_GE(partial.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), partial.begin()));
    TXImageMap m;
    bool exists = false;
    std::string problem;
    // The map records that everything before 512 KiB was copied and that the rest is still
    // untried.
    ASSERT_TRUE(LoadImageMap(map, 1 << 20, m, exists, problem)) << problem;
    EXPECT_EQ(m.NextUntried(0), 512 * K);
    FaultyDrive again(bytes, 4096, 65536);
    // Reads of the first half fail, so a good result proves the resume starts at 512 KiB.
    again.Device->FailRange(0, 512 * K);  // the copied half is never read again
    EXPECT_EQ(Image(again, out, map).Code, 0);
    EXPECT_EQ(ImageData(out, 1 << 20), bytes);
  }
}

// A copy interrupted anywhere (a crash leaves more data than the map admits)
// ends byte-identical to one that ran through.
TEST_F(DiskImageTest, AResumedCopyEndsByteIdenticalToAnUninterruptedOne) {
  const int64_t size = 1 << 20, window = 65536;
  std::vector<uint8_t> bytes = ImageLayout(static_cast<size_t>(size), 7).Bytes();
  FaultyDrive whole(bytes, 4096, static_cast<int32_t>(window));
  whole.Device->FailRange(700 * K, 4 * K);
  const std::string reference = Dir / "reference.bin";
  // The reference copy also writes a map, so the resumed copies can be compared with it byte for
  // byte.
  ASSERT_EQ(Image(whole, reference, reference + ".map").Code, 0);
  const std::vector<uint8_t> expected = FileBytes(reference);
  const std::string referenceMap = reference + ".map";

  // Interruption points: the start, a window boundary, the middle of a window (208 KiB), the
  // unreadable area, and the last 4 KiB.
  for (const int64_t at : {int64_t{0}, window, 3 * window + 12 * K, 700 * K, size - 4 * K}) {
    SCOPED_TRACE(at);
    const std::string out = Dir / ("at" + std::to_string(at) + ".bin"), map = out + ".map";
    std::vector<uint8_t> partial(expected.begin(), expected.begin() + at);
    // Eight KiB of filler past the mapped point, which the resumed copy has to overwrite.
    partial.resize(partial.size() + 8 * K, 0xEE);  // written but never mapped
    WriteBytes(out, partial);
    // The finished map up to the interruption, nothing tried after it.
    TXImageMap m;
    bool exists = false;
    std::string problem;
    ASSERT_TRUE(LoadImageMap(referenceMap, size, m, exists, problem)) << problem;
    // Everything from the interruption onward is marked untried again, as if it had never been
    // reached.
    m.Set(at, size - at, kMapUntried);
    m.CurrentPos = at;
    ASSERT_EQ(SaveImageMap(map, m), 0);
    FaultyDrive drive(bytes, 4096, static_cast<int32_t>(window));
    drive.Device->FailRange(700 * K, 4 * K);
    // Whole windows before the interruption fail, so they cannot be read again; the window that
    // holds `at` stays readable. Example: at 208 KiB, 208 % 64 = 16, so 0-192 KiB fail and 192-256
    // KiB can be reread.
    if (at - at % window > 0) drive.Device->FailRange(0, at - at % window);  // not read again
    EXPECT_EQ(Image(drive, out, map).Code, 0);
    EXPECT_EQ(FileBytes(out), expected);
    const std::vector<uint8_t> got = FileBytes(map), want = FileBytes(referenceMap);
    EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
  }
}

TEST_F(DiskImageTest, ACancelledCopyGoesOnFromItsMap) {
  const std::vector<uint8_t> bytes = ImageLayout(256 * K, 8).Bytes();
  FaultyDrive drive(bytes, 4096, 4096);
  drive.Device->FailRange(100 * K, 4 * K);
  ScriptedAsker asker;
  // Cancels while the question about the bad cluster at 100 KiB (cluster 25) is open, so the copy
  // ends having written clusters 0-24.
  asker.OnAsk = [&] { Rig.Engine->WorkerGear().DoCancelWork(); };
  Rig.Engine->SetClusterErrorAsker(&asker);
  const std::string out = Dir / "c.bin", map = out + ".map";
  EXPECT_EQ(Image(drive, out, map).Code, errCancelled);
  EXPECT_EQ((std::vector<std::string>(Log.end() - 2, Log.end())),
            (std::vector<std::string>{"Reading stopped after cluster: 24", "Creating the card image file was cancelled."}));
  Rig.Engine->SetClusterErrorAsker(nullptr);
  FaultyDrive healthy(bytes, 4096, 4096);
  // A result equal to the card shows that cluster 25 was read again from the healthy drive, not
  // kept as unreadable.
  EXPECT_EQ(Image(healthy, out, map).Code, 0);
  EXPECT_EQ(ImageData(out, 256 * K), bytes);
}

TEST_F(DiskImageTest, AnOutputThatCannotBeCreatedFailsWithItsReason) {
  const std::vector<uint8_t> bytes = ImageLayout(64 * K, 9).Bytes();
  std::filesystem::create_directories(Dir / "folder");
  WriteBytes(Dir / "taken.bin", {1, 2, 3});
  // A missing folder gives ENOENT; an existing folder or file gives EEXIST, and an existing file
  // is never overwritten.
  const std::pair<std::string, int> cases[] = {
      {Dir / "missing/x.bin", ENOENT}, {Dir / "folder", EEXIST}, {Dir / "taken.bin", EEXIST}};
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    FaultyDrive drive(bytes, 4096, 4096);
    const TXErrorData result = Image(drive, path);
    EXPECT_EQ(result.Code, errCreateFile);
    EXPECT_EQ(result.SystemCode, error);
    EXPECT_FALSE(Logged("The card image file was created successfully."));
  }
  EXPECT_EQ(FileBytes(Dir / "taken.bin"), (std::vector<uint8_t>{1, 2, 3}));
  // A map whose image is gone, or a map of another drive, is refused.
  FaultyDrive drive(bytes, 4096, 4096);
  TXImageMap m;
  m.Reset(64 * K);
  ASSERT_EQ(SaveImageMap(Dir / "orphan.map", m), 0);
  // The map exists but its image does not, so the map cannot be continued.
  EXPECT_EQ(Image(drive, Dir / "orphan.bin", Dir / "orphan.map").Code, errImageMap);
  m.Reset(32 * K);
  ASSERT_EQ(SaveImageMap(Dir / "other.map", m), 0);
  WriteBytes(Dir / "other.bin", {});
  // The map describes a 32 KiB drive and the drive is 64 KiB.
  EXPECT_EQ(Image(drive, Dir / "other.bin", Dir / "other.map").Code, errImageMap);
  // A map goes on only into a plain file, never through a link.
  m.Reset(64 * K);
  ASSERT_EQ(SaveImageMap(Dir / "link.map", m), 0);
  std::filesystem::create_symlink(Dir / "taken.bin", Dir / "link.bin");
  // The map matches, but the image path is a symbolic link, so creating the output fails and the
  // file the link points to is left as it was.
  EXPECT_EQ(Image(drive, Dir / "link.bin", Dir / "link.map").Code, errCreateFile);
  EXPECT_EQ(FileBytes(Dir / "taken.bin"), (std::vector<uint8_t>{1, 2, 3}));
}

// A full disk in mid-copy: a failure, not a success, and the map tells how far it got.
TEST_F(DiskImageTest, AWriteFailureEndsTheCopyAndTheMapKeepsWhatWasWritten) {
  const std::vector<uint8_t> bytes = ImageLayout(4 << 20, 10).Bytes();
  FaultyDrive drive(bytes, 4096, 65536);
  const std::string out = Dir / "full.bin", map = out + ".map";
  // A 1 MiB file-size limit, with SIGXFSZ ignored so that a write past it fails with EFBIG instead
  // of ending the process; the old limit is restored right after the copy.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1 << 20;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const TXErrorData result = Image(drive, out, map);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(result.Code, errCreateFile);
  EXPECT_EQ(result.SystemCode, EFBIG);
  EXPECT_FALSE(Logged("The card image file was created successfully."));
  TXImageMap m;
  bool exists = false;
  std::string problem;
  ASSERT_TRUE(LoadImageMap(map, 4 << 20, m, exists, problem)) << problem;
  // Exactly the 1 MiB that fit under the limit is recorded as copied.
  EXPECT_EQ(m.Total(kMapCopied), 1 << 20);
  // Given room, the same command finishes it.
  FaultyDrive again(bytes, 4096, 65536);
  // Without the limit the copy goes on from the map and the image matches the whole 4 MiB.
  EXPECT_EQ(Image(again, out, map).Code, 0);
  EXPECT_EQ(ImageData(out, 4 << 20), bytes);
}

TEST_F(DiskImageTest, TheImageOfALoopDeviceScansLikeTheDevice) {
  FatBuilder card({.FatBits = 32, .SizeBytes = 40 << 20});
  card.AddFolder("DCIM");
  for (int i = 0; i < 4; ++i)
    card.AddFile("DCIM/IMG_000" + std::to_string(i) + ".JPG", BuildJpeg({.Width = 64, .Height = 48, .Seed = uint32_t(i + 1)}));
  card.Delete("DCIM/IMG_0002.JPG");
  const std::string raw = Dir / "card.raw";
  card.WriteTo(raw);
  LoopDevice loop(raw);
  if (loop.Path().empty()) GTEST_SKIP() << "needs root and loop devices";
  // This test goes through the image-file action by device name rather than by setting a source
  // drive directly.
  Rig.Data().Disk.Name = loop.Path();
  Rig.Data().ImageFileName = Dir / "card.bin";
  Rig.Run<TXDRActionImageFile>();
  ASSERT_EQ(Rig.Data().ImageFileResult.Code, 0);
  EXPECT_EQ(ImageData(Dir / "card.bin", 40 << 20), FileBytes(raw));
  TXFileDiskIO image;
  ASSERT_TRUE(image.Open(Dir / "card.bin", kModeRead));
  // The cluster size read back from the image is the FAT32 volume's 4096 bytes.
  EXPECT_EQ(image.DiskInfo.ClusterSize, 4096);

  // Name plus total extent size, sorted, so the two scans are compared whatever order they find
  // files in.
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& f : Rig.Data().Files) found.push_back(f->Name + "@" + std::to_string(f->Extents.Total()));
    std::sort(found.begin(), found.end());
    return found;
  };
  Rig.Data().Action = 0;
  Rig.Run<TXDRActionDeepScan>();
  const std::vector<std::string> fromDrive = names();
  Rig.ScanImage(Dir / "card.bin");
  EXPECT_EQ(names(), fromDrive);
  EXPECT_GE(fromDrive.size(), 4u);
}

// A card with a bad area: its image, read back as an image file, yields the
// same files as the card itself, the damaged one included.
TEST_F(DiskImageTest, TheImageOfAFaultyCardScansLikeTheCard) {
  ImageLayout layout(2 << 20, 11);
  for (int i = 0; i < 6; ++i)
    layout.Place(static_cast<size_t>(i) * (320 << 10) + 4096, BuildJpeg({.Width = 96, .Height = 64, .Seed = uint32_t(i + 7)}));
  const std::vector<uint8_t> bytes = layout.Bytes();
  auto scan = [&](TXCustomDiskIO* drive) {
    TXDRWorkerGear& gear = Rig.Engine->WorkerGear();
    if (drive != nullptr) {
      gear.Data->Source = drive;
      auto command = MakeCounted<TXDRDiskDeepScanWorkCommand>(TXCountMode::cmCounted);
      command->Gear = &gear;
      gear.ExecuteCommand(*command);
      Rig.Loop.Run();
      gear.Data->Source = nullptr;
    } else {
      Rig.ScanImage(Dir / "faulty.bin");
    }
    EXPECT_EQ(Rig.Data().ScanResult.Code, 0);
    std::vector<std::string> found;
    // Start of the first extent (-1 when there are no extents) and total size, kept in the order
    // found, so the image scan must also find files in the same order.
    for (const auto& f : Rig.Data().Files) found.push_back(std::to_string(f->Extents.Empty() ? -1 : f->Extents[0].Start) + "+" + std::to_string(f->Extents.Total()));
    return found;
  };
  FaultyDrive drive(bytes, 4096, 262144);
  // The fault lies in the third picture, which starts at 2*320 KiB + 4 KiB.
  drive.Device->FailRange(700 << 10, 4096);  // inside the third picture's window
  const std::vector<std::string> fromDrive = scan(&drive);
  FaultyDrive copy(bytes, 4096, 262144);
  copy.Device->FailRange(700 << 10, 4096);
  // Nobody is asked, so the unreadable cluster is ignored and written as zeros, and the copy still
  // succeeds.
  ASSERT_EQ(Image(copy, Dir / "faulty.bin").Code, 0);
  EXPECT_EQ(scan(nullptr), fromDrive);
  EXPECT_GE(fromDrive.size(), 5u);
}

// The card as a desktop mounts it, through FUSE: its files do not carry the
// card's device number, yet an image there would overwrite what it copies.
TEST_F(DiskImageTest, AnOutputOnTheCardItselfIsRefusedBeforeAnythingIsWritten) {
  if (!CanMountExfat()) GTEST_SKIP() << "needs root, mkfs.exfat and mount.exfat-fuse";
  for (const bool partitioned : {false, true}) {
    SCOPED_TRACE(partitioned);
    // Declared in this order, the mount is undone before the loop device is detached and before
    // the folder is removed.
    TempDir dir;
    WritePartitionedImage(dir / "card.img", 16 << 20,
                          partitioned ? std::vector<PartitionSpan>{{2048, 30720}} : std::vector<PartitionSpan>{});
    LoopDevice loop(dir / "card.img", true, partitioned);
    if (loop.Path().empty()) GTEST_SKIP() << "no loop device";
    const std::string volume = partitioned ? loop.Partition(1) : loop.Path();
    ASSERT_TRUE(FormatExfat(volume));
    ExfatMount mount(volume, dir / "mnt");
    ASSERT_TRUE(mount.Ok());
    // The whole card imaged onto its partition, and the partition onto itself.
    for (const std::string& drive : {loop.Path(), volume}) {
      Log.clear();
      Rig.Data().Disk.Name = drive;
      Rig.Data().ImageFileName = dir / "mnt/card.bin";
      Rig.Run<TXDRActionImageFile>();
      EXPECT_EQ(Rig.Data().ImageFileResult.Code, errRestoreOnSource);
      EXPECT_FALSE(std::filesystem::exists(dir / "mnt/card.bin")) << "nothing is written on the card";
      // An empty log means the refusal comes before even the start line is logged.
      EXPECT_TRUE(Log.empty());
    }
  }
}
