// Encoding thumbnails with libjpeg; decoding them with the carving decoder.
#include "recovery/wizard/thumbnail_codec.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <bit>
#include <csetjmp>
#include <cstdlib>

#include "core/streams/error_record.h"
#include "recovery/formats/jpeg_decode.h"

namespace {

// Passed to jpeg_set_quality with forced baseline tables, so every thumbnail uses the same
// quantisation.
constexpr int kQuality = 90;

// One encode's state; the setjmp frame holds no object with a destructor.
struct TXThumbnailEncoder {
  jpeg_compress_struct Info{};
  jpeg_error_mgr ErrorMgr{};
  std::jmp_buf Jump{};
  unsigned char* Out = nullptr;
  unsigned long OutSize = 0;
  // Set only after jpeg_create_compress, so the destructor never destroys a compress struct that
  // was never created.
  bool Created = false;

  TXThumbnailEncoder() = default;
  TXThumbnailEncoder(const TXThumbnailEncoder&) = delete;
  TXThumbnailEncoder& operator=(const TXThumbnailEncoder&) = delete;
  ~TXThumbnailEncoder() {
    if (Created) jpeg_destroy_compress(&Info);
    // jpeg_mem_dest mallocs the output buffer when Out starts null, so it is released with
    // std::free.
    std::free(Out);
  }
};

// libjpeg's default error_exit ends the process; jumping back to Encode's setjmp turns any libjpeg
// error into a false return instead.
[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(static_cast<TXThumbnailEncoder*>(info->client_data)->Jump, 1);
}
// Silences libjpeg's warnings and messages, which would otherwise go to stderr.
void OutputMessage(j_common_ptr) {}

bool Encode(TXThumbnailEncoder& e, const TXPicture& picture) {
  e.Info.err = jpeg_std_error(&e.ErrorMgr);
  e.ErrorMgr.error_exit = ErrorExit;
  e.ErrorMgr.output_message = OutputMessage;
  e.Info.client_data = &e;
  // Any libjpeg call below may jump back here. A nonzero return means one of them failed, and the
  // encoder's destructor then releases whatever was made.
  if (setjmp(e.Jump) != 0) return false;
  jpeg_create_compress(&e.Info);
  e.Created = true;
  jpeg_mem_dest(&e.Info, &e.Out, &e.OutSize);
  e.Info.image_width = static_cast<JDIMENSION>(picture.Width);
  e.Info.image_height = static_cast<JDIMENSION>(picture.Height);
  // 0xAARRGGBB in memory on a little-endian machine: B, G, R, A.
  e.Info.in_color_space = JCS_EXT_BGRX;
  e.Info.input_components = 4;
  jpeg_set_defaults(&e.Info);
  jpeg_set_quality(&e.Info, kQuality, TRUE);
  jpeg_start_compress(&e.Info, TRUE);
  while (e.Info.next_scanline < e.Info.image_height) {
    // Rows lie Width pixels apart, so row 3 of a 100-wide picture starts at pixel 300.
    const uint32_t* row = picture.Pixels.data() + static_cast<size_t>(e.Info.next_scanline) * picture.Width;
    // libjpeg takes non-const rows but only reads them here.
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(row))};
    jpeg_write_scanlines(&e.Info, rows, 1);
  }
  jpeg_finish_compress(&e.Info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeThumbnail(const TXPicture& picture) {
  // The BGRX channel order chosen in Encode holds only on little-endian machines.
  static_assert(std::endian::native == std::endian::little);
  // Refuses a pixel buffer shorter than Width times Height, for example 99 pixels for a 10 by 10
  // picture, so the row loop never reads past its end.
  if (picture.Empty() || picture.Pixels.size() < static_cast<size_t>(picture.Width) * picture.Height) return {};
  TXThumbnailEncoder encoder;
  if (!Encode(encoder, picture) || encoder.Out == nullptr) return {};
  // Copies the malloc'd bytes out; the encoder's destructor then frees the buffer.
  return {encoder.Out, encoder.Out + encoder.OutSize};
}

QImage DecodeThumbnail(std::span<const uint8_t> jpeg) {
  if (jpeg.empty()) return {};
  // The carving decoder reads from a stream, so the bytes are copied into a memory stream.
  TXMemoryStream stream(std::vector<uint8_t>(jpeg.begin(), jpeg.end()));
  TXPicture picture;
  TXJpegDecodeInfo info;
  try {
    // A box this large decodes at full size; the thumbnail already fits.
    if (!DecodeJpegPicture(stream, {200, 200}, picture, info)) return {};
  } catch (const EXError&) {
    // Decoder errors are treated the same as bytes that are not a JPEG.
    return {};
  }
  // copy() detaches the image from picture's pixels, which are destroyed when the function
  // returns.
  return QImage(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Width, picture.Height,
                picture.Width * 4, QImage::Format_RGB32)
      .copy();
}
