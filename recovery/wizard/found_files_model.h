// The found files as a Qt model: one row per file over the engine's own items,
// plus a header row for each group that has files; and the proxy that sorts it.
#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QImage>
#include <QSortFilterProxyModel>
#include <QString>
#include <array>
#include <span>
#include <cstdint>
#include <vector>

#include "recovery/engine/file_item.h"
#include "recovery/wizard/found_file_texts.h"

class TXDRFoundFilesModel : public QAbstractTableModel {
 public:
  enum TXColumn { colName, colPictureSize, colSize, colType, colCreated, kColumnCount };
  enum TXRole {
    ThumbnailRole = Qt::UserRole + 1,  // QImage: the file's thumbnail, null without one
    GroupRole,                         // int: TXDRFileGroup
    HeaderRole,                        // bool: the row is a group's header
  };

  struct TXRow {
    TXRef<TXDRFileItem> Item;  // null for a group header
    // Held once, at the size the scan fitted it into, as a small JPEG.
    std::vector<uint8_t> Thumbnail;
    QString Name;
    uint32_t Order = 0;  // arrival order
    TXDRFileGroup Group = fgImage;
    bool Header = false;
  };

  explicit TXDRFoundFilesModel(QObject* parent = nullptr);

  // Adds found files at the end, taking over their thumbnails: each item's
  // encoded picture is dropped once the row holds it.
  void Append(std::span<const TXRef<TXDRFileItem>> items);
  void Clear();

  const TXRow& Row(int row) const { return Rows_[static_cast<size_t>(row)]; }
  int FileCount() const { return FileCount_; }
  int FileCount(TXDRFileGroup group) const { return GroupFiles_[group]; }
  // Sets the checked flag of every file, of every file of a group, or of the
  // given rows, and tells the views.
  void SetAllChecked(bool checked);
  void SetGroupChecked(TXDRFileGroup group, bool checked);
  void SetRowsChecked(const std::vector<int>& rows, bool checked);
  // The found files' flags changed elsewhere: redraw the check marks.
  void RefreshChecks();
  // The header captions of the columns, set on localising.
  void SetColumnCaptions(const std::array<QString, kColumnCount>& captions);
  void SetUnknownDateText(const QString& text) { UnknownDate_ = text; }
  void SetSmallIcons(const std::array<QImage, kFileGroupCount>& icons) { SmallIcons_ = icons; }
  // Bytes the rows hold beyond the found files themselves.
  size_t HeldBytes() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void ChangedChecks(int first, int last);

  // The thumbnails on screen, decoded; keyed by arrival order.
  QImage DecodedThumbnail(const TXRow& row) const;

  std::vector<TXRow> Rows_;
  mutable QCache<uint32_t, QImage> Decoded_;
  std::array<int, kFileGroupCount> GroupFiles_{};
  int FileCount_ = 0;
  uint32_t NextOrder_ = 0;
  std::array<QString, kColumnCount> Captions_;
  std::array<QImage, kFileGroupCount> SmallIcons_;
  QString UnknownDate_;
};

// Sorts by the chosen column (or by arrival with none), always keeping the
// groups in their order with their header first, and hides collapsed groups.
class TXDRFoundFilesProxy : public QSortFilterProxyModel {
 public:
  explicit TXDRFoundFilesProxy(TXDRFoundFilesModel* model, QObject* parent = nullptr);

  // -1 sorts by arrival.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  int SortColumn() const { return Column_; }
  void SetCollapsed(TXDRFileGroup group, bool collapsed);
  bool Collapsed(TXDRFileGroup group) const { return Collapsed_[group]; }
  // Headers carry a marker of their group's state.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  TXDRFoundFilesModel* Model_;
  int Column_ = -1;
  std::array<bool, kFileGroupCount> Collapsed_{};
};
