// The containers of an uninstall log.
#include "uninstall/ui_objects.h"

#include "core/persistence/object_xml.h"
#include "uninstall/ui_environment.h"

// Moves ownership into the list as a TXPersistent; the cast back is valid because the stored
// object is the one passed in, and `item` is empty afterwards.
TXUICustomItem& TXUIObjectList::AddItem(TXUIItemPtr item) {
  return static_cast<TXUICustomItem&>(*Add(TXOwned<TXPersistent>(item.release())));
}

// Returns a fresh object of the same class, made through the item's property table and filled by
// Assign, not the stored object itself; the copy is made before Delete so the source is still
// there to read.
TXUIItemPtr TXUIObjectList::Extract(size_t index) {
  TXUICustomItem& item = At(index);
  TXUIItemPtr copy(static_cast<TXUICustomItem*>(PropertiesOf(item)->Create().release()));
  copy->Assign(item);
  Delete(index);
  return copy;
}

void TXUIDesignObject::Clear() {
  TopColor1 = TopColor2 = FontColor = ShadowColor = 0;
  TopImage.Clear();
}

void TXUIAppItem::Clear() {
  LgID = 0;
  optSaveLog = optCleanFolders = optRequired = optShowComponentsTitle = false;
  AppIdx = LogIdx = 0;
  for (std::string* s : {&Title, &LogTitle, &Icon, &Version, &Mutex, &MutexTitle, &WndTitle, &Folder, &Launch,
                         &LaunchParams, &UIExe, &UILog})
    s->clear();
  LaunchOperation = "open";
  CleanFolders.Lines.clear();
  UIInfo.Clear();
  TitleExtension.Clear();
}

TXUIAppItem& TXCustomUI::FirstApp() {
  if (AppItems.Count() == 0) AppItems.Add();
  return AppItems[0];
}

void TXCustomUI::Clear() {
  LgID = 0;
  optAdminRequired = optSilent = optRestart = false;
  Design.Clear();
  AppItems.Clear();
  Items.Clear();
}

// A source that is not a TXCustomUI is rejected before Clear, leaving this object untouched;
// otherwise the published properties go through an XML round trip, then the picture bytes and each
// item are copied explicitly, each item rebuilt as its own class.
bool TXCustomUI::AssignFrom(const TXObject& source) {
  const auto* ui = dynamic_cast<const TXCustomUI*>(&source);
  if (ui == nullptr) return false;
  Clear();
  if (!ReadObjectXml(WriteObjectXml(*ui), *this)) return false;
  // Emptied first so that the picture ends up holding exactly the source's bytes.
  Design.TopImage.Picture.SetSize(0);
  const auto& picture = ui->Design.TopImage.Picture.Bytes();
  Design.TopImage.Picture.Write(picture.data(), static_cast<int64_t>(picture.size()));
  for (size_t i = 0; i < ui->Items.Count(); ++i) {
    const TXUICustomItem& item = ui->Items.At(i);
    TXUIItemPtr copy(static_cast<TXUICustomItem*>(PropertiesOf(item)->Create().release()));
    copy->Assign(item);
    Items.AddItem(std::move(copy));
  }
  return true;
}

void TXUILgIDs::Clear() {
  LgIDs.Lines.clear();
  DefaultLgID = 9;
}

void TXInstall::Clear() {
  TXCustomUI::Clear();
  LgIDs.Clear();
  for (std::string* s : {&Title, &UpdateTitle, &DefaultFolderName, &DefaultGroupName, &DefaultFolderExt, &UIExt})
    s->clear();
  optShowApps = optAppUpdate = optAppAddOn = false;
  optShowCreateDesktopShortcut = true;
  SearchItems.clear();
  UpgradeItems.clear();
  TextItems.clear();
  ComponentItems.clear();
  OtherItems.clear();
}

bool TXInstall::AssignFrom(const TXObject& source) {
  // The section lists hold raw pointers into Items, so they are rebuilt once the copy has replaced
  // Items.
  if (!TXCustomUI::AssignFrom(source)) return false;
  SortItems();
  return true;
}

void TXInstall::SortItems() {
  SearchItems.clear();
  UpgradeItems.clear();
  TextItems.clear();
  ComponentItems.clear();
  OtherItems.clear();
  for (size_t i = 0; i < Items.Count(); ++i) {
    TXUICustomItem& item = Items.At(i);
    switch (item.Section) {
      case TXUISection::isSearch: SearchItems.push_back(&item); break;
      case TXUISection::isUpgrade: UpgradeItems.push_back(&item); break;
      case TXUISection::isText: TextItems.push_back(&item); break;
      case TXUISection::isComponent: ComponentItems.push_back(&item); break;
      default: OtherItems.push_back(&item); break;
    }
  }
  const uint32_t language = UIEnvironment().LanguageID;
  for (TXUICustomItem* other : OtherItems) {
    auto* file = dynamic_cast<TXUITextFileItem*>(other);
    if (file == nullptr) continue;
    for (TXUICustomItem* t : TextItems) {
      auto* text = dynamic_cast<TXUITextItem*>(t);
      if (text == nullptr || text->TextName != file->TextName) continue;
      // The first match in TextItems order wins: with an environment language of 7 and a file of
      // LgID 0, texts with LgID 12 and then 7 pick the second, while a text with LgID 0 matches
      // any file.
      if (text->LgID == file->LgID || text->LgID == 0 || (file->LgID == 0 && text->LgID == language)) {
        file->Text = text->Text;
        break;
      }
    }
  }
}
