// The found-files frame.
#include "recovery/wizard/images_frm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/language/text_format.h"
#include "core/wizard/wizard_aspects.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/scan_format.h"
#include "recovery/wizard/page_data_aspects.h"
#include "recovery/wizard/preview_decoder.h"
#include "recovery/wizard/thumbnail_delegate.h"
#include "toolkit/artwork.h"

namespace {

// Fetches the text for `id` from the current language and converts it to a QString; every caption
// this frame sets goes through it.
QString Tx(TXTextID id) { return QString::fromStdString(CurrentLanguage().GetText(id)); }

// New files are listed in batches: one model insertion and one layout for
// everything a fast scan turns up in this time.
constexpr int kFlushMilliseconds = 100;
// At most this long in one go, in slices of this many files.
constexpr qint64 kListMilliseconds = 12;
// ListSomeAddedFiles hands the model at most 64 files per Append and keeps going until 12 ms have
// passed. For example, 1000 waiting files take 16 slices (15 of 64 and one of 40) if the time
// allows, or several timer turns if it does not.
constexpr size_t kListSlice = 64;

// These are indexed by the numeric TXDRFileGroup value, so the entries must stay in group order;
// RebuildIcons looks them up by the loop index g.
const char* const kGroupPictures[kFileGroupCount] = {"image", "video", "audio"};
const char* const kGroupSmallPictures[kFileGroupCount] = {"simage", "svideo", "saudio"};

}  // namespace

// The preview picture: fitted into the panel, never enlarged, on the preview background.
class TXDRPreviewImage : public QFrame {
 public:
  // The Button palette role and auto-fill give the frame the preview background that paintEvent
  // draws on; 60x60 keeps a small panel from collapsing to nothing.
  explicit TXDRPreviewImage(QWidget* parent) : QFrame(parent) {
    setObjectName("PreviewImage");
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setMinimumSize(60, 60);
  }
  void SetPicture(QImage picture) {
    Picture = std::move(picture);
    update();
  }
  QImage Picture;

 protected:
  // Draws inside the contents rectangle inset 4 px on each side. The picture is scaled down,
  // keeping its aspect, only when it is wider or taller than that area, and is then centred.
  // Example: a 400x300 picture in a 200x200 area becomes 200x150 and is placed (200-150)/2 = 25 px
  // below the area's top. Smooth scaling is turned on only when the drawn size differs from the
  // picture's, so a picture shown 1:1 is drawn pixel for pixel.
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (Picture.isNull()) return;
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(4, 4, -4, -4);
    QSize size = Picture.size();
    if (size.width() > area.width() || size.height() > area.height())
      size = size.scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.left() + (area.width() - size.width()) / 2,
                       area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != Picture.size());
    painter.drawImage(target, Picture);
  }
  // The fitted size depends on the widget's size, so every resize repaints.
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    update();
  }
};

// Proxy_ wraps Model_, so the model has to exist first; the header declares Model_, Proxy_ and
// Decoder_ in that order, which gives this initialisation order. The decoder's callback passes
// each result's ticket on to PreviewDecoded, which drops results that are no longer wanted.
TXDRImagesFrm::TXDRImagesFrm(IXObservable* engineObservable)
    : TXCustomDRFrame(engineObservable),
      Model_(new TXDRFoundFilesModel(this)),
      Proxy_(new TXDRFoundFilesProxy(Model_, this)),
      Decoder_(new TXDRPreviewDecoder(
          [this](const TXDRPreviewDecoder::TXResult& r) { PreviewDecoded(r.Ticket, r.Picture, r.Size); }, this)) {
  setObjectName("ImagesFrm");
  // The timer is single-shot: ProcessAddFile arms it for a batch, and ListSomeAddedFiles re-arms
  // it with zero delay while files are still waiting.
  FlushTimer_.setSingleShot(true);
  QObject::connect(&FlushTimer_, &QTimer::timeout, this, [this] { ListSomeAddedFiles(); });
  BuildControls();
  // Starts with the preview hidden; a page's preview init aspect turns it on later.
  SetPreviewEnabled(false);
}

