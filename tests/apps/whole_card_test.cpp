// recoverer-cli on images of whole cards with a partition table, and the
// habits of a Unix tool: help, version, usage errors, error lines, write errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "apps/recoverer-cli/drives_command.h"
#include "apps/recoverer-cli/exif_date.h"
#include "platform/drive_list.h"
#include "tests/apps/cli_fixture.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/partitioned_card.h"
#include "tests/fixtures/temp_dir.h"

namespace {

constexpr int64_t kMiB = 1 << 20;

// Counts newline characters only, so a final line without a newline is not counted.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

using CliRun = CliFixture;

std::vector<uint8_t> Photo(uint32_t seed, int width) {
  // The height is three quarters of the width, so width 256 gives the 256 by 192 that the report
  // test expects.
  return BuildJpeg({.Width = width, .Height = width * 3 / 4, .Quality = 90, .Seed = seed, .Grain = 3});
}

// Writes `bytes` into `image` at `offset`.
void Place(const std::string& image, int64_t offset, const std::vector<uint8_t>& bytes) {
  // O_WRONLY without O_TRUNC keeps the rest of the image, and pwrite changes only the bytes at
  // offset.
  const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

class WholeCardTest : public CliRun {
 protected:
  void SetUp() override {
    // Every test of this fixture builds its card with these tools, so it is skipped without them.
    if (!HavePartitionTools()) GTEST_SKIP() << "sfdisk, mkfs.fat or mtools missing";
  }
  // A camera card: partition 1 FAT32 with two live photos and a deleted one,
  // partition 2 never formatted, and a photo in the unpartitioned gap between them.
  std::string MbrCard(const std::string& label = "dos", const std::string& type1 = "c",
                      const std::string& type2 = "83") {
    // Partition 1 covers sectors 2048 to 83967 and partition 2 covers 86016 to 126975. The 2048
    // sectors between them, 1 MiB, lie outside both.
    const std::string image = Dir / "card.img";
    EXPECT_TRUE(WritePartitionTable(image, 96 * kMiB,
                                    "label: " + label + "\nstart=2048, size=81920, type=" + type1 +
                                        "\nstart=86016, size=40960, type=" + type2 + "\n"));
    // The third field set to true writes GONE.JPG as a deleted entry. FAT overwrites the first
    // byte of a deleted name, so the program lists the file as "!ONE.JPG".
    EXPECT_TRUE(MakeFatPartition(image, 2048, 81920,
                                 {{"LIVE1.JPG", Photo(1, 320)},
                                  {"GONE.JPG", Photo(2, 400), true},
                                  {"LIVE2.JPG", Photo(3, 480)}},
                                 Dir.Path()));
    // 83968 * 512 = 42991616, the first byte after partition 1 and the offset the report gives for
    // the carved photo.
    Place(image, 83968 * 512, Photo(4, 256));  // in the gap, outside every partition
    return image;
  }
};

TEST_F(WholeCardTest, MbrCardFindsNamesThroughThePartitionAndCarvesTheRest) {
  const std::string card = MbrCard();
  ASSERT_EQ(Run("scan " + card + " --quiet --types jpg"), 0) << Err();
  const std::string table = Out();
  // The name column is 25 characters wide: "LIVE1.JPG" is followed by 16 spaces and "!ONE.JPG" by
  // 17.
  EXPECT_NE(table.find("LIVE1.JPG                live"), std::string::npos) << table;
  EXPECT_NE(table.find("LIVE2.JPG                live"), std::string::npos) << table;
  EXPECT_NE(table.find("!ONE.JPG                 deleted"), std::string::npos) << table;
  EXPECT_NE(table.find("000001.jpg"), std::string::npos) << "the photo outside the partitions is carved\n" << table;
  // One header line plus four files: two live, one deleted and one carved, with no file counted
  // twice.
  EXPECT_EQ(Lines(table), 1u + 4u) << "each file once\n" << table;

  // Restored from the partition's offset: byte for byte.
  ASSERT_EQ(Run("scan " + card + " --quiet --types jpg --restore " + (Dir / "out")), 0) << Err();
  EXPECT_EQ(ReadFileBytes(Dir / "out/LIVE2.JPG"), Photo(3, 480));
  EXPECT_EQ(ReadFileBytes(Dir / "out/!ONE.JPG"), Photo(2, 400));
  EXPECT_EQ(ReadFileBytes(Dir / "out/000001.jpg"), Photo(4, 256));

  ASSERT_EQ(Run("info " + card), 0) << Err();
  EXPECT_NE(Out().find("Partitions:     MBR, 2"), std::string::npos) << Out();
  // Partition 1 starts at 2048 * 512 = 1048576 and has 81920 * 512 = 41943040 bytes, which is 40.0
  // MiB. Partition 2 has no file system, shown as "-".
  EXPECT_NE(Out().find("    1        1048576       41943040     40.0 MiB  FAT32"), std::string::npos) << Out();
  EXPECT_NE(Out().find("    2       44040192       20971520     20.0 MiB  -"), std::string::npos) << Out();
}

// The report a restore leaves beside the files, and --json, tell the run and
// every file in words and dates a script can rely on.
TEST_F(WholeCardTest, TheReportTellsTheRunAndEveryFile) {
  const std::string card = MbrCard();
  // "--json -" prints the report to standard output, which must equal report.json byte for byte.
  // JPEG in upper case is listed in the selection as "jpg".
  ASSERT_EQ(Run("scan " + card + " --quiet --types JPEG --restore " + (Dir / "out") + " --json -"), 0) << Err();
  const std::string report = Slurp(Dir / "out/report.json");
  EXPECT_EQ(report, Out()) << "--json prints the same document";
  for (const std::string& part : {
           // size 100663296 is 96 MiB. The whole card's file_system is null because none starts at
           // offset 0, and partition 2's is null because it was never formatted.
           std::string("{\n  \"version\": 1,\n  \"program\": {\"name\": \"recoverer-cli\", \"version\": \"5.0.0\"}"),
           "\"command_line\": [\"" + std::string(RECOVERER_CLI) + "\", \"scan\", \"" + card + "\"",
           "\"source\": {\"path\": \"" + card + "\", \"kind\": \"image file\", \"size\": 100663296, "
           "\"file_system\": null, \"partitions\": [{\"number\": 1, \"start\": 1048576, \"size\": 41943040, "
           "\"file_system\": \"FAT32\"}, {\"number\": 2, \"start\": 44040192, \"size\": 20971520, \"file_system\": null}], "
           "\"partition\": null}",
           std::string("\"selection\": [\"jpg\"],\n  \"cancelled\": false,"),
           std::string("{\"name\": \"LIVE1.JPG\", \"folder\": \"\", \"extension\": \".JPG\", \"origin\": \"live\", "
                       "\"condition\": \"whole\""),
           std::string("{\"name\": \"!ONE.JPG\", \"folder\": \"\", \"extension\": \".JPG\", \"origin\": \"deleted\""),
           std::string("{\"name\": \"000001.jpg\", \"folder\": null, \"extension\": \".jpg\", \"origin\": \"carved\", "
                       "\"condition\": \"whole\""),
           std::string("\"offset\": 42991616, \"extents\": [[42991616, "),
           std::string("\"width\": 256, \"height\": 192, \"created\": null, \"modified\": null"),
           std::string("\"restored_as\": \"LIVE2.JPG\""),
       })
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
  // Checking for "20" tests only that the timestamp begins with a four-digit year.
  EXPECT_NE(report.find("\"started\": \"20"), std::string::npos) << "ISO 8601";
  EXPECT_NE(report.find("\"modified\": \"20"), std::string::npos) << "FAT dates in ISO 8601";
  // --report names another file; it is checked before the scan like --json.
  ASSERT_EQ(Run("scan " + card + " --quiet --types jpg --restore " + (Dir / "out2") + " --report " + (Dir / "r.json")), 0);
  EXPECT_NE(Slurp(Dir / "r.json").find("\"restored_as\": \"LIVE2.JPG\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Dir / "out2/report.json"));
  // A report path in a missing folder fails with status 2 before any output, so standard output
  // stays empty.
  EXPECT_EQ(Run("scan " + card + " --quiet --restore " + (Dir / "out3") + " --report " + (Dir / "no/r.json")), 2);
  EXPECT_EQ(Err(), "recoverer-cli: " + (Dir / "no/r.json") + ": No such file or directory\n");
  EXPECT_EQ(Out(), "");
}

TEST_F(WholeCardTest, OnePartitionAtATime) {
  const std::string card = MbrCard();
  ASSERT_EQ(Run("scan " + card + " --quiet --types jpg --partition 1"), 0) << Err();
  EXPECT_NE(Out().find("LIVE1.JPG"), std::string::npos) << Out();
  EXPECT_EQ(Out().find("000001.jpg"), std::string::npos) << "the gap is not part of partition 1\n" << Out();
  // One header line plus the two live photos and the deleted one; the photo in the gap belongs to
  // no partition.
  EXPECT_EQ(Lines(Out()), 1u + 3u) << Out();
  ASSERT_EQ(Run("scan " + card + " --quiet --types jpg --partition 2"), 0) << Err();
  EXPECT_EQ(Lines(Out()), 1u) << "nothing in partition 2\n" << Out();
  // A partition number beyond the table gives status 2 and one line naming the card.
  EXPECT_EQ(Run("scan " + card + " --quiet --partition 3"), 2);
  EXPECT_EQ(Err(), "recoverer-cli: " + card + ": no partition 3\n");
}

TEST_F(WholeCardTest, GptCard) {
  // The same layout with a GPT label; the type arguments are passed to sfdisk as they are.
  const std::string card = MbrCard("gpt", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "0FC63DAF-8483-4772-8E79-3D69D8477DE4");
  ASSERT_EQ(Run("scan " + card + " --quiet --types jpg"), 0) << Err();
  EXPECT_NE(Out().find("LIVE1.JPG"), std::string::npos) << Out();
  EXPECT_NE(Out().find("!ONE.JPG"), std::string::npos) << Out();
  EXPECT_EQ(Lines(Out()), 1u + 4u) << Out();
  ASSERT_EQ(Run("info " + card), 0) << Err();
  EXPECT_NE(Out().find("Partitions:     GPT, 2"), std::string::npos) << Out();
}

TEST_F(WholeCardTest, OverlappingPartitionsAreNotTrusted) {
  const std::string card = MbrCard();
  // Partition 2 made to start inside partition 1.
  Place(card, 446 + 16 + 8, {0x00, 0x40, 0x00, 0x00});
  // info still exits with 0 and reports the distrust as a note.
  ASSERT_EQ(Run("info " + card), 0) << Err();
  EXPECT_NE(Out().find("MBR table not trusted: partitions 1 and 2 overlap (read as one volume)"), std::string::npos)
      << Out();
  // Read as today: no file system at offset 0, so everything is carved.
  ASSERT_EQ(Run("scan " + card + " --quiet --types jpg"), 0) << Err();
  EXPECT_EQ(Out().find("LIVE1.JPG"), std::string::npos) << Out();
  EXPECT_NE(Out().find("000001.jpg"), std::string::npos) << Out();
  // Asking for a partition of a table that is not trusted fails with status 2 instead of reading
  // the partition.
  EXPECT_EQ(Run("scan " + card + " --quiet --partition 1"), 2);
  EXPECT_EQ(Err(), "recoverer-cli: " + card + ": the partition table is not trusted (partitions 1 and 2 overlap)\n");
}

// Every run ends with a documented status and, on failure, one line.
TEST_F(CliRun, StatusesAndOneLineMessages) {
  // missing is never created, empty has zero bytes, and blank is 1 MiB of zeros with no file
  // system.
  const std::string missing = Dir / "x.img", empty = Dir / "empty.img", blank = Dir / "blank.img";
  WriteFileBytes(empty, {});
  WriteFileBytes(blank, std::vector<uint8_t>(1 << 20, 0));
  struct Case {
    std::string Args;
    int Status;
    std::string Out;  // a text standard output holds; "" for none
    std::string Err;  // standard error exactly
  } cases[] = {
      {"--help", 0, "Exit status:", ""},
      {"scan --help", 0, "--partition", ""},
      {"--version", 0, "recoverer-cli 5.0.0\n", ""},
      {"-V", 0, "recoverer-cli 5.0.0\n", ""},
      {"", 2, "", "recoverer-cli: a command is required (drives, info, scan, image or settings); try 'recoverer-cli --help'\n"},
      {"frobnicate", 2, "", "recoverer-cli: unknown command 'frobnicate'; try 'recoverer-cli --help'\n"},
      {"scan --frob x", 2, "", "recoverer-cli: The following argument was not expected: --frob; try 'recoverer-cli --help'\n"},
      {"scan x --json", 2, "", "recoverer-cli: --json: 1 required TEXT missing; try 'recoverer-cli --help'\n"},
      {"scan x --partition zero", 2, "",
       "recoverer-cli: --partition: 'zero' is not a partition number such as 1; try 'recoverer-cli --help'\n"},
      {"scan x --partition 0", 2, "",
       "recoverer-cli: --partition: '0' is not a partition number such as 1; try 'recoverer-cli --help'\n"},
      {"info " + missing, 2, "", "recoverer-cli: " + missing + ": No such file or directory\n"},
      {"scan " + missing, 2, "", "recoverer-cli: " + missing + ": No such file or directory\n"},
      {"scan --types list", 0, "cr2      picture  carving and file system", ""},
      {"scan --types list", 0, "raf      picture  carving and file system", ""},
      {"scan --types list", 0, "heic     picture  carving and file system", ""},
      {"scan --types list", 0, "m2ts     video    carving and file system", ""},
      {"scan --types list", 0, "png      picture  file system only", ""},
      {"scan /dev/null", 2, "",
       "recoverer-cli: /dev/null: a character device, not a card; cards are block devices such as /dev/sdb\n"},
      {"scan " + Dir.Path().string(), 2, "", "recoverer-cli: " + Dir.Path().string() + ": a folder, not a card or card image file\n"},
      {"info " + empty, 2, "", "recoverer-cli: " + empty + ": the file is empty, not a card image\n"},
      {"scan " + blank + " --quiet --types ' JPEG, Tiff,.CR2'", 0, "NAME", ""},
      {"scan " + blank + " --quiet --types ' , '", 2, "",
       "recoverer-cli: no file type selected; try 'recoverer-cli scan --types list'\n"},
      {"scan " + blank + " --quiet --types jpg,xyz", 2, "",
       "recoverer-cli: unknown file type 'xyz'; try 'recoverer-cli scan --types list'\n"},
      {"scan " + blank + " --quiet --types jpg,PNG", 0, "NAME",
       "recoverer-cli: warning: " + blank + " has no file system, and png files are found only through one\n"},
      {"scan " + blank + " --quiet --types HEIF,cr3,avif,m2ts,3gp,RAF", 0, "NAME", ""},
  };
  // For each case: the exact status, a substring of standard output when one is given, the exact
  // standard error when one is given, at most one error line, and no internal error number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    EXPECT_EQ(Run(c.Args), c.Status);
    if (!c.Out.empty()) {
      EXPECT_NE(Out().find(c.Out), std::string::npos) << Out();
    }
    if (!c.Err.empty()) {
      EXPECT_EQ(Err(), c.Err);
    }
    EXPECT_LE(Lines(Err()), 1u) << Err();
    EXPECT_EQ(Err().find("error 1"), std::string::npos) << "no internal numbers: " << Err();
  }
  // The help names the program, not the path it was started from.
  ASSERT_EQ(Run("--help"), 0);
  // RECOVERER_CLI is the path the program was started from, so it must not appear in the help.
  EXPECT_EQ(Out().find(RECOVERER_CLI), std::string::npos);
  EXPECT_NE(Out().find("Usage: recoverer-cli"), std::string::npos) << Out();
  // Output that cannot be written fails the command.
  for (const char* args : {"--help", "--version", "scan --types list", "drives"}) {
    SCOPED_TRACE(args);
    // Output goes to /dev/full, where every write fails with ENOSPC. The command must report that
    // with status 2 instead of exiting 0.
    EXPECT_EQ(Run(args, "/dev/full"), 2);
    EXPECT_EQ(Err(), "recoverer-cli: write error: No space left on device\n");
  }
}

// Bytes the process has read so far, from /proc.
int64_t BytesRead(pid_t pid) {
  const std::string io = Slurp("/proc/" + std::to_string(pid) + "/io");
  // rchar counts all bytes returned by read calls, including those served from the page cache. The
  // function returns -1 when the field is not found; stoll reads the digits after the 7-character
  // prefix.
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// Ctrl-C during the carving of a huge card: the files its file system named
// are restored all the same, and the command says it was cancelled.
TEST_F(CliRun, CtrlCRestoresWhatWasFoundBeforeIt) {
  const std::string card = Dir / "huge.img";
  ASSERT_EQ(std::system((std::string(MAKE_DEMO_CARD) + " " + card).c_str()), 0);
  // Growing the file to 64 GiB adds only a hole, so reading past the demo card returns zeros
  // without using disk space.
  ASSERT_EQ(::truncate(card.c_str(), int64_t{64} << 30), 0);  // sparse: only what is read costs
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child sends its output to files and sets a 120 s alarm, so a scan that never ends is
  // killed by SIGALRM and fails the WIFEXITED check.
  if (pid == 0) {
    const std::string out = Dir / "out.txt", err = Dir / "err.txt", restore = Dir / "restored";
    (void)!std::freopen(out.c_str(), "w", stdout);
    (void)!std::freopen(err.c_str(), "w", stderr);
    ::alarm(120);
    ::execl(RECOVERER_CLI, RECOVERER_CLI, "scan", card.c_str(), "--restore", restore.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Past the demo card's 64 MiB the scan is carving empty space.
  for (int i = 0; i < 600 && BytesRead(pid) < (int64_t{96} << 20); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 3 is the cancelled run's status.
  EXPECT_EQ(WEXITSTATUS(status), 3) << Err();
  const std::string err = Err();
  const size_t at = err.find(" files found before the scan was cancelled");
  ASSERT_NE(at, std::string::npos) << err;
  // The count is the text from the last newline before the match up to the match. With no newline,
  // rfind gives npos, npos + 1 wraps to 0, and the length works out to at.
  const std::string n = err.substr(err.rfind('\n', at) + 1, at - err.rfind('\n', at) - 1);
  EXPECT_GE(std::stoi(n), 10) << "the files the FAT names, at least\n" << err;
  EXPECT_NE(err.find("Restoring the " + n + " files found before the cancel"), std::string::npos) << err;
  EXPECT_NE(err.find("restored " + n + " of " + n + " files"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::exists(Dir / "restored/DCIM/100DEMO/IMG_0001.JPG"));
}

// A TIFF block whose Exif IFD holds DateTimeOriginal `date`.
std::vector<uint8_t> ExifTiff(const std::string& date, bool bigEndian) {
  std::vector<uint8_t> t;
  // Writes 16 bits in the chosen byte order; u32 writes its two halves in the same order.
  auto u16 = [&](uint32_t v) {
    if (bigEndian) t.insert(t.end(), {uint8_t(v >> 8), uint8_t(v)});
    else t.insert(t.end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  auto u32 = [&](uint32_t v) {
    if (bigEndian) { u16(v >> 16); u16(v & 0xFFFF); } else { u16(v & 0xFFFF); u16(v >> 16); }
  };
  t.push_back(bigEndian ? 'M' : 'I');
  t.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(1);  // IFD0 at 8: the Exif IFD pointer
  // Tag 0x8769 of type 4, count 1, holds the Exif IFD's offset. The comma operator runs the calls
  // from left to right.
  u16(0x8769), u16(4), u32(1), u32(26);
  u32(0);
  u16(1);  // Exif IFD at 26: DateTimeOriginal, 20 ASCII bytes at 44
  // Tag 0x9003 of type 2, ASCII, with 20 bytes at offset 44.
  u16(0x9003), u16(2), u32(20), u32(44);
  u32(0);
  t.insert(t.end(), date.begin(), date.end());
  t.push_back(0);
  return t;
}

// A JPEG with an APP1 EXIF segment carrying `date`.
std::vector<uint8_t> JpegTakenAt(const std::string& date, uint32_t seed) {
  std::vector<uint8_t> jpeg = BuildJpeg({.Width = 320, .Height = 240, .Quality = 90, .Seed = seed, .Grain = 3});
  // The APP1 header is the FF E1 marker, two length bytes filled in below, and the six bytes
  // "Exif\0\0" before the TIFF block.
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> tiff = ExifTiff(date, false);
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The segment length counts itself but not the marker. The TIFF block is 64 bytes, so app1 is 74
  // bytes and the length is 72.
  app1[2] = static_cast<uint8_t>((app1.size() - 2) >> 8);
  app1[3] = static_cast<uint8_t>(app1.size() - 2);
  // The segment goes right after the two-byte SOI marker.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

TEST(ExifDate, DateTimeOriginalFromJpegAndTiff) {
  const TXDateTime expected = *TXDateTime::FromCivil(2023, 7, 14, 18, 5, 42);
  EXPECT_EQ(ExifDateTimeOriginal(JpegTakenAt("2023:07:14 18:05:42", 1)), expected);
  EXPECT_EQ(ExifDateTimeOriginal(ExifTiff("2023:07:14 18:05:42", true)), expected) << "big-endian raw";
  EXPECT_EQ(ExifDateTimeOriginal(ExifTiff("2023:07:14 18:05:42", false)), expected);
  // No date, a blank date, and every cut of the block: zero, never a read out of bounds.
  EXPECT_TRUE(ExifDateTimeOriginal(BuildJpeg({})).IsZero());
  EXPECT_TRUE(ExifDateTimeOriginal(ExifTiff("    :  :     :  :  ", false)).IsZero());
  const std::vector<uint8_t> whole = JpegTakenAt("2023:07:14 18:05:42", 1);
  // 2 + 10 + 44 + 19 = 75, so the longest cut, 74 bytes, keeps 18 of the date's 19 characters.
  // Every shorter prefix must give a zero date too.
  for (size_t cut = 0; cut < 2 + 10 + 44 + 19; ++cut) {  // up to the date's last digit
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_TRUE(ExifDateTimeOriginal(part).IsZero()) << cut;
  }
}

// Restored files keep the card's dates: the file system's for named files,
// EXIF's for carved photos, which the list shows too.
TEST_F(CliRun, RestoredFilesKeepTheirDates) {
  const std::string card = Dir / "card.bin";
  ASSERT_EQ(std::system((std::string(MAKE_DEMO_CARD) + " " + card).c_str()), 0);
  ASSERT_EQ(Run("scan " + card + " --quiet --restore " + (Dir / "demo")), 0) << Err();
  auto modified = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return TXDateTime::FromSystemClock(std::chrono::system_clock::from_time_t(st.st_mtime));
  };
  // 1e-6 days is about 0.09 s, so the restored file's mtime must equal the card's date to well
  // under a second.
  EXPECT_NEAR(modified(Dir / "demo/DCIM/100DEMO/IMG_0001.JPG").Days, TXDateTime::FromCivil(2024, 5, 17, 10, 30, 0)->Days, 1e-6);

  const std::string blank = Dir / "blank.img";
  // 4 MiB of zeros with the photo at sector 100 (byte 51200). There is no file system, so the
  // photo can only be carved, and it is named 000001.jpg.
  std::vector<uint8_t> bytes(4 << 20, 0);
  const std::vector<uint8_t> photo = JpegTakenAt("2023:07:14 18:05:42", 7);
  std::copy(photo.begin(), photo.end(), bytes.begin() + 512 * 100);
  WriteFileBytes(blank, bytes);
  ASSERT_EQ(Run("scan " + blank + " --quiet --types jpg --restore " + (Dir / "carved")), 0) << Err();
  EXPECT_NE(Out().find("000001.jpg               carved"), std::string::npos) << Out();
  // Both date columns come from the EXIF DateTimeOriginal, since a carved file has no file system
  // dates.
  EXPECT_NE(Out().find("2023-07-14 18:05:42  2023-07-14 18:05:42"), std::string::npos) << Out();
  EXPECT_NEAR(modified(Dir / "carved/000001.jpg").Days, TXDateTime::FromCivil(2023, 7, 14, 18, 5, 42)->Days, 1e-6);
}

TEST(DrivesCommand, SizesAndModelsAsPeopleReadThem) {
  const std::pair<int64_t, const char*> sizes[] = {
      {0, "no medium"},          {64 << 20, "64 MB"},  {int64_t{1000} << 20, "1000 MB"},
      {int64_t{1} << 30, "1.0 GB"}, {7'948'206'080, "7.4 GB"}, {31'914'983'424, "30 GB"}, {4096, "1 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(DriveSizeText(bytes), text) << bytes;
  TXDriveEntry d;
  d.Vendor = "0x000003";
  d.Model = "SD64G";
  // A vendor written as a hex number is left out, a vendor name goes before the model, and "-"
  // stands in when both are empty.
  EXPECT_EQ(DriveModelText(d), "SD64G") << "a maker's number says nothing";
  d.Vendor = "Generic";
  EXPECT_EQ(DriveModelText(d), "Generic SD64G");
  d.Vendor.clear();
  d.Model.clear();
  EXPECT_EQ(DriveModelText(d), "-");
}

}  // namespace
