// Published properties of the install items and their registration by class name.
#include "core/object/class_registry.h"
#include "uninstall/ui_objects.h"

namespace {

// These are the names of the ErrorOptions values that every install item stores.
const std::vector<std::string> kErrorOptions{"eoIgnore", "eoShow", "eoAbort"};
// These are the Section names. The engine reports each item under its Section while uninstalling.
const std::vector<std::string> kSections{"isNone", "isText", "isComponent", "isSearch", "isUpgrade",
                                         "isFolder", "isFile", "isGroup", "isIcon", "isIni",
                                         "isReg", "isRegFile", "isStart", "isTemp"};
// Condition is a Set property, so an item can store several of these names at once. The default is
// the set holding only cdAlways.
const std::vector<std::string> kConditions{"cdAlways", "cdReinstall", "cdNotReinstall",
                                           "cdOld", "cdNotOld", "cdCardMode",
                                           "cdNotCardMode", "cdAllUsers", "cdSingleUser"};
// File, text-file, copy, rename, copy-files and rename-files items all share these Options names,
// each with optfNone as default.
const std::vector<std::string> kFileOptions{"optfNone", "optfFailIfExists", "optfConfirmOverwrite",
                                            "optfIfNewer", "optfConfirmIfOlder", "optfRename"};
// XIni items store one of these two names, with optxNone as default.
const std::vector<std::string> kXIniOptions{"optxNone", "optxFailIfExists"};
// Registry items store one of these two names in their Options, with optrNone as default.
const std::vector<std::string> kRegOptions{"optrNone", "optrFailIfExists"};
// These are the names for a registry value item's ValueType. The default is the first one,
// optrBoolean.
const std::vector<std::string> kRegValues{"optrBoolean", "optrString", "optrFloat", "optrInteger",
                                          "optrDate", "optrTime", "optrDateTime"};
// System-parameter items store their Options under these names. The default is optsNone.
const std::vector<std::string> kSysParOptions{"optsNone", "optsUpdateIniFile", "optsSendChange"};
// The default profile type is optProfileString, the second name, not the first.
const std::vector<std::string> kProfileTypes{"optProfileSection", "optProfileString",
                                             "optPrivateProfileSection", "optPrivateProfileString"};
// The default message option is optmPost, the last name in the list.
const std::vector<std::string> kMessageOptions{"optmSend", "optmSendTimeout", "optmPost"};
// "Find" on search-version items is a Set drawn from these names. Its default is the empty set.
const std::vector<std::string> kSearchOptions{"optfOld", "optfReinstall"};
// "Options" on search-version items is also a Set, from these check names, and also defaults to
// empty.
const std::vector<std::string> kSearchChecks{"optcVersion", "optcBuild"};

// A uint8 field, written as a number, default 0.
template <class T>
void Byte(TXPropertyTableBuilder<T>& b, std::string name, uint8_t T::*field) {
  // The value is written as a 64-bit integer. On read, only an integer value is applied, cut to
  // its low 8 bits, so 260 is stored as 4. A value of any other kind leaves the field as it was.
  b.Value(
      std::move(name), TXPropertyKind::pkInteger,
      [field](const T& o) -> TXPropertyValue { return static_cast<int64_t>(o.*field); },
      [field](T& o, const TXPropertyValue& v) {
        if (auto* i = std::get_if<int64_t>(&v)) o.*field = static_cast<uint8_t>(*i);
      },
      TXPropertyValue(int64_t{0}));
}

// Derives a table that adds no properties. The class gets its own registered name while keeping
// exactly the parent's properties, so the registry can find and create it by that name.
template <class T>
TXPropertyTable Same(const TXPropertyTable& base, std::string_view name) {
  return TXPropertyTable::Derive<T>(base, name);
}

}  // namespace

