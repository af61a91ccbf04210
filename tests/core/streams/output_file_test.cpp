/*
 * Tests for TXOutputFile and WriteOutputFile. They check that CreateNew refuses every existing
 * name, links included, and that an uncommitted file leaves nothing behind. They also check that
 * Replace keeps the old content until Commit and replaces a link itself, and that each failure
 * records errCreateFile with its errno and the requested path. The fixture gives each process its
 * own temporary directory and clears the error record, because ExpectRecorded reads whatever error
 * was recorded last. The pipe test runs the open on another thread with a ten-second limit, so an
 * open that blocks fails the test instead of hanging it.
 */
#include "core/streams/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/streams/error_record.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  // The directory name carries the process id, so test processes running at the same time never
  // share a folder; the destructor removes it with all its contents.
  OutputFileTest() : Dir_(fs::temp_directory_path() / ("brindle-out-" + std::to_string(::getpid()))) {
    fs::create_directories(Dir_);
    ClearError();
  }
  ~OutputFileTest() override { fs::remove_all(Dir_); }
  // Lets a test write `*this / "name"` to get the full path of a name in the fixture's folder as a
  // string.
  std::string operator/(const std::string& name) const { return (Dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The unnamed ofstream is destroyed at the end of the statement, so the text is flushed and
  // closed before the next line of the test reads or opens the file.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // Names in the folder, temporary files included.
  size_t Entries() const {
    // Used to prove that no temporary file was left; in the Replace test the expected 3 are
    // report.json, elsewhere and link.json.
    return static_cast<size_t>(std::distance(fs::directory_iterator(Dir_), fs::directory_iterator()));
  }
  // Checks all three fields of the last recorded error, so every failing call must record its path
  // as the error text.
  static void ExpectRecorded(int systemCode, const std::string& path) {
    const TXErrorData e = GetError();
    EXPECT_EQ(e.Code, errCreateFile);
    EXPECT_EQ(e.SystemCode, systemCode);
    EXPECT_EQ(e.Text, path);
  }

  fs::path Dir_;
};

TEST_F(OutputFileTest, CreateNewNeverOpensWhatIsThereAlready) {
  Write(*this / "kept", "old");
  fs::create_symlink(*this / "kept", *this / "link");
  fs::create_symlink(*this / "nowhere", *this / "dangling");
  // The dangling link is expected to fail with EEXIST too, so creation must refuse the link name
  // itself rather than follow it to its missing target.
  for (const char* name : {"kept", "link", "dangling"}) {
    // Cleared each round so ExpectRecorded sees this call's error and not the previous one's.
    ClearError();
    EXPECT_FALSE(TXOutputFile::Create(*this / name, TXOutputMode::CreateNew)) << name;
    ExpectRecorded(EEXIST, *this / name);
  }
  EXPECT_EQ(Read(*this / "kept"), "old");
  EXPECT_FALSE(fs::exists(*this / "nowhere")) << "a dangling link must not create its target";

  auto file = TXOutputFile::Create(*this / "new", TXOutputMode::CreateNew);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->WriteExact("abc", 3));
  EXPECT_TRUE(file->Commit());
  // The handle is destroyed before the read, so the check sees the file as it stands after
  // closing.
  file.reset();
  EXPECT_EQ(Read(*this / "new"), "abc");
}