TXDRImagesFrm::~TXDRImagesFrm() = default;

// A click on the button itself checks or unchecks every file. When Grouped_ is set, the button
// also gets a drop-down menu with one entry per file group, then a separator and an entry for the
// selected rows.
QToolButton* TXDRImagesFrm::BuildSplitButton(const char* name, bool check) {
  auto* button = new QToolButton(Box_);
  button->setObjectName(name);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setMinimumSize(Scaled(96), Scaled(23));
  QObject::connect(button, &QToolButton::clicked, this, [this, check] { Model_->SetAllChecked(check); });
  if (!Grouped_) return button;
  // Design captions; the menu checks by kind or by selection.
  static const char* const kCheckTexts[] = {"Check Image Files", "Check Video Files", "Check Audio Files",
                                            "Check Selected"};
  static const char* const kUncheckTexts[] = {"Uncheck Image Files", "Uncheck Video Files",
                                              "Uncheck Audio Files", "Uncheck Selected"};
  // Each array holds the per-group captions first, then the selection caption at index 3.
  const char* const* texts = check ? kCheckTexts : kUncheckTexts;
  auto* menu = new QMenu(button);
  menu->setObjectName(QString(name) + "Menu");
  // `g` and `check` are captured by value, so each action acts on its own group even after the
  // loop ends.
  for (int g = 0; g < kFileGroupCount; ++g)
    menu->addAction(texts[g], this, [this, g, check] { Model_->SetGroupChecked(static_cast<TXDRFileGroup>(g), check); });
  menu->addSeparator();
  menu->addAction(texts[3], this, [this, check] { CheckSelected(check); });
  button->setMenu(menu);
  button->setPopupMode(QToolButton::MenuButtonPopup);
  return button;
}

