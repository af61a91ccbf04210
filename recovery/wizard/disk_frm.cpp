// The drive page.
#include "recovery/wizard/disk_frm.h"

#include <QDialog>
#include <algorithm>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/language/text_id.h"
#include "core/streams/error_record.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/stream_io.h"
#include "recovery/engine/disk_aspect.h"
#include "recovery/wizard/disk_size.h"
#include "recovery/wizard/wizard_ui.h"
#include "toolkit/artwork.h"
#include "toolkit/dialog_script.h"

namespace {

// Looks up the text for `id` in the current language.
QString Text(TXTextID id) { return QString::fromStdString(CurrentLanguage().GetText(id)); }

// Sizes the icon from the style's message-box icon metric, so it matches the platform's dialog
// icons.
QLabel* Icon(const char* name, QWidget* parent) {
  auto* icon = new QLabel(parent);
  const int size = parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
  icon->setPixmap(ThemeIcon(name).pixmap(size, size));
  return icon;
}

// Returns a label that wraps its text and keeps it at the top left of its cell.
QLabel* WrappedLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return label;
}

// Uses binary units: 1610612736 bytes gives 1.5 GB. Anything under 1 GiB is shown in whole MB
// instead, so 536870912 bytes (0.5 GiB) gives "512 MB".
std::string SizeText(int64_t bytes) {
  char text[32];
  const double gb = static_cast<double>(bytes) / 1073741824.0;
  if (gb >= 1)
    std::snprintf(text, sizeof text, "%.1f GB", gb);
  else
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

}  // namespace

// Separates the parts with two blanks and adds the label and file system only when they are known.
// A drive labelled CARD with 2147483648 bytes and vfat gives "<device>  CARD  (2.0 GB, vfat)"; a
// size of 0 or less shows "-".
std::string DriveCaption(const TXDriveEntry& drive) {
  std::string text = drive.DevicePath;
  if (!drive.Label.empty()) text += "  " + drive.Label;
  text += "  (" + (drive.SizeBytes > 0 ? SizeText(drive.SizeBytes) : std::string("-"));
  if (!drive.FileSystemName.empty()) text += ", " + drive.FileSystemName;
  return text + ")";
}

