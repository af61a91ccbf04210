// recoverer-cli as a user runs it: exit codes, output, restore, Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "apps/recoverer-cli/json_text.h"
#include "tests/apps/cli_fixture.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"

namespace {

class CliTest : public CliFixture {
 protected:
  // Starts the program with `args` (split at blanks), its output in out.txt
  // and err.txt; `asUser` runs it as the unprivileged user 65534.
  pid_t Start(const std::string& args, bool asUser = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string out = Dir / "out.txt", err = Dir / "err.txt";
      (void)!std::freopen(out.c_str(), "w", stdout);
      (void)!std::freopen(err.c_str(), "w", stderr);
      ::alarm(60);  // a run that never ends is killed, and survives exec
      if (asUser && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
      std::vector<std::string> words{RECOVERER_CLI};
      for (size_t at = 0; at < args.size();) {
        const size_t blank = args.find(' ', at);
        words.push_back(args.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos) break;
        at = blank + 1;
      }
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      ::execv(RECOVERER_CLI, argv.data());
      ::_exit(127);
    }
    return pid;
  }
  // The exit status, or -1 when the program did not end within `seconds` (it is then killed).
  static int WaitFor(pid_t pid, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 20; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
};

TEST_F(CliTest, ScansListsAndRestoresTheDemoCard) {
  const std::string card = Card();
  ASSERT_EQ(Run("scan " + card + " --json " + (Dir / "found.json") + " --restore " + (Dir / "restored")), 0)
      << Err();
  const std::string table = Out();
  for (const char* name : {"IMG_0001.JPG", "!MG_0002.JPG", "IMG_0007.CR2", "MVI_0008.MP4", "000001.jpg"})
    EXPECT_NE(table.find(name), std::string::npos) << name;
  const std::string json = Slurp(Dir / "found.json");
  EXPECT_EQ(json.front(), '{');
  EXPECT_NE(json.find("\"name\": \"IMG_0001.JPG\", \"folder\": \"DCIM/100DEMO\", \"extension\": \".JPG\", \"origin\": \"live\", "
                      "\"condition\": \"whole\", \"status\": [\"drThnValidated\", \"drEntry\"]"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"extents\": [["), std::string::npos);
  EXPECT_NE(json.find("\"restore\": {\"outcome\": \"restored\", \"path\": \"" + (Dir / "restored/DCIM/100DEMO/IMG_0001.JPG") +
                      "\", \"restored_as\": \"IMG_0001.JPG\", \"unreadable_bytes\": 0}"),
            std::string::npos)
      << json;
  EXPECT_NE(Err().find("restored 15 of 15 files; 0 failed; 0 with unreadable areas"), std::string::npos) << Err();
  EXPECT_NE(table.find("IMG_0001.JPG             live            14961     800x600  2024-05-17 10:30:00  "
                       "2024-05-17 10:30:00  /DCIM/100DEMO/\n"),
            std::string::npos)
      << "the folder ends the line";
  // Files keep their folders below DIR (those of a deleted folder too); with
  // --flat they all go into DIR itself.
  auto files = [](const std::filesystem::path& root) {
    std::map<std::string, uintmax_t> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.is_regular_file() && entry.path().filename() != "report.json")
        found[std::filesystem::relative(entry.path(), root).string()] = entry.file_size();
    return found;
  };
  const auto tree = files(Dir / "restored");
  EXPECT_EQ(tree.size(), 15u);
  EXPECT_TRUE(tree.count("DCIM/!01OLD/!MG_0101.JPG"));
  EXPECT_TRUE(tree.count("000001.jpg")) << "carved files have no folder";
  for (const auto& [path, size] : tree) EXPECT_GT(size, 0u) << path;
  ASSERT_EQ(Run("scan " + card + " --quiet --flat --restore " + (Dir / "flat")), 0) << Err();
  const auto flat = files(Dir / "flat");
  EXPECT_EQ(flat.size(), 15u);
  for (const auto& [path, size] : flat) EXPECT_EQ(path.find('/'), std::string::npos) << path;
  EXPECT_EQ(Run("scan " + card + " --quiet --flat"), 2) << "--flat needs --restore";
}

TEST_F(CliTest, JsonToStandardOutputAndTypeSelection) {
  const std::string card = Card();
  ASSERT_EQ(Run("scan " + card + " --quiet --types mp4 --json -"), 0) << Err();
  const std::string json = Out();
  EXPECT_NE(json.find("MVI_0008.MP4"), std::string::npos);
  EXPECT_EQ(json.find(".JPG"), std::string::npos) << "only the chosen type";
  EXPECT_EQ(json.find("NAME"), std::string::npos) << "no table beside JSON on standard output";
  EXPECT_EQ(Err(), "");
}

TEST_F(CliTest, EveryNumberOfJobsListsTheSameFiles) {
  const std::string card = Card();
  ASSERT_EQ(Run("scan " + card + " --quiet -j 1"), 0) << Err();
  const std::string one = Out();
  EXPECT_NE(one.find("000001"), std::string::npos) << "carved files are listed";
  ASSERT_EQ(Run("scan " + card + " --quiet --jobs 3"), 0) << Err();
  EXPECT_EQ(Out(), one);
  for (const char* bad : {"0", "x", "-2"}) {
    EXPECT_EQ(Run("scan " + card + " --quiet -j " + bad), 2) << bad;
    EXPECT_NE(Err().find("jobs"), std::string::npos) << Err();
  }
}

// A raw image holding a photo in two pieces with noise between them.
TEST_F(CliTest, ARejoinedPhotoIsListedAsSuch) {
  const std::vector<uint8_t> photo =
      BuildJpeg({.Width = 1024, .Height = 768, .Quality = 90, .Header = TestJpegHeader::App1Exif, .Seed = 3, .Grain = 2});
  const size_t cut = photo.size() / 2 / 512 * 512, second = (1 << 20) + cut + 8192;
  ImageLayout card(4 << 20, 9);
  card.Place(1 << 20, {photo.begin(), photo.begin() + static_cast<ptrdiff_t>(cut)})
      .Place(second, {photo.begin() + static_cast<ptrdiff_t>(cut), photo.end()});
  card.WriteTo(Dir / "card.bin");
  ASSERT_EQ(Run("scan " + (Dir / "card.bin") + " --json " + (Dir / "found.json")), 0) << Err();
  EXPECT_NE(Out().find("000001.jpg               rejoined "), std::string::npos) << Out();
  const std::string json = Slurp(Dir / "found.json");
  EXPECT_NE(json.find("\"origin\": \"carved\", \"condition\": \"whole\", \"status\": [\"drThnValidated\", "
                      "\"drScanValid\", \"drReassembled\"]"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"extents\": [[1048576, " + std::to_string(cut) + "], [" + std::to_string(second) + ", " +
                      std::to_string(photo.size() - cut) + "]]"),
            std::string::npos)
      << json;
}

TEST_F(CliTest, FailuresExitWith2AndSayWhy) {
  EXPECT_EQ(Run("scan " + (Dir / "missing.bin")), 2);
  EXPECT_EQ(Err(), "recoverer-cli: " + (Dir / "missing.bin") + ": No such file or directory\n");
  EXPECT_EQ(Run("--verbose scan " + (Dir / "missing.bin")), 2);
  EXPECT_NE(Err().find("(error 31)"), std::string::npos) << "the engine's code under --verbose: " << Err();
  EXPECT_EQ(Run("scan " + Card() + " --types jpg,xyz"), 2);
  EXPECT_NE(Err().find("xyz"), std::string::npos);
  EXPECT_EQ(Run("info " + (Dir / "missing.bin")), 2);
  EXPECT_EQ(Run("info " + Card()), 0);
  EXPECT_NE(Out().find("FAT32 (kind FAT32)"), std::string::npos) << Out();
}

// An exFAT card image: info tells its geometry, scan restores its files by name.
TEST_F(CliTest, ExfatCardsShowTheirGeometryAndGiveBackNamedFiles) {
  ExfatBuilder::Options o;
  o.SizeBytes = 4 << 20;
  o.Label = "HOLIDAY";
  ExfatBuilder card(o);
  card.AddFolder("DCIM");
  const std::vector<uint8_t> live = BuildJpeg({.Width = 64, .Height = 48, .Seed = 1}),
                             gone = BuildJpeg({.Width = 48, .Height = 32, .Seed = 2});
  card.AddFile("DCIM/Beach at sunset (1).jpg", live);
  card.AddFile("DCIM/Été.jpg", gone);
  card.Delete("DCIM/Été.jpg");
  card.WriteTo(Dir / "exfat.img");
  ASSERT_EQ(Run("info " + (Dir / "exfat.img")), 0) << Err();
  EXPECT_NE(Out().find("exFAT:          512-byte sectors, 4096-byte clusters, " + std::to_string(card.ClusterCount()) +
                       " clusters"),
            std::string::npos)
      << Out();
  EXPECT_NE(Out().find("label \"HOLIDAY\", serial 1234-ABCD, boot region: main"), std::string::npos) << Out();
  EXPECT_NE(Out().find("Partitions:     none"), std::string::npos) << Out();
  ASSERT_EQ(Run("scan " + (Dir / "exfat.img") + " --quiet --types jpg --restore " + (Dir / "out")), 0) << Err();
  EXPECT_EQ(Err().find("warning"), std::string::npos) << Err();
  // Back in the folder they were in.
  EXPECT_EQ(ReadFileBytes(Dir / "out/DCIM/Beach at sunset (1).jpg"), live);
  EXPECT_EQ(ReadFileBytes(Dir / "out/DCIM/Été.jpg"), gone);
}

TEST_F(CliTest, ScansABlockDevice) {
  const std::string card = Card();
  LoopDevice loop(card);
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device here (needs root)";
  ASSERT_EQ(Run("scan " + loop.Path() + " --quiet --restore " + (Dir / "restored")), 0) << Err();
  // Read through the drive path (volume queries, raw reads): the same files as from the image.
  for (const char* name : {"IMG_0001.JPG", "!MG_0101.JPG", "MVI_0008.MP4", "000002.jpg"})
    EXPECT_NE(Out().find(name), std::string::npos) << name;
  EXPECT_EQ(ReadFileBytes(Dir / "restored/DCIM/100DEMO/IMG_0007.CR2").size(), 315008u);
}

TEST_F(CliTest, CtrlCCancelsAndStillReports) {
  // A card far too large to finish before the interrupt; it is sparse, so only
  // what is read before the cancel costs anything.
  const std::string card = Dir / "huge.bin";
  WriteFileBytes(card, {});
  ASSERT_EQ(::truncate(card.c_str(), int64_t{64} << 30), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string out = Dir / "out.txt", err = Dir / "err.txt";
    (void)!std::freopen(out.c_str(), "w", stdout);
    (void)!std::freopen(err.c_str(), "w", stderr);
    ::execl(RECOVERER_CLI, RECOVERER_CLI, "scan", card.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << Err();
  EXPECT_NE(Err().find("cancelled"), std::string::npos) << Err();
  EXPECT_NE(Out().find("NAME"), std::string::npos) << "the table of what was found so far";
}

// A restore folder that cannot be made or written into is told before a
// single sector is read, not after a long scan.
TEST_F(CliTest, AnUnusableRestoreFolderIsRefusedBeforeTheScan) {
  const std::string card = Card();
  WriteFileBytes(Dir / "plain", {1});
  EXPECT_EQ(Run("scan " + card + " --quiet --json " + (Dir / "found.json") + " --restore " + (Dir / "plain/out")), 2);
  EXPECT_EQ(Err(), "recoverer-cli: " + (Dir / "plain/out") + ": Not a directory\n");
  EXPECT_EQ(Out(), "") << "nothing was scanned";
  EXPECT_FALSE(std::filesystem::exists(Dir / "found.json"));
  EXPECT_EQ(Run("scan " + card + " --quiet --restore " + (Dir / "plain")), 2);
  EXPECT_EQ(Err(), "recoverer-cli: " + (Dir / "plain") + ": Not a directory\n");
  // A folder that does not exist yet is made.
  EXPECT_EQ(Run("scan " + card + " --quiet --restore " + (Dir / "new/deeper")), 0) << Err();
  EXPECT_TRUE(std::filesystem::exists(Dir / "new/deeper/DCIM/100DEMO/IMG_0001.JPG"));
}

// A user restoring into a folder they may not write into is stopped at once.
TEST_F(CliTest, AFolderTheUserCannotWriteIsRefusedBeforeTheScan) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string card = Card();
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(card.c_str(), 0644);
  std::filesystem::create_directory(Dir / "private");
  ::chmod((Dir / "private").c_str(), 0700);
  std::filesystem::create_directory(Dir / "theirs");
  ::chmod((Dir / "theirs").c_str(), 0755);
  for (const char* folder : {"private/x", "theirs"}) {
    const pid_t pid = Start("scan " + card + " --quiet --restore " + (Dir / folder), /*asUser=*/true);
    EXPECT_EQ(WaitFor(pid, 30), 2) << Err();
    EXPECT_EQ(Err(), "recoverer-cli: " + (Dir / folder) + ": Permission denied\n");
    EXPECT_EQ(Out(), "");
  }
}

// A scan that cannot read its source says why in one line, and its report
// carries the engine's code for scripts.
TEST_F(CliTest, AFailedScanStillWritesItsReport) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string card = Card();
  ::chmod(Dir.Path().c_str(), 0777);
  ::chmod(card.c_str(), 0600);
  const pid_t pid = Start("scan " + card + " --quiet --json " + (Dir / "found.json"), /*asUser=*/true);
  EXPECT_EQ(WaitFor(pid, 30), 2) << Err();
  EXPECT_EQ(Err(), "recoverer-cli: " + card + ": Permission denied\n");
  const std::string json = Slurp(Dir / "found.json");
  EXPECT_NE(json.find("\"error\": {\"code\": 33, \"errno\": 13, \"name\": \"" + card +
                      "\", \"message\": \"Permission denied\"}"),
            std::string::npos)
      << json;
}

TEST_F(CliTest, JsonThatCannotBeWrittenFailsTheCommand) {
  const std::string card = Card();
  EXPECT_EQ(Run("scan " + card + " --quiet --json /dev/full"), 2);
  EXPECT_EQ(Err(), "recoverer-cli: /dev/full: write error: No space left on device\n");
  EXPECT_EQ(Run("scan " + card + " --quiet --json " + (Dir / "missing/found.json")), 2);
  EXPECT_EQ(Err(), "recoverer-cli: " + (Dir / "missing/found.json") + ": No such file or directory\n");
  EXPECT_EQ(Out(), "") << "refused before the scan";
  // An existing report is replaced whole, and a link is replaced, not followed.
  WriteFileBytes(Dir / "theirs", {'x'});
  std::filesystem::create_symlink(Dir / "theirs", Dir / "found.json");
  EXPECT_EQ(Run("scan " + card + " --quiet --json " + (Dir / "found.json")), 0) << Err();
  EXPECT_EQ(Slurp(Dir / "theirs"), "x");
  EXPECT_EQ(Slurp(Dir / "found.json").front(), '{');
}

TEST_F(CliTest, APipeAsSourceIsRefusedWithoutWaiting) {
  const std::string fifo = Dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid = Start("scan " + fifo);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(pid, SIGTERM);  // ends it even where the old program hung in open
  EXPECT_EQ(WaitFor(pid, 10), 2) << "refused before it is opened";
  EXPECT_NE(Err().find("neither a card image file nor a block device"), std::string::npos) << Err();
  const pid_t info = Start("info " + fifo);
  EXPECT_EQ(WaitFor(info, 10), 2);
}

// One SIGTERM ends the program even while it waits on something a cancel does
// not reach: here, JSON written into a pipe that nobody empties.
TEST_F(CliTest, OneSigtermEndsTheProgramWhateverItWaitsFor) {
  // A thousand small photos make JSON larger than a pipe holds.
  const std::vector<uint8_t> photo = BuildJpeg({.Width = 16, .Height = 16});
  ImageLayout layout(4 << 20, 7);
  for (size_t at = 0; at + photo.size() < layout.Bytes().size(); at += 4096) layout.Place(at, photo);
  layout.WriteTo(Dir / "many.bin");
  const std::string fifo = Dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // opened, never read
  ASSERT_GE(reader, 0);
  const pid_t pid = Start("scan " + (Dir / "many.bin") + " --quiet --json " + fifo);
  pollfd wait{reader, POLLIN, 0};
  ASSERT_EQ(::poll(&wait, 1, 60000), 1) << "the JSON never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(pid, SIGTERM);
  const auto sent = std::chrono::steady_clock::now();
  const int status = WaitFor(pid, 15);
  ::close(reader);
  EXPECT_EQ(status, 128 + SIGTERM) << "still running after the signal";
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(15));
}