void TXDRImagesFrm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Box_ = new QGroupBox("Found Files", this);
  Box_->setObjectName("FoundFilesBox");
  // Resizes of the box reach eventFilter, which resizes the preview panel to match.
  Box_->installEventFilter(this);
  outer->addWidget(Box_);
  auto* boxLayout = new QVBoxLayout(Box_);
  boxLayout->setContentsMargins(Scaled(6), Scaled(6), Scaled(6), Scaled(6));

  // The top row.
  auto* top = new QHBoxLayout;
  top->setSpacing(Scaled(6));
  SortLabel_ = new QLabel("Sort by", Box_);
  SortList_ = new QComboBox(Box_);
  SortList_->setObjectName("SortList");
  SortList_->setMinimumWidth(Scaled(96));
  // The position in this list is the sort choice: 0 means unsorted, and entry k sorts details
  // column k-1 (see SortListChosen). Localize replaces these texts but keeps their order.
  SortList_->addItems({"None", "Name", "Image Size", "Size", "Type", "Created"});
  CheckButton_ = BuildSplitButton("CheckAll", true);
  UncheckButton_ = BuildSplitButton("UncheckAll", false);
  ThumbnailsRadio_ = new QRadioButton("Show thumbnails", Box_);
  ThumbnailsRadio_->setObjectName("ShowThumbnails");
  ThumbnailsRadio_->setChecked(true);
  DetailsRadio_ = new QRadioButton("Show details", Box_);
  DetailsRadio_->setObjectName("ShowDetails");
  top->addWidget(SortLabel_);
  top->addWidget(SortList_);
  top->addSpacing(Scaled(4));
  top->addWidget(CheckButton_);
  top->addWidget(UncheckButton_);
  top->addSpacing(Scaled(8));
  top->addWidget(ThumbnailsRadio_);
  top->addWidget(DetailsRadio_);
  top->addStretch(1);
  boxLayout->addLayout(top);

  // The list, and the preview at its right.
  auto* panel = new QWidget(Box_);
  panel->setObjectName("ListPanel");
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(Scaled(4));
  Views_ = new QStackedWidget(panel);
  Views_->setMinimumWidth(Scaled(200));

  IconView_ = new QListView(Views_);
  IconView_->setObjectName("IconView");
  IconView_->setViewMode(QListView::IconMode);
  IconView_->setMovement(QListView::Static);
  IconView_->setResizeMode(QListView::Adjust);
  IconView_->setFlow(QListView::LeftToRight);
  IconView_->setWrapping(true);
  // In batched mode Qt lays out 2000 items per step, so a list of many thousands of files does not
  // block the window while it is laid out.
  IconView_->setLayoutMode(QListView::Batched);
  IconView_->setBatchSize(2000);
  IconView_->setSpacing(Scaled(2));
  IconView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  IconView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Both views show the same proxy, so sorting and collapsing apply to both.
  IconView_->setModel(Proxy_);
  Delegate_ = new TXDRThumbnailDelegate(IconView_, {Scaled(kThumbnailSize), Scaled(kThumbnailSize)});
  IconView_->setItemDelegate(Delegate_);

  DetailsView_ = new QTreeView(Views_);
  DetailsView_->setObjectName("DetailsView");
  DetailsView_->setRootIsDecorated(false);
  DetailsView_->setUniformRowHeights(true);
  DetailsView_->setItemsExpandable(false);
  DetailsView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  DetailsView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  DetailsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DetailsView_->setIconSize({22, 16});
  DetailsView_->setModel(Proxy_);
  // One selection for both views: switching keeps what is selected.
  DetailsView_->setSelectionModel(IconView_->selectionModel());
  // Design widths for the five details columns, scaled below; the array is sized by kColumnCount
  // and must follow the column order.
  const int widths[TXDRFoundFilesModel::kColumnCount] = {200, 100, 80, 60, 120};
  for (int c = 0; c < TXDRFoundFilesModel::kColumnCount; ++c) DetailsView_->setColumnWidth(c, Scaled(widths[c]));
  // A sort indicator of -1 means "unsorted". Enabling sorting after this leaves the proxy in model
  // order instead of sorting at once by column 0.
  DetailsView_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  DetailsView_->setSortingEnabled(true);
  QObject::connect(DetailsView_->header(), &QHeaderView::sortIndicatorChanged, this,
                   [this](int column, Qt::SortOrder order) { HeaderSorted(column, order); });
  // sectionResized fires for FitColumns' own resizes as well as for the user's. Fitting_ is set
  // during FitColumns, so only a user's drag sets UserSizedColumns_, and that stops all further
  // auto-fitting.
  QObject::connect(DetailsView_->header(), &QHeaderView::sectionResized, this, [this] {
    if (!Fitting_) UserSizedColumns_ = true;
  });

  Views_->addWidget(IconView_);
  Views_->addWidget(DetailsView_);
  panelLayout->addWidget(Views_, 1);

  PreviewPanel_ = new QWidget(panel);
  PreviewPanel_->setObjectName("PreviewPanel");
  PreviewPanel_->installEventFilter(this);
  auto* previewLayout = new QVBoxLayout(PreviewPanel_);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  previewLayout->setSpacing(Scaled(2));
  PictureLabel_ = new QLabel(PreviewPanel_);
  PictureLabel_->setObjectName("PictureLabel");
  // Keeps room for one line of text plus 6 px, so the label does not collapse while it is cleared.
  PictureLabel_->setMinimumHeight(PictureLabel_->fontMetrics().height() + Scaled(6));
  PreviewImage_ = new TXDRPreviewImage(PreviewPanel_);
  PreviewCaption_ = new QLabel(PreviewPanel_);
  PreviewCaption_->setObjectName("PreviewCaption");
  PreviewCaption_->setAlignment(Qt::AlignCenter);
  QFont bold = PreviewCaption_->font();
  bold.setBold(true);
  PreviewCaption_->setFont(bold);
  previewLayout->addWidget(PictureLabel_);
  previewLayout->addWidget(PreviewImage_, 1);
  previewLayout->addWidget(PreviewCaption_);
  panelLayout->addWidget(PreviewPanel_);
  boxLayout->addWidget(panel, 1);

  // This must run after Delegate_ exists, because it hands the delegate its icons.
  RebuildIcons();

  // These handlers are connected only after the initial setChecked and addItems calls, so building
  // the controls does not run them.
  QObject::connect(SortList_, &QComboBox::currentIndexChanged, this, [this](int entry) { SortListChosen(entry); });
  QObject::connect(ThumbnailsRadio_, &QRadioButton::toggled, this, [this](bool on) { ShowThumbnails(on); });
  QObject::connect(IconView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { SelectionChanged(); });
  // Clicks in either view go to HeaderClicked, which ignores file rows.
  QObject::connect(IconView_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { HeaderClicked(i); });
  QObject::connect(DetailsView_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { HeaderClicked(i); });
  // Group headers span the details view's row.
  QObject::connect(Proxy_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    // Only rows that are inserted are checked, and only those whose HeaderRole is true get the
    // span.
    for (int r = first; r <= last; ++r)
      if (Proxy_->index(r, 0).data(TXDRFoundFilesModel::HeaderRole).toBool())
        DetailsView_->setFirstColumnSpanned(r, {}, true);
  });
}

