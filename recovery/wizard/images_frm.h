// The scanning and found-files pages: the found files with a check box each.
#pragma once

#include <QListWidget>

#include "recovery/wizard/dr_frame.h"

class TXDRImagesFrm : public TXCustomDRFrame {
 public:
  explicit TXDRImagesFrm(IXObservable* engineObservable);
  // The view gear calls it once after creating the frame.
  void InitLargeIconView();
  // A found file joined the engine's collection.
  void ProcessAddFile(IXNotification& n);
  // The check marks changed in the collection.
  void ProcessRefreshSelectedFiles(IXNotification& n);
  // TXDRDialogInitPageDataPreviewAspect: 0 the scan starts, 1 the found files show.
  void ProcessInitDataNotification(IXNotification& n) override;

  QListWidget* FileList;

 private:
  void Rebuild();
  void ItemChanged(QListWidgetItem* item);
  bool Filling_ = false;
};