// This is the base table for every install item, and it rests on TXLocalizedPersistent. It is
// built inside a lambda because the Byte helper needs the builder as a named variable between the
// chained calls. The function-local static is built once, on the first call.
const TXPropertyTable& TXUICustomItem::Properties() {
  static const TXPropertyTable table = [] {
    auto b = TXPropertyTable::Derive<TXUICustomItem>(TXLocalizedPersistent::Properties(), "TXUICustomItem");
    // LogIdx and Component are uint8 fields, so they go through Byte, not a typed builder call.
    Byte(b, "LogIdx", &TXUICustomItem::LogIdx);
    b.Enum("ErrorOptions", &TXUICustomItem::ErrorOptions, kErrorOptions, TXUIErrorOptions::eoIgnore)
        .Enum("Section", &TXUICustomItem::Section, kSections, TXUISection::isNone);
    Byte(b, "Component", &TXUICustomItem::Component);
    // IsUndo and SaveUndo default to false. The engine clears SaveUndo on each item just before
    // running it.
    b.Bool("IsUndo", &TXUICustomItem::IsUndo, false)
        .Bool("SaveUndo", &TXUICustomItem::SaveUndo, false)
        .Set("Condition", &TXUICustomItem::Condition, kConditions, TXUIConditions{TXUICondition::cdAlways})
        .String("UpgFromVer", &TXUICustomItem::UpgFromVer)
        .String("UpgToVer", &TXUICustomItem::UpgToVer);
    return TXPropertyTable(b);
  }();
  return table;
}

// When no Byte field is involved, the chain is built directly and the builder is turned into the
// table on assignment.
const TXPropertyTable& TXUITextItem::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXUITextItem>(TXUICustomItem::Properties(), "TXUITextItem")
      .String("Text", &TXUITextItem::Text)
      .String("TextName", &TXUITextItem::TextName);
  return table;
}

// Component items mix typed properties with two uint8 indexes, so they use the lambda form again.
const TXPropertyTable& TXUIComponentItem::Properties() {
  static const TXPropertyTable table = [] {
    auto b = TXPropertyTable::Derive<TXUIComponentItem>(TXUICustomItem::Properties(), "TXUIComponentItem");
    b.String("Title", &TXUIComponentItem::Title)
        .String("Description", &TXUIComponentItem::Description)
        .Bool("Required", &TXUIComponentItem::Required, false);
    Byte(b, "AppIdx", &TXUIComponentItem::AppIdx);
    Byte(b, "Idx", &TXUIComponentItem::Idx);
    return TXPropertyTable(b);
  }();
  return table;
}

// Folder items add only FolderName to the common item properties.
const TXPropertyTable& TXUIFolderItem::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXUIFolderItem>(TXUICustomItem::Properties(), "TXUIFolderItem")
      .String("FolderName", &TXUIFolderItem::FolderName);
  return table;
}

// A folder-delete item stores the same properties as a folder item.
const TXPropertyTable& TXUIDelFolderItem::Properties() {
  static const TXPropertyTable table = Same<TXUIDelFolderItem>(TXUIFolderItem::Properties(), "TXUIDelFolderItem");
  return table;
}

// This is the common base for single-file items. It adds only FileName, which file, text-file,
// copy, delete, rename and execute items inherit.
const TXPropertyTable& TXUICustomFileItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICustomFileItem>(TXUICustomItem::Properties(), "TXUICustomFileItem")
          .String("FileName", &TXUICustomFileItem::FileName);
  return table;
}

// "Data" is stored as a nested object. When the filer builds an item's XML, it turns StoreData off
// so that the bytes in its DataStream are written only as a separate resource.
const TXPropertyTable& TXUIFileItem::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXUIFileItem>(TXUICustomFileItem::Properties(), "TXUIFileItem")
      .Enum("Options", &TXUIFileItem::Options, kFileOptions, TXUIFileOptions::optfNone)
      .String("ProtectedRelease", &TXUIFileItem::ProtectedRelease)
      .Object("Data", &TXUIFileItem::Data);
  return table;
}

// Text-file, copy and rename items derive from TXUICustomFileItem, not TXUIFileItem. Each
// therefore declares its own Options with the same names, and none of them has a "Data" object.
const TXPropertyTable& TXUITextFileItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUITextFileItem>(TXUICustomFileItem::Properties(), "TXUITextFileItem")
          .String("TextName", &TXUITextFileItem::TextName)
          .Enum("Options", &TXUITextFileItem::Options, kFileOptions, TXUIFileOptions::optfNone);
  return table;
}

