// Whether this user may change a registry hive.
#pragma once

#include "platform/registry_store.h"

// True when the hive's database (or, before it exists, its folder) can be written.
bool CanWriteRegistryHive(TXRegistryHive hive);
