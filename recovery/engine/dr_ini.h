// The settings the recovery engine reads.
#pragma once

#include "core/object/object.h"
#include "recovery/engine/file_types.h"

class IXDRIni {
 public:
  virtual ~IXDRIni() = default;
  // The user's file-type selection.
  virtual TXDRFileTypes& FileTypes() = 0;
};

// Settings held in memory only.
class TXDRPlainIni : public IXDRIni {
 public:
  TXDRFileTypes& FileTypes() override { return *Types_; }

 private:
  TXOwned<TXDRFileTypes> Types_ = Make<TXDRFileTypes>();
};
