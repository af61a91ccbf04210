// Objects in the registry: simple published properties as string values, object properties
// as subkeys, collection items as subkeys "Item0", "Item1", ...
#pragma once

#include <string_view>

#include "core/persistence/persistent.h"
#include "core/settings/registry.h"

// Writes `object`'s stored properties under `key`, creating it; false when the key cannot be
// created or the store refuses a write.
bool WriteObjectToRegistry(IXRegistry& hive, std::string_view key, TXPersistent& object);

// Sets `object`'s properties from the values under `key` and fills its object properties
// from the subkeys; false when the key cannot be read. Values that name no property or do
// not convert to it are ignored; a collection gets one new item per subkey.
bool ReadObjectFromRegistry(IXRegistry& hive, std::string_view key, TXPersistent& object);
