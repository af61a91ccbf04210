#include "recovery/formats/jpeg_reach.h"

#include "recovery/formats/jpeg_lib.h"

#include <jerror.h>

#include <algorithm>
#include <csetjmp>

#include "recovery/formats/jpeg_decode.h"

namespace {

// Everything one measuring decode needs; no object with a destructor lives in
// the setjmp frame.
struct TXReachDecoder {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr ErrorMgr{};
  jpeg_source_mgr Source{};
  std::jmp_buf Jump{};
  bool Created = false;
  std::span<const uint8_t> Bytes;
  bool Ended = false;  // the data ran out before the picture did
  std::vector<uint8_t> Row;
  std::vector<uint8_t> Pixels;  // one pixel a block, row after row
  TXJpegReach* Reach = nullptr;
  int64_t Join = 0;

  TXDecodeMemoryHold Memory;  // given back after the destructor freed libjpeg's buffers

  TXReachDecoder() = default;
  TXReachDecoder(const TXReachDecoder&) = delete;
  TXReachDecoder& operator=(const TXReachDecoder&) = delete;
  ~TXReachDecoder() {
    if (Created) jpeg_destroy_decompress(&Info);
  }

  int64_t Read() const {
    return Ended ? static_cast<int64_t>(Bytes.size())
                 : static_cast<int64_t>(Bytes.size()) - static_cast<int64_t>(Source.bytes_in_buffer);
  }
};

TXReachDecoder& DecoderOf(j_common_ptr info) { return *static_cast<TXReachDecoder*>(info->client_data); }

[[noreturn]] void ErrorExit(j_common_ptr info) {
  TXReachDecoder& d = DecoderOf(info);
  d.Reach->Failed = d.Read();
  std::longjmp(d.Jump, 1);
}

// Any warning about the data is where the clean data stops, as for carving.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0 || IsHarmlessJpegWarning(info->err->msg_code)) return;
  ErrorExit(info);
}

void OutputMessage(j_common_ptr) {}
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  TXReachDecoder& d = DecoderOf(reinterpret_cast<j_common_ptr>(info));
  d.Ended = true;
  WARNMS(info, JWRN_JPEG_EOF);
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  info->src->next_input_byte = kEnd;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  if (static_cast<size_t>(count) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    FillInput(info);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void JudgeSeam(const TXReachDecoder& d, int64_t join, TXJpegReach& reach);

bool Run(TXReachDecoder& d) {
  if (setjmp(d.Jump) != 0) return false;
  d.Created = true;
  jpeg_create_decompress(&d.Info);
  d.Info.src = &d.Source;
  d.Info.mem->max_memory_to_use = static_cast<long>(kJpegDecodeMemory);
  if (jpeg_read_header(&d.Info, TRUE) != JPEG_HEADER_OK) return false;
  d.Reach->ScanStart = d.Read();
  const int64_t pixels = int64_t{d.Info.image_width} * d.Info.image_height;
  const auto size = static_cast<int64_t>(d.Bytes.size());
  if (pixels <= 0 || pixels > kMaxJpegPixels || pixels > size * kMaxJpegPixelsPerByte) return false;
  // Progressive pictures share the decoders' memory budget.
  if (const int64_t needed = JpegCoefficientMemory(d.Info); needed > 0) {
    if (needed > kJpegDecodeMemory) return false;
    if (!d.Memory.Take(JpegDecodeMemory(), needed)) return false;
  }
  // The decoded components as they are: no colour conversion.
  if (d.Info.jpeg_color_space == JCS_YCbCr) d.Info.out_color_space = JCS_YCbCr;
  d.Info.scale_num = 1;
  d.Info.scale_denom = 8;
  d.Info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d.Info);
  const JDIMENSION width = d.Info.output_width;
  const int components = d.Info.output_components;
  d.Row.resize(static_cast<size_t>(width) * static_cast<size_t>(components));
  d.Pixels.reserve(d.Row.size() * d.Info.output_height);
  while (d.Info.output_scanline < d.Info.output_height) {
    JSAMPROW row = d.Row.data();
    if (jpeg_read_scanlines(&d.Info, &row, 1) != 1) return false;
    d.Reach->RowEnd.push_back(d.Read());
    d.Pixels.insert(d.Pixels.end(), d.Row.begin(), d.Row.end());
    // A band at the join: the rest need not be decoded.
    if (d.Join > 0 && !d.Reach->SeamJudged && d.Reach->RowEnd.back() > d.Join) {
      JudgeSeam(d, d.Join, *d.Reach);
      if (d.Reach->SeamJudged && !d.Reach->SeamSmooth) {
        d.Reach->Failed = d.Read();
        return false;
      }
    }
  }
  // Reads on to the end marker: data left before it is a fault too.
  jpeg_finish_decompress(&d.Info);
  d.Reach->Failed = d.Read();
  return d.Reach->Failed == size;
}

