/*
 * Decodes a HEIF picture through libheif, reached via the TXHeifLibrary function table, and scales
 * it to fit a box. DecodeHeifPicture feeds the stream to libheif through a reader made of
 * callbacks over a TXHeifSource, then picks the primary image or its first thumbnail. DecodeInto
 * checks the memory bound and decodes to interleaved RGB, and FitRgb averages that into the target
 * picture. Stream exceptions are caught inside the callbacks, stored, and raised again only after
 * every libheif object has been freed.
 */
#include "recovery/formats/heif_decode.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "recovery/formats/heif_library.h"
#include "recovery/formats/jpeg_decode.h"
#include "recovery/formats/picture_fit.h"

namespace {

// The stream behind libheif's reader; an exception from the stream is kept
// and raised again once libheif has returned.
struct TXHeifSource {
  TXStream* Stream = nullptr;
  int64_t Size = 0;
  // The offset of the next read, kept here because Read seeks to it every time.
  int64_t Position = 0;
  std::exception_ptr Error;
};

TXHeifSource& SourceOf(void* data) { return *static_cast<TXHeifSource*>(data); }

int64_t GetPosition(void* data) { return SourceOf(data).Position; }

int Read(void* buffer, size_t count, void* data) {
  TXHeifSource& s = SourceOf(data);
  // Once an error has been stored, every later read fails without touching the stream again.
  if (s.Error) return 1;
  try {
    // Seeking before each read means the stream's own position never matters.
    if (s.Stream->Seek(s.Position, TXSeekOrigin::Beginning) != s.Position) return 1;
    const int64_t got = s.Stream->Read(buffer, static_cast<int64_t>(count));
    // A short read counts as a failure, since libheif asked for exactly `count` bytes.
    if (got != static_cast<int64_t>(count)) return 1;
    s.Position += got;
    return 0;
  } catch (...) {
    // The exception is not let out through libheif's callback; it is stored and raised after
    // libheif returns.
    s.Error = std::current_exception();
    return 1;
  }
}

int Seek(int64_t position, void* data) {
  TXHeifSource& s = SourceOf(data);
  // A position equal to Size, the end of the data, is still allowed.
  if (position < 0 || position > s.Size) return 1;
  s.Position = position;
  return 0;
}

heif_reader_grow_status WaitForFileSize(int64_t target, void* data) {
  // The whole stream is known from the start: any target up to Size is already reached, and
  // anything beyond it lies past the end.
  return target <= SourceOf(data).Size ? heif_reader_grow_status_size_reached
                                       : heif_reader_grow_status_size_beyond_eof;
}

// The leading 1 is the reader API version that libheif's heif_reader expects.
const heif_reader kReader{1, &GetPosition, &Read, &Seek, &WaitForFileSize};

// Each deleter frees its object through the loaded library's own function.
struct TXContextFree {
  const TXHeifLibrary* Lib;
  void operator()(heif_context* c) const { Lib->ContextFree(c); }
};
struct TXHandleFree {
  const TXHeifLibrary* Lib;
  void operator()(heif_image_handle* h) const { Lib->HandleRelease(h); }
};
struct TXImageFree {
  const TXHeifLibrary* Lib;
  void operator()(heif_image* i) const { Lib->ImageRelease(i); }
};
struct TXOptionsFree {
  const TXHeifLibrary* Lib;
  void operator()(heif_decoding_options* o) const { Lib->DecodingOptionsFree(o); }
};
using TXHandle = std::unique_ptr<heif_image_handle, TXHandleFree>;

// What decoding the image takes: the decoder's planes and the RGB copy, at
// two bytes a sample above 8 bits.
bool WithinLimits(const TXHeifLibrary& lib, const heif_image_handle* handle) {
  const int64_t width = lib.HandleWidth(handle);
  const int64_t height = lib.HandleHeight(handle);
  // Sizes of zero or less are rejected before they are multiplied.
  if (width <= 0 || height <= 0) return false;
  const int64_t pixels = width * height;
  if (pixels > kMaxJpegPixels) return false;
  const int64_t sampleBytes = lib.HandleLumaBits(handle) > 8 ? 2 : 1;
  // At 4.5 bytes a pixel for 8-bit samples, a 4000 x 3000 image needs 54,000,000 bytes of the
  // budget.
  return pixels * sampleBytes * 9 / 2 <= kJpegDecodeMemory;
}

// Averages the interleaved RGB pixels over the target's cells.
void FitRgb(const uint8_t* rgb, int stride, TXSize source, TXSize box, TXPicture& image) {
  const TXSize target = FitInto(source, box);
  image.Width = target.Width;
  image.Height = target.Height;
  image.Pixels.assign(static_cast<size_t>(target.Width) * static_cast<size_t>(target.Height), 0);
  std::vector<uint64_t> sums(static_cast<size_t>(target.Width) * 3);
  std::vector<uint32_t> counts(static_cast<size_t>(target.Width));
  // Maps each source column to a target column once: a width of 10 fitted to 4 gives
  // 0,0,0,1,1,2,2,2,3,3.
  std::vector<uint32_t> columnOf(static_cast<size_t>(source.Width));
  for (int32_t x = 0; x < source.Width; ++x)
    columnOf[static_cast<size_t>(x)] =
        static_cast<uint32_t>(int64_t{x} * target.Width / source.Width);
  for (int32_t ty = 0; ty < target.Height; ++ty) {
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    const int64_t y0 = int64_t{ty} * source.Height / target.Height;
    // Source rows y0 up to y1 feed target row ty: a height of 10 fitted to 4 gives rows 0 to 1 for
    // ty 0 and rows 2 to 4 for ty 1. The max keeps at least one row in each range.
    const int64_t y1 = std::max(y0 + 1, int64_t{ty + 1} * source.Height / target.Height);
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* row = rgb + y * stride;
      for (int32_t x = 0; x < source.Width; ++x) {
        const size_t t = columnOf[static_cast<size_t>(x)];
        sums[t * 3] += row[x * 3];
        sums[t * 3 + 1] += row[x * 3 + 1];
        sums[t * 3 + 2] += row[x * 3 + 2];
        ++counts[t];
      }
    }
    for (int32_t tx = 0; tx < target.Width; ++tx) {
      const size_t t = static_cast<size_t>(tx);
      // A target column that no source column maps to has a count of 0; dividing by 1 instead
      // gives it black.
      const uint64_t n = std::max<uint64_t>(counts[t], 1);
      image.Pixels[static_cast<size_t>(ty) * static_cast<size_t>(target.Width) + t] =
          PackPixel(static_cast<uint8_t>(sums[t * 3] / n), static_cast<uint8_t>(sums[t * 3 + 1] / n),
                    static_cast<uint8_t>(sums[t * 3 + 2] / n));
    }
  }
}

