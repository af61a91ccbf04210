// System information.
#include "core/app/tarn_system.h"

#include <utility>

#include "core/app/macros.h"

namespace {
// The first system object created stays the one TarnSystem returns until its own destructor.
TXTarnSystem* living = nullptr;
}

TXTarnSystem::TXTarnSystem(TXSystemValues values) : Values_(std::move(values)) {
  if (living == nullptr) living = this;
  AddMacroExpander(&TXTarnSystem::Expander, this);
}

TXTarnSystem::~TXTarnSystem() {
  RemoveMacroExpander(&TXTarnSystem::Expander, this);
  if (living == this) living = nullptr;
}

std::string TXTarnSystem::Expand(std::string text) const {
  const TXSystemValues& v = Values_;
  // Pairs each macro with a pointer into Values_, and the loop replaces them in this order, each
  // pass on the previous result. A value holding a later macro, such as "<user>" inside Home, is
  // therefore expanded in turn, but one holding an earlier macro is not.
  const std::pair<const char*, const std::string*> order[] = {
      {"<win>", &v.Win},         {"<sys>", &v.Sys},         {"<tmp>", &v.Tmp},
      {"<pf>", &v.Pf},           {"<wpf>", &v.Wpf},         {"<home>", &v.Home},
      {"<desk>", &v.Desk},       {"<appdata>", &v.AppData}, {"<mydoc>", &v.MyDoc},
      {"<mymusic>", &v.MyMusic}, {"<mypictures>", &v.MyPictures},
      {"<com>", &v.Com},         {"<user>", &v.User}};
  for (const auto& [macro, value] : order) text = ReplaceMacro(std::move(text), macro, *value);
  return text;
}

std::string TXTarnSystem::Expander(const std::string& text, void* object) {
  // `object` is the `this` registered in the constructor.
  return static_cast<const TXTarnSystem*>(object)->Expand(text);
}

TXTarnSystem* TarnSystem() { return living; }