// Large type icons are fitted into three quarters of the thumbnail cell, keeping the design
// picture's aspect, or fill the whole cell when there is no design size. Example: with a 72x72
// cell, a 100x80 design picture is fitted into 54x54, which gives 54x43. Small icons are a fixed
// 22x16, matching the details view's icon size. All of them are rendered at the widget's device
// pixel ratio.
void TXDRImagesFrm::RebuildIcons() {
  const QSize icon(Scaled(kThumbnailSize), Scaled(kThumbnailSize));
  Delegate_->SetIconSize(icon);
  std::array<QImage, kFileGroupCount> large, small;
  const qreal ratio = devicePixelRatioF();
  for (int g = 0; g < kFileGroupCount; ++g) {
    const QSize design = PictureSize(kGroupPictures[g]);
    large[static_cast<size_t>(g)] =
        Picture(kGroupPictures[g], design.isEmpty() ? icon : design.scaled(icon * 0.75, Qt::KeepAspectRatio), ratio);
    small[static_cast<size_t>(g)] = Picture(kGroupSmallPictures[g], {22, 16}, ratio);
  }
  Delegate_->SetTypeIcons(large);
  Model_->SetSmallIcons(small);
}

void TXDRImagesFrm::InitLargeIconView() {
  ThumbnailsRadio_->setChecked(true);
  ShowThumbnails(true);
}

void TXDRImagesFrm::ShowThumbnails(bool thumbnails) {
  // Only the thumbnails radio is connected, and its toggled signal fires both on and off, so
  // choosing "Show details" arrives here with false.
  Views_->setCurrentWidget(thumbnails ? static_cast<QWidget*>(IconView_) : DetailsView_);
  // The radio is changed only when it disagrees. The toggled signal that follows then calls back
  // with the same value and stops here.
  if (thumbnails != ThumbnailsRadio_->isChecked()) (thumbnails ? ThumbnailsRadio_ : DetailsRadio_)->setChecked(true);
  // FitColumns does nothing while the details view is hidden, so columns are fitted on each switch
  // to it.
  if (!thumbnails) FitColumns();
}

void TXDRImagesFrm::FitColumns() {
  // Qt measures a sample of rows, so a long list costs no more than a short one. Columns are
  // refitted only until the user has sized one, and only while the details view is visible.
  if (UserSizedColumns_ || Views_->currentWidget() != DetailsView_) return;
  // Qt measures a sample of the rows, so a long list costs no more than a short one.
  Fitting_ = true;
  for (int c = 0; c < TXDRFoundFilesModel::kColumnCount; ++c) DetailsView_->resizeColumnToContents(c);
  Fitting_ = false;
}

void TXDRImagesFrm::ProcessAddFile(IXNotification& n) {
  auto* added = dynamic_cast<TXDRAddFileAspect*>(n.GetAspect());
  // Aspects of any other type, and empty items, are ignored.
  if (added == nullptr || !added->Item) return;
  Added_.push_back(added->Item);
  // Only the first file of a burst starts the timer; files that come later just queue, so
  // everything found within 100 ms is listed in one batch.
  if (!FlushTimer_.isActive()) FlushTimer_.start(kFlushMilliseconds);
}

