// Draws the found files as large icons: each thumbnail centred in its icon box
// with a one-pixel frame, or the type's picture; group headers span the view.
#pragma once

#include <QAbstractItemView>
#include <QImage>
#include <QStyledItemDelegate>
#include <array>

#include "recovery/wizard/found_file_texts.h"

class TXDRThumbnailDelegate : public QStyledItemDelegate {
 public:
  TXDRThumbnailDelegate(QAbstractItemView* view, QSize iconSize);

  void SetIconSize(QSize size) { IconSize_ = size; }
  QSize IconSize() const { return IconSize_; }
  // Pictures for files without a thumbnail, by group, at the icon size.
  void SetTypeIcons(const std::array<QImage, kFileGroupCount>& icons) { TypeIcons_ = icons; }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where the icon box, the check box and the caption of a file's cell lie.
  QRect IconRect(const QRect& cell) const;
  QRect CheckRect(const QRect& cell) const;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  void PaintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

  QAbstractItemView* View_;
  QSize IconSize_;
  std::array<QImage, kFileGroupCount> TypeIcons_;
};
