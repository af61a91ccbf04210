// What a file-system scan may announce from any card: extents inside it, and no
// more bytes in all than the budget of overlapping deleted files allows.
#pragma once

#include <cstdint>

#include "recovery/engine/found_file_aspects.h"

class TXCheckFound {
 public:
  // `endsInside`: extents must also end within the card, not only start there.
  TXCheckFound(int64_t size, bool endsInside) : Size_(size), EndsInside_(endsInside) {}
  void Found(IXNotification& n) {
    const TXDRFileItem& item = *static_cast<TXDRFoundFileAspect*>(n.GetAspect())->Item;
    for (const TXBlock& b : item.Extents)
      if (b.Start < 0 || b.Length <= 0 || (EndsInside_ && b.End() > Size_)) __builtin_trap();
    Total_ += item.Extents.Total();
    // Live files never overlap; deleted ones claim at most four times the free space.
    if (Total_ > 5 * Size_ + 65536) __builtin_trap();
  }

 private:
  int64_t Size_;
  bool EndsInside_;
  int64_t Total_ = 0;
};
