// The process-wide registry of persistent classes: create an object by its class name.
#pragma once

#include <string_view>

#include "core/object/object.h"
#include "core/persistence/persistent.h"
#include "core/persistence/property_table.h"

class TXClassRegistry {
 public:
  // Registers a class by its table's class name; the table must outlive the registry
  // (tables are function-local statics). A second registration of a name replaces the first.
  static void Register(const TXPropertyTable& table);
  // The table registered under that exact name, or null.
  static const TXPropertyTable* Find(std::string_view className);
  // A new object of the named class, or null when it is unknown or abstract.
  static TXOwned<TXPersistent> Create(std::string_view className);
};
