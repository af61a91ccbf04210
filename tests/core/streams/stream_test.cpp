/*
 * Tests TXFileStream opening, reading, writing and its open errors, including refusing a second
 * open of a file already held. They also test TXStreamWrapper, which forwards to a borrowed or
 * owned inner stream and turns a failed read or write into zero. TempDir gives each test a
 * pid-named folder that is removed when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/streams/file_stream.h"
#include "core/streams/stream_wrapper.h"

namespace {

namespace fs = std::filesystem;

// RAII folder: created on construction and removed with its contents on destruction, even when an
// ASSERT returns early.
class TempDir {
 public:
  TempDir() : Path_(fs::temp_directory_path() / ("brindle-" + std::to_string(::getpid()))) {
    fs::create_directories(Path_);
  }
  ~TempDir() { fs::remove_all(Path_); }
  std::string operator/(const std::string& name) const { return (Path_ / name).string(); }

 private:
  fs::path Path_;
};

TEST(FileStream, WritesReadsAndReportsOpenErrors) {
  TempDir dir;
  int err = 0;
  auto out = TXFileStream::Open(dir / "a.bin", TXFileAccess::CreateNew, err);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->WriteExact("hello world", 11));
  // The size counts the 11 bytes just written before the handle is closed.
  EXPECT_EQ(out->GetSize(), 11);
  out.reset();

  auto in = TXFileStream::Open(dir / "a.bin", TXFileAccess::Read, err);
  ASSERT_TRUE(in);
  // Reading from offset 6 of "hello world" yields only the 5 bytes "world"; the zeroed buffer
  // supplies the terminator for STREQ; the next read returns 0 at the end.
  in->Seek(6, TXSeekOrigin::Beginning);
  char buf[16] = {};
  EXPECT_EQ(in->Read(buf, 16), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(in->Read(buf, 16), 0);

  EXPECT_FALSE(TXFileStream::Open(dir / "missing", TXFileAccess::Read, err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_FALSE(TXFileStream::Open(dir / "a.bin", TXFileAccess::CreateNew, err));
  EXPECT_EQ(err, EEXIST);
  // Joining an empty name gives the folder's own path with a trailing separator, so this opens a
  // directory.
  EXPECT_FALSE(TXFileStream::Open(dir / "", TXFileAccess::Read, err)) << "a directory";
  EXPECT_EQ(err, EISDIR);
}

TEST(FileStream, ExclusiveOpenLeavesAFileInUseIntact) {
  TempDir dir;
  int err = 0;
  auto held = TXFileStream::Open(dir / "b.bin", TXFileAccess::CreateNew, err);
  ASSERT_TRUE(held);
  held->WriteExact("data", 4);
  // While the first handle holds the file, a ReadWrite open is refused with EBUSY and does not
  // truncate it; the size stays 4.
  EXPECT_FALSE(TXFileStream::Open(dir / "b.bin", TXFileAccess::ReadWrite, err));
  EXPECT_EQ(err, EBUSY);
  EXPECT_EQ(held->GetSize(), 4);
}

// Returns -1 from every call, as a failing handle stream does.
class FailingStream : public TXStream {
 public:
  int64_t Read(void*, int64_t) override { return -1; }
  int64_t Write(const void*, int64_t) override { return -1; }
  int64_t Seek(int64_t, TXSeekOrigin) override { return 0; }
  void SetSize(int64_t) override {}
};

TEST(StreamWrapper, ForwardsAndTurnsFailuresIntoZero) {
  // Seeking to 2 in four bytes leaves two, so a read of 4 returns 2, starting with the value 3.
  TXMemoryStream inner({1, 2, 3, 4});
  {
    // Built from a raw pointer, the wrapper borrows the inner stream and leaves it alive.
    TXStreamWrapper w(&inner);
    EXPECT_EQ(w.GetSize(), 4);
    w.Seek(2, TXSeekOrigin::Beginning);
    uint8_t b[4];
    EXPECT_EQ(w.Read(b, 4), 2);
    EXPECT_EQ(b[0], 3);
    EXPECT_FALSE(w.OwnsInner());
  }
  EXPECT_EQ(inner.GetSize(), 4) << "a borrowed stream outlives the wrapper";

  // Built from a unique_ptr, the wrapper owns the inner stream; the inner stream's -1 results come
  // back as 0.
  TXStreamWrapper failing(std::make_unique<FailingStream>());
  uint8_t b;
  EXPECT_EQ(failing.Read(&b, 1), 0);
  EXPECT_EQ(failing.Write(&b, 1), 0);
  EXPECT_TRUE(failing.OwnsInner());
}

}  // namespace
