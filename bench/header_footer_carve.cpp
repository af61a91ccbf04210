// A header/footer carver as the reference the deep scan is timed against: it
// restores every JPEG at a sector start by its segment headers and its end
// marker, decoding nothing, reading the image in large blocks.
//
//   header_footer_carve IMAGE OUTPUT-DIR
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t kBlock = int64_t{8} << 20;

// The image read through one block at a time; bytes out of it are fetched anew.
class Reader {
 public:
  explicit Reader(int fd) : Fd_(fd), Bytes_(static_cast<size_t>(kBlock)) {
    struct stat st {};
    Size_ = ::fstat(fd, &st) == 0 ? st.st_size : 0;
  }
  int64_t Size() const { return Size_; }
  // The byte at `at`, or -1 past the end.
  int At(int64_t at) {
    if (at < 0 || at >= Size_) return -1;
    if (at < Start_ || at >= Start_ + Count_) Load(at);
    return Bytes_[static_cast<size_t>(at - Start_)];
  }
  // The bytes from `at` to the end of the loaded block.
  const uint8_t* Span(int64_t at, int64_t& count) {
    if (At(at) < 0) {
      count = 0;
      return nullptr;
    }
    count = Start_ + Count_ - at;
    return Bytes_.data() + (at - Start_);
  }

 private:
  void Load(int64_t at) {
    Start_ = at / 512 * 512;
    const ssize_t got = ::pread(Fd_, Bytes_.data(), Bytes_.size(), Start_);
    Count_ = got > 0 ? got : 0;
  }
  int Fd_;
  std::vector<uint8_t> Bytes_;
  int64_t Size_ = 0, Start_ = 0, Count_ = 0;
};

// The first entropy-coded byte behind the start-of-scan header, or -1.
int64_t ScanStart(Reader& r, int64_t s) {
  int64_t k = s + 2;
  for (bool first = true;; first = false) {
    const int b0 = r.At(k), b1 = r.At(k + 1), b2 = r.At(k + 2), b3 = r.At(k + 3);
    if (b0 != 0xFF || b1 < 0 || b1 == 0 || b1 == 0xFF || b2 < 0 || b3 < 0) return -1;
    if (first && (b1 < 0xE0 || b1 > 0xEF)) return -1;
    k += 2 + ((b2 << 8) | b3);
    if (b1 == 0xDA) return k;
  }
}

// The position of the first FF D9 from `from`, or -1.
int64_t Footer(Reader& r, int64_t from) {
  for (int64_t p = from;;) {
    int64_t n = 0;
    const uint8_t* bytes = r.Span(p, n);
    if (bytes == nullptr) return -1;
    const void* ff = std::memchr(bytes, 0xFF, static_cast<size_t>(n));
    if (ff == nullptr) {
      p += n;
      continue;
    }
    p += static_cast<const uint8_t*>(ff) - bytes;
    if (r.At(p + 1) == 0xD9) return p;
    ++p;
  }
}

bool WriteFile(int in, const std::string& path, int64_t from, int64_t length) {
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (out < 0) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(length, kBlock)));
  bool ok = true;
  for (int64_t done = 0; ok && done < length;) {
    const auto n = static_cast<size_t>(std::min<int64_t>(length - done, static_cast<int64_t>(buffer.size())));
    ok = ::pread(in, buffer.data(), n, from + done) == static_cast<ssize_t>(n) &&
         ::write(out, buffer.data(), n) == static_cast<ssize_t>(n);
    done += static_cast<int64_t>(n);
  }
  return ::close(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: header_footer_carve IMAGE OUTPUT-DIR\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0 || (::mkdir(argv[2], 0755) != 0 && errno != EEXIST)) {
    std::perror(argv[1]);
    return 1;
  }
  Reader r(fd);
  int files = 0;
  for (int64_t at = 0; at + 2 <= r.Size();) {
    int64_t next = at + 512;
    if (r.At(at) == 0xFF && r.At(at + 1) == 0xD8) {
      const int64_t scan = ScanStart(r, at);
      const int64_t end = scan < 0 ? -1 : Footer(r, scan);
      if (end > at) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06d.jpg", ++files);
        if (!WriteFile(fd, argv[2] + std::string(name), at, end + 2 - at)) {
          std::perror(name);
          return 1;
        }
        next = (end + 2 + 511) / 512 * 512;
      }
    }
    at = next;
  }
  std::printf("%d files\n", files);
  return 0;
}