void TXDRImagesFrm::ListSomeAddedFiles() {
  // A slice of the waiting files at a time, so the window answers between
  // slices however fast the scan finds them.
  QElapsedTimer clock;
  clock.start();
  // Because the clock has just started, at least one slice is listed whenever files are waiting.
  while (AddedListed_ < Added_.size() && clock.elapsed() < kListMilliseconds) {
    const size_t count = std::min(kListSlice, Added_.size() - AddedListed_);
    // Passes a view of the next `count` items, starting at the first file not yet listed.
    Model_->Append({Added_.data() + AddedListed_, count});
    AddedListed_ += count;
  }
  if (AddedListed_ < Added_.size()) {
    // A zero delay resumes on a later event-loop turn, after pending input and paint events are
    // handled.
    FlushTimer_.start(0);
  } else {
    // The vector is emptied and the index reset together, only once every file is listed, so
    // AddedListed_ never points past the end.
    Added_.clear();
    AddedListed_ = 0;
    FitColumns();
  }
  // The count in the title follows every slice while the preview is on.
  if (PreviewEnabled_) ShowCaption();
}

// Lists every waiting file at once in a single Append, with no time limit. Callers use it so the
// model holds every reported file before they change checks or the preview mode.
void TXDRImagesFrm::FlushAddedFiles() {
  FlushTimer_.stop();
  if (AddedListed_ < Added_.size()) Model_->Append({Added_.data() + AddedListed_, Added_.size() - AddedListed_});
  Added_.clear();
  AddedListed_ = 0;
  FitColumns();
  if (PreviewEnabled_) ShowCaption();
}

void TXDRImagesFrm::ProcessRefreshSelectedFiles(IXNotification&) {
  FlushAddedFiles();
  // Checks are refreshed after the flush, so files that were still queued get their new checked
  // state too.
  Model_->RefreshChecks();
}

void TXDRImagesFrm::ProcessInitDataNotification(IXNotification& n) {
  TXCustomAspect* aspect = n.GetAspect();
  if (aspect == nullptr) return;
  if (auto* preview = dynamic_cast<TXDRDialogInitPageDataPreviewAspect*>(aspect)) {
    FlushAddedFiles();
    // A Value of 1 turns the preview on; any other value turns it off.
    SetPreviewEnabled(preview->Value == 1);
    return;
  }
  // The plain one: a scan starts afresh.
  if (&aspect->ClassOf() == &TXDialogInitDataAspect::Class) {
    ClearList();
    Box_->setTitle(Tx("$8100ECBF"_tx));
    RebuildIcons();
  }
}

void TXDRImagesFrm::ClearList() {
  FlushTimer_.stop();
  Added_.clear();
  AddedListed_ = 0;
  // The decode is cancelled and PreviewItem_ is cleared, so a late result fails PreviewDecoded's
  // check and never paints over the emptied list.
  Decoder_->Cancel();
  PreviewItem_ = nullptr;
  PictureLabel_->clear();
  PreviewImage_->SetPicture({});
  Model_->Clear();
}

void TXDRImagesFrm::ShowCaption() {
  // Example: with 42 files in the model, the title reads the found-files text followed by ": 42".
  Box_->setTitle(Tx("$8100ECBF"_tx) + ": " + QString::number(Model_->FileCount()));
}

void TXDRImagesFrm::SetPreviewEnabled(bool enabled) {
  PreviewEnabled_ = enabled;
  PreviewPanel_->setVisible(enabled);
  // Whether turning on or off, any pending decode and the shown picture are dropped.
  Decoder_->Cancel();
  PreviewItem_ = nullptr;
  PictureLabel_->clear();
  PreviewImage_->SetPicture({});
  // PreviewEnabled_ is already set here, which LayoutPanels needs in order to size the panel.
  LayoutPanels();
  if (enabled) {
    ShowCaption();
    // Re-runs the selection logic, so a single file already selected gets its preview at once.
    SelectionChanged();
  }
}

