// The card-image page: the log of the image creation and a button to save it.
#pragma once

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "recovery/wizard/dr_frame.h"

class TXDRImageFileFrm : public TXCustomDRFrame {
 public:
  explicit TXDRImageFileFrm(IXObservable* engineObservable);

  QGroupBox* StatusGroup;
  QPlainTextEdit* LogMemo;
  QPushButton* SaveLogButton;

  // Subscribed by the view gear to the log aspects.
  void ProcessLogClear(IXNotification& notification);
  void ProcessLogString(IXNotification& notification);
  void ProcessInitDataNotification(IXNotification& notification) override;
  // Writes the log's lines to `path` in UTF-8; false when it cannot be written.
  bool SaveLog(const std::string& path) const;

 protected:
  void Localize() override;

 private:
  void SaveLogClicked();
  std::string Filter_;
};
