// libFuzzer target: open arbitrary bytes as a container and read every resource.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/persistence/container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TXMemoryStream in(std::vector<uint8_t>(data, data + size));
  TXQStream q;
  q.MaxInflatedSize = 1 << 20;
  q.OpenStream({TXOpenFlag::ocRead}, in, 0);
  for (const auto& group : q.Groups().Items())
    for (const auto& header : group->Headers)
      for (size_t i = 0; i < header->Table.size() && i < 64; ++i) {
        TXMemoryStream out;
        q.ReadResource(*header, i, out);
      }
  // Appending to what was read must not crash either.
  TXQStream a;
  if (a.OpenStream({TXOpenFlag::ocAppend, TXOpenFlag::ocRead, TXOpenFlag::ocWrite}, in, 0))
    a.AddGroup("fuzz", nullptr);
  return 0;
}
