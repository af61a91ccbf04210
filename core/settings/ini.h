// Settings components: published properties kept in the registry or in object XML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/object/observable.h"
#include "core/persistence/persistent.h"
#include "core/persistence/property_table.h"
#include "core/settings/registry.h"
#include "core/streams/stream.h"

class TXCustomIni : public TXComponent {
 public:
  TXCustomIni();

  // Stored like any other published property.
  int32_t Tag = 0;

  // Announces TXChangedAspect when the settings change.
  TXObservable& Observable() { return *Observable_; }

  // Hook after any load.
  virtual void AfterLoad() {}
  // Hook before any save.
  virtual void BeforeSave() {}

  // Reads object XML into the settings, then AfterLoad; false when the text is not object XML.
  bool LoadFromText(std::string_view xml);
  // BeforeSave, then the settings as indented object XML.
  std::string SaveToText();
  // The same through a stream: reads it from its position to the end / writes at its position.
  bool LoadFromStream(TXStream& stream);
  bool SaveToStream(TXStream& stream);

  // Reads the properties from `key`, then AfterLoad; false when the key cannot be read.
  bool LoadFromRegistry(IXRegistry& hive, std::string_view key);
  // BeforeSave, then writes every stored property under `key` in one transaction; false
  // (and the store unchanged) when that fails.
  bool SaveToRegistry(IXRegistry& hive, std::string_view key);
  // Reset, then LoadFromRegistry; false on failure or exception, keeping what was read.
  bool Load(IXRegistry& hive, std::string_view key);

  // Nestable; the outermost EndUpdate calls Changed.
  void BeginUpdate() { ++UpdateCount_; }
  void EndUpdate();
  // Raises TXChangedAspect on the observable.
  virtual void Changed();

  // Published: Tag.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 private:
  int UpdateCount_ = 0;
  TXOwned<TXObservable> Observable_;
};

class TXIni : public TXCustomIni {
 public:
  std::string DocType;
  int32_t DocVer = 0;
  uint32_t lgID = 9;

  // Back to the default language.
  void Reset() override;

  // Published: Tag, DocType, DocVer, lgID.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};
