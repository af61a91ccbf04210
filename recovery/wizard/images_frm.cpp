// The found files as a plain list with check boxes over the engine's collection.
#include "recovery/wizard/images_frm.h"

#include <QVBoxLayout>

#include "core/wizard/wizard_aspects.h"
#include "recovery/engine/found_file_aspects.h"
#include "toolkit/artwork.h"

TXDRImagesFrm::TXDRImagesFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  FileList = new QListWidget(this);
  FileList->setObjectName("FileList");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FileList);
  connect(FileList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });
}

void TXDRImagesFrm::InitLargeIconView() {
  FileList->setViewMode(QListView::IconMode);
  FileList->setIconSize(QSize(48, 48));
  FileList->setGridSize(QSize(120, 84));
  FileList->setResizeMode(QListView::Adjust);
  FileList->setMovement(QListView::Static);
  FileList->setWordWrap(true);
}

void TXDRImagesFrm::ProcessAddFile(IXNotification& n) {
  const auto* added = dynamic_cast<const TXDRAddFileAspect*>(n.GetAspect());
  if (added == nullptr || !added->Item || Engine == nullptr) return;
  // Only what the collection holds is shown: an earlier scan's late file is dropped there.
  const TXDRFileCollection& files = Engine->DataGear().Files;
  if (files.Count() == 0 || &files[files.Count() - 1] != added->Item.get()) return;
  Filling_ = true;
  auto* item = new QListWidgetItem(QString::fromStdString(added->Item->Name), FileList);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
  item->setCheckState(added->Item->Selected ? Qt::Checked : Qt::Unchecked);
  item->setData(Qt::UserRole, static_cast<qulonglong>(files.Count() - 1));
  item->setIcon(ThemeIcon("image-x-generic"));
  Filling_ = false;
}

void TXDRImagesFrm::ProcessRefreshSelectedFiles(IXNotification&) {
  if (Engine == nullptr) return;
  const TXDRFileCollection& files = Engine->DataGear().Files;
  Filling_ = true;
  for (int i = 0; i < FileList->count(); ++i) {
    const size_t index = FileList->item(i)->data(Qt::UserRole).toULongLong();
    if (index < files.Count())
      FileList->item(i)->setCheckState(files[index].Selected ? Qt::Checked : Qt::Unchecked);
  }
  Filling_ = false;
}

void TXDRImagesFrm::ProcessInitDataNotification(IXNotification& n) {
  const auto* preview = dynamic_cast<const TXDRDialogInitPageDataPreviewAspect*>(n.GetAspect());
  if (preview != nullptr && preview->Value == 1) {
    Rebuild();
  } else if (preview == nullptr && dynamic_cast<TXDialogInitPageDataAspect*>(n.GetAspect()) == nullptr) {
    FileList->clear();  // a scan starts
  }
}

void TXDRImagesFrm::Rebuild() {
  if (Engine == nullptr) return;
  const TXDRFileCollection& files = Engine->DataGear().Files;
  Filling_ = true;
  FileList->clear();
  for (size_t i = 0; i < files.Count(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(files[i].Name), FileList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(files[i].Selected ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, static_cast<qulonglong>(i));
    item->setIcon(ThemeIcon("image-x-generic"));
  }
  Filling_ = false;
}

void TXDRImagesFrm::ItemChanged(QListWidgetItem* item) {
  if (Filling_ || Engine == nullptr) return;
  TXDRFileCollection& files = Engine->DataGear().Files;
  const size_t index = item->data(Qt::UserRole).toULongLong();
  if (index < files.Count()) files[index].Selected = item->checkState() == Qt::Checked;
}
