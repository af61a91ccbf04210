// QuickTime movies and the ISO media files they may turn out to be: MP4, 3GP,
// M4V, HEIC/AVIF pictures and CR3 raw files.
#pragma once

#include <cstdint>

#include "recovery/formats/iso_media.h"
#include "recovery/formats/scan_format.h"

class TXDRScanFormatMOV : public TXDRScanFormat {
 public:
  TXDRScanFormatMOV() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();

  // Pictures and raw files have one; the current id tells.
  bool HasThumbnail() const override;
  // HEIC/AVIF through the HEIF decoder, CR3 through its embedded JPEGs.
  bool DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream, TXPicture& image) override;
  // The end of the run of top-level boxes from the start when it makes a
  // whole file; the brands make the current id that of the kind.
  int64_t FindEnd(TXSearch& search, int64_t start) override;
  bool Check(TXSearch& search, int64_t start) override;
  // HEIC and AVIF files count only when their picture decodes.
  bool NeedsPicture() const override { return IsIsoPictureFormat(CurrentFormatId()); }

 protected:
  explicit TXDRScanFormatMOV(const TXDRScanFormatClass& cls) : TXDRScanFormat(cls) {}
};

class TXDRScanFormatMP4 : public TXDRScanFormatMOV {
 public:
  TXDRScanFormatMP4() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();
};
