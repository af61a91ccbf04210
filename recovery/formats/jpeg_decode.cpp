#include "recovery/formats/jpeg_decode.h"

#include "recovery/formats/jpeg_lib.h"

#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <vector>

#include "recovery/formats/picture_fit.h"

namespace {

constexpr size_t kInputChunk = 65536;
constexpr int32_t kEighthTooSmall = 200;

// Everything one decode needs, so the setjmp frame holds no object with a
// destructor that a longjmp could skip.
struct TXJpegDecoder {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr ErrorMgr{};
  jpeg_source_mgr Source{};
  std::jmp_buf Jump{};
  bool Created = false;

  TXStream* Stream = nullptr;
  std::vector<uint8_t> Input = std::vector<uint8_t>(kInputChunk);
  std::exception_ptr StreamError;  // raised by the stream inside a callback

  std::vector<uint8_t> Row;
  std::vector<uint64_t> Sums;      // per target column: r, g, b
  std::vector<uint32_t> ColumnOf;  // per source column: its target column
  std::vector<uint32_t> ColumnCount;
  TXPicture Out;
  // Given back as a member goes: after the destructor has freed libjpeg's buffers.
  TXDecodeMemoryHold Memory;

  TXJpegDecoder() = default;
  TXJpegDecoder(const TXJpegDecoder&) = delete;
  TXJpegDecoder& operator=(const TXJpegDecoder&) = delete;
  ~TXJpegDecoder() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

TXJpegDecoder& DecoderOf(j_common_ptr info) {
  return *static_cast<TXJpegDecoder*>(info->client_data);
}

// libjpeg's default would end the process.
[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(DecoderOf(info).Jump, 1); }

// Corrupt entropy data is only a warning to libjpeg, which then paints grey;
// for carving it means the data is not a picture.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0 || IsHarmlessJpegWarning(info->err->msg_code)) return;
  std::longjmp(DecoderOf(info).Jump, 2);
}

void OutputMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  TXJpegDecoder& d = DecoderOf(reinterpret_cast<j_common_ptr>(info));
  int64_t got = 0;
  bool raised = false;
  try {
    got = d.Stream->Read(d.Input.data(), static_cast<int64_t>(d.Input.size()));
  } catch (...) {
    d.StreamError = std::current_exception();
    raised = true;
  }
  // Jumping out of the handler itself would leave the exception live forever.
  if (raised) std::longjmp(d.Jump, 3);
  if (got <= 0) {
    // The data ended before the picture did.
    WARNMS(info, JWRN_JPEG_EOF);
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    info->src->next_input_byte = kEnd;
    info->src->bytes_in_buffer = 2;
    return TRUE;
  }
  info->src->next_input_byte = d.Input.data();
  info->src->bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    src->bytes_in_buffer = 0;
    FillInput(info);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Converts one decoded row to r, g, b.
void RowToRgb(const TXJpegDecoder& d, JDIMENSION x, uint8_t& r, uint8_t& g, uint8_t& b) {
  const uint8_t* p = d.Row.data() + static_cast<size_t>(x) * d.Info.output_components;
  if (d.Info.out_color_space != JCS_CMYK) {
    r = p[0];
    g = p[1];
    b = p[2];
    return;
  }
  // Adobe writes CMYK inverted, which is what libjpeg hands back.
  const unsigned k = p[3];
  r = static_cast<uint8_t>(p[0] * k / 255);
  g = static_cast<uint8_t>(p[1] * k / 255);
  b = static_cast<uint8_t>(p[2] * k / 255);
}

void FlushRow(TXJpegDecoder& d, int32_t targetRow, uint32_t rows) {
  if (rows == 0) return;
  for (int32_t x = 0; x < d.Out.Width; ++x) {
    const uint64_t n = uint64_t{d.ColumnCount[static_cast<size_t>(x)]} * rows;
    const uint64_t* s = &d.Sums[static_cast<size_t>(x) * 3];
    d.Out.Pixels[static_cast<size_t>(targetRow) * static_cast<size_t>(d.Out.Width) +
                 static_cast<size_t>(x)] =
        PackPixel(static_cast<uint8_t>(s[0] / n), static_cast<uint8_t>(s[1] / n),
                  static_cast<uint8_t>(s[2] / n));
  }
  std::fill(d.Sums.begin(), d.Sums.end(), uint64_t{0});
}

// Runs libjpeg; every failure comes back here through the jump buffer.
// Only trivially destructible locals live in this frame.
bool Run(TXJpegDecoder& d, TXSize box, int64_t streamSize, TXJpegDecodeInfo& info) {
  if (setjmp(d.Jump) != 0) return false;

  d.Created = true;  // destroying a struct that creation left half-made is safe
  jpeg_create_decompress(&d.Info);
  d.Info.src = &d.Source;
  // libjpeg refuses (it has no backing store) whatever would take more.
  d.Info.mem->max_memory_to_use = static_cast<long>(kJpegDecodeMemory);

  if (jpeg_read_header(&d.Info, TRUE) != JPEG_HEADER_OK) return false;
  const int64_t pixels = int64_t{d.Info.image_width} * d.Info.image_height;
  if (pixels <= 0 || pixels > kMaxJpegPixels || pixels > streamSize * kMaxJpegPixelsPerByte)
    return false;
  // A progressive file keeps every coefficient block of the picture however
  // small it is compressed: refuse before allocating what the budget cannot hold.
  if (const int64_t needed = JpegCoefficientMemory(d.Info); needed > 0) {
    if (needed > kJpegDecodeMemory) return false;
    if (!d.Memory.Take(JpegDecodeMemory(), needed)) return false;
  }

  const bool cmyk = d.Info.jpeg_color_space == JCS_CMYK || d.Info.jpeg_color_space == JCS_YCCK;
  d.Info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  d.Info.scale_num = 1;
  d.Info.scale_denom = 1;
  if (box.Width < kEighthTooSmall && box.Height < kEighthTooSmall) {
    d.Info.scale_denom = 8;
    jpeg_calc_output_dimensions(&d.Info);
    // Too small for a good fit: the full picture is decoded instead.
    if (static_cast<int64_t>(d.Info.output_width) < kEighthTooSmall ||
        static_cast<int64_t>(d.Info.output_height) < kEighthTooSmall)
      d.Info.scale_denom = 1;
  }
  info.Eighth = d.Info.scale_denom == 8;

  jpeg_start_decompress(&d.Info);
  const TXSize decoded{static_cast<int32_t>(d.Info.output_width),
                       static_cast<int32_t>(d.Info.output_height)};
  info.Decoded = decoded;
  const TXSize fitted = FitInto(decoded, box);
  d.Out.Width = fitted.Width;
  d.Out.Height = fitted.Height;
  d.Out.Pixels.assign(static_cast<size_t>(fitted.Width) * static_cast<size_t>(fitted.Height), 0);
  d.Row.resize(static_cast<size_t>(decoded.Width) * static_cast<size_t>(d.Info.output_components));
  d.Sums.assign(static_cast<size_t>(fitted.Width) * 3, uint64_t{0});
  d.ColumnOf.resize(static_cast<size_t>(decoded.Width));
  d.ColumnCount.assign(static_cast<size_t>(fitted.Width), 0);
  for (int64_t x = 0; x < decoded.Width; ++x) {
    const auto tx = static_cast<uint32_t>(x * fitted.Width / decoded.Width);
    d.ColumnOf[static_cast<size_t>(x)] = tx;
    ++d.ColumnCount[tx];
  }

  // Box-average source rows and columns onto the fitted size as they arrive.
  int32_t targetRow = 0;
  uint32_t rows = 0;
  while (d.Info.output_scanline < d.Info.output_height) {
    const auto y = static_cast<int64_t>(d.Info.output_scanline);
    JSAMPROW row = d.Row.data();
    if (jpeg_read_scanlines(&d.Info, &row, 1) != 1) return false;
    const auto ty = static_cast<int32_t>(y * fitted.Height / decoded.Height);
    if (ty != targetRow) {
      FlushRow(d, targetRow, rows);
      targetRow = ty;
      rows = 0;
    }
    for (JDIMENSION x = 0; x < d.Info.output_width; ++x) {
      uint8_t r, g, b;
      RowToRgb(d, x, r, g, b);
      uint64_t* s = &d.Sums[static_cast<size_t>(d.ColumnOf[x]) * 3];
      s[0] += r;
      s[1] += g;
      s[2] += b;
    }
    ++rows;
  }
  FlushRow(d, targetRow, rows);
  // The rest of the file (markers after the last scan) is not needed.
  jpeg_abort_decompress(&d.Info);
  return true;
}

}  // namespace

