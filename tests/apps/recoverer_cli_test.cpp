// recoverer-cli as a user runs it: exit codes, output, restore, Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"

namespace {

std::string Slurp(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class CliTest : public ::testing::Test {
 protected:
  // Runs the program with `args`; its exit status.
  int Run(const std::string& args) {
    const std::string command = std::string(RECOVERER_CLI) + " " + args + " >" + (Dir / "out.txt") +
                                " 2>" + (Dir / "err.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() { return Slurp(Dir / "out.txt"); }
  std::string Err() { return Slurp(Dir / "err.txt"); }
  std::string Card() {
    const std::string path = Dir / "card.bin";
    if (!std::filesystem::exists(path))
      EXPECT_EQ(std::system((std::string(MAKE_DEMO_CARD) + " " + path).c_str()), 0);
    return path;
  }

  TempDir Dir;
};

TEST_F(CliTest, ScansListsAndRestoresTheDemoCard) {
  const std::string card = Card();
  ASSERT_EQ(Run("scan " + card + " --json " + (Dir / "found.json") + " --restore " + (Dir / "restored")), 0)
      << Err();
  const std::string table = Out();
  for (const char* name : {"IMG_0001.JPG", "!MG_0002.JPG", "IMG_0007.CR2", "MVI_0008.MP4", "000001.jpg"})
    EXPECT_NE(table.find(name), std::string::npos) << name;
  const std::string json = Slurp(Dir / "found.json");
  EXPECT_EQ(json.front(), '[');
  EXPECT_NE(json.find("\"name\": \"IMG_0001.JPG\", \"extension\": \".JPG\", \"status\": [\"drThnValidated\", "
                      "\"drEntry\"]"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"extents\": [["), std::string::npos);
  size_t restored = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Dir / "restored")) {
    ++restored;
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
  }
  EXPECT_EQ(restored, 15u);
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

TEST_F(CliTest, FailuresExitWith2AndSayWhy) {
  EXPECT_EQ(Run("scan " + (Dir / "missing.bin")), 2);
  EXPECT_NE(Err().find("error 31"), std::string::npos) << Err();
  EXPECT_EQ(Run("scan " + Card() + " --types jpg,xyz"), 2);
  EXPECT_NE(Err().find("xyz"), std::string::npos);
  EXPECT_EQ(Run("info " + (Dir / "missing.bin")), 2);
  EXPECT_EQ(Run("info " + Card()), 0);
  EXPECT_NE(Out().find("FAT32 (kind FAT32)"), std::string::npos) << Out();
}

TEST_F(CliTest, ScansABlockDevice) {
  const std::string card = Card();
  LoopDevice loop(card);
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device here (needs root)";
  ASSERT_EQ(Run("scan " + loop.Path() + " --quiet --restore " + (Dir / "restored")), 0) << Err();
  // Read through the drive path (volume queries, raw reads): the same files as from the image.
  for (const char* name : {"IMG_0001.JPG", "!MG_0101.JPG", "MVI_0008.MP4", "000002.jpg"})
    EXPECT_NE(Out().find(name), std::string::npos) << name;
  EXPECT_EQ(ReadFileBytes(Dir / "restored/IMG_0007.CR2").size(), 315008u);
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

}  // namespace
