// The command line.
#include "core/app/params.h"

#include <cstddef>
#include <utility>

namespace {

// The first object created is the one TarnParams returns. Later ones are not registered while it
// lives, and only its own destructor clears it.
TXTarnParams* living = nullptr;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the first `length` characters of `a` with all of `b`, ignoring ASCII case. It is false
// when `a` is shorter or `b` is not exactly `length` long.
bool SameText(const std::string& a, std::size_t length, const std::string& b) {
  if (a.size() < length || b.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

TXTarnParams::TXTarnParams(std::vector<std::string> entries) : Entries_(std::move(entries)) {
  if (living == nullptr) living = this;
}

// A negative argc is taken as 0, giving no entries.
TXTarnParams::TXTarnParams(int argc, const char* const* argv)
    : TXTarnParams(std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0))) {}

TXTarnParams::~TXTarnParams() {
  if (living == this) living = nullptr;
}

int TXTarnParams::IndexOfSwitch(const std::string& switchName) const {
  // A colon makes it a prefix match. For example, "/out:" matches "/OUT:a.txt".
  const bool prefix = switchName.find(':') != std::string::npos;
  for (std::size_t i = 0; i < Entries_.size(); ++i) {
    const std::string& e = Entries_[i];
    if (prefix ? SameText(e, switchName.size(), switchName)
               : e.size() == switchName.size() && SameText(e, e.size(), switchName))
      return static_cast<int>(i);
  }
  return -1;
}

std::string TXTarnParams::SwitchValue(const std::string& switchName) const {
  const int i = IndexOfSwitch(switchName);
  if (i < 0) return {};
  // For an exact-match switch this is empty. For example, `/out:"a b"` with switch "/out:" yields
  // `a b` once the quotes are stripped.
  std::string value = Entries_[i].substr(switchName.size());
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

TXTarnParams* TarnParams() { return living; }