// Neither mode may leave the named file or a temporary one when the handle goes without Commit, so
// the folder must be empty afterwards.
TEST_F(OutputFileTest, AnUnfinishedFileIsRemoved) {
  {
    auto file = TXOutputFile::Create(*this / "partial", TXOutputMode::CreateNew);
    ASSERT_TRUE(file);
    file->WriteExact("abc", 3);
  }
  {
    auto file = TXOutputFile::Create(*this / "replaced", TXOutputMode::Replace);
    ASSERT_TRUE(file);
    file->WriteExact("abc", 3);
  }
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(OutputFileTest, ReplaceSwapsInTheWholeFileAndReplacesALinkRatherThanItsTarget) {
  Write(*this / "report.json", "old");
  Write(*this / "elsewhere", "theirs");
  fs::create_symlink(*this / "elsewhere", *this / "link.json");

  auto file = TXOutputFile::Create(*this / "report.json", TXOutputMode::Replace);
  ASSERT_TRUE(file);
  file->WriteExact("new", 3);
  // Until Commit, Replace writes somewhere other than the target, and readers still see the
  // complete old content.
  EXPECT_EQ(Read(*this / "report.json"), "old") << "the old file stays whole until the commit";
  EXPECT_TRUE(file->Commit());
  EXPECT_EQ(Read(*this / "report.json"), "new");

  // The one-shot write over a link must leave a regular file under the link's name and the link's
  // target untouched.
  EXPECT_TRUE(WriteOutputFile(*this / "link.json", TXOutputMode::Replace, "mine"));
  EXPECT_FALSE(fs::is_symlink(*this / "link.json"));
  EXPECT_EQ(Read(*this / "link.json"), "mine");
  EXPECT_EQ(Read(*this / "elsewhere"), "theirs");
  EXPECT_EQ(Entries(), 3u) << "no temporary file left";
}

TEST_F(OutputFileTest, FailuresCarryTheirErrnoAndPath) {
  // A missing parent folder gives ENOENT, and the recorded text is the full path that was asked
  // for.
  EXPECT_FALSE(WriteOutputFile(*this / "missing/x.json", TXOutputMode::Replace, "x"));
  ExpectRecorded(ENOENT, *this / "missing/x.json");
  ClearError();
  fs::create_directory(*this / "folder");
  // A folder as the target fails with EISDIR and must survive as a folder.
  EXPECT_FALSE(WriteOutputFile(*this / "folder", TXOutputMode::Replace, "x"));
  ExpectRecorded(EISDIR, *this / "folder");
  EXPECT_TRUE(fs::is_directory(*this / "folder"));

  // A full device fails the write or the close, never silently.
  if (fs::exists("/dev/full")) {
    ClearError();
    // 100000 bytes to a device that is always full must fail in the write or at close with ENOSPC,
    // and the device node must stay a character device.
    EXPECT_FALSE(WriteOutputFile("/dev/full", TXOutputMode::Replace, std::string(100000, 'x')));
    ExpectRecorded(ENOSPC, "/dev/full");
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "a device is written, never replaced";
  }
  if (fs::exists("/dev/null")) {
    EXPECT_TRUE(WriteOutputFile("/dev/null", TXOutputMode::Replace, "x"));
  }
}

TEST_F(OutputFileTest, APipeWithoutAReaderFailsAtOnce) {
  const std::string fifo = *this / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The open runs on another thread so the main thread can detect a call that waits for a reader.
  auto attempt = std::async(std::launch::async, [&] { return WriteOutputFile(fifo, TXOutputMode::Replace, "x"); });
  if (attempt.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Opening the read end without blocking releases a writer stuck in open, so wait() returns and
    // the test can fail instead of hanging.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
    attempt.wait();
    ::close(fd);
    FAIL() << "opening a pipe without a reader waited";
  }
  EXPECT_FALSE(attempt.get());
}

TEST(FileStreamSource, OnlyRegularFilesAndBlockDevicesOpenAndAPipeNeverBlocks) {
  // This test has no fixture, so it makes and removes its own pid-named folder, including on the
  // failure path.
  const fs::path dir = fs::temp_directory_path() / ("brindle-fifo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int error = 0;
  // Per the test name, only regular files and block devices may open; a pipe must be refused at
  // once with ESPIPE rather than wait for a writer.
  auto attempt = std::async(std::launch::async, [&] { return TXFileStream::Open(fifo, TXFileAccess::Read, error) != nullptr; });
  if (attempt.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Opening the write end without blocking releases a reader stuck in open.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader go
    attempt.wait();
    ::close(fd);
    // Removed before FAIL, because FAIL returns from the test and nothing else cleans this folder.
    fs::remove_all(dir);
    FAIL() << "opening a pipe waited for a writer";
  }
  EXPECT_FALSE(attempt.get());
  EXPECT_EQ(error, ESPIPE);
  // A character device such as /dev/zero is refused with the same ESPIPE as a pipe.
  if (fs::exists("/dev/zero")) {
    EXPECT_FALSE(TXFileStream::Open("/dev/zero", TXFileAccess::Read, error));
    EXPECT_EQ(error, ESPIPE);
  }
  fs::remove_all(dir);
}

}  // namespace
