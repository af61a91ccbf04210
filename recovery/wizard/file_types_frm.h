// The file-types page: which picture, video and sound types the scan looks for.
#pragma once

#include <QCheckBox>
#include <QTreeWidget>
#include <array>

#include "recovery/wizard/dr_frame.h"

class TXDRFileTypesFrm : public TXCustomDRFrame {
 public:
  explicit TXDRFileTypesFrm(IXObservable* engineObservable);

  // Images, video, audio.
  std::array<QCheckBox*, 3> KindBoxes{};
  std::array<QTreeWidget*, 3> TypeLists{};

  // The list item of `extension` (".jpg"), or null.
  QTreeWidgetItem* ItemOf(const std::string& extension) const;

  void ProcessInitDataNotification(IXNotification& notification) override;
  void ProcessUpdateDataNotification(IXNotification& notification) override;
};
