// Collects the found files a scan announces through its worker.
#pragma once

#include <string>
#include <vector>

#include "core/object/notification.h"
#include "core/engine/worker.h"
#include "recovery/engine/found_file_aspects.h"

class FoundFiles {
 public:
  FoundFiles() { Worker->Subscribe(TXDRFoundFileAspect::Class, TXHandler(this, &FoundFiles::Found)); }
  ~FoundFiles() { Worker->UnsubscribeObject(this); }

  void Found(IXNotification& n) {
    auto copy = Make<TXDRFileItem>();
    copy->Assign(*static_cast<TXDRFoundFileAspect*>(n.GetAspect())->Item);
    Items.push_back(std::move(copy));
  }
  // The announced file of that name, or null.
  const TXDRFileItem* Named(const std::string& name) const {
    for (const auto& f : Items)
      if (f->Name == name) return f.get();
    return nullptr;
  }

  TXRef<TXWorker> Worker = MakeCounted<TXWorker>(TXCountMode::cmCounted);
  std::vector<TXOwned<TXDRFileItem>> Items;
};
