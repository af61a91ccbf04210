// Languages for wizard tests: a word table made current as selecting a pack makes it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/language/lg.h"
#include "core/streams/stream.h"

using TXTestTexts = std::vector<std::pair<TXTextID, std::string>>;

// Makes `texts` the current language; every localisation callback runs.
inline void UseLanguage(const TXTestTexts& texts) {
  std::string words;
  for (const auto& [id, text] : texts) words += LgWordLine(id, text);
  TXMemoryStream stream(std::vector<uint8_t>(words.begin(), words.end()));
  TXLg lg;
  lg.LoadWords(stream, true);
  CurrentLanguage().Assign(lg);
}

// Leaves the process-wide language empty, without notifying anyone.
inline void ClearLanguage() {
  EndLanguageUpdate(false);
  CurrentLanguage().NotifyEnabled = true;
  CurrentLanguage().Clear();
}
