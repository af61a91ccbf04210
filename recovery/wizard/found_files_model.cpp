// The found-files model and its sorting proxy.
#include "recovery/wizard/found_files_model.h"

#include "recovery/wizard/thumbnail_codec.h"

#include <QFont>
#include <memory>
#include <algorithm>
#include <cctype>

namespace {

// Design captions of the group headers.
const char* const kGroupCaptions[kFileGroupCount] = {"Image file types", "Video file types", "Audio file types"};

// Enough decoded thumbnails for the icons of a large screen, in kilobytes.
constexpr int kDecodedKiB = 8192;

// A three-way comparison that returns -1, 0 or 1. A result of 0 lets lessThan fall through to
// arrival order.
int Compare(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Extensions are ASCII; no conversion per comparison.
int CompareAsciiNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one string starts the other, the shorter one sorts first: "jp" comes before "jpg".
  return Compare(static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()));
}

}  // namespace

// The cache's capacity is kDecodedKiB, and each decoded image goes in with its size in kilobytes
// as its cost. The cache therefore bounds memory, not the number of images.
TXDRFoundFilesModel::TXDRFoundFilesModel(QObject* parent) : QAbstractTableModel(parent), Decoded_(kDecodedKiB) {}

QImage TXDRFoundFilesModel::DecodedThumbnail(const TXRow& row) const {
  // Rows without an encoded thumbnail, headers included, return a null image without touching the
  // cache.
  if (row.Thumbnail.empty()) return {};
  if (const QImage* image = Decoded_.object(row.Order)) return *image;
  // Decoding happens only on a cache miss, so rows that were already drawn cost no decoding when
  // scrolled back into view.
  auto image = std::make_unique<QImage>(DecodeThumbnail(row.Thumbnail));
  // The copy is taken before inserting because QCache may delete the object at once, for instance
  // when its cost exceeds the capacity, and may evict it at any later insert.
  const QImage copy = *image;
  // The cost is at least 1 so small images still count; an image of 76,800 bytes costs 75.
  Decoded_.insert(row.Order, image.release(), std::max<int>(1, static_cast<int>(copy.sizeInBytes() / 1024)));
  return copy;
}