// The size group stays hidden until SelectionChanged opens a drive that cannot report its own
// size.
TXDRDiskFrm::TXDRDiskFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  DriveGroup = new QGroupBox(this);
  DriveGroup->setObjectName("DriveGroup");
  DriveBox = new QComboBox(DriveGroup);
  DriveBox->setObjectName("DriveBox");
  DriveBox->setMinimumWidth(160);
  DriveBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  RefreshButton = new QPushButton(DriveGroup);
  RefreshButton->setObjectName("RefreshButton");
  RefreshButton->setIcon(ThemeIcon("view-refresh"));
  DriveLabel = WrappedLabel(DriveGroup);
  HelpLink = new QLabel(DriveGroup);
  HelpLink->setObjectName("HelpLink");
  HelpLink->setTextFormat(Qt::RichText);
  AccessLabel = WrappedLabel(DriveGroup);
  AccessLabel->setObjectName("AccessLabel");
  // Stays hidden until SelectionChanged finds that access to the selected drive was denied.
  AccessLabel->setStyleSheet(QStringLiteral("color: #a03000;"));
  AccessLabel->hide();
  auto* driveLeft = new QVBoxLayout;
  driveLeft->addWidget(DriveBox);
  driveLeft->addWidget(RefreshButton, 0, Qt::AlignRight);
  driveLeft->addStretch(1);
  auto* driveRight = new QVBoxLayout;
  driveRight->addWidget(DriveLabel);
  driveRight->addWidget(HelpLink);
  driveRight->addWidget(AccessLabel);
  driveRight->addStretch(1);
  auto* driveRow = new QHBoxLayout(DriveGroup);
  driveRow->setContentsMargins(12, 12, 12, 8);
  driveRow->setSpacing(12);
  driveRow->addLayout(driveLeft, 0);
  driveRow->addWidget(Icon("dialog-warning", DriveGroup), 0, Qt::AlignTop);
  driveRow->addLayout(driveRight, 1);

  SizeGroup = new QGroupBox(this);
  SizeGroup->setObjectName("SizeGroup");
  PredefinedButton = new QRadioButton(SizeGroup);
  PredefinedButton->setObjectName("PredefinedButton");
  PredefinedButton->setChecked(true);
  SizeList = new QComboBox(SizeGroup);
  SizeList->setObjectName("SizeList");
  // Items are added in list order, so a SizeList index is also a kPredefinedSizes index, which
  // PredefinedSizeBytes relies on.
  for (const TXPredefinedSize& s : kPredefinedSizes) SizeList->addItem(QString::fromUtf8(s.Caption));
  CustomButton = new QRadioButton(SizeGroup);
  CustomButton->setObjectName("CustomButton");
  CustomEdit = new QLineEdit(QStringLiteral("8"), SizeGroup);
  CustomEdit->setObjectName("CustomEdit");
  UnitList = new QComboBox(SizeGroup);
  UnitList->setObjectName("UnitList");
  // Index 1 is GB; ReportedSize tests exactly that index.
  UnitList->addItems({QStringLiteral("MB"), QStringLiteral("GB")});
  SizeLabel = WrappedLabel(SizeGroup);
  auto* sizeLeft = new QGridLayout;
  sizeLeft->addWidget(PredefinedButton, 0, 0, 1, 2);
  sizeLeft->addWidget(SizeList, 1, 0, 1, 2);
  sizeLeft->addWidget(CustomButton, 2, 0, 1, 2);
  sizeLeft->addWidget(CustomEdit, 3, 0);
  sizeLeft->addWidget(UnitList, 3, 1);
  sizeLeft->setRowStretch(4, 1);
  auto* sizeRow = new QHBoxLayout(SizeGroup);
  sizeRow->setContentsMargins(12, 12, 12, 8);
  sizeRow->setSpacing(12);
  sizeRow->addLayout(sizeLeft, 5);
  sizeRow->addWidget(Icon("dialog-information", SizeGroup), 0, Qt::AlignTop);
  sizeRow->addWidget(SizeLabel, 6);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(DriveGroup);
  layout->addWidget(SizeGroup);
  layout->addStretch(1);

  // activated fires only on the user's choice, not on setCurrentIndex, so Shown and RefreshDrives
  // call SelectionChanged themselves.
  connect(DriveBox, &QComboBox::activated, this, [this] { SelectionChanged(); });
  connect(RefreshButton, &QPushButton::clicked, this, [this] { RefreshDrives(); });
  // toggled fires both when the predefined button is checked and when it is unchecked, so
  // switching to the custom button is covered as well.
  connect(PredefinedButton, &QRadioButton::toggled, this, [this] { SizeModeChanged(); });
  connect(SizeList, &QComboBox::currentIndexChanged, this, [this] { ReportDisk(); });
  connect(CustomEdit, &QLineEdit::textChanged, this, [this] { ReportDisk(); });
  connect(UnitList, &QComboBox::currentIndexChanged, this, [this] { ReportDisk(); });
  connect(HelpLink, &QLabel::linkActivated, this, [this] { ShowCardHelp(); });
  // Sets the enabled states before the first show; its ReportDisk does nothing, because Loading_
  // is still true.
  SizeModeChanged();
  SizeGroup->hide();
}

void TXDRDiskFrm::Localize() {
  DriveGroup->setTitle(Text("$820090F9"_tx));
  DriveLabel->setText(Text("$82001FA7"_tx));
  SizeLabel->setText(Text("$8200A165"_tx));
  HelpLink->setText(QStringLiteral("<a href=\"help\">%1</a>").arg(Text("$8200B67F"_tx).toHtmlEscaped()));
  RefreshButton->setText(Text("$8100C6C9"_tx));
  AccessLabel->setText(Text("$8200D15C"_tx));
  SizeGroup->setTitle(Text("$8200131A"_tx));
  PredefinedButton->setText(Text("$82007493"_tx));
  CustomButton->setText(Text("$8200B0FE"_tx));
}

// The first show lists the drives, selects the first one and evaluates it. Later shows only report
// the current choice again, without listing the drives anew.
void TXDRDiskFrm::Shown() {
  if (Loading_) {
    Loading_ = false;
    FillDrives();
    if (DriveBox->count() > 0) DriveBox->setCurrentIndex(0);
    SelectionChanged();
  } else {
    ReportDisk();
  }
  TXCustomDRFrame::Shown();
}

// A removable drive starts with an empty icon, so it falls through to the removable-media icon. A
// fixed drive gets the hard-disk icon, or the removable-media one when the theme lacks it. Each
// item carries its device path as data, which SelectedDrive and findData read.
void TXDRDiskFrm::FillDrives() {
  DriveBox->clear();
  for (const TXDriveEntry& d : DriveLister()) {
    QIcon icon = d.Removable ? QIcon() : ThemeIcon("drive-harddisk");
    if (icon.isNull()) icon = ThemeIcon("drive-removable-media");
    DriveBox->addItem(icon, QString::fromStdString(DriveCaption(d)), QString::fromStdString(d.DevicePath));
  }
  // The whole caption shows: device, label, size and file system.
  DriveBox->setMinimumWidth(std::max(160, DriveBox->sizeHint().width()));
}

