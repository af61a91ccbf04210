// The file-types page.
#include "recovery/wizard/file_types_frm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QVBoxLayout>

#include "core/wizard/wizard_aspects.h"
#include "recovery/formats/extension_kinds.h"
#include "toolkit/artwork.h"

namespace {

// How many types of each kind count as common; the rest are "Other".
constexpr int kCommonCount[3] = {10, 4, 2};

// Turns an extension into its switch name by dropping the leading dot and putting an underscore in
// front: ".jpg" becomes "_jpg". The init and update handlers both use it, so they read and write
// the same setting for each extension.
std::string SwitchName(const std::string& extension) { return "_" + extension.substr(1); }

}  // namespace

TXDRFileTypesFrm::TXDRFileTypesFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  auto* group = new QGroupBox(QStringLiteral("Select File Types"), this);
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(16);
  const char* captions[] = {"Image file types", "Video file types", "Audio file types"};
  const char* icons[] = {"image-x-generic", "video-x-generic", "audio-x-generic"};
  // The three spans run in the same order as the captions and icons. One index k therefore ties
  // together a check box, a list and a kind, and both handlers use the same k with types.Get(k)
  // and types.Set(k).
  const std::span<const std::string_view> kinds[] = {PictureExtensions(), VideoExtensions(), AudioExtensions()};
  for (int k = 0; k < 3; ++k) {
    KindBoxes[k] = new QCheckBox(QString::fromUtf8(captions[k]), group);
    KindBoxes[k]->setObjectName(QStringLiteral("KindBox%1").arg(k));
    auto* list = new QTreeWidget(group);
    list->setObjectName(QStringLiteral("TypeList%1").arg(k));
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setIconSize(QSize(16, 16));
    list->setMinimumWidth(150);
    TypeLists[k] = list;
    QTreeWidgetItem* groups[2] = {new QTreeWidgetItem(list, {QStringLiteral("Common")}),
                                  new QTreeWidgetItem(list, {QStringLiteral("Other")})};
    for (QTreeWidgetItem* g : groups) {
      g->setFlags(Qt::ItemIsEnabled);
      QFont f = g->font(0);
      f.setBold(true);
      g->setFont(0, f);
    }
    int i = 0;
    for (std::string_view ext : kinds[k]) {
      // The first kCommonCount[k] extensions of each kind go under "Common" and the rest under
      // "Other". With 10 for images, the eleventh image extension is the first one under "Other".
      // Every item starts checked until init data arrives.
      auto* item = new QTreeWidgetItem(groups[i++ < kCommonCount[k] ? 0 : 1], {QString::fromUtf8(ext.data(), ext.size())});
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Checked);
      item->setIcon(0, ThemeIcon(icons[k]));
      // The extension, dot included, is stored under Qt::UserRole. ItemOf and both handlers match
      // on this value, not on the shown text.
      item->setData(0, Qt::UserRole, QString::fromUtf8(ext.data(), ext.size()));
    }
    list->expandAll();
    grid->addWidget(KindBoxes[k], 0, k);
    grid->addWidget(list, 1, k);
    // Unchecking a kind greys out its list but keeps each type's own check, so turning the kind
    // back on brings back the earlier choice.
    connect(KindBoxes[k], &QCheckBox::toggled, list, &QWidget::setEnabled);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(group);
}

// Searches all three lists and both groups of each. Returns the first item whose stored extension
// equals `extension` exactly, dot and case included.
QTreeWidgetItem* TXDRFileTypesFrm::ItemOf(const std::string& extension) const {
  for (QTreeWidget* list : TypeLists)
    for (int g = 0; g < list->topLevelItemCount(); ++g) {
      QTreeWidgetItem* group = list->topLevelItem(g);
      for (int i = 0; i < group->childCount(); ++i)
        if (group->child(i)->data(0, Qt::UserRole).toString().toStdString() == extension) return group->child(i);
    }
  return nullptr;
}

void TXDRFileTypesFrm::ProcessInitDataNotification(IXNotification&) {
  // Without an engine or its settings there is nothing to show, and the boxes and lists keep what
  // they had.
  if (Engine == nullptr || Engine->DataGear().Ini == nullptr) return;
  const TXDRFileTypes& types = Engine->DataGear().Ini->FileTypes();
  for (int k = 0; k < 3; ++k) {
    KindBoxes[k]->setChecked(types.Get(k));
    // Also set directly because setChecked emits toggled only when the state changes. A box that
    // already holds the stored value would otherwise leave its list's enabled state as it was.
    TypeLists[k]->setEnabled(types.Get(k));
  }
  for (QTreeWidget* list : TypeLists)
    for (int g = 0; g < list->topLevelItemCount(); ++g)
      for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(g)->child(i);
        // Starts true, so an item stays checked unless Get sets it otherwise.
        bool on = true;
        types.Get(SwitchName(item->data(0, Qt::UserRole).toString().toStdString()), on);
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
      }
}

void TXDRFileTypesFrm::ProcessUpdateDataNotification(IXNotification& notification) {
  // Only the page-data update aspect writes back; any other update notification leaves the
  // settings alone.
  if (dynamic_cast<TXDialogUpdatePageDataAspect*>(notification.GetAspect()) == nullptr) return;
  if (Engine == nullptr || Engine->DataGear().Ini == nullptr) return;
  TXDRFileTypes& types = Engine->DataGear().Ini->FileTypes();
  for (QTreeWidget* list : TypeLists)
    for (int g = 0; g < list->topLevelItemCount(); ++g)
      for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(g)->child(i);
        types.Set(SwitchName(item->data(0, Qt::UserRole).toString().toStdString()),
                  item->checkState(0) == Qt::Checked);
      }
  // The kind flags are written after the per-extension ones and come from the boxes, whatever the
  // lists show.
  for (int k = 0; k < 3; ++k) types.Set(k, KindBoxes[k]->isChecked());
}
