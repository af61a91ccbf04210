// The finish page.
#include "recovery/wizard/finish_frm.h"

#include <QProcess>
#include <QVBoxLayout>

#include "core/language/text_id.h"
#include "core/wizard/wizard_aspects.h"
#include "toolkit/artwork.h"

TXDRFinishFrm::TXDRFinishFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  FolderCaption = new QLabel(this);
  FolderLabel = new QLabel(this);
  FolderLabel->setObjectName("FolderLabel");
  FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = FolderLabel->font();
  bold.setBold(true);
  FolderLabel->setFont(bold);
  OpenButton = new QPushButton(this);
  OpenButton->setObjectName("OpenButton");
  OpenButton->setIcon(ThemeIcon("folder-open"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(FolderCaption, 0, Qt::AlignHCenter);
  layout->addWidget(FolderLabel, 0, Qt::AlignHCenter);
  layout->addSpacing(12);
  layout->addWidget(OpenButton, 0, Qt::AlignHCenter);
  layout->addStretch(2);
  connect(OpenButton, &QPushButton::clicked, this, [this] {
    // An argument vector, never a shell line: the folder name is data.
    if (!Folder_.empty()) QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(Folder_)});
  });
}

void TXDRFinishFrm::Localize() {
  FolderCaption->setText(QString::fromStdString(CurrentLanguage().GetText("$8200158A"_tx)));
  OpenButton->setText(QString::fromStdString(CurrentLanguage().GetText("$81000F42"_tx)));
}

void TXDRFinishFrm::ProcessInitDataNotification(IXNotification& n) {
  if (const auto* folder = dynamic_cast<const TXDialogInitFolderAspect*>(n.GetAspect())) {
    Folder_ = folder->Folder;
    FolderLabel->setText(QString::fromStdString(Folder_));
  }
}
