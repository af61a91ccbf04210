// The base of every recovery frame: a Qt frame that knows the recovery engine.
#pragma once

#include "recovery/engine/dr_engine.h"
#include "toolkit/frame.h"

class TXCustomDRFrame : public TXFrame {
 public:
  // Design size at 96 pixels per inch.
  static constexpr int DesignWidth = 624;
  static constexpr int DesignHeight = 356;

  explicit TXCustomDRFrame(IXObservable* engineObservable);

  // The engine behind the frame's observable; null when it is not a recovery engine.
  TXDREngine* Engine = nullptr;

 protected:
  void Initialize() override;
  void CompleteConstruction() override;
};
