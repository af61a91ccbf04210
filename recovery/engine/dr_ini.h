// The settings the recovery engine reads.
#pragma once

#include "recovery/engine/file_types.h"

class IXDRIni {
 public:
  virtual ~IXDRIni() = default;
  // The user's file-type selection.
  virtual TXDRFileTypes& FileTypes() = 0;
};
