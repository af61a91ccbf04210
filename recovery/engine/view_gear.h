// The engine side of the view gear: what the wizard's pages hear from the engine.
#pragma once

#include <string>
#include <vector>

#include "core/engine/gear.h"

class TXDREngine;

class TXDRViewGear : public TXGear {
 public:
  TXDRViewGear();

  TXDREngine* Engine = nullptr;
  // Three empty entries, then the 73 extensions: a file type's icon index.
  std::vector<std::string> IconTypes;

  // Relays the worker gear's progress, found files, log lines and thread ends.
  void Assemble(IXNotification&) override;
  virtual void SetSmallIconSize(int) {}
  virtual void SetLargeIconSize(int) {}

 private:
  void Relay(IXNotification& n) { Notify(n); }
};
