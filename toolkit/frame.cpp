// The Qt frame base.
#include "toolkit/frame.h"

#include <QBoxLayout>

TXFrame::TXFrame(IXObservable* engineObservable) : TXCustomFrame<QWidget>(engineObservable) {}

// Visibility is read before reparenting, because setParent hides the widget; without this, a
// visible frame would vanish after being moved.
void TXFrame::WidgetSetParent(QWidget* parent) {
  const bool visible = GetVisible();
  setParent(parent);  // hides the widget
  // A parent without a layout gets a margin-free vertical box, so that WidgetSetAlign finds a box
  // layout to order frames in. The parent owns the new layout.
  if (parent != nullptr && parent->layout() == nullptr) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  if (visible && parent != nullptr) QWidget::setVisible(true);
}

void TXFrame::WidgetSetAlign(TXAlign align) {
  // Alignment is expressed only as position and stretch within the parent's box layout; when there
  // is no box layout, it does nothing.
  auto* layout = parentWidget() != nullptr ? qobject_cast<QBoxLayout*>(parentWidget()->layout()) : nullptr;
  if (layout == nullptr) return;
  layout->removeWidget(this);
  switch (align) {
    case TXAlign::alTop:
    case TXAlign::alLeft:
      // Top and left go first and right and bottom go last, both with stretch 0. Every other
      // alignment is appended with stretch 1 and takes the leftover space.
      layout->insertWidget(0, this, 0);
      break;
    case TXAlign::alBottom:
    case TXAlign::alRight:
      layout->addWidget(this, 0);
      break;
    default:
      layout->addWidget(this, 1);
      break;
  }
}

void TXFrame::WidgetSetVisible(bool visible) { QWidget::setVisible(visible); }

void TXFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resized runs after Qt's handling, so the frame's new geometry is already in place.
  Resized();
}

TXPagePanel::TXPagePanel(QWidget* parent) : QWidget(parent) { setObjectName("MainPanel"); }

TXPagePanel::~TXPagePanel() {
  // A copy: handing a frame back removes it from the list being walked.
  const QObjectList kids = children();
  for (QObject* child : kids)
    if (auto* frame = dynamic_cast<TXFrame*>(child)) {
      // Each frame is hidden and detached, so QWidget's destructor, which deletes the remaining
      // children, leaves the frames alive for their owner.
      frame->QWidget::setVisible(false);
      frame->setParent(nullptr);
    }
}
