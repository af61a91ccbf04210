// A recovery engine on the plain main loop, driven the way a front end drives it.
#pragma once

#include <string>
#include <vector>

#include "core/object/aspects.h"
#include "core/engine/main_waker.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/lyx_ini.h"

class EngineRig {
 public:
  EngineRig() {
    Engine->ViewGear().Subscribe(TXOperationThreadTerminatedAspect::Class, TXHandler(this, &EngineRig::Ended));
    Engine->ViewGear().Subscribe(TXDRAddFileAspect::Class, TXHandler(this, &EngineRig::Added));
  }
  ~EngineRig() { Engine->ViewGear().UnsubscribeObject(this); }

  // Raises an action on the view gear and runs the loop until the thread ended.
  template <class Action>
  void Run() {
    auto action = NewNotification<Action>();
    Engine->ViewGear().Notify(*action);
    if (Engine->WorkerGear().Thread() != nullptr) Loop.Run();
  }
  void ScanImage(const std::string& path) {
    Data().Action = kActionImageFile;
    Data().ImageFileName = path;
    Run<TXDRActionDeepScan>();
  }
  void Restore(const std::string& folder) {
    Data().RestoreFolder = folder;
    Run<TXDRActionRestoreFiles>();
  }
  TXDRDataGear& Data() { return Engine->DataGear(); }
  // The found file of that name, or null.
  const TXDRFileItem* Named(const std::string& name) {
    for (const auto& f : Data().Files)
      if (f->Name == name) return f.get();
    return nullptr;
  }

  std::vector<std::string> AddedNames;
  std::vector<std::string> Ended_;
  TXPlainMainLoop Loop;
  TXOwned<TXCustomDRIni> IniOwner = Make<TXCustomDRIni>();
  TXCustomDRIni& Ini = *IniOwner;
  TXOwned<TXLyxEngine> Engine = CreateLyxEngine(Ini, Loop);

 private:
  void Ended(IXNotification& n) {
    Ended_.push_back(static_cast<TXOperationThreadTerminatedAspect*>(n.GetAspect())->Name);
    Loop.PostQuit(0);
  }
  void Added(IXNotification& n) {
    AddedNames.push_back(static_cast<TXDRAddFileAspect*>(n.GetAspect())->Item->Name);
  }
};