bool IsHarmlessJpegWarning(int messageCode) {
  return messageCode == JWRN_ADOBE_XFORM || messageCode == JWRN_JFIF_MAJOR || messageCode == JWRN_BOGUS_ICC;
}

int64_t JpegCoefficientMemory(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode && !info.buffered_image) return 0;
  int64_t coefficients = 0;
  for (int c = 0; c < info.num_components; ++c)
    coefficients += int64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks * DCTSIZE2 *
                    static_cast<int64_t>(sizeof(JCOEF));
  return coefficients + (coefficients >> 3);
}

TXDecodeMemory& JpegDecodeMemory() {
  // Process-wide by nature: it bounds the memory of the process.
  static TXDecodeMemory budget(kJpegDecodeMemory);
  return budget;
}

bool DecodeJpegPicture(TXStream& stream, TXSize box, TXPicture& image, TXJpegDecodeInfo& info) {
  image.Clear();
  info = {};
  const int64_t size = stream.GetSize();
  if (size <= 0) return false;
  if (stream.Seek(0, TXSeekOrigin::Beginning) != 0) return false;

  TXJpegDecoder d;
  d.Stream = &stream;
  d.Info.err = jpeg_std_error(&d.ErrorMgr);
  d.ErrorMgr.error_exit = ErrorExit;
  d.ErrorMgr.emit_message = EmitMessage;
  d.ErrorMgr.output_message = OutputMessage;
  d.Source.init_source = InitSource;
  d.Source.fill_input_buffer = FillInput;
  d.Source.skip_input_data = SkipInput;
  d.Source.resync_to_restart = jpeg_resync_to_restart;
  d.Source.term_source = TermSource;
  // Creation keeps err and client_data, and may already fail.
  d.Info.client_data = &d;
  const bool ok = Run(d, box, size, info);
  if (d.StreamError) std::rethrow_exception(d.StreamError);
  if (!ok) {
    info = {};
    return false;
  }
  image = std::move(d.Out);
  return true;
}

bool DecodeJpegThumbnail(TXStream& stream, TXSize box, bool reportSize, TXSize& size, TXPicture& image) {
  size = {0, 0};
  TXJpegDecodeInfo info;
  if (!DecodeJpegPicture(stream, box, image, info)) return false;
  if (reportSize) {
    const int32_t factor = info.Eighth ? 8 : 1;
    size = {info.Decoded.Width * factor, info.Decoded.Height * factor};
  }
  return true;
}
