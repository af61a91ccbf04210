// Fuzzes the uninstall log reader: any bytes load or fail, never crash or hang.
#include <cstddef>
#include <cstdint>

#include "core/streams/error_record.h"
#include "uninstall/install_filer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TXMemoryStream stream(std::vector<uint8_t>(data, data + size));
  auto undo = Make<TXUndo>();
  LoadObjectFromStream([] { return std::make_unique<TXInstallFiler>(); }, *undo, stream);
  ClearError();
  return 0;
}
