// TIFF-based camera raw formats: the TIFF class and its re-identified kinds.
#pragma once

#include "recovery/formats/scan_format.h"

// A TIFF header starts every file of this family; the end search re-identifies
// the file as one of the derived kinds.
class TXDRScanFormatTIF : public TXDRScanFormat {
 public:
  TXDRScanFormatTIF() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();

  // The embedded JPEG preview that FindEnd located.
  bool HasThumbnail() const override { return true; }
  bool DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream, TXPicture& image) override;
  // The largest offset any directory, string, strip or tile reaches; the
  // current id becomes the camera kind told by make, model and header.
  int64_t FindEnd(TXSearch& search, int64_t start) override;
  bool Check(TXSearch& search, int64_t start) override;
  TXDRThumbnailPlace ThumbnailPlace() const override {
    return {TXDRThumbnailKind::Embedded, ThumbnailOffset_};
  }

  // Offset of the embedded JPEG relative to the file's start; 0 when none.
  int64_t ThumbnailOffset() const { return ThumbnailOffset_; }

 protected:
  explicit TXDRScanFormatTIF(const TXDRScanFormatClass& cls) : TXDRScanFormat(cls) {}

  int64_t ThumbnailOffset_ = 0;
};

class TXDRScanFormatDNG : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatDNG() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatCR2 : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatCR2() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatNEF : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatNEF() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatORF : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatORF() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatPEF : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatPEF() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatARW : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatARW() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatARWTIF : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatARWTIF() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatSRF : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatSRF() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatSR2 : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatSR2() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatRAW : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatRAW() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatRW2 : public TXDRScanFormatTIF {
 public:
  TXDRScanFormatRW2() : TXDRScanFormatTIF(Class()) {}
  static const TXDRScanFormatClass& Class();
};
