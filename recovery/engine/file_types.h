// Which file types the user wants: three group switches and one per extension.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "core/persistence/persistent.h"
#include "core/persistence/property_table.h"

inline constexpr int kFileTypeSwitchCount = 80;

class TXDRFileTypes : public TXPersistent {
 public:
  // The switch names in order: "Images", "Video", "Audio", then "_jpg" ... "_wav",
  // then the types added later ("_heic", "_avif", "_cr3", "_m2ts"): the
  // extension table's order, so that the first 76 keep their indices.
  static const std::array<std::string, kFileTypeSwitchCount>& SwitchNames();

  // Every switch on; also the reset.
  void SelectAll();
  // The groups and the everyday types on, the rest off.
  void SelectCommon();
  void Clear() override { SelectAll(); }

  bool Get(int index) const { return Switches_[static_cast<size_t>(index)]; }
  void Set(int index, bool value) { Switches_[static_cast<size_t>(index)] = value; }
  // By switch name; false (and nothing set) for an unknown name.
  bool Get(std::string_view name, bool& value) const;
  bool Set(std::string_view name, bool value);

  bool Images() const { return Switches_[0]; }
  bool Video() const { return Switches_[1]; }
  bool Audio() const { return Switches_[2]; }

  // Published: one Boolean per switch, named as SwitchNames gives them.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool AssignFrom(const TXObject& source) override;

 private:
  std::array<bool, kFileTypeSwitchCount> Switches_{};
};

// The extension kind: 1 picture, 2 video, 3 audio, 0 otherwise.
int FileKind(std::string_view extension);

// The wanted extensions: all 77 without the filter, else those switched on
// within a group that is switched on.
void BuildExtensionList(const TXDRFileTypes& types, bool filter, std::set<std::string>& list);
