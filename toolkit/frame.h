// The Qt frame base: a page frame's life cycle over a QWidget.
#pragma once

#include <QWidget>

#include "core/wizard/custom_frame.h"

// Frames are owned by the application (TXOwned), not by the panel that shows them.
class TXFrame : public QWidget, public TXCustomFrame<QWidget> {
 public:
  explicit TXFrame(IXObservable* engineObservable);

 protected:
  void WidgetSetParent(QWidget* parent) override;
  void WidgetSetAlign(TXAlign align) override;
  void WidgetSetVisible(bool visible) override;
  void resizeEvent(QResizeEvent* event) override;
};

// A panel that shows frames; it hands them back to their owner instead of deleting them.
class TXPagePanel : public QWidget {
 public:
  explicit TXPagePanel(QWidget* parent = nullptr);
  ~TXPagePanel() override;
};