const QImage& TXDRImagesFrm::Preview() const { return PreviewImage_->Picture; }

void TXDRImagesFrm::Resized() { LayoutPanels(); }

bool TXDRImagesFrm::eventFilter(QObject* watched, QEvent* event) {
  // Only resizes of the box or the preview panel relayout; every event is still passed on to the
  // base filter.
  if (event->type() == QEvent::Resize && (watched == Box_ || watched == PreviewPanel_)) LayoutPanels();
  return TXCustomDRFrame::eventFilter(watched, event);
}

void TXDRImagesFrm::LayoutPanels() {
  // setFixedWidth can resize PreviewPanel_, whose Resize event comes back here through
  // eventFilter; LayingOut_ stops that re-entry.
  if (LayingOut_ || !PreviewEnabled_) return;
  LayingOut_ = true;
  // A narrow window gives the list its least; a wide one keeps the preview at
  // its full width and gives the list the rest.
  const int width = Box_->width();
  // Example at 100% scaling: a 700 px box gives the preview 700-208 = 492 px and leaves the list
  // 208 px; at 832 px or more the preview stays at 624 px; a 250 px box would give 42 px, which is
  // raised to 100 px.
  const int preview = width < Scaled(832) ? width - Scaled(208) : Scaled(624);
  PreviewPanel_->setFixedWidth(std::max(preview, Scaled(100)));
  LayingOut_ = false;
}

void TXDRImagesFrm::SortListChosen(int entry) {
  // The details view keeps the sort column and direction; it sorts the proxy.
  const Qt::SortOrder order = entry <= 0 ? Qt::AscendingOrder : DetailsView_->header()->sortIndicatorOrder();
  DetailsView_->sortByColumn(entry <= 0 ? -1 : entry - 1, order);
}

void TXDRImagesFrm::HeaderSorted(int column, Qt::SortOrder) {
  // Without the blocker, setting the index would run SortListChosen again and sort a second time.
  const QSignalBlocker block(SortList_);
  // Column c maps to entry c+1; -1 or any column out of range maps to entry 0.
  SortList_->setCurrentIndex(column >= 0 && column < TXDRFoundFilesModel::kColumnCount ? column + 1 : 0);
}

void TXDRImagesFrm::CheckSelected(bool checked) {
  std::vector<int> rows;
  // With whole-row selection, selectedIndexes holds one index per column of each row. Keeping
  // column 0 counts each row once, and the rows are mapped to source rows because the model works
  // in those.
  for (const QModelIndex& index : IconView_->selectionModel()->selectedIndexes())
    if (index.column() == 0) rows.push_back(Proxy_->mapToSource(index).row());
  Model_->SetRowsChecked(rows, checked);
}

void TXDRImagesFrm::HeaderClicked(const QModelIndex& index) {
  if (!index.data(TXDRFoundFilesModel::HeaderRole).toBool()) return;
  const auto group = static_cast<TXDRFileGroup>(index.data(TXDRFoundFilesModel::GroupRole).toInt());
  // Clicking a group's header row toggles whether that group is collapsed in the proxy.
  Proxy_->SetCollapsed(group, !Proxy_->Collapsed(group));
}