// The card being recovered, mounted through FUSE: restoring onto it is refused
// before anything is written.
TEST_F(CliTest, RestoringOntoTheCardBeingRecoveredIsRefused) {
  if (!CanMountExfat()) GTEST_SKIP() << "needs root, mkfs.exfat and mount.exfat-fuse";
  WriteFileBytes(Dir / "card.img", std::vector<uint8_t>(8 << 20, 0));
  ASSERT_TRUE(FormatExfat(Dir / "card.img"));
  LoopDevice loop(Dir / "card.img", true, false);
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device";
  ExfatMount mount(loop.Path(), Dir / "mnt");
  ASSERT_TRUE(mount.Ok());
  WriteFileBytes(Dir / "mnt/photo.jpg", BuildJpeg({.Width = 64, .Height = 48}));
  ::sync();
  EXPECT_EQ(Run("scan " + loop.Path() + " --quiet --restore " + (Dir / "mnt/restored")), 2);
  EXPECT_NE(Err().find("the card being recovered"), std::string::npos) << Err();
  EXPECT_FALSE(std::filesystem::exists(Dir / "mnt/restored"));
  EXPECT_EQ(Run("scan " + loop.Path() + " --quiet --restore " + (Dir / "elsewhere")), 0) << Err();
}

}  // namespace

