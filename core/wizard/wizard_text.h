// Language texts the wizard machinery itself shows.
#pragma once

#include <cstdint>
#include <string>

// Text ids of the default button captions.
inline constexpr uint32_t txtBackButton = 0x8100257F;
inline constexpr uint32_t txtNextButton = 0x81002000;
inline constexpr uint32_t txtCancelButton = 0x8100BEF5;

// The text of `id` in the current language pack; empty for an unknown id.
std::string WizardText(uint32_t id);

// Where WizardText looks texts up; null: every id is unknown.
using TXTextLookup = std::string (*)(uint32_t id);
void SetWizardTextLookup(TXTextLookup lookup);
