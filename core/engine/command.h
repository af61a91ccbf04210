// Commands: named, counted units of work that a gear executes.
#pragma once

#include <cstdint>

#include "core/engine/engine_intf.h"
#include "core/persistence/persistent.h"

// The command's operations on a counted named persistent.
class TXCommandNotification : public TXCounted<TXNamedPersistent>, public virtual IXMessage {
 public:
  // Whether Execute may run now; true by default.
  virtual bool CanExecute() { return true; }
  // A state the command reports to whoever shows it; 0 by default.
  virtual int32_t QueryState() { return 0; }
  // Does the work; nothing by default.
  virtual void Execute() {}
  // Called by whoever runs the command once it is done with it; nothing by default.
  virtual void Completed() {}
};

// A command that engines and gears can execute.
class TXCommand : public TXCommandNotification, public virtual IXCommand {
 public:
  IXCommand* AsCommand() override { return this; }
  bool CanExecute() override { return TXCommandNotification::CanExecute(); }
  int32_t QueryState() override { return TXCommandNotification::QueryState(); }
  void Execute() override { TXCommandNotification::Execute(); }
  void Completed() override { TXCommandNotification::Completed(); }
};
