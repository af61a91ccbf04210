#include "recovery/formats/iso_media_format.h"

namespace {
// Signature hits create MOV objects, which re-identify themselves by their
// brands; a kind starts from the MOV signatures all the same, so that
// selecting it alone still finds its files.
template <class T>
const TXDRScanFormatClass& KindClass(uint8_t id, std::string_view name, std::string_view extension) {
  static const TXDRScanFormatClass c{id,
                                     name,
                                     extension,
                                     TXDRScanFormatMOV::Class().SignatureGroups,
                                     &TXDRScanFormatMOV::Class(),
                                     &MakeScanFormat<T>};
  return c;
}
}  // namespace

const TXDRScanFormatClass& TXDRScanFormat3GP::Class() {
  return KindClass<TXDRScanFormat3GP>(kId3gp, "TXDRScanFormat3GP", ".3gp");
}
const TXDRScanFormatClass& TXDRScanFormatM4V::Class() {
  return KindClass<TXDRScanFormatM4V>(kIdM4v, "TXDRScanFormatM4V", ".m4v");
}
const TXDRScanFormatClass& TXDRScanFormatHEIC::Class() {
  return KindClass<TXDRScanFormatHEIC>(kIdHeic, "TXDRScanFormatHEIC", ".heic");
}
const TXDRScanFormatClass& TXDRScanFormatAVIF::Class() {
  return KindClass<TXDRScanFormatAVIF>(kIdAvif, "TXDRScanFormatAVIF", ".avif");
}
const TXDRScanFormatClass& TXDRScanFormatCR3::Class() {
  return KindClass<TXDRScanFormatCR3>(kIdCr3, "TXDRScanFormatCR3", ".cr3");
}
