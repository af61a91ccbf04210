// The finish page's frame: where the restored files went, and a way to open it.
#pragma once

#include <QString>

#include "recovery/wizard/dr_frame.h"

class QGroupBox;
class QLabel;
class QPushButton;

class TXDRFinishFrm : public TXCustomDRFrame {
 public:
  explicit TXDRFinishFrm(IXObservable* engineObservable);

  // The folder from the finish page (TXDialogInitFolderAspect), with the counts
  // of the restore that wrote into it.
  void ProcessInitDataNotification(IXNotification& n) override;
  const QString& Folder() const { return Folder_; }
  // Opens the folder in the desktop's file manager; false when that could not be started.
  bool OpenFolder();

 protected:
  void Localize() override;

 private:
  QGroupBox* Box_;
  QLabel* Arrow_;
  QLabel* Link_;
  QLabel* Counts_;
  QPushButton* OpenButton_;
  QString Folder_;
};
