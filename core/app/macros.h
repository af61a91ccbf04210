// Path macros: the expander list and the expansion of "<pf>", "<exe>", "<now>" and friends.
#pragma once

#include <string>
#include <string_view>

#include "core/object/date_time.h"

// Turns a text into the text with its own macros replaced; `object` is the registrant.
using TXMacroExpanderFunc = std::string (*)(const std::string& text, void* object);

// Appends the pair (function, object) to the process-wide expander list.
void AddMacroExpander(TXMacroExpanderFunc function, void* object);
// Removes the pair (function, object); nothing when it is not registered.
void RemoveMacroExpander(TXMacroExpanderFunc function, void* object);

// Runs every expander in registration order, then the "<now>", "<low>", "<up>",
// "<short>" and "<reg>" steps. Never fails; unknown macros stay as written.
std::string ExpandPathMacros(const std::string& text);
// The same with the clock reading that "<now>" uses given.
std::string ExpandPathMacrosAt(const std::string& text, TXDateTime now);

// Replaces every occurrence of `macro` (case-sensitive) by `value`.
std::string ReplaceMacro(std::string text, std::string_view macro, std::string_view value);
// The "<now>" stamp: the day serial, ".", and the time of day in ten-thousandths of a
// day, truncated, without leading zeros (00:30 gives ".208").
std::string NowStamp(TXDateTime now);
// The "<reg>" rule: every character outside space, !#*-.:_, digits and ASCII letters
// becomes "_"; a multi-byte UTF-8 character becomes one "_".
std::string RegistrySafe(std::string_view text);
// Removes blanks and control characters (code ≤ 32) at both ends.
std::string TrimControls(std::string_view text);
