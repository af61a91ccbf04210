// libFuzzer target: register arbitrary bytes as a language pack, select it and look up
// its texts; also read the bytes as a word text directly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/language/app_wizard.h"
#include "core/streams/error_record.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TXMemoryStream in(std::vector<uint8_t>(data, data + size));
  TXAppWizard wizard;
  // The identity comes from the input's own file header, so mutations get past the check.
  if (size >= 24) {
    wizard.AppID = Le32(data + 16);
    wizard.AppVer = Le32(data + 20);
  }
  if (wizard.AddLanguage(in)) {
    wizard.SelectLanguage(0);
    const TXLg& current = CurrentLanguage();
    for (const TXWord& word : current.Words()) (void)current.GetText(word.ID);
    (void)current.CurrentLgID();
    (void)current.GetData("lyxhelp");
  }
  CurrentLanguage().Clear();

  TXLg words;
  in.SetPosition(0);
  words.LoadWords(in, true);
  for (const TXWord& word : words.Words()) (void)words.GetText(word.ID | 0x80000000u), (void)words.GetText(word.ID);
  ClearError();
  return 0;
}
