/*
 * Finds a photo's original capture time. For a JPEG it walks the segments to the EXIF block; any
 * other input is taken as TIFF directly. FromTiff then follows two IFD lookups through TXTiffView
 * to an ASCII date and parses it.
 */
#include "apps/recoverer-cli/exif_date.h"

#include <cstdio>
#include <string>

namespace {

class TXTiffView {
 public:
  explicit TXTiffView(std::span<const uint8_t> tiff) : T_(tiff) {
    // The byte order is set before the magic check because U16 reads with it. A header shorter
    // than 8 bytes, or one without a byte-order mark, is never Ok.
    Ok_ = T_.size() >= 8 && ((T_[0] == 'I' && T_[1] == 'I') || (T_[0] == 'M' && T_[1] == 'M'));
    Little_ = Ok_ && T_[0] == 'I';
    Ok_ = Ok_ && U16(2) == 42;
  }
  bool Ok() const { return Ok_; }
  uint32_t U16(size_t at) const {
    if (at + 2 > T_.size()) return 0;
    return Little_ ? T_[at] | T_[at + 1] << 8 : T_[at] << 8 | T_[at + 1];
  }
  uint32_t U32(size_t at) const {
    if (at + 4 > T_.size()) return 0;
    return Little_ ? U16(at) | U16(at + 2) << 16 : U16(at) << 16 | U16(at + 2);
  }
  // The value offset field of the entry `tag` in the IFD at `ifd`; 0 when absent.
  size_t Entry(size_t ifd, uint16_t tag) const {
    if (ifd == 0 || ifd + 2 > T_.size()) return 0;
    const uint32_t count = U16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
      // Each entry is 12 bytes and follows a 2-byte count. The value field starts 8 bytes into the
      // entry, so callers read an offset from it with U32.
      const size_t e = ifd + 2 + 12 * size_t{i};
      if (e + 12 > T_.size()) return 0;
      if (U16(e) == tag) return e + 8;
    }
    return 0;
  }
  std::span<const uint8_t> Bytes() const { return T_; }

 private:
  std::span<const uint8_t> T_;
  bool Ok_ = false;
  bool Little_ = true;
};

TXDateTime FromTiff(std::span<const uint8_t> tiff) {
  const TXTiffView t(tiff);
  if (!t.Ok()) return {};
  const size_t exifPointer = t.Entry(t.U32(4), 0x8769);
  if (exifPointer == 0) return {};
  const size_t date = t.Entry(t.U32(exifPointer), 0x9003);
  if (date == 0) return {};
  const size_t at = t.U32(date);  // 20 ASCII bytes do not fit the entry
  if (at + 19 > tiff.size()) return {};
  const std::string text(reinterpret_cast<const char*>(tiff.data() + at), 19);
  int y, mo, d, h, mi, s;
  char tail = 0;
  // The text is exactly 19 characters, so the trailing %c never matches and a well-formed date
  // yields a count of 6. FromCivil rejects impossible dates, which gives zero.
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return {};
  return TXDateTime::FromCivil(y, mo, d, h, mi, s).value_or(TXDateTime{});
}

}  // namespace

TXDateTime ExifDateTimeOriginal(std::span<const uint8_t> head) {
  if (head.size() >= 4 && head[0] == 0xFF && head[1] == 0xD8) {
    // Segments up to the first APP1 that holds EXIF.
    size_t at = 2;
    while (at + 4 <= head.size() && head[at] == 0xFF) {
      const uint8_t marker = head[at + 1];
      // Segment lengths are big-endian and include their own two bytes, so the next marker sits at
      // at + 2 + length. The TIFF data starts 10 bytes past the marker, after the length and the
      // six-byte Exif header.
      const size_t length = size_t{head[at + 2]} << 8 | head[at + 3];
      if (marker == 0xDA || marker == 0xD9 || length < 2) break;
      if (marker == 0xE1 && length >= 8 && at + 10 <= head.size() &&
          std::string(reinterpret_cast<const char*>(head.data() + at + 4), 6) == std::string("Exif\0\0", 6)) {
        const size_t end = std::min(head.size(), at + 2 + length);
        return FromTiff(head.subspan(at + 10, end - (at + 10)));
      }
      at += 2 + length;
    }
    return {};
  }
  return FromTiff(head);
}