// The horizontal steps of row group [y, y + group) beyond those of the rows
// just above and below it, at each MCU boundary: the largest.
double ExcessStep(const TXReachDecoder& d, size_t y, size_t group) {
  const size_t width = d.Info.output_width, channels = static_cast<size_t>(d.Info.output_components);
  const size_t stride = width * channels;
  const auto step = [&](size_t row, size_t x) {
    int sum = 0;
    for (size_t c = 0; c < channels; ++c)
      sum += std::abs(int{d.Pixels[row * stride + x * channels + c]} - int{d.Pixels[row * stride + (x - 1) * channels + c]});
    return static_cast<double>(sum);
  };
  const auto across = static_cast<size_t>(std::max(1, d.Info.max_h_samp_factor));
  double most = 0;
  for (size_t x = across; x < width; x += across) {
    double inside = 0;
    for (size_t r = y; r < y + group; ++r) inside += step(r, x);
    inside /= static_cast<double>(group);
    const double around = (step(y - 1, x) + step(y + group, x)) / 2;
    most = std::max(most, inside - around);
  }
  return most;
}

// A wrong continuation keeps the DC predictions of the first piece and adds
// another picture's differences to them: everything behind the join stands
// off by a constant. The join lies inside an MCU row, so that row shows a step
// at the join's column that the rows above and below it do not have, which
// an edge of the picture itself (a horizon) does not make.
void JudgeSeam(const TXReachDecoder& d, int64_t join, TXJpegReach& reach) {
  const auto rows = reach.RowEnd.size();
  if (d.Info.output_width < 2 || rows < 2) return;
  size_t first = 0;  // the first row holding blocks from behind the join
  while (first < rows && reach.RowEnd[first] <= join) ++first;
  const auto group = static_cast<size_t>(std::max(1, d.Info.max_v_samp_factor));
  if (first == 0 || first + group >= rows) return;
  const double seam = ExcessStep(d, first, group);
  double usual = 0;
  for (size_t y = group; y + group < first; y += group) usual = std::max(usual, ExcessStep(d, y, group));
  // Steps this small are what quantisation makes, per channel.
  const double quiet = 12.0 * d.Info.output_components;
  reach.SeamJudged = true;
  reach.Seam = seam;
  reach.SeamSmooth = seam <= std::max(2 * usual, quiet);
}

}  // namespace

TXJpegReach MeasureJpegReach(std::span<const uint8_t> bytes, int64_t join) {
  TXJpegReach reach;
  TXReachDecoder d;
  d.Bytes = bytes;
  d.Reach = &reach;
  d.Join = join;
  d.Info.err = jpeg_std_error(&d.ErrorMgr);
  d.ErrorMgr.error_exit = ErrorExit;
  d.ErrorMgr.emit_message = EmitMessage;
  d.ErrorMgr.output_message = OutputMessage;
  d.Source.init_source = InitSource;
  d.Source.fill_input_buffer = FillInput;
  d.Source.skip_input_data = SkipInput;
  d.Source.resync_to_restart = jpeg_resync_to_restart;
  d.Source.term_source = TermSource;
  d.Source.next_input_byte = bytes.data();
  d.Source.bytes_in_buffer = bytes.size();
  d.Info.client_data = &d;
  reach.Clean = !bytes.empty() && Run(d);
  if (join > 0 && !reach.SeamJudged) JudgeSeam(d, join, reach);
  return reach;
}
