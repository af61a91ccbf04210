// Gears: named observables that belong to an engine and execute commands.
#pragma once

#include <string>

#include "core/engine/engine_intf.h"
#include "core/object/observable.h"

class TXCustomGear : public TXObservable, public virtual IXGear {
 public:
  explicit TXCustomGear(std::string name = {}) : Name_(std::move(name)) {}

  // Runs `command` when its CanExecute is true.
  void ExecuteCommand(IXCommand& command) override;
  void PostThroughOwner(TXRef<IXMessage> message) override;
  void SendThroughOwner(TXRef<IXMessage> message) override;
  void Activate() override {}
  void Deactivate() override {}
  TXRef<IXUnknown> QueryService() override { return nullptr; }
  std::string GetName() const override { return Name_; }
  bool GetEnabled() const override { return Enabled_; }
  void SetEnabled(bool enabled) override { Enabled_ = enabled; }
  // The engine's assembly: subscribe to the other gears here.
  virtual void Assemble(IXNotification&) {}

 private:
  // Delivers a message here when there is no owner engine to route it through.
  void DeliverHere(IXMessage& message);

  std::string Name_;
  bool Enabled_ = true;
};

// The plain gear.
class TXGear : public TXCustomGear {
 public:
  using TXCustomGear::TXCustomGear;
};