const TXPropertyTable& TXUICopyFileItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICopyFileItem>(TXUICustomFileItem::Properties(), "TXUICopyFileItem")
          .String("SourceName", &TXUICopyFileItem::SourceName)
          .Enum("Options", &TXUICopyFileItem::Options, kFileOptions, TXUIFileOptions::optfNone);
  return table;
}

// A file-delete item keeps only FileName. The engine collects these FileNames when it cleans
// start-up entries.
const TXPropertyTable& TXUIDelFileItem::Properties() {
  static const TXPropertyTable table = Same<TXUIDelFileItem>(TXUICustomFileItem::Properties(), "TXUIDelFileItem");
  return table;
}

// Rename items pair SourceName with the inherited FileName.
const TXPropertyTable& TXUIRenameFileItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUIRenameFileItem>(TXUICustomFileItem::Properties(), "TXUIRenameFileItem")
          .String("SourceName", &TXUIRenameFileItem::SourceName)
          .Enum("Options", &TXUIRenameFileItem::Options, kFileOptions, TXUIFileOptions::optfNone);
  return table;
}

// Execute items add the arguments and working folder. RunMinimized defaults to false.
const TXPropertyTable& TXUIExecuteItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUIExecuteItem>(TXUICustomFileItem::Properties(), "TXUIExecuteItem")
          .String("Parameters", &TXUIExecuteItem::Parameters)
          .String("WorkingFolder", &TXUIExecuteItem::WorkingFolder)
          .Bool("RunMinimized", &TXUIExecuteItem::RunMinimized, false);
  return table;
}

// This is the base for multi-file items, which select files by folder and Filter. Subfolders are
// not included unless IncludeSubFolders is set.
const TXPropertyTable& TXUICustomFilesItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICustomFilesItem>(TXUICustomItem::Properties(), "TXUICustomFilesItem")
          .Bool("IncludeSubFolders", &TXUICustomFilesItem::IncludeSubFolders, false)
          .String("FolderName", &TXUICustomFilesItem::FolderName)
          .String("Filter", &TXUICustomFilesItem::Filter);
  return table;
}

// Copy-files items add the source folder and the shared file Options.
const TXPropertyTable& TXUICopyFilesItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICopyFilesItem>(TXUICustomFilesItem::Properties(), "TXUICopyFilesItem")
          .String("SourceFolder", &TXUICopyFilesItem::SourceFolder)
          .Enum("Options", &TXUICopyFilesItem::Options, kFileOptions, TXUIFileOptions::optfNone);
  return table;
}

// A files-delete item stores exactly the properties of the multi-file base.
const TXPropertyTable& TXUIDelFilesItem::Properties() {
  static const TXPropertyTable table = Same<TXUIDelFilesItem>(TXUICustomFilesItem::Properties(), "TXUIDelFilesItem");
  return table;
}

// Rename-files items add SourceFilter and the shared file Options.
const TXPropertyTable& TXUIRenameFilesItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUIRenameFilesItem>(TXUICustomFilesItem::Properties(), "TXUIRenameFilesItem")
          .String("SourceFilter", &TXUIRenameFilesItem::SourceFilter)
          .Enum("Options", &TXUIRenameFilesItem::Options, kFileOptions, TXUIFileOptions::optfNone);
  return table;
}

// Group and icon items share FolderID through this base.
const TXPropertyTable& TXUICustomGroupItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICustomGroupItem>(TXUICustomItem::Properties(), "TXUICustomGroupItem")
          .Int32("FolderID", &TXUICustomGroupItem::FolderID);
  return table;
}

// A group item adds GroupName, and TXUIDelGroupItem reuses this table unchanged.
const TXPropertyTable& TXUIGroupItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUIGroupItem>(TXUICustomGroupItem::Properties(), "TXUIGroupItem")
          .String("GroupName", &TXUIGroupItem::GroupName);
  return table;
}

