// The wizard's header panel.
#include "toolkit/wiz_top_panel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

TXWizTopPanel::TXWizTopPanel(QWidget* parent)
    : QWidget(parent),
      SubImage_(new QLabel(this)),
      SubLabel_(new QLabel(this)),
      SubProgress_(new QProgressBar(this)) {
  setObjectName("TopPanel");
  setFixedHeight(60);
  resize(480, 60);
  setAutoFillBackground(true);

  SubImage_->setObjectName("SubImage");
  // The picture label is kept out of the layout, so it is sized by hand here and again in
  // resizeEvent; lower() puts it under the caption and the bar so the background shows behind
  // them.
  SubImage_->setGeometry(rect());
  SubImage_->lower();

  SubLabel_->setObjectName("SubLabel");
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(21);
  font.setBold(true);
  SubLabel_->setFont(font);
  SubLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  auto* shadow = new QGraphicsDropShadowEffect(SubLabel_);
  // A one-pixel offset with no blur draws a hard black edge below and right of the white caption.
  shadow->setOffset(1, 1);
  shadow->setBlurRadius(0);
  shadow->setColor(Qt::black);
  SubLabel_->setGraphicsEffect(shadow);
  SubLabel_->setMinimumWidth(200);

  SubProgress_->setObjectName("SubProgress");
  SubProgress_->setRange(0, 1000);
  SubProgress_->setTextVisible(false);
  SubProgress_->setFixedHeight(17);
  SubProgress_->setMinimumWidth(100);
  SubProgress_->hide();

  // Caption at the left, the bar taking the rest up to 8 pixels from the right edge.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 8, 0);
  layout->setSpacing(8);
  layout->addWidget(SubLabel_, 0, Qt::AlignVCenter);
  layout->addWidget(SubProgress_, 1, Qt::AlignVCenter);
  layout->addStretch(0);
}

QString TXWizTopPanel::PageCaption() const { return SubLabel_->text(); }
void TXWizTopPanel::SetPageCaption(const QString& caption) { SubLabel_->setText(caption); }
// isHidden reads the bar's own flag, so this stays true while the panel or its window is not
// shown.
bool TXWizTopPanel::ShowProgress() const { return !SubProgress_->isHidden(); }
void TXWizTopPanel::SetShowProgress(bool show) { SubProgress_->setVisible(show); }
int TXWizTopPanel::Progress() const { return SubProgress_->value(); }
// Out-of-range positions are pinned to the bar's 0 to 1000 range rather than rejected: 1200
// becomes 1000 and -5 becomes 0.
void TXWizTopPanel::SetProgress(int position) { SubProgress_->setValue(std::clamp(position, 0, 1000)); }

void TXWizTopPanel::SetSkinImages(const QImage& tile, const QImage& top) {
  Tile_ = tile;
  Top_ = top;
  RebuildBackground();
}

void TXWizTopPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SubImage_->setGeometry(rect());
  RebuildBackground();
}

void TXWizTopPanel::RebuildBackground() {
  const qreal dpr = devicePixelRatioF();
  // The pixmap is allocated in device pixels and tagged with the ratio, so at ratio 2 a 480 by 60
  // panel paints 960 by 120 pixels while the code below keeps logical coordinates.
  QPixmap background(size() * dpr);
  background.setDevicePixelRatio(dpr);
  background.fill(palette().color(QPalette::Window));
  QPainter painter(&background);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Pictures keep their design width and are stretched to the panel's height.
  auto width = [&](const QImage& image) {
    // Design width times panel height over design height, at least 1: a 120 by 40 picture on the
    // 60-high panel becomes 180 wide.
    return image.height() > 0 ? qMax(1, qRound(image.deviceIndependentSize().width() * height() /
                                               image.deviceIndependentSize().height()))
                              : 0;
  };
  int right = this->width();
  if (!Top_.isNull()) {
    const int w = width(Top_);
    painter.drawImage(QRect(right - w, 0, w, height()), Top_);
    right -= w;
  }
  if (!Tile_.isNull()) {
    const int w = width(Tile_);
    // Tiles run right to left from where the top picture begins until one reaches x = 0, so the
    // leftmost may be cut off.
    for (int x = right - w; x + w > 0; x -= w) painter.drawImage(QRect(x, 0, w, height()), Tile_);
  }
  painter.end();
  SubImage_->setPixmap(background);
}
