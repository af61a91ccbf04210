// Install items: the elementary actions an installation recorded and their reversals.
#pragma once

#include <cstdint>
#include <string>

#include "core/language/localized.h"
#include "core/object/flags.h"
#include "core/persistence/stream_object.h"

// Each item starts with eoIgnore in its ErrorOptions field.
enum class TXUIErrorOptions { eoIgnore, eoShow, eoAbort };
// TXInstall::SortItems gives isSearch, isUpgrade, isText and isComponent items their own lists and
// puts every other value, isNone included, into OtherItems; a new item starts as isNone.
enum class TXUISection {
  isNone, isText, isComponent, isSearch, isUpgrade, isFolder, isFile, isGroup, isIcon, isIni,
  isReg, isRegFile, isStart, isTemp
};
// Combined into the TXUIConditions flag set; a new item's Condition holds only cdAlways.
enum class TXUICondition {
  cdAlways, cdReinstall, cdNotReinstall, cdOld, cdNotOld, cdCardMode, cdNotCardMode, cdAllUsers,
  cdSingleUser
};
using TXUIConditions = TXFlags<TXUICondition>;
// Six item classes carry a field of this type (file, text file, copy file, rename file, copy files
// and rename files), and each starts it at optfNone.
enum class TXUIFileOptions {
  optfNone, optfFailIfExists, optfConfirmOverwrite, optfIfNewer, optfConfirmIfOlder, optfRename
};
enum class TXUIXIniOptions { optxNone, optxFailIfExists };
enum class TXUIRegOptions { optrNone, optrFailIfExists };
enum class TXUIRegValues { optrBoolean, optrString, optrFloat, optrInteger, optrDate, optrTime, optrDateTime };
enum class TXUISysParametersOptions { optsNone, optsUpdateIniFile, optsSendChange };
// TXUISysProfilesItem starts at optProfileString, the second value, not the first.
enum class TXUISysProfileType {
  optProfileSection, optProfileString, optPrivateProfileSection, optPrivateProfileString
};
// TXUIMessageItem starts at optmPost, the last value, not the first.
enum class TXUIMessageOptions { optmSend, optmSendTimeout, optmPost };
// Held as a flag set in TXUICustomSearchVersionItem::Find; the check options below go in that
// class's Options field.
enum class TXUISearchOption { optfOld, optfReinstall };
using TXUISearchOptions = TXFlags<TXUISearchOption>;
enum class TXUISearchCheckOption { optcVersion, optcBuild };
using TXUISearchCheckOptions = TXFlags<TXUISearchCheckOption>;

// Codes of failing items, with the path as the record's text.
inline constexpr int32_t errUIFolder = 20;
inline constexpr int32_t errUIWrite = 30;
inline constexpr int32_t errUINotFound = 31;

// Declared ahead so that TXUIItemPtr exists before the class body, where Execute and DoExecute
// take it as a parameter.
class TXUICustomItem;
using TXUIItemPtr = TXOwned<TXUICustomItem>;

// Root of every install item.
class TXUICustomItem : public TXLocalizedPersistent {
 public:
  // A uint8_t, so it holds 0 to 255; Component below has the same range.
  uint8_t LogIdx = 0;
  TXUIErrorOptions ErrorOptions = TXUIErrorOptions::eoIgnore;
  TXUISection Section = TXUISection::isNone;
  uint8_t Component = 0;
  bool IsUndo = false;
  bool SaveUndo = false;
  // Brace-initialised with one flag, so a new item runs under cdAlways only until conditions are
  // added.
  TXUIConditions Condition{TXUICondition::cdAlways};
  // Both empty on a new item.
  std::string UpgFromVer, UpgToVer;

  // Whether binary data is persisted with the item.
  virtual void SetStoreData(bool /*store*/) {}
  // Replaces path macros in the path-like properties.
  virtual void ExpandMacros() {}
  // Performs the action; with SaveUndo set and success, hands back the reversal in `undo`.
  bool Execute(TXUIItemPtr* undo = nullptr);
  // The text shown while the item runs.
  virtual std::string GetDescription() const { return {}; }

  void Clear() override;
  static const TXPropertyTable& Properties();
  // Each class repeats this override returning its own static table, so the virtual call reaches
  // the table of the object's actual class rather than a parent's; a subclass with extra published
  // fields needs the same pair.
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  // The action itself; the error record is clear on entry.
  virtual bool DoExecute(TXUIItemPtr* /*undo*/) { return true; }
  // A reversal item of class T carrying this item's language, section and component.
  template <class T>
  TXOwned<T> MakeUndo() const;
  // Copies every published scalar property both classes have.
  bool AssignFrom(const TXObject& source) override;
};

