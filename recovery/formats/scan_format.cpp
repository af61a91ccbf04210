#include "recovery/formats/scan_format.h"

#include "core/streams/error_record.h"
#include "recovery/disk/block_stream.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/jpeg_decode.h"
#include "recovery/formats/offset_stream.h"

namespace {
TXSize gThumbnailBox{72, 72};
TXSize gPreviewBox{600, 600};
}  // namespace

TXSize ThumbnailBox() { return gThumbnailBox; }
TXSize PreviewBox() { return gPreviewBox; }
void SetThumbnailBoxes(TXSize thumbnail, TXSize preview) {
  gThumbnailBox = thumbnail;
  gPreviewBox = preview;
}

bool TXDRScanFormatClass::InheritsFrom(const TXDRScanFormatClass& other) const {
  for (const TXDRScanFormatClass* c = this; c != nullptr; c = c->Parent)
    if (c == &other) return true;
  return false;
}

const TXDRScanFormatClass& ScanFormatBaseClass() {
  static const TXDRScanFormatClass base{0xFF, "TXDRScanFormat", "", 0, nullptr, nullptr};
  return base;
}

bool DecodeThumbnailAt(const TXDRThumbnailPlace& place, TXSize box, TXStream& file, TXSize& size,
                       TXPicture& image) {
  size = {0, 0};
  image.Clear();
  switch (place.Kind) {
    case TXDRThumbnailKind::None:
      return true;
    case TXDRThumbnailKind::WholeFile:
      return DecodeJpegThumbnail(file, box, true, size, image);
    case TXDRThumbnailKind::Embedded: {
      if (place.Offset <= 0 || file.GetSize() == 0) return false;
      TXOffsetStream preview(file, place.Offset);
      // The picture's size stays unknown: the preview is smaller than the raw image.
      return DecodeJpegThumbnail(preview, box, false, size, image);
    }
    case TXDRThumbnailKind::Format:
      return false;  // needs the format object, not a place
  }
  return false;
}

bool TXDRScanFormat::DecodeThumbnail(TXSize, TXSize&, TXStream&, TXPicture&) { return true; }

TXDRFoundEnd TXDRScanFormat::FindFileEnd(TXSearch& search, int64_t start) {
  TXDRFoundEnd found;
  found.Last = FindEnd(search, start);
  found.FormatId = CurrentFormatId();
  found.Extension = CurrentExtension();
  found.PictureSize = {Width(), Height()};
  found.Thumbnail = ThumbnailPlace();
  return found;
}

int64_t TXDRScanFormat::FindEnd(TXSearch&, int64_t) { return -1; }

bool TXDRScanFormat::Check(TXSearch&, int64_t) { return true; }

std::string_view TXDRScanFormat::CurrentExtension() const {
  return FormatClass(CurrentFormatId_).Extension;
}

bool TXDRScanFormat::Validate(TXStream& stream, const TXBlocks& extents) {
  try {
    TXBlockStream file(stream, extents);
    TXSearch search(&file, nullptr);
    return Check(search, 0);
  } catch (const EXError&) {
    // A lost card or a cancel is raised again; anything else recorded is only
    // this file failing its check. Running out of memory is no answer about
    // the file either, so it is not caught at all.
    CheckError();
    return false;
  }
}

bool TXDRScanFormat::MakePicture(TXSize box, TXSize& size, TXPicture& image,
                                 const TXBlocks& extents, TXStream& stream) {
  size = {0, 0};
  image.Clear();
  if (!HasThumbnail()) return true;
  try {
    // Read through the extents rather than copying the file: a carved file may
    // be far larger than any picture needs.
    TXBlockStream file(stream, extents);
    return DecodeThumbnail(box, size, file, image);
  } catch (const EXError&) {
    image.Clear();
    size = {0, 0};
    CheckError();
    return false;
  }
}

bool TXDRScanFormat::MakeThumbnail(TXSize& size, TXPicture& image, const TXBlocks& extents,
                                   TXStream& stream) {
  return MakePicture(ThumbnailBox(), size, image, extents, stream);
}

bool TXDRScanFormat::MakePreview(TXSize& size, TXPicture& image, const TXBlocks& extents,
                                 TXStream& stream) {
  return MakePicture(PreviewBox(), size, image, extents, stream);
}
