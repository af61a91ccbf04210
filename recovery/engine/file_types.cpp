/*
 * Holds on/off switches for the three file groups and each extension, finds them by name,
 * publishes them as Boolean properties and turns them into the set of wanted extensions. The
 * switch names are the group names followed by the extension table with its leading dot made an
 * underscore. Lookups by name search that list linearly.
 */
#include "recovery/engine/file_types.h"

#include <algorithm>

#include "recovery/formats/extension_kinds.h"

namespace {

// The property name of an extension: ".jpg" -> "_jpg".
std::string SwitchNameOf(std::string_view extension) {
  std::string name(extension);
  name[0] = '_';
  return name;
}

int IndexOf(std::string_view name) {
  const auto& names = TXDRFileTypes::SwitchNames();
  const auto it = std::find(names.begin(), names.end(), name);
  // -1 for an unknown name, which the named Get and Set report as false.
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

}  // namespace

const std::array<std::string, kFileTypeSwitchCount>& TXDRFileTypes::SwitchNames() {
  // Built once, on first use; the extension table must fit the 77 slots after the three groups.
  static const std::array<std::string, kFileTypeSwitchCount> names = [] {
    std::array<std::string, kFileTypeSwitchCount> n{"Images", "Video", "Audio"};
    size_t i = 3;
    for (std::string_view ext : TableExtensions()) n[i++] = SwitchNameOf(ext);
    return n;
  }();
  return names;
}

const TXPropertyTable& TXDRFileTypes::Properties() {
  static const TXPropertyTable table = [] {
    auto builder = TXPropertyTable::Root<TXDRFileTypes>("TXDRFileTypes");
    // Each getter and setter captures its switch index; values travel as int64_t 0 or 1.
    for (int i = 0; i < kFileTypeSwitchCount; ++i)
      builder.Value(
          SwitchNames()[static_cast<size_t>(i)], TXPropertyKind::pkBool,
          [i](const TXDRFileTypes& t) -> TXPropertyValue { return int64_t{t.Get(i)}; },
          [i](TXDRFileTypes& t, const TXPropertyValue& v) {
            // A value of any other variant type leaves the switch unchanged.
            if (const auto* b = std::get_if<int64_t>(&v)) t.Set(i, *b != 0);
          });
    return TXPropertyTable(builder);
  }();
  return table;
}

void TXDRFileTypes::SelectAll() { Switches_.fill(true); }

void TXDRFileTypes::SelectCommon() {
  // Clears first, so only the listed names end up on; a listed name with no switch is skipped by
  // Set.
  Switches_.fill(false);
  // Phones' HEIC and today's Canon raw files are as common as the first ten.
  for (const char* name : {"Images", "Video", "Audio", "_jpg", "_arw", "_cr2", "_dng", "_nef", "_orf",
                           "_pef", "_raf", "_raw", "_tif", "_heic", "_cr3", "_avi", "_mov", "_mp4",
                           "_mpg", "_mp3", "_wma"})
    Set(name, true);
}

bool TXDRFileTypes::Get(std::string_view name, bool& value) const {
  const int i = IndexOf(name);
  if (i < 0) return false;
  value = Switches_[static_cast<size_t>(i)];
  return true;
}

bool TXDRFileTypes::Set(std::string_view name, bool value) {
  const int i = IndexOf(name);
  if (i < 0) return false;
  Switches_[static_cast<size_t>(i)] = value;
  return true;
}

bool TXDRFileTypes::AssignFrom(const TXObject& source) {
  const auto* other = dynamic_cast<const TXDRFileTypes*>(&source);
  if (other == nullptr) return TXPersistent::AssignFrom(source);
  Switches_ = other->Switches_;
  return true;
}

int FileKind(std::string_view extension) { return ExtensionKind(extension); }

void BuildExtensionList(const TXDRFileTypes& types, bool filter, std::set<std::string>& list) {
  list.clear();
  const std::span<const std::string_view> groups[] = {PictureExtensions(), VideoExtensions(),
                                                      AudioExtensions()};
  for (int g = 0; g < 3; ++g) {
    // Group g lines up with switch g (Images, Video, Audio), so with the filter a group switched
    // off is skipped whole.
    if (filter && !types.Get(g)) continue;
    for (std::string_view ext : groups[g]) {
      bool on = true;
      // With the filter, an extension whose switch name is unknown is left out, since Get returns
      // false. For example, with Images on and _jpg off, ".jpg" is not added.
      if (!filter || (types.Get(SwitchNameOf(ext), on) && on)) list.emplace(ext);
    }
  }
}
