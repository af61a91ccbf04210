// The uninstall log's filer: a TXUndo (or TXInstall) and its items in a chunked container.
#pragma once

#include "core/persistence/filer.h"
#include "uninstall/ui_objects.h"

// The group "Data": header 0 holds the main object with its top image, one header per item
// with a file item's bytes as its own resource.
class TXInstallFilerGroup : public TXRStreamFilerGroup {
 public:
  TXInstallFilerGroup(TXFiler& filer, TXCustomUI& ui);

  bool ResetBeforeLoad() override;
  bool AfterReadObjectXml(std::string& xml) override;
  bool AfterLoadItem(TXPersistent& item) override;
  bool BindMainDataAfterIndex() override;
  bool BindMainDataBeforeWrite() override;
  bool WriteUnboundMainData(TXDataIndexItem& entry, TXRStream& c) override;
  bool BindItemDataAfterIndex(TXPersistent& item) override;
  bool BindItemDataBeforeWrite(TXPersistent& item) override;
  std::string ItemXml(TXPersistent& item) override;

 private:
  TXCustomUI& UI_;
  bool ReadingItems_ = false;
};

class TXInstallFiler : public TXRStreamFiler {
 public:
  TXInstallFiler();

 protected:
  void CreateGroups() override;
};

// Loads `ui` from a log file; 31 when it is missing, 44 when it cannot be read.
bool LoadUninstallLog(TXCustomUI& ui, const std::string& path);
// Writes `ui` as a new log file (replacing one there).
bool SaveUninstallLog(TXCustomUI& ui, const std::string& path);
