// The drive the user chose, as the drive page announces it.
#pragma once

#include <cstdint>
#include <string>

#include "core/object/aspect.h"

class TXDiskAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDiskAspect, TXCustomAspect)
 public:
  std::string Name;     // the device path
  int64_t Size = 0;     // bytes; 0 when the drive reports its own size
  uint8_t Unusable = 1; // 1 when the drive could not be opened

  // Copies all three from another TXDiskAspect; anything else is ignored.
  bool Assign(const TXObject& source) override {
    const auto* other = dynamic_cast<const TXDiskAspect*>(&source);
    if (other == nullptr) return false;
    Name = other->Name;
    Size = other->Size;
    Unusable = other->Unusable;
    return true;
  }
};