// Long names and folders reach the list and the report as the card wrote them.
TEST_F(CliTest, ListsLongNamesAndFolders) {
  FatBuilder::Options o;
  o.SizeBytes = 8 << 20;
  FatBuilder card(o);
  card.AddLongName("CAMERA~1", u"Camera roll");
  card.AddFolder("CAMERA~1");
  card.AddLongName("CAMERA~1/_NCODE~1.MP3", u"\u00dcn\u00efcode \u65e5\u672c.mp3");
  card.AddFile("CAMERA~1/_NCODE~1.MP3", NoiseBytes(5000, 1));
  card.WriteTo(Dir / "lfn.img");
  ASSERT_EQ(Run("scan " + (Dir / "lfn.img") + " --quiet --types mp3 --json " + (Dir / "lfn.json")), 0) << Err();
  EXPECT_NE(Out().find("\u00dcn\u00efcode \u65e5\u672c.mp3" + std::string(8, ' ') + " live"), std::string::npos)
      << "padded to the column by its width on a terminal\n" << Out();
  EXPECT_NE(Out().find("/Camera roll/\n"), std::string::npos) << Out();
  EXPECT_NE(Slurp(Dir / "lfn.json").find("\"name\": \"\u00dcn\u00efcode \u65e5\u672c.mp3\", \"folder\": \"Camera roll\", "
                                         "\"extension\": \".MP3\""),
            std::string::npos)
      << Slurp(Dir / "lfn.json");
}

