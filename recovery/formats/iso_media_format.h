// The kinds an ISO media file may turn out to be besides MOV and MP4. Each has
// a class of its own for its id and extension; all walk as the MOV class does.
#pragma once

#include "recovery/formats/quicktime_format.h"

class TXDRScanFormat3GP : public TXDRScanFormatMOV {
 public:
  TXDRScanFormat3GP() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatM4V : public TXDRScanFormatMOV {
 public:
  TXDRScanFormatM4V() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatHEIC : public TXDRScanFormatMOV {
 public:
  TXDRScanFormatHEIC() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatAVIF : public TXDRScanFormatMOV {
 public:
  TXDRScanFormatAVIF() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();
};

class TXDRScanFormatCR3 : public TXDRScanFormatMOV {
 public:
  TXDRScanFormatCR3() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();
};
