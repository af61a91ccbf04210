// The recovery engine: data, view and worker gears, and the dispatch of actions.
#pragma once

#include <functional>

#include "core/engine/engine.h"
#include "recovery/engine/cluster_error.h"
#include "recovery/engine/data_gear.h"
#include "recovery/engine/view_gear.h"
#include "recovery/engine/worker_gear.h"

class TXDREngine : public TXEngine {
 public:
  // Creates the three gears and makes the codes 1 and 11 stop work; `viewGear` replaces
  // the plain view gear (a program's user interface).
  explicit TXDREngine(IXMainWaker& waker, TXOwned<TXDRViewGear> viewGear = nullptr);

  TXDRDataGear& DataGear() { return *DataGear_; }
  TXDRViewGear& ViewGear() { return *ViewGear_; }
  TXDRWorkerGear& WorkerGear() { return *WorkerGear_; }
  // Set by the program, called by the found-files page when a scan found nothing.
  std::function<void()> NothingFoundHook;

  // Who answers a card-image copy's question about an unreadable cluster, in
  // the main thread; not owned. Without one, unreadable clusters are ignored.
  void SetClusterErrorAsker(IXClusterErrorAsker* asker) { ClusterErrorAsker_ = asker; }
  IXClusterErrorAsker* ClusterErrorAsker() const { return ClusterErrorAsker_; }

 protected:
  // Receives the actions the view gear raises.
  virtual void HandleAction(IXNotification&) {}

 private:
  void OnAction(IXNotification& n) { HandleAction(n); }

  TXDRDataGear* DataGear_;
  TXDRViewGear* ViewGear_;
  TXDRWorkerGear* WorkerGear_;
  IXClusterErrorAsker* ClusterErrorAsker_ = nullptr;
};

class TXLyxEngine : public TXDREngine {
 public:
  using TXDREngine::TXDREngine;

  void StartScan();
  void StartRestore();
  // Copies the chosen drive into DataGear's ImageFileName.
  void StartImageFile();

 protected:
  void HandleAction(IXNotification& n) override;
};

// The product's engine, with its settings and view gear (the plain one when null), assembled.
TXOwned<TXLyxEngine> CreateLyxEngine(IXDRIni& ini, IXMainWaker& waker, TXOwned<TXDRViewGear> viewGear = nullptr);
