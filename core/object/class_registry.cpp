/*
 * Keeps one process-wide map from class name to property table, seeded with the framework's core
 * classes on first use and guarded by a mutex. Register adds or replaces an entry, Find looks one
 * up, and Create builds an object from the table it finds.
 */
#include "core/object/class_registry.h"

#include <map>
#include <mutex>
#include <string>

#include "core/object/core_classes.h"

namespace {

struct Registry {
  std::mutex Lock;
  // The transparent comparator lets a string_view be looked up without building a std::string.
  std::map<std::string, const TXPropertyTable*, std::less<>> Classes;
};

Registry& Instance() {
  // The static initialiser runs once, so the core classes are in the map before any Register or
  // Find proceeds.
  static Registry* registry = [] {
    auto* r = new Registry;  // outlives static destructors that may still look classes up
    for (const TXPropertyTable* table : CorePersistentClasses()) r->Classes[table->ClassName()] = table;
    return r;
  }();
  return *registry;
}

}  // namespace

void TXClassRegistry::Register(const TXPropertyTable& table) {
  Registry& r = Instance();
  std::lock_guard guard(r.Lock);
  r.Classes[table.ClassName()] = &table;
}

const TXPropertyTable* TXClassRegistry::Find(std::string_view className) {
  Registry& r = Instance();
  std::lock_guard guard(r.Lock);
  const auto it = r.Classes.find(className);
  return it == r.Classes.end() ? nullptr : it->second;
}

TXOwned<TXPersistent> TXClassRegistry::Create(std::string_view className) {
  const TXPropertyTable* table = Find(className);
  return table != nullptr ? table->Create() : nullptr;
}