const TXPropertyTable& TXUIDelGroupItem::Properties() {
  static const TXPropertyTable table = Same<TXUIDelGroupItem>(TXUIGroupItem::Properties(), "TXUIDelGroupItem");
  return table;
}

// Icon items carry the full shortcut data. IsDesktop defaults to false.
const TXPropertyTable& TXUIIconItem::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXUIIconItem>(TXUICustomGroupItem::Properties(), "TXUIIconItem")
      .Int32("IconIndex", &TXUIIconItem::IconIndex)
      .Bool("IsDesktop", &TXUIIconItem::IsDesktop, false)
      .String("LinkName", &TXUIIconItem::LinkName)
      .String("Description", &TXUIIconItem::Description)
      .String("FileName", &TXUIIconItem::FileName)
      .String("Parameters", &TXUIIconItem::Parameters)
      .String("WorkingFolder", &TXUIIconItem::WorkingFolder);
  return table;
}

// An icon-delete item derives from the group base, not from TXUIIconItem, so it stores only
// FolderID and LinkName.
const TXPropertyTable& TXUIDelIconItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUIDelIconItem>(TXUICustomGroupItem::Properties(), "TXUIDelIconItem")
          .String("LinkName", &TXUIDelIconItem::LinkName);
  return table;
}

// This is the base for XIni items. It names the file, object, object class and value that set and
// delete items both address.
const TXPropertyTable& TXUICustomXIniItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICustomXIniItem>(TXUICustomItem::Properties(), "TXUICustomXIniItem")
          .String("FileName", &TXUICustomXIniItem::FileName)
          .String("ObjectName", &TXUICustomXIniItem::ObjectName)
          .String("ObjectClass", &TXUICustomXIniItem::ObjectClass)
          .String("ValueName", &TXUICustomXIniItem::ValueName);
  return table;
}

// An XIni set item adds the Value and its Options.
const TXPropertyTable& TXUIXIniItem::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXUIXIniItem>(TXUICustomXIniItem::Properties(), "TXUIXIniItem")
      .String("Value", &TXUIXIniItem::Value)
      .Enum("Options", &TXUIXIniItem::Options, kXIniOptions, TXUIXIniOptions::optxNone);
  return table;
}

const TXPropertyTable& TXUIDelXIniItem::Properties() {
  static const TXPropertyTable table = Same<TXUIDelXIniItem>(TXUICustomXIniItem::Properties(), "TXUIDelXIniItem");
  return table;
}

// This is the base for registry items. RootID defaults to kRegCurrentUser, so a log that omits it
// addresses that root.
const TXPropertyTable& TXUICustomRegItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICustomRegItem>(TXUICustomItem::Properties(), "TXUICustomRegItem")
          .UInt32("RootID", &TXUICustomRegItem::RootID, kRegCurrentUser)
          .Enum("Options", &TXUICustomRegItem::Options, kRegOptions, TXUIRegOptions::optrNone)
          .String("KeyName", &TXUICustomRegItem::KeyName);
  return table;
}

// Key create and key delete items store only the base's RootID, Options and KeyName.
const TXPropertyTable& TXUIRegKeyItem::Properties() {
  static const TXPropertyTable table = Same<TXUIRegKeyItem>(TXUICustomRegItem::Properties(), "TXUIRegKeyItem");
  return table;
}

const TXPropertyTable& TXUIDelRegKeyItem::Properties() {
  static const TXPropertyTable table = Same<TXUIDelRegKeyItem>(TXUICustomRegItem::Properties(), "TXUIDelRegKeyItem");
  return table;
}

// This is the base for registry value items, adding ValueName to the key properties.
const TXPropertyTable& TXUICustomRegValItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICustomRegValItem>(TXUICustomRegItem::Properties(), "TXUICustomRegValItem")
          .String("ValueName", &TXUICustomRegValItem::ValueName);
  return table;
}

// A value item adds the value text and its type.
const TXPropertyTable& TXUIRegValItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUIRegValItem>(TXUICustomRegValItem::Properties(), "TXUIRegValItem")
          .String("Value", &TXUIRegValItem::Value)
          .Enum("ValueType", &TXUIRegValItem::ValueType, kRegValues, TXUIRegValues::optrBoolean);
  return table;
}

