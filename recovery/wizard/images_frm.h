// The found-files frame of the scanning and found-files pages: the list with
// check boxes, large icons or details, sorting, and the preview of one file.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "recovery/wizard/dr_frame.h"
#include "recovery/wizard/found_files_model.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListView;
class QMenu;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeView;
class TXDRPreviewDecoder;
class TXDRPreviewImage;
class TXDRThumbnailDelegate;

class TXDRImagesFrm : public TXCustomDRFrame {
 public:
  // Design values at 96 pixels per inch.
  static constexpr int kThumbnailSize = 72;
  static constexpr int kPreviewPanelWidth = 396;

  explicit TXDRImagesFrm(IXObservable* engineObservable);
  ~TXDRImagesFrm() override;

  // Shows the list as large icons; the view gear calls it once.
  void InitLargeIconView();
  // A scan found a file (TXDRAddFileAspect): listed with the next batch.
  void ProcessAddFile(IXNotification& n);
  // The found files' checked flags changed (TXDRRefreshSelectedFilesAspect).
  void ProcessRefreshSelectedFiles(IXNotification& n);
  void ProcessInitDataNotification(IXNotification& n) override;

  // Lists the files that arrived since the last batch now.
  void FlushAddedFiles();
  bool PreviewEnabled() const { return PreviewEnabled_; }
  bool Grouped() const { return Grouped_; }
  TXDRFoundFilesModel& Model() { return *Model_; }
  TXDRFoundFilesProxy& Proxy() { return *Proxy_; }
  // The preview shown now; null while none is.
  const QImage& Preview() const;
  TXDRPreviewDecoder& Decoder() { return *Decoder_; }

 protected:
  void Localize() override;
  void Resized() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QToolButton* BuildSplitButton(const char* name, bool check);
  void ClearList();
  void ListSomeAddedFiles();
  void SetPreviewEnabled(bool enabled);
  void LayoutPanels();
  void ShowThumbnails(bool thumbnails);
  void SortListChosen(int entry);
  void HeaderSorted(int column, Qt::SortOrder order);
  void CheckSelected(bool checked);
  void SelectionChanged();
  void PreviewDecoded(uint64_t ticket, const QImage& picture, TXSize size);
  void HeaderClicked(const QModelIndex& index);
  void ShowCaption();
  void RebuildIcons();
  // Fits the details columns to what they show, until the user sizes one.
  void FitColumns();

  TXDRFoundFilesModel* Model_;
  TXDRFoundFilesProxy* Proxy_;
  TXDRPreviewDecoder* Decoder_;
  TXDRThumbnailDelegate* Delegate_ = nullptr;
  QGroupBox* Box_ = nullptr;
  QLabel* SortLabel_ = nullptr;
  QComboBox* SortList_ = nullptr;
  QToolButton* CheckButton_ = nullptr;
  QToolButton* UncheckButton_ = nullptr;
  QRadioButton* ThumbnailsRadio_ = nullptr;
  QRadioButton* DetailsRadio_ = nullptr;
  QStackedWidget* Views_ = nullptr;
  QListView* IconView_ = nullptr;
  QTreeView* DetailsView_ = nullptr;
  QWidget* PreviewPanel_ = nullptr;
  QLabel* PictureLabel_ = nullptr;
  TXDRPreviewImage* PreviewImage_ = nullptr;
  QLabel* PreviewCaption_ = nullptr;
  QTimer FlushTimer_;
  // Files heard of but not listed yet: [AddedListed_, end).
  std::vector<TXRef<TXDRFileItem>> Added_;
  size_t AddedListed_ = 0;
  // The file the preview is of, and the decode asked for it.
  TXRef<TXDRFileItem> PreviewItem_;
  uint64_t PreviewTicket_ = 0;
  bool PreviewEnabled_ = false;
  bool Grouped_ = true;
  bool LayingOut_ = false;
  bool Fitting_ = false;
  bool UserSizedColumns_ = false;
};
