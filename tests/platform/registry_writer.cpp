// A second program for the registry store tests: writes its own values and bumps a shared
// counter, each in one transaction, so a test can run two of them against one database.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry_store.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: registry_writer DATABASE WRITER COUNT\n");
    return 2;
  }
  const std::string writer = argv[2];
  const int count = std::atoi(argv[3]);
  TXRegistryOpenResult result;
  auto store = TXRegistryStore::Open(argv[1], {.Create = true, .BusyTimeoutMs = 30000}, result);
  if (store == nullptr) {
    std::fprintf(stderr, "open: %s\n", result.Error.c_str());
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    const bool ok = store->Transact([&] {
      const auto counter = store->ReadValue("Software\\Test", "Counter");
      const uint32_t n = counter ? counter->Number : 0;
      return store->WriteValue("Software\\Test", "Counter", TXRegistryValue::UInt32(n + 1)) &&
             store->WriteValue("Software\\Test\\" + writer, "V" + std::to_string(i),
                               TXRegistryValue::String(writer + std::to_string(i)));
    });
    if (!ok) {
      std::fprintf(stderr, "write %d: %s\n", i, store->LastError().c_str());
      return 1;
    }
  }
  return 0;
}
