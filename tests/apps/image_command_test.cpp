// recoverer-cli image as a user runs it: refusals, a loop device imaged with a
// map that rescue tools accept, Ctrl-C and the same command again, and real
// unreadable sectors from a device-mapper error target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/apps/cli_fixture.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"

namespace {

class ImageCliTest : public CliFixture {
 protected:
  int Run(const std::string& args) { return CliFixture::Run("</dev/null " + args); }
  // The image's data before the trailer, which must begin at `size`.
  std::vector<uint8_t> Data(const std::string& path, size_t size) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_GT(bytes.size(), size);
    EXPECT_EQ(Slurp(path).substr(size, 5), "<xml>");
    bytes.resize(size);
    return bytes;
  }
};

}  // namespace

TEST_F(ImageCliTest, RefusesWhatItCannotImageOrWrite) {
  ImageLayout(64 << 10, 1).WriteTo(Dir / "plain.bin");
  const std::pair<std::string, std::string> cases[] = {
      {"image /dev/null x.bin --on-error skip:0", "--on-error: 'skip:0' is not"},
      {"image /dev/null x.bin --on-error sometimes", "--on-error: 'sometimes' is not"},
      {"image " + (Dir / "plain.bin") + " x.bin", "not a drive; image files are copies already"},
      {"image " + (Dir / "none") + " x.bin", "No such file or directory"},
      {"image", "DRIVE is required"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(Run(args), 2) << args;
    EXPECT_NE(Err().find(message), std::string::npos) << args << ": " << Err();
  }
}

TEST_F(ImageCliTest, ImagesALoopDeviceWithAMapThatRescueToolsAccept) {
  const ImageLayout card(3 << 20, 2);
  card.WriteTo(Dir / "card.raw");
  LoopDevice loop(Dir / "card.raw");
  if (loop.Path().empty()) GTEST_SKIP() << "needs root and loop devices";
  const std::string out = Dir / "card.bin", map = Dir / "card.map";
  ASSERT_EQ(Run("image " + loop.Path() + " " + out + " --map " + map), 0) << Err();
  EXPECT_EQ(Data(out, card.Bytes().size()), card.Bytes());
  EXPECT_NE(Err().find("Creating the card image file " + out), std::string::npos);
  EXPECT_NE(Err().find("The card image file was created successfully."), std::string::npos);
  if (HaveProgram("ddrescuelog")) {
    EXPECT_TRUE(RunQuietly("ddrescuelog -t " + map));
    EXPECT_TRUE(RunQuietly("ddrescuelog -D " + map));  // everything finished
  }
  // A second run with the same map reads nothing and keeps the image as it is.
  ASSERT_EQ(Run("image " + loop.Path() + " " + out + " --map " + map), 0) << Err();
  EXPECT_EQ(Data(out, card.Bytes().size()), card.Bytes());
  // Without the map an existing image is never written over.
  EXPECT_EQ(Run("image " + loop.Path() + " " + out), 2);
  EXPECT_NE(Err().find("never written over an existing file"), std::string::npos) << Err();
  EXPECT_EQ(Data(out, card.Bytes().size()), card.Bytes());
}

TEST_F(ImageCliTest, CtrlCAndTheSameCommandAgainGiveTheWholeCard) {
  const ImageLayout card(96 << 20, 3);
  card.WriteTo(Dir / "card.raw");
  LoopDevice loop(Dir / "card.raw");
  if (loop.Path().empty()) GTEST_SKIP() << "needs root and loop devices";
  const std::string out = Dir / "card.bin", map = Dir / "card.map";
  const pid_t pid = ::fork();
  if (pid == 0) {
    (void)!std::freopen((Dir / "err.txt").c_str(), "w", stderr);
    ::execl(RECOVERER_CLI, RECOVERER_CLI, "image", loop.Path().c_str(), out.c_str(), "--map", map.c_str(), nullptr);
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  const int first = WEXITSTATUS(status);
  EXPECT_TRUE(first == 3 || first == 0) << first << Err();  // a fast machine may finish first
  if (first == 3) {
    EXPECT_NE(Err().find("Creating the card image file was cancelled."), std::string::npos) << Err();
    if (HaveProgram("ddrescuelog")) {
      EXPECT_TRUE(RunQuietly("ddrescuelog -t " + map));
    }
  }
  ASSERT_EQ(Run("image " + loop.Path() + " " + out + " --map " + map), 0) << Err();
  EXPECT_TRUE(Data(out, card.Bytes().size()) == card.Bytes());
}

// A drive with really unreadable sectors: a device-mapper error target in the
// middle of a loop device.
TEST_F(ImageCliTest, UnreadableSectorsOfARealDevice) {
  const ImageLayout card(8 << 20, 4);
  card.WriteTo(Dir / "card.raw");
  LoopDevice loop(Dir / "card.raw");
  if (loop.Path().empty() || !HaveProgram("dmsetup")) GTEST_SKIP() << "needs root, loop devices and dmsetup";
  const std::string name = "brindle-bad-" + std::to_string(::getpid());
  // Sectors 4096..4159 (2 MiB .. 2 MiB + 32 KiB) fail.
  const std::string table = "0 4096 linear " + loop.Path() + " 0\\n4096 64 error\\n4160 12224 linear " +
                            loop.Path() + " 4160";
  if (!RunQuietly("printf '" + table + "\\n' | dmsetup create " + name)) GTEST_SKIP() << "no device mapper here";
  const std::string device = "/dev/mapper/" + name;
  struct Remove {
    std::string Name;
    ~Remove() { RunQuietly("dmsetup remove " + Name); }
  } remove{name};

  const std::string ignored = Dir / "ignored.bin";
  EXPECT_EQ(Run("image " + device + " " + ignored + " --on-error ignore --map " + ignored + ".map"), 0) << Err();
  std::vector<uint8_t> expected = card.Bytes();
  // The 256 KiB window holding the bad sectors is lost from the first bad byte on.
  std::fill(expected.begin() + (2 << 20), expected.begin() + (2 << 20) + (256 << 10), 0);
  EXPECT_EQ(Data(ignored, expected.size()), expected);
  EXPECT_NE(Err().find("Unreadable clusters: "), std::string::npos) << Err();
  if (HaveProgram("ddrescuelog")) {
    EXPECT_TRUE(RunQuietly("ddrescuelog -t " + ignored + ".map"));
  }

  // Asked with nobody at the terminal, it finishes reading: a failure, with the trailer.
  const std::string asked = Dir / "asked.bin";
  EXPECT_EQ(Run("image " + device + " " + asked), 2);
  EXPECT_NE(Err().find("reading finished at an unreadable cluster"), std::string::npos) << Err();
  EXPECT_EQ(Data(asked, 2 << 20), std::vector<uint8_t>(card.Bytes().begin(), card.Bytes().begin() + (2 << 20)));
}