void TXDRDiskFrm::RefreshDrives(const std::string& devicePath) {
  FillDrives();
  // Selects the entry whose data is `devicePath`. When there is none, or the path is empty, it
  // takes the second entry if there are two or more, otherwise the first; an empty list ends with
  // no selection.
  int index = devicePath.empty() ? -1 : DriveBox->findData(QString::fromStdString(devicePath));
  if (index < 0) index = DriveBox->count() >= 2 ? 1 : 0;
  DriveBox->setCurrentIndex(DriveBox->count() > 0 ? index : -1);
  SelectionChanged();
}

std::string TXDRDiskFrm::SelectedDrive() const { return DriveBox->currentData().toString().toStdString(); }

// Opens the selected drive read-only, only to learn whether it can be read and how large it is. An
// empty name counts as not opened.
void TXDRDiskFrm::SelectionChanged() {
  TXDiskIO disk;
  const std::string name = SelectedDrive();
  ClearError();
  const bool opened = !name.empty() && disk.Open(name, kModeRead);
  // Not allowed to read the drive, and the desktop's disk service did not help either.
  AccessLabel->setVisible(!opened && GetError().Code == errAccessDenied);
  // Clears the error again, so the failed open leaves nothing behind for later callers.
  ClearError();
  if (opened) {
    Invalid_ = false;
    // Takes the size from the drive info, else from the opened stream's size, else 0. When the
    // size is unknown, the size group appears and the custom edit shows "0.00".
    const int64_t total = disk.DiskInfo.TotalBytes > 0 ? disk.DiskInfo.TotalBytes
                                                       : (disk.GetStream() ? disk.GetStream()->GetSize() : 0);
    SizeGroup->setVisible(total <= 0);
    if (total <= 0) CustomEdit->setText(QString::fromStdString(GigabytesText(0)));
    disk.Close();
  } else {
    SizeGroup->hide();
    Invalid_ = true;
    // For a drive that cannot be opened there is no size to ask for, so the size group is hidden
    // and the custom edit emptied.
    CustomEdit->clear();
  }
  ReportDisk();
}

void TXDRDiskFrm::SizeModeChanged() {
  const bool predefined = PredefinedButton->isChecked();
  SizeList->setEnabled(predefined);
  CustomEdit->setEnabled(!predefined);
  UnitList->setEnabled(!predefined);
  ReportDisk();
}

int64_t TXDRDiskFrm::ReportedSize() const {
  // A hidden size group means the drive reports its own size, so the result is 0. Custom text that
  // CustomSizeBytes rejects gives -1.
  if (SizeGroup->isHidden()) return 0;
  if (PredefinedButton->isChecked()) return PredefinedSizeBytes(SizeList->currentIndex());
  return CustomSizeBytes(CustomEdit->text().toStdString(), UnitList->currentIndex() == 1).value_or(-1);
}

void TXDRDiskFrm::ReportDisk() {
  // Reports are suppressed until the first Shown has filled and evaluated the drive list.
  if (Loading_) return;
  auto n = NewNotification<TXDiskAspect>(TXCountMode::cmCounted, this);
  const int64_t size = ReportedSize();
  n->GetAspect()->Name = SelectedDrive();
  // A size the user typed that is not a sane size makes the drive unusable.
  n->GetAspect()->Unusable = Invalid_ || size < 0 ? 1 : 0;
  // A rejected size is sent as 0, never as a negative number; the Unusable flag marks that case.
  n->GetAspect()->Size = size < 0 ? 0 : size;
  GetObservable().Notify(*n);
}

void TXDRDiskFrm::ProcessUpdateDataNotification(IXNotification&) { ReportDisk(); }

// Shows the current language's card-help document as markdown in a dialog that has only a Close
// button.
void TXDRDiskFrm::ShowCardHelp() {
  QDialog dialog(this);
  dialog.setObjectName("CardHelp");
  dialog.setWindowTitle(QString::fromUtf8(kLyxAppTitle));
  auto* text = new QTextBrowser(&dialog);
  const TXMemoryStream& doc = CurrentLanguage().GetData("lyxcardhelp");
  // The byte count is passed explicitly, so the data needs no terminating zero.
  text->setMarkdown(QString::fromUtf8(reinterpret_cast<const char*>(doc.Bytes().data()),
                                      static_cast<qsizetype>(doc.Bytes().size())));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(text);
  layout->addWidget(buttons);
  dialog.resize(520, 420);
  ExecDialog(dialog);
}