void TXDRFoundFilesModel::Append(std::span<const TXRef<TXDRFileItem>> items) {
  if (items.empty()) return;
  std::vector<TXRow> added;
  // Room for every item plus one header per group, the most one call can add.
  added.reserve(items.size() + kFileGroupCount);
  // Counts are kept on a copy and stored only inside the insert bracket, so views never see counts
  // ahead of the rows.
  std::array<int, kFileGroupCount> counts = GroupFiles_;
  for (const TXRef<TXDRFileItem>& item : items) {
    TXRow row;
    row.Group = FileGroupOfExtension(item->Extension);
    // A header goes in just before the first file its group ever gets. Appending an image, a video
    // and another image to an empty model gives: image header, image, video header, video, image,
    // with counts 2, 1, 0. The proxy then moves each header to the front of its group.
    if (counts[row.Group]++ == 0) {
      TXRow header;
      header.Header = true;
      header.Group = row.Group;
      header.Name = QString::fromLatin1(kGroupCaptions[row.Group]);
      header.Order = NextOrder_++;
      added.push_back(std::move(header));
    }
    row.Item = item;
    row.Name = QString::fromStdString(item->Name);
    row.Thumbnail = EncodeThumbnail(item->Thumbnail);
    // The row holds the picture now; the item's copy is not needed any more.
    item->Thumbnail = TXPicture{};
    // Order keeps rising across calls and is unique per row. It is both the tie-breaker for
    // sorting and the thumbnail cache key.
    row.Order = NextOrder_++;
    added.push_back(std::move(row));
  }
  const int first = static_cast<int>(Rows_.size());
  // New rows always go at the end, so earlier rows keep their source row numbers until Clear.
  beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
  Rows_.insert(Rows_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  GroupFiles_ = counts;
  FileCount_ += static_cast<int>(items.size());
  endInsertRows();
}

void TXDRFoundFilesModel::Clear() {
  beginResetModel();
  Rows_.clear();
  // Releasing the capacity matters because HeldBytes counts capacity, not size.
  Rows_.shrink_to_fit();
  Decoded_.clear();
  GroupFiles_ = {};
  FileCount_ = 0;
  // Orders restart at zero only together with clearing the cache, so no cached image can be
  // matched to a new row that reuses its key.
  NextOrder_ = 0;
  endResetModel();
}

void TXDRFoundFilesModel::SetAllChecked(bool checked) {
  // Header rows have no item and are skipped. The engine items' Selected flags are the only check
  // state there is.
  for (TXRow& row : Rows_)
    if (row.Item) row.Item->Selected = checked;
  // On an empty model the range is 0 to -1, and ChangedChecks sends nothing.
  ChangedChecks(0, rowCount() - 1);
}

void TXDRFoundFilesModel::SetGroupChecked(TXDRFileGroup group, bool checked) {
  for (TXRow& row : Rows_)
    if (row.Item && row.Group == group) row.Item->Selected = checked;
  // The whole range is reported even though only one group changed; views just re-read the check
  // states.
  ChangedChecks(0, rowCount() - 1);
}

void TXDRFoundFilesModel::SetRowsChecked(const std::vector<int>& rows, bool checked) {
  int first = rowCount(), last = -1;
  for (int r : rows) {
    // Row numbers are source rows. Out-of-range rows and headers are ignored, and the rest are
    // reported as one span from lowest to highest: rows 7, 3 and 12 give a single signal for 3 to
    // 12.
    if (r < 0 || r >= rowCount() || !Rows_[static_cast<size_t>(r)].Item) continue;
    Rows_[static_cast<size_t>(r)].Item->Selected = checked;
    first = std::min(first, r);
    last = std::max(last, r);
  }
  if (last >= first) ChangedChecks(first, last);
}

void TXDRFoundFilesModel::RefreshChecks() { ChangedChecks(0, rowCount() - 1); }

void TXDRFoundFilesModel::ChangedChecks(int first, int last) {
  if (last < first) return;
  // Only the name column carries check marks, so only it is named in the signal.
  emit dataChanged(index(first, colName), index(last, colName), {Qt::CheckStateRole});
}

void TXDRFoundFilesModel::SetColumnCaptions(const std::array<QString, kColumnCount>& captions) {
  Captions_ = captions;
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

size_t TXDRFoundFilesModel::HeldBytes() const {
  // An estimate built from the capacity of the row vector and of each thumbnail and name buffer,
  // with names at two bytes per QChar. The decoded-image cache is not counted.
  size_t bytes = Rows_.capacity() * sizeof(TXRow);
  for (const TXRow& row : Rows_) {
    bytes += row.Thumbnail.capacity();
    bytes += static_cast<size_t>(row.Name.capacity()) * sizeof(QChar);
  }
  return bytes;
}

int TXDRFoundFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(Rows_.size());
}

int TXDRFoundFilesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TXDRFoundFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TXRow& row = Rows_[static_cast<size_t>(index.row())];
  switch (role) {
    // These custom roles are answered for every row and column before headers and files are told
    // apart; headers get a null thumbnail.
    case GroupRole:
      return int{row.Group};
    case HeaderRole:
      return row.Header;
    case ThumbnailRole:
      return DecodedThumbnail(row);
    default:
      break;
  }
  // Headers show only their caption, in bold, in the name column; every other column and role is
  // empty for them.
  if (row.Header) {
    if (index.column() != colName) return {};
    if (role == Qt::DisplayRole) return row.Name;
    if (role == Qt::FontRole) {
      QFont font;
      font.setBold(true);
      return font;
    }
    return {};
  }
  const TXDRFileItem& item = *row.Item;
  // Display and tooltip texts are the same, except that a reassembled file's name tooltip adds a
  // second line with its reassembly text.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (index.column()) {
      case colName:
        if (role == Qt::ToolTipRole && item.Status.IsReassembled())
          return row.Name + "\n" + QString::fromStdString(ReassembledText(item));
        return row.Name;
      case colPictureSize:
        return QString::fromStdString(PictureSizeText(item.PictureSize));
      case colSize:
        return QString::fromStdString(FileSizeText(item.Size()));
      case colType:
        return QString::fromStdString(item.Extension).toLower();
      case colCreated: {
        const std::string text = CreatedDateText(item);
        // A missing date shows the text given to SetUnknownDateText, which is empty until set.
        return text.empty() ? UnknownDate_ : QString::fromStdString(text);
      }
      default:
        return {};
    }
  }
  if (index.column() != colName) return {};
  // The check state and the group icon appear only in the name column; the icon is the one
  // SetSmallIcons gave for the row's group.
  if (role == Qt::CheckStateRole) return item.Selected ? Qt::Checked : Qt::Unchecked;
  if (role == Qt::DecorationRole) return SmallIcons_[row.Group];
  return {};
}

bool TXDRFoundFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only check marks can be edited, and only on file rows; headers and other roles refuse the
  // change.
  if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount()) return false;
  const TXRow& row = Rows_[static_cast<size_t>(index.row())];
  if (!row.Item) return false;
  // The engine's flag is the check mark: restoring reads it from there.
  row.Item->Selected = value.toInt() == Qt::Checked;
  ChangedChecks(index.row(), index.row());
  return true;
}

Qt::ItemFlags TXDRFoundFilesModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
  // Headers are only enabled, so they can be neither selected nor checked.
  if (Rows_[static_cast<size_t>(index.row())].Header) return Qt::ItemIsEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == colName) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant TXDRFoundFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
  return Captions_[static_cast<size_t>(section)];
}

