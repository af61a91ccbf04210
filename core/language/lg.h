// The current language: the word table and data items of the selected pack, the text
// lookup, and the localisation callbacks that re-text windows after a change.
//
// Threads: the current language is one object for the whole process. It is changed only
// on the main thread, and only while no recovery thread runs (languages are selected at
// start-up, before the engine starts work). A change of the current language, and any
// change of the callbacks, asked for on another thread is refused and does nothing.
// Lookups (GetText, CurrentLgID) may come from any thread, for example the log lines of
// the card-image thread; they take a shared lock, so a text is never read half-written.
// GetData hands out a reference and is for the main thread only.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/language/text_id.h"
#include "core/persistence/persistent.h"
#include "core/persistence/stream_object.h"
#include "core/streams/stream.h"

// A named data item of a pack (a help or licence document).
class TXBI : public TXStreamItem {
 public:
  // The name the item is looked up by ("lyxhelp").
  std::string Name;

  // Published: Data, Name.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Makes `to` a copy of `from`, its data from the start.
void CopyItem(const TXBI& from, TXBI& to);

// The data items of a pack.
using TXBCollection = TXTypedCollection<TXBI>;

// One entry of the word table: a text id and its text in encoded form.
struct TXWord {
  TXTextID ID = 0;
  std::string Value;
};
// The word table, in the order the lines were read.
using TXW = std::vector<TXWord>;

// The symbols of the word encoding: digits 0 to 9, then the letters for 10 to 35.
inline constexpr std::string_view kLgAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The encoded form of a UTF-8 text: two symbols per byte, more significant first.
std::string EncodeLgText(std::string_view text);
// The bytes of an encoded text. A trailing single symbol is ignored; a symbol outside the
// alphabet counts as -1 and only the low 8 bits of a pair are kept, so decoding never fails.
std::string DecodeLgText(std::string_view encoded);
// One word-text line: eight upper-case hex digits, "=", the encoded text, CR LF.
std::string LgWordLine(TXTextID id, std::string_view text);

class TXLg : public TXPersistent {
 public:
  TXLg() = default;

  // The text of `id`; empty when the id is unknown. Ids with bit 31 clear get each
  // "#13#10" replaced by CR LF. Invalid UTF-8 comes out as U+FFFD. Any thread.
  std::string GetText(TXTextID id) const;
  // The bytes of the data item named `name` (letter case ignored); a shared empty
  // stream, not to be changed, when there is none. Main thread only.
  const TXMemoryStream& GetData(std::string_view name) const;
  // The decimal value of text 1, the pack's language id; 0 when missing or not a number.
  uint32_t CurrentLgID() const;
  // Appends the lines of a word text (from position 0 when `rewind`); the table is not
  // cleared. A byte-order mark selects UTF-8 or UTF-16; without one the text is UTF-8.
  void LoadWords(TXStream& stream, bool rewind);
  // Appends a data item with a copy of `bytes` (from position 0); null when the bytes
  // cannot be read, and then no item is left behind.
  TXBI* AddData(const std::string& name, const std::string& dataClass, TXStream& bytes);
  // Empties the word table and the data items.
  void Clear() override;

  // The word table, in load order.
  const TXW& Words() const { return Words_; }
  // The data items.
  const TXBCollection& Data() const { return Data_; }
  // When set, a change of the current language notifies the localisation callbacks.
  bool NotifyEnabled = true;

 protected:
  // Copies word table, data items and notify flag from another TXLg.
  bool AssignFrom(const TXObject& source) override;

 private:
  // False when this is the current language and the caller is not the main thread.
  bool MayChange() const;
  void NotifyIfCurrent();

  mutable std::shared_mutex Lock_;
  TXW Words_;
  // The first entry of each id: the first of two equal ids wins.
  std::unordered_map<TXTextID, size_t> First_;
  TXBCollection Data_;
};

// The process-wide current language; empty until a pack is selected.
TXLg& CurrentLanguage();

// A localisation callback: `code` is called with `data` (an object, or null for a plain
// procedure). A pair is registered once.
using TXLocalizeCode = void (*)(void* data);

// Registers the pair unless it is there already, then calls it once unless suspended.
void AddLocalizeProc(TXLocalizeCode code, void* data = nullptr);
// Unregisters the pair.
void RemoveLocalizeProc(TXLocalizeCode code, void* data = nullptr);
// Holds notifications back (a flag, not a counter).
void BeginLanguageUpdate();
// Lets notifications through again, and notifies when `notify`.
void EndLanguageUpdate(bool notify);
// True while notifications are held back.
bool LanguageUpdateSuspended();
// Calls every registered pair in registration order, unless suspended. A callback that
// throws ends the round (the ones after it are not called); false then.
bool NotifyLanguageChanged();

namespace lg_detail {
template <class M>
struct TXMethodClass;
template <class C>
struct TXMethodClass<void (C::*)()> {
  using Class = C;
};
template <auto Method>
void CallLocalizeMethod(void* data) {
  (static_cast<typename TXMethodClass<decltype(Method)>::Class*>(data)->*Method)();
}
}  // namespace lg_detail

// Registers `object->*Method()` as a localisation callback.
template <auto Method, class C>
void AddLocalizeMethod(C* object) {
  AddLocalizeProc(&lg_detail::CallLocalizeMethod<Method>, object);
}
// Unregisters `object->*Method()`.
template <auto Method, class C>
void RemoveLocalizeMethod(C* object) {
  RemoveLocalizeProc(&lg_detail::CallLocalizeMethod<Method>, object);
}
