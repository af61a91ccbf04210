// The finish page: where the restored files are, and a button that opens the folder.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "recovery/wizard/dr_frame.h"

class TXDRFinishFrm : public TXCustomDRFrame {
 public:
  explicit TXDRFinishFrm(IXObservable* engineObservable);
  // TXDialogInitFolderAspect: the folder to show.
  void ProcessInitDataNotification(IXNotification& n) override;

  QLabel* FolderCaption;
  QLabel* FolderLabel;
  QPushButton* OpenButton;

 protected:
  void Localize() override;

 private:
  std::string Folder_;
};
