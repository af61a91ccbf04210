/*
 * Publishes the properties of data index entries and of the index, and gives each added entry its
 * resource position.
 */
#include "core/persistence/data_index.h"

const TXPropertyTable& TXDataIndexItem::Properties() {
  // Built once, on the first call; LgID is registered with default 0.
  static const TXPropertyTable table = TXPropertyTable::Root<TXDataIndexItem>("TXDataIndexItem")
      .String("Name", &TXDataIndexItem::Name)
      .UInt32("LgID", &TXDataIndexItem::LgID, 0)
      .Int32("Idx", &TXDataIndexItem::Idx)
      .String("XFilter", &TXDataIndexItem::XFilter);
  return table;
}

TXDataIndexItem& TXDataIndexCollection::AddEntry(const std::string& name, TXDataTarget target) {
  TXDataIndexItem& item = Add();
  item.Name = name;
  // With BaseNumber 3 the first entry gets Idx 3 and the second 4, matching resources written
  // after three fixed ones.
  item.Idx = static_cast<int32_t>(Count() - 1) + BaseNumber;
  item.Bind(target);
  return item;
}

TXDataIndexItem* TXDataIndexCollection::Find(const std::string& name) const {
  // Linear scan; with duplicate names the first match wins.
  for (size_t i = 0; i < Count(); ++i)
    if ((*this)[i].Name == name) return &(*this)[i];
  return nullptr;
}

const TXPropertyTable& TXDataIndex::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXDataIndex>(TXLocalizedPersistent::Properties(), "TXDataIndex")
          .Object("DataIndex", &TXDataIndex::DataIndex);
  return table;
}