bool DecodeInto(const TXHeifLibrary& lib, const heif_image_handle* handle, TXSize box, TXPicture& image) {
  if (!WithinLimits(lib, handle)) return false;
  std::unique_ptr<heif_decoding_options, TXOptionsFree> options(lib.DecodingOptionsAlloc(), {&lib});
  if (!options) return false;
  // Alpha is not shown; the thumbnail keeps the orientation the file asks for.
  options->ignore_transformations = 0;
  heif_image* raw = nullptr;
  const heif_error e = lib.DecodeImage(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get());
  std::unique_ptr<heif_image, TXImageFree> decoded(raw, {&lib});
  if (e.code != heif_error_Ok || !decoded) return false;
  const int width = lib.ImageWidth(decoded.get(), heif_channel_interleaved);
  const int height = lib.ImageHeight(decoded.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = lib.ImagePlane(decoded.get(), heif_channel_interleaved, &stride);
  // Every row must hold at least three bytes per pixel, or FitRgb would read past the plane.
  if (plane == nullptr || width <= 0 || height <= 0 || stride < width * 3) return false;
  FitRgb(plane, stride, {width, height}, box, image);
  return true;
}

}  // namespace

bool DecodeHeifPicture(TXStream& stream, TXSize box, TXPicture& image, TXSize& size) {
  image.Clear();
  size = {0, 0};
  TXHeifSource source;
  source.Stream = &stream;
  source.Size = stream.GetSize();
  if (source.Size <= 0 || box.Width <= 0 || box.Height <= 0) return false;
  const TXHeifLibrary* lib = HeifLibrary();
  if (lib == nullptr) return false;
  bool decoded = false;
  {
    std::unique_ptr<heif_context, TXContextFree> context(lib->ContextAlloc(), {lib});
    if (!context) return false;
    // The same bound as the pixel limit, checked before anything is decoded.
    lib->SetMaximumImageSizeLimit(context.get(), 16384);
    lib->SetMaxDecodingThreads(context.get(), 0);
    heif_image_handle* primaryRaw = nullptr;
    if (lib->ReadFromReader(context.get(), &kReader, &source, nullptr).code == heif_error_Ok &&
        lib->GetPrimaryImageHandle(context.get(), &primaryRaw).code == heif_error_Ok) {
      const TXHandle primary(primaryRaw, {lib});
      // The reported size is the primary image's, even when the thumbnail is the one decoded.
      size = {lib->HandleWidth(primary.get()), lib->HandleHeight(primary.get())};
      heif_item_id thumbnailId = 0;
      TXHandle thumbnail(nullptr, {lib});
      // Only the first thumbnail id is asked for.
      if (lib->HandleThumbnailIds(primary.get(), &thumbnailId, 1) == 1) {
        heif_image_handle* raw = nullptr;
        if (lib->HandleThumbnail(primary.get(), thumbnailId, &raw).code == heif_error_Ok)
          thumbnail.reset(raw);
      }
      // The thumbnail is used when either side reaches the box's: for a 320 x 240 box, a 320 x 213
      // thumbnail qualifies on its width.
      const bool thumbnailFits = thumbnail && (lib->HandleWidth(thumbnail.get()) >= box.Width ||
                                               lib->HandleHeight(thumbnail.get()) >= box.Height);
      decoded = DecodeInto(*lib, thumbnailFits ? thumbnail.get() : primary.get(), box, image);
    }
  }
  // The braces above have already freed the context and handles, so nothing leaks when the stored
  // exception is raised; the exception takes precedence over the decode result.
  if (source.Error) {
    image.Clear();
    size = {0, 0};
    std::rethrow_exception(source.Error);
  }
  // A failed decode clears whatever partial picture and size were set.
  if (!decoded) {
    image.Clear();
    size = {0, 0};
  }
  return decoded;
}
