// The restoring page.
#include "recovery/wizard/restoring_frm.h"

#include <QVBoxLayout>

#include "toolkit/artwork.h"

TXDRRestoringFrm::TXDRRestoringFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  Picture = new QLabel(this);
  Picture->setAlignment(Qt::AlignCenter);
  Picture->setPixmap(ThemeIcon("document-save").pixmap(96, 96));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Picture);
}