// Deleting a value needs only the key and the value name, so the base is reused.
const TXPropertyTable& TXUIDelRegValItem::Properties() {
  static const TXPropertyTable table = Same<TXUIDelRegValItem>(TXUICustomRegValItem::Properties(), "TXUIDelRegValItem");
  return table;
}

// System-parameter items store Action and uiParam as unsigned 32-bit numbers, both defaulting to
// 0.
const TXPropertyTable& TXUISysParametersItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUISysParametersItem>(TXUICustomItem::Properties(), "TXUISysParametersItem")
          .Enum("Options", &TXUISysParametersItem::Options, kSysParOptions, TXUISysParametersOptions::optsNone)
          .UInt32("Action", &TXUISysParametersItem::Action, 0)
          .UInt32("uiParam", &TXUISysParametersItem::uiParam, 0);
  return table;
}

// Profile items name a section, key, value and optional file.
const TXPropertyTable& TXUISysProfilesItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUISysProfilesItem>(TXUICustomItem::Properties(), "TXUISysProfilesItem")
          .Enum("ProfileType", &TXUISysProfilesItem::ProfileType, kProfileTypes,
                TXUISysProfileType::optProfileString)
          .String("SectionName", &TXUISysProfilesItem::SectionName)
          .String("KeyName", &TXUISysProfilesItem::KeyName)
          .String("Value", &TXUISysProfilesItem::Value)
          .String("FileName", &TXUISysProfilesItem::FileName);
  return table;
}

// Message items name their target window by class and title. WndMsg, Timeout, wParam and lParam
// default to 0.
const TXPropertyTable& TXUIMessageItem::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXUIMessageItem>(TXUICustomItem::Properties(), "TXUIMessageItem")
      .String("WndClass", &TXUIMessageItem::WndClass)
      .String("WndTitle", &TXUIMessageItem::WndTitle)
      .String("MsgName", &TXUIMessageItem::MsgName)
      .UInt32("WndMsg", &TXUIMessageItem::WndMsg, 0)
      .UInt32("Timeout", &TXUIMessageItem::Timeout, 0)
      .Int32("wParam", &TXUIMessageItem::wParam, 0)
      .Int32("lParam", &TXUIMessageItem::lParam, 0)
      .Enum("Options", &TXUIMessageItem::Options, kMessageOptions, TXUIMessageOptions::optmPost)
      .Bool("Broadcast", &TXUIMessageItem::Broadcast, false);
  return table;
}

// This is the base for version searches, with a file, a version range and two Sets.
const TXPropertyTable& TXUICustomSearchVersionItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUICustomSearchVersionItem>(TXUICustomItem::Properties(), "TXUICustomSearchVersionItem")
          .String("FileName", &TXUICustomSearchVersionItem::FileName)
          .String("FromVersion", &TXUICustomSearchVersionItem::FromVersion)
          .String("ToVersion", &TXUICustomSearchVersionItem::ToVersion)
          .Set("Find", &TXUICustomSearchVersionItem::Find, kSearchOptions, TXUISearchOptions{})
          .Set("Options", &TXUICustomSearchVersionItem::Options, kSearchChecks, TXUISearchCheckOptions{});
  return table;
}

// Folder searches keep the base's properties unchanged.
const TXPropertyTable& TXUIFolderSearchVersionItem::Properties() {
  static const TXPropertyTable table =
      Same<TXUIFolderSearchVersionItem>(TXUICustomSearchVersionItem::Properties(), "TXUIFolderSearchVersionItem");
  return table;
}

// Registry searches add a key location. RootID again defaults to kRegCurrentUser.
const TXPropertyTable& TXUIRegSearchVersionItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXUIRegSearchVersionItem>(TXUICustomSearchVersionItem::Properties(), "TXUIRegSearchVersionItem")
          .UInt32("RootID", &TXUIRegSearchVersionItem::RootID, kRegCurrentUser)
          .String("KeyName", &TXUIRegSearchVersionItem::KeyName)
          .String("ValueName", &TXUIRegSearchVersionItem::ValueName);
  return table;
}

