// The drive page: which drive holds the card and, when the drive cannot tell, its size.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <vector>

#include "platform/drive_list.h"
#include "recovery/wizard/dr_frame.h"

class TXDRDiskFrm : public TXCustomDRFrame {
 public:
  explicit TXDRDiskFrm(IXObservable* engineObservable);

  // Where the drive list comes from; the machine's drives unless replaced.
  std::function<std::vector<TXDriveEntry>()> DriveLister = [] { return ListDrives(); };

  QGroupBox* DriveGroup;
  QComboBox* DriveBox;
  QPushButton* RefreshButton;
  QLabel* DriveLabel;
  QLabel* HelpLink;
  // Why the selected drive cannot be read, when it is for want of permission.
  QLabel* AccessLabel;
  QGroupBox* SizeGroup;
  QRadioButton* PredefinedButton;
  QComboBox* SizeList;
  QRadioButton* CustomButton;
  QLineEdit* CustomEdit;
  QComboBox* UnitList;
  QLabel* SizeLabel;

  // The device path of the selected drive; empty when there is none.
  std::string SelectedDrive() const;
  // True when the selected drive could not be opened.
  bool Invalid() const { return Invalid_; }
  // The size reported with the drive: 0 when the drive knows its own size; -1 when the
  // custom size is not acceptable.
  int64_t ReportedSize() const;
  // Re-reads the drive list and selects the entry with `devicePath`, or as Refresh does.
  void RefreshDrives(const std::string& devicePath = {});

  void ProcessUpdateDataNotification(IXNotification& notification) override;

 protected:
  void Localize() override;
  void Shown() override;

 private:
  void FillDrives();
  void SelectionChanged();
  void SizeModeChanged();
  void ReportDisk();
  void ShowCardHelp();

  bool Invalid_ = true;
  bool Loading_ = true;
};

// The drive box's text for `drive`: device, label, size and file system.
std::string DriveCaption(const TXDriveEntry& drive);
