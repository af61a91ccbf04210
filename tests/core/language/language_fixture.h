// Packs for the language tests: built from pack source text by the pack compiler's reader,
// and a fixture that leaves the process-wide language empty for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/language/lg.h"
#include "tools/lgc/pack_source.h"

// A pack source with the given header values and text lines.
inline std::string PackSource(const std::string& name, uint32_t lgID, uint32_t appID, const std::string& texts,
                              uint32_t appVer = 500, const std::string& extraHeader = {}) {
  return "Name: " + name + "\nLgID: " + std::to_string(lgID) + "\nAppID: " + std::to_string(appID) +
         "\nAppVer: " + std::to_string(appVer) + "\n" + extraHeader + "\n$00000001=" + std::to_string(lgID) +
         "\n" + texts;
}

// The pack container of a source; documents are read from `folder`.
inline std::vector<uint8_t> BuildPack(const std::string& source, const std::filesystem::path& folder = ".") {
  TXPackSource parsed;
  std::string error;
  std::vector<uint8_t> pack;
  EXPECT_TRUE(ParsePackSource(source, folder, "test", parsed, error)) << error;
  EXPECT_TRUE(WritePack(parsed, pack, error)) << error;
  return pack;
}

// Every test starts and ends with an empty current language and no suspended updates.
class LanguageTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    EndLanguageUpdate(false);
    CurrentLanguage().NotifyEnabled = true;
    CurrentLanguage().Clear();
  }
};
