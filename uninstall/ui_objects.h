// The containers of an uninstall log: the item list, the dialog's design, the application
// entries, and the undo and install descriptions that hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/object/collection.h"
#include "core/object/string_list.h"
#include "core/language/localized.h"
#include "core/streams/stream.h"
#include "uninstall/ui_items.h"

// Registers every uninstall class with the class registry; safe to call repeatedly.
void RegisterUninstallClasses();

// An owning list of install items in log order.
class TXUIObjectList : public TXObjectList {
 public:
  // Item `index` as an install item (every entry is one; the log reader checks).
  TXUICustomItem& At(size_t index) const { return static_cast<TXUICustomItem&>(Item(index)); }
  // Appends an item.
  TXUICustomItem& AddItem(TXUIItemPtr item);
  // The item `index`, taken out of the list.
  TXUIItemPtr Extract(size_t index);
};

// A picture kept as bytes (persisted by the log as its own resource).
class TXUIImage : public TXPersistent {
 public:
  TXMemoryStream Picture;
  void Clear() override { Picture.SetSize(0); }
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXUIDesignObject : public TXPersistent {
 public:
  int32_t TopColor1 = 0, TopColor2 = 0, FontColor = 0, ShadowColor = 0;
  TXUIImage TopImage;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// A text for one language.
class TXLocalizedStringItem : public TXLocalizedCollectionItem {
 public:
  std::string Text;
  bool IsEmpty() const override { return Text.empty(); }
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};
using TXLocalizedStrings = TXTypedCollection<TXLocalizedStringItem>;

// One installed application.
class TXUIAppItem : public TXLocalizedCollectionItem {
 public:
  bool optSaveLog = false, optCleanFolders = false, optRequired = false, optShowComponentsTitle = false;
  uint8_t AppIdx = 0, LogIdx = 0;
  std::string Title, LogTitle, Icon, Version, Mutex, MutexTitle, WndTitle, Folder;
  std::string LaunchOperation = "open";
  std::string Launch, LaunchParams, UIExe, UILog;
  TXStringList CleanFolders;
  TXLocalizedStrings UIInfo, TitleExtension;

  bool IsEmpty() const override { return false; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};
using TXUIAppCollection = TXTypedCollection<TXUIAppItem>;

class TXCustomUI : public TXLocalizedPersistent {
 public:
  TXUIDesignObject Design;
  TXUIAppCollection AppItems;
  bool optAdminRequired = false, optSilent = false, optRestart = false;
  // Persisted by the log as the items after the main object.
  TXUIObjectList Items;

  // The first application entry, added empty when there is none.
  TXUIAppItem& FirstApp();
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool AssignFrom(const TXObject& source) override;
};

class TXUndo : public TXCustomUI {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Locale ids with the default one.
class TXUILgIDs : public TXPersistent {
 public:
  TXStringList LgIDs;
  uint32_t DefaultLgID = 9;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXInstall : public TXCustomUI {
 public:
  TXUILgIDs LgIDs;
  std::string Title, UpdateTitle, DefaultFolderName, DefaultGroupName, DefaultFolderExt, UIExt;
  bool optShowApps = false, optAppUpdate = false, optAppAddOn = false, optShowCreateDesktopShortcut = true;

  // Unowned views of Items by section, made after an assign.
  std::vector<TXUICustomItem*> SearchItems, UpgradeItems, TextItems, ComponentItems, OtherItems;

  // Sorts the items into the views and resolves the text of text-file items.
  void SortItems();
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool AssignFrom(const TXObject& source) override;
};
