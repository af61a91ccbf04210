// Gears.
#include "core/engine/gear.h"

// Only commands whose CanExecute returns true are run; the rest are dropped without a report.
void TXCustomGear::ExecuteCommand(IXCommand& command) {
  if (command.CanExecute()) command.Execute();
}

void TXCustomGear::PostThroughOwner(TXRef<IXMessage> message) {
  if (!message) return;
  // Null messages are ignored; when RouteToOwner reports no owner engine, the message is delivered
  // on this gear directly.
  if (RouteToOwner(message, false) == TXOwnerRoute::orNoOwner) DeliverHere(*message);
}

void TXCustomGear::SendThroughOwner(TXRef<IXMessage> message) {
  if (!message) return;
  if (RouteToOwner(message, true) == TXOwnerRoute::orNoOwner) DeliverHere(*message);
}

// Notifications go to this gear's own observers, commands go through ExecuteCommand, and a message
// that is neither is dropped.
void TXCustomGear::DeliverHere(IXMessage& message) {
  if (IXNotification* n = message.AsNotification()) {
    Notify(*n);
  } else if (IXCommand* c = message.AsCommand()) {
    ExecuteCommand(*c);
  }
}
