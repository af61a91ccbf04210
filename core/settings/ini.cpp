// Settings components: loading and saving through the registry and object XML.
#include "core/settings/ini.h"

#include "core/object/aspects.h"
#include "core/object/notification.h"
#include "core/persistence/object_xml.h"
#include "core/settings/registry_object.h"

TXCustomIni::TXCustomIni() : Observable_(Make<TXObservable>()) {}

// AfterLoad runs even when ReadObjectXml fails, so the hook also sees partly read settings; only
// the return value reports the failure.
bool TXCustomIni::LoadFromText(std::string_view xml) {
  const bool read = ReadObjectXml(xml, *this);
  AfterLoad();
  return read;
}

std::string TXCustomIni::SaveToText() {
  BeforeSave();
  return WriteObjectXml(*this, TXObjectXmlFormat{"  "});
}

bool TXCustomIni::LoadFromStream(TXStream& stream) {
  std::string text;
  char buffer[4096];
  // Reads 4096-byte chunks until Read returns zero or less, so an error simply ends the text
  // early.
  for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return LoadFromText(text);
}

bool TXCustomIni::SaveToStream(TXStream& stream) {
  const std::string text = SaveToText();
  // True only when one Write call takes the whole text; a short write returns false.
  return stream.Write(text.data(), static_cast<int64_t>(text.size())) == static_cast<int64_t>(text.size());
}

bool TXCustomIni::LoadFromRegistry(IXRegistry& hive, std::string_view key) {
  const bool read = ReadObjectFromRegistry(hive, key, *this);
  AfterLoad();
  return read;
}

bool TXCustomIni::SaveToRegistry(IXRegistry& hive, std::string_view key) {
  BeforeSave();
  // BeforeSave runs outside the transaction, so its changes to the object stay even when the
  // registry writes are undone.
  return hive.Transact([&] { return WriteObjectToRegistry(hive, key, *this); });
}

bool TXCustomIni::Load(IXRegistry& hive, std::string_view key) {
  // Reset first, so a value missing from the key comes back as its default; in TXIni a missing
  // lgID becomes 9.
  Reset();
  try {
    return LoadFromRegistry(hive, key);
  } catch (...) {
    return false;
  }
}

void TXCustomIni::EndUpdate() {
  // An EndUpdate at count zero is ignored rather than going negative; only the step from 1 to 0
  // raises Changed.
  if (UpdateCount_ > 0 && --UpdateCount_ == 0) Changed();
}

void TXCustomIni::Changed() {
  auto n = NewNotification<TXChangedAspect>(TXCountMode::cmCounted, this);
  Observable_->Notify(*n);
}

const TXPropertyTable& TXCustomIni::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Root<TXCustomIni>("TXCustomIni").Int32("Tag", &TXCustomIni::Tag);
  return table;
}

void TXIni::Reset() { lgID = 9; }

const TXPropertyTable& TXIni::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXIni>(TXCustomIni::Properties(), "TXIni")
                                           .String("DocType", &TXIni::DocType)
                                           .Int32("DocVer", &TXIni::DocVer)
                                           .UInt32("lgID", &TXIni::lgID);
  return table;
}
