// The welcome page.
#include "recovery/wizard/welcome_frm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/language/text_id.h"
#include "toolkit/artwork.h"

TXDRWelcomeFrm::TXDRWelcomeFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  AboutGroup = new QGroupBox(this);
  AboutGroup->setObjectName("AboutGroup");
  // The bold font is for the group's title. AboutLabel inherits the group font, so it is set back
  // to normal weight below.
  QFont bold = AboutGroup->font();
  bold.setBold(true);
  AboutGroup->setFont(bold);
  AboutImage = new QLabel(AboutGroup);
  // Fixed at 32 by 32, the size of the picture Shown puts in it.
  AboutImage->setFixedSize(32, 32);
  AboutLabel = new QLabel(AboutGroup);
  AboutLabel->setObjectName("AboutLabel");
  AboutLabel->setWordWrap(true);
  QFont normal = AboutLabel->font();
  normal.setBold(false);
  AboutLabel->setFont(normal);
  auto* row = new QHBoxLayout(AboutGroup);
  row->setContentsMargins(16, 12, 12, 8);
  row->setSpacing(12);
  row->addWidget(AboutImage, 0, Qt::AlignTop);
  row->addWidget(AboutLabel, 1, Qt::AlignTop);
  StartImage = new QLabel(this);
  StartImage->setObjectName("StartImage");
  StartImage->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(AboutGroup);
  // Equal stretches above and below centre the start picture vertically in the space under the
  // group.
  layout->addStretch(1);
  layout->addWidget(StartImage, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}

void TXDRWelcomeFrm::Localize() {
  // Only the texts change with the language; the layout stays as built in the constructor.
  AboutGroup->setTitle(QString::fromStdString(CurrentLanguage().GetText("$8100ED30"_tx)));
  AboutLabel->setText(QString::fromStdString(CurrentLanguage().GetText("$8200EF6D"_tx)));
}

void TXDRWelcomeFrm::Shown() {
  // The pictures are made at the widget's device pixel ratio each time the page is shown, so they
  // match the current screen. The base class's Shown runs after they are set.
  const qreal ratio = devicePixelRatioF();
  QPixmap smiley = QPixmap::fromImage(Picture("smiley", QSize(32, 32), ratio));
  AboutImage->setPixmap(smiley);
  StartImage->setPixmap(QPixmap::fromImage(Picture("start", QSize(400, 200), ratio)));
  TXCustomDRFrame::Shown();
}
