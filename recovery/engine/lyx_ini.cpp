// The recovery program's settings and their defaults.
#include "recovery/engine/lyx_ini.h"

void TXCustomDRIni::Reset() {
  TXIni::Reset();
  ShowThumbnails = true;
  Sort = 0;
  SortColumn = 0;
  FileTypes_->SelectAll();
}

const TXPropertyTable& TXCustomDRIni::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXCustomDRIni>(TXIni::Properties(), "TXCustomDRIni")
          .Bool("ShowThumbnails", &TXCustomDRIni::ShowThumbnails)
          .Int32("Sort", &TXCustomDRIni::Sort)
          .Int32("SortColumn", &TXCustomDRIni::SortColumn)
          .Object("FileTypes", &TXCustomDRIni::FileTypes_);
  return table;
}

void TXLyxIni::Reset() {
  TXCustomDRIni::Reset();
  FileTypes().SelectCommon();
}

const TXPropertyTable& TXLyxIni::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXLyxIni>(TXCustomDRIni::Properties(), "TXLyxIni");
  return table;
}