// Source of the text for TXUITextFileItem: TXInstall::SortItems searches only TXUITextItem objects
// whose Section is isText, matching TextName first and then the language, and copies the first
// match's Text.
class TXUITextItem : public TXUICustomItem {
 public:
  std::string Text, TextName;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXUIComponentItem : public TXUICustomItem {
 public:
  std::string Title, Description;
  // A new component is not required.
  bool Required = false;
  uint8_t AppIdx = 0, Idx = 0;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Its description is FolderName exactly as stored.
class TXUIFolderItem : public TXUICustomItem {
 public:
  std::string FolderName;
  void ExpandMacros() override;
  std::string GetDescription() const override { return FolderName; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Reuses FolderName, its macro expansion and its description from TXUIFolderItem; only the action
// and the property table differ.
class TXUIDelFolderItem : public TXUIFolderItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Shared base of the single-file items; none of the six subclasses overrides GetDescription, so
// each describes itself by FileName.
class TXUICustomFileItem : public TXUICustomItem {
 public:
  std::string FileName;
  void ExpandMacros() override;
  std::string GetDescription() const override { return FileName; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXUIFileItem : public TXUICustomFileItem {
 public:
  TXUIFileOptions Options = TXUIFileOptions::optfNone;
  std::string ProtectedRelease;
  // Holds the file's bytes; whether they are persisted with the item follows Data.StoreData, which
  // SetStoreData below sets.
  TXStreamObject Data;
  // The resource index the bytes were read from (0: none).
  int32_t DataIdx = 0;

  void SetStoreData(bool store) override { Data.StoreData = store; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
  bool AssignFrom(const TXObject& source) override;
};

class TXUITextFileItem : public TXUICustomFileItem {
 public:
  // Key matched against TXUITextItem::TextName by TXInstall::SortItems to fill Text below.
  std::string TextName;
  TXUIFileOptions Options = TXUIFileOptions::optfNone;
  // The text to write, resolved by TXInstall; never persisted.
  std::string Text;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUICopyFileItem : public TXUICustomFileItem {
 public:
  std::string SourceName;
  TXUIFileOptions Options = TXUIFileOptions::optfNone;
  void ExpandMacros() override;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Carries nothing beyond FileName; only the action differs from its siblings.
class TXUIDelFileItem : public TXUICustomFileItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUIRenameFileItem : public TXUICustomFileItem {
 public:
  std::string SourceName;
  TXUIFileOptions Options = TXUIFileOptions::optfNone;
  void ExpandMacros() override;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUIExecuteItem : public TXUICustomFileItem {
 public:
  std::string Parameters, WorkingFolder;
  // False on a new item, so the program is not run minimized unless set.
  bool RunMinimized = false;
  void ExpandMacros() override;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Base of the multi-file items; IncludeSubFolders is off on a new item.
class TXUICustomFilesItem : public TXUICustomItem {
 public:
  bool IncludeSubFolders = false;
  std::string FolderName, Filter;
  void ExpandMacros() override;
  std::string GetDescription() const override { return FolderName + Filter; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXUICopyFilesItem : public TXUICustomFilesItem {
 public:
  std::string SourceFolder;
  TXUIFileOptions Options = TXUIFileOptions::optfNone;
  void ExpandMacros() override;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Has only the fields of TXUICustomFilesItem.
class TXUIDelFilesItem : public TXUICustomFilesItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUIRenameFilesItem : public TXUICustomFilesItem {
 public:
  std::string SourceFilter;
  TXUIFileOptions Options = TXUIFileOptions::optfNone;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUICustomGroupItem : public TXUICustomItem {
 public:
  // Zero on a new item; SpecialFolder maps it to a path.
  int32_t FolderID = 0;
  // The special folder, ending in "/", created when missing; unmapped numbers give a path
  // no item can use.
  std::string SpecialFolder() const;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXUIGroupItem : public TXUICustomGroupItem {
 public:
  std::string GroupName;
  std::string GetDescription() const override { return GroupName; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Derives from TXUIGroupItem, so it keeps GroupName and that class's description and replaces only
// the action.
class TXUIDelGroupItem : public TXUIGroupItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// A shortcut's file: the special folder + LinkName, with ".lnk" (or no extension) becoming
// ".desktop" so the desktop recognises it.
std::string ShortcutPath(const std::string& folder, const std::string& linkName);

class TXUIIconItem : public TXUICustomGroupItem {
 public:
  // IconIndex is 0 and IsDesktop false on a new item.
  int32_t IconIndex = 0;
  bool IsDesktop = false;
  std::string LinkName, Description, FileName, Parameters, WorkingFolder;
  void ExpandMacros() override;
  std::string GetDescription() const override { return LinkName; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Derives from TXUICustomGroupItem rather than TXUIIconItem, so it carries FolderID and LinkName
// but none of the target, icon or desktop fields.
class TXUIDelIconItem : public TXUICustomGroupItem {
 public:
  std::string LinkName;
  std::string GetDescription() const override { return LinkName; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUICustomXIniItem : public TXUICustomItem {
 public:
  std::string FileName, ObjectName, ObjectClass, ValueName;
  void ExpandMacros() override;
  std::string GetDescription() const override { return FileName; }
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXUIXIniItem : public TXUICustomXIniItem {
 public:
  std::string Value;
  TXUIXIniOptions Options = TXUIXIniOptions::optxNone;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr*) override { return false; }  // not supported
};

// With no DoExecute override it runs the base one, which returns true without acting.
class TXUIDelXIniItem : public TXUICustomXIniItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Registry root key handle values.
inline constexpr uint32_t kRegClassesRoot = 0x80000000;
inline constexpr uint32_t kRegCurrentUser = 0x80000001;
inline constexpr uint32_t kRegLocalMachine = 0x80000002;

// Only declared here, which is enough because OpenRoot only returns a pointer to it.
class IXRegistry;

class TXUICustomRegItem : public TXUICustomItem {
 public:
  // A new item targets kRegCurrentUser; TXUIRegSearchVersionItem below uses the same default.
  uint32_t RootID = kRegCurrentUser;
  TXUIRegOptions Options = TXUIRegOptions::optrNone;
  std::string KeyName;
  std::string GetDescription() const override { return KeyName; }
  void ExpandMacros() override;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  // The hive of the adjusted root, or null; `key` gets the trimmed key name (empty fails).
  IXRegistry* OpenRoot(std::string& key) const;
};

class TXUIRegKeyItem : public TXUICustomRegItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUIDelRegKeyItem : public TXUICustomRegItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Adds ValueName under the inherited KeyName and RootID; both the value-setting and the
// value-deleting items derive from it.
class TXUICustomRegValItem : public TXUICustomRegItem {
 public:
  std::string ValueName;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXUIRegValItem : public TXUICustomRegValItem {
 public:
  // Value is always held as text; ValueType, optrBoolean on a new item, states which of the listed
  // kinds that text holds.
  std::string Value;
  TXUIRegValues ValueType = TXUIRegValues::optrBoolean;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUIDelRegValItem : public TXUICustomRegValItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUISysParametersItem : public TXUICustomItem {
 public:
  TXUISysParametersOptions Options = TXUISysParametersOptions::optsNone;
  // Both zero on a new item.
  uint32_t Action = 0, uiParam = 0;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUISysProfilesItem : public TXUICustomItem {
 public:
  TXUISysProfileType ProfileType = TXUISysProfileType::optProfileString;
  std::string SectionName, KeyName, Value, FileName;
  void ExpandMacros() override;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

class TXUIMessageItem : public TXUICustomItem {
 public:
  std::string WndClass, WndTitle, MsgName;
  uint32_t WndMsg = 0, Timeout = 0;
  int32_t wParam = 0, lParam = 0;
  // optmPost on a new item, with Broadcast off and every number zero.
  TXUIMessageOptions Options = TXUIMessageOptions::optmPost;
  bool Broadcast = false;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool DoExecute(TXUIItemPtr* undo) override;
};

// Shared by the folder and registry search items; FileName, FromVersion and ToVersion are empty on
// a new item.
class TXUICustomSearchVersionItem : public TXUICustomItem {
 public:
  std::string FileName, FromVersion, ToVersion;
  TXUISearchOptions Find;
  TXUISearchCheckOptions Options;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Adds no fields or behaviour; only its own property table sets it apart from its base.
class TXUIFolderSearchVersionItem : public TXUICustomSearchVersionItem {
 public:
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Adds a registry location (RootID, KeyName and ValueName) to the shared search fields.
class TXUIRegSearchVersionItem : public TXUICustomSearchVersionItem {
 public:
  uint32_t RootID = kRegCurrentUser;
  std::string KeyName, ValueName;
  void Clear() override;
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};
