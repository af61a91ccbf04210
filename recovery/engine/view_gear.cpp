/*
 * Builds the list of icon types and, once assembled under an engine, forwards five kinds of
 * worker-gear notifications to the view gear's own subscribers through Relay.
 */
#include "recovery/engine/view_gear.h"

#include "core/object/aspects.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/extension_kinds.h"

// IconTypes(3) starts with three empty strings, so the first table extension gets icon index 3.
TXDRViewGear::TXDRViewGear() : TXGear("View"), IconTypes(3) {
  // The table's order keeps the icon indices of the first types when types are added.
  for (std::string_view ext : TableExtensions()) IconTypes.emplace_back(ext);
}

void TXDRViewGear::Assemble(IXNotification&) {
  Engine = dynamic_cast<TXDREngine*>(GetOwner());
  // Without an engine as owner nothing is subscribed, and the gear relays nothing.
  if (Engine == nullptr) return;
  TXDRWorkerGear& worker = Engine->WorkerGear();
  const TXHandler relay(this, &TXDRViewGear::Relay);
  for (const TXAspectClass* c : {&TXProgressAspect::Class, &TXDRAddFileAspect::Class, &TXLogClearAspect::Class,
                                 &TXLogStringAspect::Class, &TXOperationThreadTerminatedAspect::Class})
    worker.Subscribe(*c, relay);
}
