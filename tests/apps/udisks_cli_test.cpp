// recoverer-cli reads a card this user may not open through the desktop's disk service:
// here a stand-in on a private bus that hands out a descriptor of a card image.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/udisks_client.h"
#include "tests/apps/cli_fixture.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/partitioned_card.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// A helper program that runs until the test ends; its first line of output is read.
class TXChild {
 public:
  // Copying is deleted because the destructor stops and reaps Pid_, so two copies would signal and
  // wait on the same process twice.
  TXChild(const TXChild&) = delete;
  TXChild& operator=(const TXChild&) = delete;
  TXChild() = default;
  ~TXChild() { Stop(); }

  // Starts `argv`; the first line it prints, empty when none came within 10 s.
  std::string Start(std::vector<std::string> argv) {
    // The child's standard output becomes the pipe's write end, and the parent reads the read end
    // one byte at a time. If the pipe cannot be made, Start returns an empty string before
    // forking.
    int out[2];
    if (::pipe(out) != 0) return {};
    Pid_ = ::fork();
    // fork returns 0 in the child. The child moves the write end onto standard output and closes
    // both original ends before exec, and exits with status 127 if exec fails.
    if (Pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // execvp needs a null-terminated array of mutable char pointers. argv is taken by value, so
      // the pointers from data() stay valid up to exec.
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    // Each poll waits up to 10 s for one more byte, so the wait starts over after every byte. The
    // loop also ends at end of file or at a newline.
    pollfd waiting{out[0], POLLIN, 0};
    char c = 0;
    while (::poll(&waiting, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // Only a line ended by a newline counts. A timeout, or the child closing its output first,
    // gives an empty string even after some bytes were read; "ready\n" gives "ready".
    return c == '\n' ? line : std::string();
  }
  void Stop() {
    // Pid_ is -1 before Start, after a failed fork and after an earlier Stop, so the destructor
    // never signals a process a second time.
    if (Pid_ <= 0) return;
    ::kill(Pid_, SIGTERM);
    ::waitpid(Pid_, nullptr, 0);
    Pid_ = -1;
  }

 private:
  pid_t Pid_ = -1;
};

// The tests call this again to build the expected bytes, so the comparison relies on the same i
// giving the same photo; each i gives its own seed.
std::vector<uint8_t> Photo(int i) {
  return BuildJpeg({.Width = 120, .Height = 90, .Header = TestJpegHeader::App1Exif, .Seed = uint32_t(i)});
}

class UDisksCliTest : public CliFixture {
 protected:
  void SetUp() override {
    // mount and mknod need root, so without it the test is skipped instead of failed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a nodev mount";
    // Block nodes nobody may open, not even root: they live on a nodev mount.
    ::mkdir((Dir / "nodev").c_str(), 0755);
    if (::mount("tmpfs", (Dir / "nodev").c_str(), "tmpfs", MS_NODEV, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs";
    // TearDown runs even after a skip in SetUp, and this flag keeps it from unmounting what was
    // never mounted.
    Mounted = true;
    if (::mknod((Dir / "nodev/cardsdx").c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0 ||
        ::mknod((Dir / "nodev/refusedsdy").c_str(), S_IFBLK | 0600, makedev(7, 251)) != 0)
      GTEST_SKIP() << "cannot make a denied block node";
    // A whole card: its file system is found through the partition table, read through
    // the handed descriptor too.
    if (!HavePartitionTools()) GTEST_SKIP() << "needs sfdisk, mkfs.fat and mtools";
    std::vector<TestFatFile> photos;
    for (int i = 1; i <= 3; ++i) photos.push_back({"IMG_000" + std::to_string(i) + ".JPG", Photo(i)});
    // 48 << 20 is 50331648 bytes. The partition starts at sector 2048, which is 1 MiB, and its
    // 96256 sectors end at sector 98304, the image's last byte.
    ASSERT_TRUE(WritePartitionTable(Dir / "card.bin", 48 << 20, "label: dos\nstart=2048, size=96256, type=c\n"));
    ASSERT_TRUE(MakeFatPartition(Dir / "card.bin", 2048, 96256, photos, Dir.Path()));

    // --print-address=1 writes the bus address to descriptor 1, which is the pipe, so Start
    // returns it as the first line.
    const std::string address = Bus.Start({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    if (address.empty()) GTEST_SKIP() << "no dbus-daemon";
    // The program's system bus is the private one.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    ASSERT_EQ(Standin.Start({UDISKS_STANDIN, address, "cardsdx", Dir / "card.bin", "refusedsdy"}), "ready");
  }
  void TearDown() override {
    Standin.Stop();
    Bus.Stop();
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (Mounted) ::umount((Dir / "nodev").c_str());
  }
  bool Mounted = false;
  TXChild Bus, Standin;
};

TEST_F(UDisksCliTest, ADriveThisUserMayNotOpenIsScannedThroughTheHandedDescriptor) {
  ASSERT_EQ(Run("scan " + (Dir / "nodev/cardsdx") + " --quiet --restore " + (Dir / "out")), 0) << Err();
  for (int i = 1; i <= 3; ++i) {
    const std::string restored = Dir / ("out/IMG_000" + std::to_string(i) + ".JPG");
    ASSERT_TRUE(std::filesystem::exists(restored)) << restored << ": named as on the card";
    EXPECT_EQ(ReadFileBytes(restored), Photo(i)) << restored;
  }
  // 48 << 20 is the image's size, so the size reaches the report even though the node was never
  // opened.
  const std::vector<uint8_t> report = ReadFileBytes(Dir / "out/report.json");
  EXPECT_NE(std::string(report.begin(), report.end()).find("\"size\": " + std::to_string(48 << 20)), std::string::npos)
      << "the drive's size is known without opening it";
}

TEST_F(UDisksCliTest, ARefusalOrAMissingServiceSaysWhyAndWhatToDo) {
  // A refusal gives status 2 and a message that quotes the service's own refusal text in
  // parentheses.
  EXPECT_EQ(Run("scan " + (Dir / "nodev/refusedsdy") + " --quiet"), 2);
  EXPECT_NE(Err().find("you are not allowed to read this drive, and the disk service (UDisks2) did not grant access "
                     "(Not authorized to perform operation)"),
            std::string::npos)
      << Err();
  for (const char* advice : {"\"disk\" group", "pkexec"}) EXPECT_NE(Err().find(advice), std::string::npos) << Err();
  // info takes the same refusal path as scan.
  EXPECT_EQ(Run("info " + (Dir / "nodev/refusedsdy")), 2);
  EXPECT_NE(Err().find("did not grant access"), std::string::npos) << Err();

  Standin.Stop();
  EXPECT_EQ(Run("scan " + (Dir / "nodev/cardsdx") + " --quiet"), 2);
  EXPECT_NE(Err().find("the disk service (UDisks2) is not available"), std::string::npos) << Err();
  EXPECT_NE(Err().find("pkexec"), std::string::npos) << Err();
}

TEST(UDisksObjectPath, NamesTheKernelDeviceWithEscapes) {
  const struct {
    const char* Device;
    const char* Path;
  } cases[] = {
      {"/nowhere/sdb1", "/org/freedesktop/UDisks2/block_devices/sdb1"},
      {"/nowhere/dm-0", "/org/freedesktop/UDisks2/block_devices/dm_2d0"},
      {"/nowhere/card_a.b", "/org/freedesktop/UDisks2/block_devices/card_a_2eb"},
  };
  // As the cases show, only the last path component is used. Letters, digits and '_' are kept, and
  // '-' or '.' become '_' followed by the byte's two lowercase hex digits.
  for (const auto& c : cases) EXPECT_EQ(UDisksBlockObjectPath(c.Device), c.Path) << c.Device;
}

}  // namespace
