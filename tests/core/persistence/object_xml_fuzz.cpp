// libFuzzer target: read arbitrary text as object XML into framework objects.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/persistence/data_index.h"
#include "core/object/object_component.h"
#include "core/persistence/object_xml.h"
#include "core/persistence/stream_object.h"

// Feeds the same bytes to four XML readers and discards every result. The target only checks that
// no reader crashes on any input. The view is not null-terminated and spans exactly size bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  TXCustomSizeStreamObject object;
  ReadObjectXml(xml, object);
  TXDataIndex index;
  ObjectFromXml(xml, index);
  TXStreamCollection items;
  ReadObjectXml(xml, items);
  CreateObjectFromXml(xml);
  return 0;
}
