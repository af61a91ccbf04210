/*
 * Builds the property tables that publish LgID, with default 0, for language-tagged persistent
 * objects and collection items. Each table is a function-local static, built on first use and
 * shared afterwards.
 */
#include "core/language/localized.h"

const TXPropertyTable& TXLocalizedPersistent::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Root<TXLocalizedPersistent>("TXLocalizedPersistent")
      .UInt32("LgID", &TXLocalizedPersistent::LgID, 0);
  return table;
}

const TXPropertyTable& TXLocalizedCollectionItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Root<TXLocalizedCollectionItem>("TXLocalizedCollectionItem")
          .UInt32("LgID", &TXLocalizedCollectionItem::LgID, 0);
  return table;
}