// --- containers ---

const TXPropertyTable& TXUIImage::Properties() {
  // The image has no properties of its own. Its picture is written by the filer as a separate
  // resource, not in the XML.
  static const TXPropertyTable table = TXPropertyTable::Root<TXUIImage>("TXUIImage");
  return table;
}

// These are the design values of a log. TopImage is nested as an object, and the filer binds its
// Picture separately.
const TXPropertyTable& TXUIDesignObject::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Root<TXUIDesignObject>("TXUIDesignObject")
      .Int32("TopColor1", &TXUIDesignObject::TopColor1, 0)
      .Int32("TopColor2", &TXUIDesignObject::TopColor2, 0)
      .Int32("FontColor", &TXUIDesignObject::FontColor, 0)
      .Int32("ShadowColor", &TXUIDesignObject::ShadowColor, 0)
      .Object("TopImage", &TXUIDesignObject::TopImage);
  return table;
}

// A localized string item adds only its Text.
const TXPropertyTable& TXLocalizedStringItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXLocalizedStringItem>(TXLocalizedCollectionItem::Properties(), "TXLocalizedStringItem")
          .String("Text", &TXLocalizedStringItem::Text);
  return table;
}

// This is the table for an application entry. It uses the lambda form because AppIdx and LogIdx
// are uint8 fields.
const TXPropertyTable& TXUIAppItem::Properties() {
  static const TXPropertyTable table = [] {
    auto b = TXPropertyTable::Derive<TXUIAppItem>(TXLocalizedCollectionItem::Properties(), "TXUIAppItem");
    b.Bool("optSaveLog", &TXUIAppItem::optSaveLog, false)
        .Bool("optCleanFolders", &TXUIAppItem::optCleanFolders, false)
        .Bool("optRequired", &TXUIAppItem::optRequired, false)
        .Bool("optShowComponentsTitle", &TXUIAppItem::optShowComponentsTitle, false);
    Byte(b, "AppIdx", &TXUIAppItem::AppIdx);
    Byte(b, "LogIdx", &TXUIAppItem::LogIdx);
    b.String("Title", &TXUIAppItem::Title)
        .String("LogTitle", &TXUIAppItem::LogTitle)
        .String("Icon", &TXUIAppItem::Icon)
        .String("Version", &TXUIAppItem::Version)
        .String("Mutex", &TXUIAppItem::Mutex)
        .String("MutexTitle", &TXUIAppItem::MutexTitle)
        .String("WndTitle", &TXUIAppItem::WndTitle)
        .String("Folder", &TXUIAppItem::Folder)
        .Value(
            "LaunchOperation", TXPropertyKind::pkString,
            [](const TXUIAppItem& o) -> TXPropertyValue { return o.LaunchOperation; },
            [](TXUIAppItem& o, const TXPropertyValue& v) {
              if (auto* s = std::get_if<std::string>(&v)) o.LaunchOperation = *s;
            },
            TXPropertyValue(std::string("open")))
        .String("Launch", &TXUIAppItem::Launch)
        .String("LaunchParams", &TXUIAppItem::LaunchParams)
        .String("UIExe", &TXUIAppItem::UIExe)
        .String("UILog", &TXUIAppItem::UILog)
        .Strings("CleanFolders", &TXUIAppItem::CleanFolders)
        .Object("UIInfo", &TXUIAppItem::UIInfo)
        .Object("TitleExtension", &TXUIAppItem::TitleExtension);
    return TXPropertyTable(b);
  }();
  return table;
}

// These are the properties shared by install and uninstall logs: design, application items and
// three flags defaulting to false.
const TXPropertyTable& TXCustomUI::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXCustomUI>(TXLocalizedPersistent::Properties(), "TXCustomUI")
      .Object("Design", &TXCustomUI::Design)
      .Object("AppItems", &TXCustomUI::AppItems)
      .Bool("optAdminRequired", &TXCustomUI::optAdminRequired, false)
      .Bool("optSilent", &TXCustomUI::optSilent, false)
      .Bool("optRestart", &TXCustomUI::optRestart, false);
  return table;
}

