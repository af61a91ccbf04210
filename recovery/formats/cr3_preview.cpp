/*
 * Finds and decodes one of the JPEG pictures embedded in a CR3 file. DecodeCr3Preview chooses the
 * thumbnail or the preview by the size of the target box. FindThumbnail walks moov and then the
 * maker's uuid box to THMB, while FindPreview walks a top-level uuid box to PRVW. DecodeJpegAt
 * looks for the JPEG start marker near the found box's payload and decodes from there through an
 * offset stream. When the first choice is missing or fails to decode, the other one is tried.
 */
#include "recovery/formats/cr3_preview.h"

#include <algorithm>
#include <optional>
#include <span>

#include "recovery/disk/search.h"
#include "recovery/formats/iso_media.h"
#include "recovery/formats/jpeg_decode.h"
#include "recovery/formats/offset_stream.h"
#include "recovery/formats/search_bytes.h"

namespace {

// THMB and PRVW put a few fields (version, sizes) before their JPEG.
constexpr int64_t kJpegSearchSpan = 32;
// Below this box side the thumbnail (160 x 120) is enough.
constexpr int32_t kThumbnailSide = 160;

// The payload of the first uuid box with `uuid` among the boxes in [from, end).
std::optional<TXBoxPlace> FindUuidBox(TXSearch& search, int64_t from, int64_t end,
                                      const std::array<uint8_t, 16>& uuid) {
  // Each uuid box whose id differs is stepped over by jumping to its end, so the search goes on
  // with its next sibling.
  while (from < end) {
    const std::optional<TXBoxPlace> box = FindChildBox(search, from, end, "uuid");
    if (!box) return std::nullopt;
    std::array<uint8_t, 16> id{};
    // The length test makes sure the box really holds the sixteen id bytes before they are read
    // and compared.
    if (box->Length >= box->HeaderSize + id.size() && ReadSearchBytes(search, box->Offset + box->HeaderSize, id) &&
        id == uuid)
      return box;
    from = box->Offset + static_cast<int64_t>(box->Length);
  }
  return std::nullopt;
}

int64_t EndOf(const TXBoxPlace& box) { return box.Offset + static_cast<int64_t>(box.Length); }
int64_t PayloadOf(const TXBoxPlace& box) { return box.Offset + box.HeaderSize; }

// The start of the JPEG near the start of the box's payload, or -1.
int64_t JpegIn(TXSearch& search, const TXBoxPlace& box) {
  const int64_t from = PayloadOf(box);
  // The last start looked at is at most kJpegSearchSpan bytes into the payload, and never so late
  // that three bytes would run past the box: with the payload at 100 and the box ending at 120,
  // last = min(132, 117) = 117.
  const int64_t last = std::min(from + kJpegSearchSpan, EndOf(box) - 3);
  std::array<uint8_t, 3> b{};
  for (int64_t at = from; at <= last; ++at)
    if (ReadSearchBytes(search, at, b) && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return at;
  return -1;
}

std::optional<TXBoxPlace> FindThumbnail(TXSearch& search, int64_t size) {
  const std::optional<TXBoxPlace> moov = FindChildBox(search, 0, size, "moov");
  if (!moov) return std::nullopt;
  const std::optional<TXBoxPlace> canon = FindUuidBox(search, PayloadOf(*moov), EndOf(*moov), kCr3MetadataUuid);
  if (!canon) return std::nullopt;
  // The payload of a uuid box starts with its sixteen id bytes, and the children come after them.
  return FindChildBox(search, PayloadOf(*canon) + 16, EndOf(*canon), "THMB");
}

std::optional<TXBoxPlace> FindPreview(TXSearch& search, int64_t size) {
  const std::optional<TXBoxPlace> holder = FindUuidBox(search, 0, size, kCr3PreviewUuid);
  if (!holder) return std::nullopt;
  // Eight bytes of the maker's own precede the PRVW box.
  for (int64_t skip : {8, 0})
    if (auto prvw = FindChildBox(search, PayloadOf(*holder) + 16 + skip, EndOf(*holder), "PRVW")) return prvw;
  return std::nullopt;
}

bool DecodeJpegAt(TXStream& stream, TXSearch& search, const std::optional<TXBoxPlace>& box, TXSize fit,
                  TXPicture& image) {
  if (!box) return false;
  const int64_t at = JpegIn(search, *box);
  if (at < 0) return false;
  // The decoder reads the JPEG through a stream that begins at `at`.
  TXOffsetStream jpeg(stream, at);
  TXJpegDecodeInfo info;
  return DecodeJpegPicture(jpeg, fit, image, info);
}

}  // namespace

bool DecodeCr3Preview(TXStream& stream, TXSize box, TXPicture& image, TXSize& size) {
  // The size is never set to anything else, so callers always get 0 x 0.
  size = {0, 0};
  image.Clear();
  TXSearch search(&stream);
  const int64_t total = stream.GetSize();
  // Both sides must be within 160: a 160 x 120 box tries the thumbnail first, a 200 x 120 box the
  // preview.
  const bool small = box.Width <= kThumbnailSide && box.Height <= kThumbnailSide;
  const std::optional<TXBoxPlace> first = small ? FindThumbnail(search, total) : FindPreview(search, total);
  if (DecodeJpegAt(stream, search, first, box, image)) return true;
  const std::optional<TXBoxPlace> second = small ? FindPreview(search, total) : FindThumbnail(search, total);
  return DecodeJpegAt(stream, search, second, box, image);
}