void TXDRImagesFrm::SelectionChanged() {
  if (!PreviewEnabled_) return;
  std::vector<QModelIndex> files;
  for (const QModelIndex& index : IconView_->selectionModel()->selectedIndexes())
    if (index.column() == 0 && !index.data(TXDRFoundFilesModel::HeaderRole).toBool()) files.push_back(index);
  // The old picture is cleared first, so it never shows next to a new selection's label.
  PreviewImage_->SetPicture({});
  // A preview is made only when exactly one file is selected; with none or several, any pending
  // decode is cancelled.
  if (files.size() != 1) {
    Decoder_->Cancel();
    PreviewItem_ = nullptr;
    PictureLabel_->clear();
    return;
  }
  const TXDRFoundFilesModel::TXRow& row = Model_->Row(Proxy_->mapToSource(files[0]).row());
  PreviewItem_ = row.Item;
  const std::string sizeText = FileSizeText(row.Item->Size());
  TXDRPreviewDecoder::TXRequest request;
  TXDRData* data = Engine != nullptr ? Engine->WorkerGear().Data.get() : nullptr;
  if (data != nullptr && data->Source != nullptr) {
    request.SourceName = data->Source->FileName();
    // Disk is true only when the engine's current source is its own DiskSource object.
    request.Disk = data->Source == &data->DiskSource;
  }
  // With no format class for the extension, or no source to read from, only the size text is shown
  // and nothing is decoded.
  if (FormatClassOfExtension(row.Item->Extension) == nullptr || request.SourceName.empty()) {
    Decoder_->Cancel();
    PictureLabel_->setText(QString::fromStdString(FormatLgText("$8200723D"_tx, sizeText)));
    return;
  }
  PictureLabel_->setText(Tx("$8200CC90"_tx));
  request.Extents = row.Item->Extents;
  request.Extension = row.Item->Extension;
  // Each request replaces PreviewTicket_, so only the result of the latest request reaches the
  // panel.
  PreviewTicket_ = Decoder_->Request(std::move(request));
}

void TXDRImagesFrm::PreviewDecoded(uint64_t ticket, const QImage& picture, TXSize) {
  // Results with an old ticket, or arriving after the selection or the preview mode changed, are
  // dropped.
  if (ticket != PreviewTicket_ || !PreviewItem_ || !PreviewEnabled_) return;
  PreviewImage_->SetPicture(picture);
  // A null picture clears the label along with the picture.
  if (picture.isNull()) {
    PictureLabel_->clear();
    return;
  }
  const std::string sizeText = FileSizeText(PreviewItem_->Size());
  // The text includes the picture's dimensions when the item knows them, and a reassembled file
  // gets an extra line.
  std::string text = PreviewItem_->HasPictureSize()
                         ? FormatLgText("$82004209"_tx, sizeText, PictureSizeText(PreviewItem_->PictureSize))
                         : FormatLgText("$8200CDDA"_tx, sizeText);
  if (PreviewItem_->Status.IsReassembled()) text += "\n" + ReassembledText(*PreviewItem_);
  PictureLabel_->setText(QString::fromStdString(text));
}

void TXDRImagesFrm::Localize() {
  SortLabel_->setText(Tx("$820005BE"_tx));
  const TXSize box = PreviewBox();
  PreviewCaption_->setText(
      Tx("$84008817"_tx) + " (" +
      QString::fromStdString(FormatLgText("$83001769"_tx, std::to_string(box.Width) + "x" + std::to_string(box.Height))) +
      ")");
  CheckButton_->setText(Tx("$81005BEC"_tx));
  UncheckButton_->setText(Tx("$81001365"_tx));
  ThumbnailsRadio_->setText(Tx("$820049ED"_tx));
  DetailsRadio_->setText(Tx("$820069E1"_tx));
  Model_->SetColumnCaptions({Tx("$8100B1FE"_tx), Tx("$8100D407"_tx), Tx("$810065AA"_tx), Tx("$810088D6"_tx),
                             Tx("$8100715B"_tx)});
  Model_->SetUnknownDateText(Tx("$810022B1"_tx));
  {
    // The blocker keeps clear() and addItem from triggering SortListChosen with passing indexes.
    const QSignalBlocker block(SortList_);
    SortList_->clear();
    for (TXTextID id : {"$82004E11"_tx, "$8200BB9E"_tx, "$82005120"_tx, "$8200B5AB"_tx, "$8200EA84"_tx, "$820096C4"_tx})
      SortList_->addItem(Tx(id));
  }
  SortList_->setCurrentIndex(0);
  // This is called explicitly because signals were blocked while the list was refilled; it returns
  // both views to model order.
  SortListChosen(0);
  if (PreviewEnabled_)
    ShowCaption();
  else
    Box_->setTitle(Tx("$8100ECBF"_tx));
}
