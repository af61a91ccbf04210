// The large-icon delegate.
#include "recovery/wizard/thumbnail_delegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "recovery/formats/picture_fit.h"
#include "recovery/wizard/found_files_model.h"

namespace {
// kPad is the space around the icon box and the caption, in pixels; kCheckSize is the side of the
// square check box.
constexpr int kPad = 6;
constexpr int kCheckSize = 16;
}  // namespace

TXDRThumbnailDelegate::TXDRThumbnailDelegate(QAbstractItemView* view, QSize iconSize)
    : QStyledItemDelegate(view), View_(view), IconSize_(iconSize) {}

// A file cell holds the icon box plus padding, half a check box on each side, and one text line.
// For a 96 by 96 icon and a 16-pixel line it is 96+12+16 = 124 wide and 96+18+16 = 130 high.
QSize TXDRThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int line = option.fontMetrics.height();
  // Headers never get narrower than one icon width, so a narrow view still shows them.
  if (index.data(TXDRFoundFilesModel::HeaderRole).toBool())
    // As wide as the view: the header gets a line of its own.
    return {std::max(IconSize_.width(), View_->viewport()->width() - 2 * kPad - 4), line + 2 * kPad};
  return {IconSize_.width() + 2 * kPad + 2 * kCheckSize / 2, IconSize_.height() + 3 * kPad + line};
}

// The box is centred horizontally and sits kPad below the cell's top. With a 124-wide cell and a
// 96-wide box it starts 14 pixels in.
QRect TXDRThumbnailDelegate::IconRect(const QRect& cell) const {
  return {cell.left() + (cell.width() - IconSize_.width()) / 2, cell.top() + kPad, IconSize_.width(),
          IconSize_.height()};
}

// paint draws the check box here and editorEvent tests clicks against the same rect, so the
// clickable area matches the drawn box.
QRect TXDRThumbnailDelegate::CheckRect(const QRect& cell) const {
  return {cell.left() + 1, cell.top() + 1, kCheckSize, kCheckSize};
}

void TXDRThumbnailDelegate::PaintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QFont bold = option.font;
  bold.setBold(true);
  painter->setFont(bold);
  painter->setPen(option.palette.color(QPalette::Text));
  const QRect text = option.rect.adjusted(kPad, 0, -kPad, 0);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
  // The rule after the title starts kPad past the title's width in the bold font. It is drawn only
  // when there is room before the right edge.
  const int width = QFontMetrics(bold).horizontalAdvance(index.data(Qt::DisplayRole).toString());
  const int y = option.rect.center().y();
  painter->setPen(option.palette.color(QPalette::Mid));
  if (text.left() + width + kPad < text.right()) painter->drawLine(text.left() + width + kPad, y, text.right(), y);
}

void TXDRThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  // Every path restores the painter state, including the early return for headers.
  painter->save();
  if (index.data(TXDRFoundFilesModel::HeaderRole).toBool()) {
    PaintHeader(painter, option, index);
    painter->restore();
    return;
  }
  const QRect cell = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
  // lighter(170) makes the highlight 70% brighter behind the whole cell.
  if (selected) painter->fillRect(cell, palette.color(QPalette::Highlight).lighter(170));

  // The icon box on the list background, the picture fitted inside its frame.
  const QRect box = IconRect(cell);
  painter->fillRect(box, palette.color(QPalette::Base));
  const QImage thumbnail = index.data(TXDRFoundFilesModel::ThumbnailRole).value<QImage>();
  if (!thumbnail.isNull()) {
    // Fitted into the box less one pixel on each side, which leaves room for the frame drawn
    // around it.
    const TXSize fitted =
        FitInto({thumbnail.width(), thumbnail.height()}, {box.width() - 2, box.height() - 2});
    const QRect picture(box.left() + (box.width() - fitted.Width) / 2, box.top() + (box.height() - fitted.Height) / 2,
                        fitted.Width, fitted.Height);
    painter->setPen(palette.color(QPalette::Dark));
    // A stroked rectangle covers its size plus the pen width, so this frame lies one pixel outside
    // the picture on every side.
    painter->drawRect(picture.adjusted(-1, -1, 0, 0));
    painter->drawImage(picture, thumbnail);
  } else {
    // GroupRole picks the file type's picture by its index into TypeIcons_.
    const QImage& icon = TypeIcons_[static_cast<size_t>(index.data(TXDRFoundFilesModel::GroupRole).toInt())];
    if (!icon.isNull()) {
      // Scaled to fit the box but never above the icon's size in device-independent pixels. A
      // 128-pixel icon at ratio 2 is drawn at most 64 wide.
      const QSize size = icon.size().scaled(box.size(), Qt::KeepAspectRatio).boundedTo(icon.size() / icon.devicePixelRatio());
      const QRect target(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                         size.width(), size.height());
      painter->drawImage(target, icon);
    }
  }

  // The check box over the box's corner.
  QStyleOptionViewItem check = option;
  check.rect = CheckRect(cell);
  // Focus is dropped so the style draws no focus frame around the small check box; the cell's own
  // focus frame is drawn at the end.
  check.state &= ~QStyle::State_HasFocus;
  // Only Qt::Checked shows as ticked; a partially checked item is drawn as off.
  check.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
  const QWidget* widget = option.widget;
  // Falls back to the application style when the option carries no widget.
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);

  // The name under the box.
  const QRect text(cell.left() + 2, box.bottom() + kPad, cell.width() - 4, cell.bottom() - box.bottom() - kPad);
  painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  if (selected) painter->setPen(palette.color(QPalette::Text));
  painter->setFont(option.font);
  // Long names are elided in the middle, so both the start and the extension stay visible.
  painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                    option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                  text.width()));
  // A dotted frame in the highlight colour marks the focused cell, standing in for the focus state
  // removed from the check box.
  if (option.state & QStyle::State_HasFocus) {
    painter->setPen(QPen(palette.color(QPalette::Highlight), 1, Qt::DotLine));
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

bool TXDRThumbnailDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  // Returning false hands the event back to the view, so items that cannot be checked keep the
  // default handling.
  if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
  const auto type = event->type();
  const auto toggle = [&] {
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  };
  if (type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Space and Select toggle the check of the current item; other keys go on to the view.
    if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
    toggle();
    return true;
  }
  // Other event types and clicks outside the check box are left to the view.
  if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonPress &&
      type != QEvent::MouseButtonDblClick)
    return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton || !CheckRect(option.rect).contains(mouse->position().toPoint()))
    return false;
  // Press, release and double click on the check box are all consumed, so none of them changes the
  // selection. Only the release toggles, so a single click toggles once.
  if (type == QEvent::MouseButtonRelease) toggle();
  return true;  // the click belongs to the check box, not to the selection
}
