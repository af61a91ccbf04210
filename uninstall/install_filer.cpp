// The uninstall log's filer.
#include "uninstall/install_filer.h"

#include <cstdio>

#include "core/object/class_registry.h"
#include "core/persistence/object_xml.h"
#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"

// The group is named "Data", and the UI is both the group's main object and the owner of the item
// list it fills, so items are read straight into `ui.Items`.
TXInstallFilerGroup::TXInstallFilerGroup(TXFiler& filer, TXCustomUI& ui)
    : TXRStreamFilerGroup(filer, "Data", &ui, &ui.Items), UI_(ui) {
  // Both the main object and each item are read as an object plus its data.
  ReadOptions = {TXReadOption::roObject, TXReadOption::roObjectData, TXReadOption::roItemData};
}

// This clears the flag before each load, so the next first header is taken as the main object
// again.
bool TXInstallFilerGroup::ResetBeforeLoad() {
  ReadingItems_ = false;
  return true;
}

// Example: the first call only sets the flag and accepts the header. A later header naming TXUndo
// fails, because TXUndo does not inherit from TXUICustomItem. A header naming TXUICustomItem
// passes only if its table reports CanCreate.
bool TXInstallFilerGroup::AfterReadObjectXml(std::string& xml) {
  // Header 0 is the main object (its class is not checked); every later header must name
  // an install item before anything is made from it.
  if (!ReadingItems_) {
    ReadingItems_ = true;
    return true;
  }
  // If ObjClassName is missing or the class is not registered, the table is null and the header is
  // refused.
  const auto name = ReadRootProperty(xml, "ObjClassName");
  const TXPropertyTable* table = name ? TXClassRegistry::Find(*name) : nullptr;
  return table != nullptr && table->CanCreate() && table->InheritsFrom(TXUICustomItem::Properties());
}

bool TXInstallFilerGroup::AfterLoadItem(TXPersistent& item) {
  // This second check refuses any loaded object that is not an install item, whatever its header
  // named.
  return dynamic_cast<TXUICustomItem*>(&item) != nullptr;
}

bool TXInstallFilerGroup::BindMainDataAfterIndex() {
  // The old picture is emptied first, so a log without a "TopImage" entry loads with no image.
  UI_.Design.TopImage.Picture.SetSize(0);
  if (TXDataIndexItem* e = Index.DataIndex.Find("TopImage"))
    e->Bind(static_cast<TXStream*>(&UI_.Design.TopImage.Picture));
  return true;
}

bool TXInstallFilerGroup::BindMainDataBeforeWrite() {
  // Unbound, so the picture goes under its own resource id.
  TXDataIndexItem& e = Index.DataIndex.AddEntry("TopImage", std::monostate{});
  e.LgID = UI_.LgID;
  return true;
}

bool TXInstallFilerGroup::WriteUnboundMainData(TXDataIndexItem& entry, TXRStream& c) {
  // Only the top image is written this way. Any other unbound entry gets false.
  if (entry.Name != "TopImage") return false;
  return c.AddResource(-1001, UI_.Design.TopImage.Picture);
}

bool TXInstallFilerGroup::BindItemDataAfterIndex(TXPersistent& item) {
  auto* file = dynamic_cast<TXUIFileItem*>(&item);
  TXDataIndexItem* e = Index.DataIndex.Find("Data");
  // Entries with Idx 0 are not bound, so the item's stream stays as it was and DataIdx is left
  // unchanged.
  if (file != nullptr && e != nullptr && e->Idx != 0) {
    file->Data.DataStream.SetSize(0);
    e->Bind(static_cast<TXStream*>(&file->Data.DataStream));
    file->DataIdx = e->Idx;
  }
  return true;
}

bool TXInstallFilerGroup::BindItemDataBeforeWrite(TXPersistent& item) {
  if (auto* file = dynamic_cast<TXUIFileItem*>(&item))
    Index.DataIndex.AddEntry("Data", static_cast<TXStream*>(&file->Data.DataStream));
  return true;
}

std::string TXInstallFilerGroup::ItemXml(TXPersistent& item) {
  // The bytes travel as their own resource, not a second time inside the XML.
  auto* file = dynamic_cast<TXUIFileItem*>(&item);
  if (file == nullptr) return TXRStreamFilerGroup::ItemXml(item);
  const bool store = file->Data.StoreData;
  // StoreData is switched off only while the XML is built. The caller's setting is put back before
  // returning.
  file->SetStoreData(false);
  std::string xml = TXRStreamFilerGroup::ItemXml(item);
  file->SetStoreData(store);
  return xml;
}

TXInstallFiler::TXInstallFiler() {
  RegisterUninstallClasses();
  // A file without its end record is refused on load.
  RequireEndRecord = true;
}

void TXInstallFiler::CreateGroups() {
  if (auto* ui = dynamic_cast<TXCustomUI*>(Object)) Groups.push_back(std::make_unique<TXInstallFilerGroup>(*this, *ui));
}

bool LoadUninstallLog(TXCustomUI& ui, const std::string& path) {
  return LoadObjectFromFile([] { return std::make_unique<TXInstallFiler>(); }, ui, path);
}

bool SaveUninstallLog(TXCustomUI& ui, const std::string& path) {
  // Any old file is removed first, and a failed remove is ignored. Saving then writes a fresh
  // file.
  std::remove(path.c_str());
  TXInstallFiler filer;
  filer.Bind(&ui);
  return filer.SaveToFile(path);
}