// A folder on the card called like the report does not take the report's place.
TEST_F(CliTest, TheReportKeepsItsNameBesideRestoredFolders) {
  FatBuilder::Options o;
  o.SizeBytes = 8 << 20;
  FatBuilder card(o);
  card.AddLongName("REPORT.JSO", u"report.json");
  card.AddFolder("REPORT.JSO");
  card.AddFile("REPORT.JSO/A.MP3", NoiseBytes(3000, 2));
  card.WriteTo(Dir / "card.img");
  ASSERT_EQ(Run("scan " + (Dir / "card.img") + " --quiet --types mp3 --restore " + (Dir / "out")), 0) << Err();
  EXPECT_EQ(Slurp(Dir / "out/report.json").front(), '{');
  EXPECT_EQ(ReadFileBytes(Dir / "out/report.json1/A.MP3"), NoiseBytes(3000, 2));
}

// Names in a card's code page are not UTF-8; the JSON stays valid all the same.
TEST(JsonString, KeepsUtf8AndReplacesWhatIsNot) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b\\c\n", "\"a\\\"b\\\\c\\n\""},
      {"\u00dcn\u00ef \u65e5 \U0001F389", "\"\u00dcn\u00ef \u65e5 \U0001F389\""},
      {"\x9A" "BER.JPG", "\"\\ufffdBER.JPG\""},
      {"x\xC3", "\"x\\ufffd\""},                          // cut short
      {"\xE0\x80\x80", "\"\\ufffd\\ufffd\\ufffd\""},      // overlong
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},      // a surrogate
      {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(JsonString(in), out) << in;
}