TXDRFoundFilesProxy::TXDRFoundFilesProxy(TXDRFoundFilesModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), Model_(model) {
  // Model_ is read directly by data, lessThan and filterAcceptsRow, so the model has to outlive
  // this proxy.
  setSourceModel(model);
  setDynamicSortFilter(true);
  // Always sorted, so new rows land in their group whatever the sort column.
  QSortFilterProxyModel::sort(0, Qt::AscendingOrder);
}

void TXDRFoundFilesProxy::sort(int column, Qt::SortOrder order) {
  // Columns out of range, -1 included, mean arrival order, always ascending.
  Column_ = column >= 0 && column < TXDRFoundFilesModel::kColumnCount ? column : -1;
  if (Column_ < 0) order = Qt::AscendingOrder;
  // The base class's sort column stays 0 whatever column is shown as sorted, and the real key
  // lives in Column_. Switching from Size to Type in the same order therefore lands here and needs
  // the forced re-sort.
  if (sortColumn() == 0 && sortOrder() == order)
    invalidate();  // the base class would skip a sort it thinks it has done
  else
    QSortFilterProxyModel::sort(0, order);
}

void TXDRFoundFilesProxy::SetCollapsed(TXDRFileGroup group, bool collapsed) {
  // Setting the same state again does nothing, so no re-filter is run.
  if (Collapsed_[group] == collapsed) return;
  Collapsed_[group] = collapsed;
  // Only the row filter is re-run: a collapsed group's files drop out of the proxy while its
  // header stays.
  invalidateRowsFilter();
}

QVariant TXDRFoundFilesProxy::data(const QModelIndex& index, int role) const {
  QVariant value = QSortFilterProxyModel::data(index, role);
  // Only the column-0 display text of header rows is changed; every other value passes through as
  // the model gives it.
  if (role != Qt::DisplayRole || index.column() != 0) return value;
  const TXDRFoundFilesModel::TXRow& row = Model_->Row(mapToSource(index).row());
  if (!row.Header) return value;
  const QChar marker = Collapsed_[row.Group] ? QChar(0x25B8) : QChar(0x25BE);
  // A header reads as its marker, a space, its caption and its file count, for example marker + "
  // Image file types (12)". One marker is used for a collapsed group and another for an open one.
  return QString(marker) + ' ' + row.Name + QStringLiteral(" (%1)").arg(Model_->FileCount(row.Group));
}

bool TXDRFoundFilesProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const TXDRFoundFilesModel::TXRow& a = Model_->Row(left.row());
  const TXDRFoundFilesModel::TXRow& b = Model_->Row(right.row());
  // Groups and their headers stay in place whichever way the files run.
  const bool down = sortOrder() == Qt::DescendingOrder;
  // For descending order the base class reverses this comparison, so the group and header tests
  // are inverted here to cancel that. Groups stay in image, video, audio order, each with its
  // header first.
  if (a.Group != b.Group) return down ? a.Group > b.Group : a.Group < b.Group;
  // In descending order, for a header h and a file f of the same group, lessThan(f, h) is true.
  // The reversal turns that into h before f.
  if (a.Header != b.Header) return down ? b.Header : a.Header;
  // Each group has only one header, so two headers reaching this point are the same row.
  if (a.Header) return false;
  // Past this point both rows are files, so both items are non-null.
  const TXDRFileItem& x = *a.Item;
  const TXDRFileItem& y = *b.Item;
  int c = 0;
  switch (Column_) {
    case TXDRFoundFilesModel::colName:
      c = a.Name.compare(b.Name, Qt::CaseInsensitive);
      break;
    case TXDRFoundFilesModel::colPictureSize:
      // The area is computed in 64 bits so large dimensions cannot overflow. Equal areas fall back
      // to width, so ascending 100x200 comes before 200x100.
      c = Compare(int64_t{x.PictureSize.Width} * x.PictureSize.Height,
                  int64_t{y.PictureSize.Width} * y.PictureSize.Height);
      if (c == 0) c = Compare(x.PictureSize.Width, y.PictureSize.Width);
      break;
    case TXDRFoundFilesModel::colSize:
      c = Compare(x.Size(), y.Size());
      break;
    case TXDRFoundFilesModel::colType:
      c = CompareAsciiNoCase(x.Extension, y.Extension);
      break;
    case TXDRFoundFilesModel::colCreated:
      // Only whole days are compared, so files created on the same day fall back to arrival order.
      c = x.Created.Days < y.Created.Days ? -1 : (x.Created.Days > y.Created.Days ? 1 : 0);
      break;
    default:
      break;
  }
  // A nonzero key decides at once; for descending order the base class's reversal flips it.
  if (c != 0) return c < 0;
  return down ? a.Order > b.Order : a.Order < b.Order;  // ties keep their arrival order
}

bool TXDRFoundFilesProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const TXDRFoundFilesModel::TXRow& row = Model_->Row(sourceRow);
  // Headers always pass, so a collapsed group stays visible with its count; its files pass only
  // while the group is open.
  return row.Header || !Collapsed_[row.Group];
}
