/*
 * Keeps the data gear up to date. Once an engine owns it, it listens on the worker gear for
 * finished operations and on the view gear for the chosen drive. It also builds the accepted
 * extensions from the ini's file types or, without an ini, from a fresh set of all types in
 * typical mode.
 */
#include "recovery/engine/data_gear.h"

#include "core/object/aspects.h"
#include "recovery/engine/dr_engine.h"

const std::set<std::string>& TXDRDataGear::BuildExtensionList() {
  if (Ini != nullptr) {
    ::BuildExtensionList(Ini->FileTypes(), AdvancedMode, ExtensionList);
  } else {
    auto all = Make<TXDRFileTypes>();
    ::BuildExtensionList(*all, false, ExtensionList);
  }
  return ExtensionList;
}

void TXDRDataGear::Assemble(IXNotification&) {
  Engine = dynamic_cast<TXDREngine*>(GetOwner());
  if (Engine == nullptr) return;
  Engine->WorkerGear().Subscribe(TXOperationThreadTerminatedAspect::Class,
                                 TXHandler(this, &TXDRDataGear::FileResult));
  Engine->ViewGear().Subscribe(TXDiskAspect::Class, TXHandler(this, &TXDRDataGear::StoreDisk));
}

void TXDRDataGear::FileResult(IXNotification& n) {
  const auto* ended = dynamic_cast<const TXOperationThreadTerminatedAspect*>(n.GetAspect());
  if (ended == nullptr) return;
  // A deep scan's result is filed as the scan's. Any other operation name leaves every result
  // unchanged.
  if (ended->Name == "Scan" || ended->Name == "DeepScan") ScanResult = ended->Result;
  else if (ended->Name == "ImageFile") ImageFileResult = ended->Result;
  else if (ended->Name == "Restore") RestoreResult = ended->Result;
}

void TXDRDataGear::StoreDisk(IXNotification& n) { Disk.Assign(*n.GetAspect()); }
