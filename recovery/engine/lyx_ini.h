// The recovery program's settings: the file-type selection and a few view choices, kept
// under the current user's "Software\Brindle\Lyx7\".
#pragma once

#include <cstdint>
#include <string_view>

#include "core/settings/ini.h"
#include "recovery/engine/dr_ini.h"
#include "recovery/engine/file_types.h"

// Where the recovery program keeps its settings.
inline constexpr std::string_view kLyxIniKey = "Software\\Brindle\\Lyx7\\";

class TXCustomDRIni : public TXIni, public IXDRIni {
 public:
  TXCustomDRIni() : FileTypes_(Make<TXDRFileTypes>()) {}

  // Kept and stored for the found-files view.
  bool ShowThumbnails = true;
  int32_t Sort = 0;
  int32_t SortColumn = 0;

  // The owned selection; loading fills it, never replaces it.
  TXDRFileTypes& FileTypes() override { return *FileTypes_; }

  // The base settings, the view choices, and every file type on.
  void Reset() override;

  // Published: the base's, ShowThumbnails, Sort, SortColumn, FileTypes.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 private:
  TXOwned<TXDRFileTypes> FileTypes_;
};

class TXLyxIni : public TXCustomDRIni {
 public:
  // As the base, with the common file types instead of all.
  void Reset() override;

  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};