// TXUndo stores exactly TXCustomUI's properties. The engine loads a log into a TXUndo.
const TXPropertyTable& TXUndo::Properties() {
  static const TXPropertyTable table = Same<TXUndo>(TXCustomUI::Properties(), "TXUndo");
  return table;
}

// DefaultLgID defaults to 9, the same value the engine uses for its language when no /lg: switch
// is given.
const TXPropertyTable& TXUILgIDs::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Root<TXUILgIDs>("TXUILgIDs")
      .Strings("LgIDs", &TXUILgIDs::LgIDs)
      .UInt32("DefaultLgID", &TXUILgIDs::DefaultLgID, 9);
  return table;
}

// Of the flags here, only optShowCreateDesktopShortcut defaults to true.
const TXPropertyTable& TXInstall::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXInstall>(TXCustomUI::Properties(), "TXInstall")
      .Object("LgIDs", &TXInstall::LgIDs)
      .String("Title", &TXInstall::Title)
      .String("UpdateTitle", &TXInstall::UpdateTitle)
      .String("DefaultFolderName", &TXInstall::DefaultFolderName)
      .String("DefaultGroupName", &TXInstall::DefaultGroupName)
      .String("DefaultFolderExt", &TXInstall::DefaultFolderExt)
      .String("UIExt", &TXInstall::UIExt)
      .Bool("optShowApps", &TXInstall::optShowApps, false)
      .Bool("optAppUpdate", &TXInstall::optAppUpdate, false)
      .Bool("optAppAddOn", &TXInstall::optAppAddOn, false)
      .Bool("optShowCreateDesktopShortcut", &TXInstall::optShowCreateDesktopShortcut, true);
  return table;
}

// The static flag makes registration run only on the first call, so the filer and the engine can
// each call this freely. Classes are registered whether or not they can be created. The filer
// checks CanCreate before making an item.
void RegisterUninstallClasses() {
  static const bool once = [] {
    for (const TXPropertyTable* t : {
             &TXUICustomItem::Properties(), &TXUITextItem::Properties(), &TXUIComponentItem::Properties(),
             &TXUIFolderItem::Properties(), &TXUIDelFolderItem::Properties(),
             &TXUICustomFileItem::Properties(), &TXUIFileItem::Properties(), &TXUITextFileItem::Properties(),
             &TXUICopyFileItem::Properties(), &TXUIDelFileItem::Properties(),
             &TXUIRenameFileItem::Properties(), &TXUIExecuteItem::Properties(),
             &TXUICustomFilesItem::Properties(), &TXUICopyFilesItem::Properties(),
             &TXUIDelFilesItem::Properties(), &TXUIRenameFilesItem::Properties(),
             &TXUICustomGroupItem::Properties(), &TXUIGroupItem::Properties(),
             &TXUIDelGroupItem::Properties(), &TXUIIconItem::Properties(), &TXUIDelIconItem::Properties(),
             &TXUICustomXIniItem::Properties(), &TXUIXIniItem::Properties(), &TXUIDelXIniItem::Properties(),
             &TXUICustomRegItem::Properties(), &TXUIRegKeyItem::Properties(),
             &TXUIDelRegKeyItem::Properties(), &TXUICustomRegValItem::Properties(),
             &TXUIRegValItem::Properties(), &TXUIDelRegValItem::Properties(),
             &TXUISysParametersItem::Properties(), &TXUISysProfilesItem::Properties(),
             &TXUIMessageItem::Properties(), &TXUICustomSearchVersionItem::Properties(),
             &TXUIFolderSearchVersionItem::Properties(), &TXUIRegSearchVersionItem::Properties(),
             &TXUIDesignObject::Properties(), &TXUIAppItem::Properties(), &TXCustomUI::Properties(),
             &TXUndo::Properties(), &TXInstall::Properties()})
      TXClassRegistry::Register(*t);
    return true;
  }();
  (void)once;
}
