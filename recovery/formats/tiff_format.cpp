#include "recovery/formats/tiff_format.h"

#include "recovery/formats/signatures.h"

namespace {
// Little- and big-endian TIFF headers.
constexpr uint32_t kTiffGroups = SignatureGroupBit(1) | SignatureGroupBit(2);
}  // namespace

const TXDRScanFormatClass& TXDRScanFormatTIF::Class() {
  static const TXDRScanFormatClass c{1, "TXDRScanFormatTIF", ".tif", kTiffGroups,
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatTIF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatDNG::Class() {
  static const TXDRScanFormatClass c{2, "TXDRScanFormatDNG", ".dng", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatDNG>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatCR2::Class() {
  static const TXDRScanFormatClass c{3, "TXDRScanFormatCR2", ".cr2", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatCR2>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatNEF::Class() {
  static const TXDRScanFormatClass c{4, "TXDRScanFormatNEF", ".nef", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatNEF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatORF::Class() {
  static const TXDRScanFormatClass c{5, "TXDRScanFormatORF", ".orf", SignatureGroupBit(3),
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatORF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatPEF::Class() {
  static const TXDRScanFormatClass c{6, "TXDRScanFormatPEF", ".pef", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatPEF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatARW::Class() {
  static const TXDRScanFormatClass c{7, "TXDRScanFormatARW", ".arw", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatARW>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatARWTIF::Class() {
  static const TXDRScanFormatClass c{8, "TXDRScanFormatARWTIF", ".arw", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatARWTIF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatSRF::Class() {
  static const TXDRScanFormatClass c{9, "TXDRScanFormatSRF", ".srf", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatSRF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatSR2::Class() {
  static const TXDRScanFormatClass c{10, "TXDRScanFormatSR2", ".sr2", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatSR2>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatRAW::Class() {
  static const TXDRScanFormatClass c{11, "TXDRScanFormatRAW", ".raw", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatRAW>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatRW2::Class() {
  static const TXDRScanFormatClass c{13, "TXDRScanFormatRW2", ".rw2", SignatureGroupBit(4),
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatRW2>};
  return c;
}
