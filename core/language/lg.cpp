// The current language, the word encoding and the localisation callbacks.
#include "core/language/lg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <mutex>

#include "core/streams/error_record.h"

namespace {

// Digit of every byte value; -1 outside the alphabet.
constexpr std::array<int, 256> MakeDigits() {
  // Every entry starts at -1, so bytes outside the alphabet decode as -1. Each symbol's position
  // then becomes its digit, so '0' maps to 0 and 'Z' to 35.
  std::array<int, 256> d{};
  for (int& v : d) v = -1;
  for (size_t i = 0; i < kLgAlphabet.size(); ++i) d[static_cast<uint8_t>(kLgAlphabet[i])] = static_cast<int>(i);
  return d;
}
constexpr std::array<int, 256> kDigits = MakeDigits();

// Appends the code point as UTF-8.
void AppendUtf8(std::string& out, uint32_t cp) {
  // Picks the shortest UTF-8 form by range: below 0x80 one byte, below 0x800 two, below 0x10000
  // three, else four. U+FFFD falls in the three-byte case and comes out as EF BF BD.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// The bytes as valid UTF-8: each invalid sequence becomes U+FFFD, so a damaged pack
// cannot hand a window text that its toolkit would refuse.
std::string ValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The sequence length comes from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx 2,
    // 1110xxxx 3, 11110xxx 4. A continuation byte, or 0xF8 and above, gives 0 and fails.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // These are the lead byte's payload bits; each continuation byte below shifts in six more.
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len != 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by len. For example, C0 80 decodes to 0, which is below kMin[2], so it is
    // refused as overlong.
    if (ok && (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    // Only one byte is replaced and skipped, and the scan resumes at the next byte. So C0 80
    // yields two U+FFFD, because the lone 80 then fails on its own.
    if (!ok) {
      AppendUtf8(out, kReplacement);
      ++i;
      continue;
    }
    // A valid sequence is copied byte for byte, not re-encoded.
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

// UTF-16 text (little or big endian) as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  const auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // A trailing odd byte is dropped by the loop bound.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = unit(i);
    // A high surrogate combines only when a full next unit exists and is a low surrogate. For
    // example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i then skips the
    // consumed unit.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
      const uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // Anything still in the surrogate range here is unpaired: a high one without its low, or a
    // lone low.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
    AppendUtf8(out, cp);
  }
  return out;
}

// The whole word text as UTF-8, the byte-order mark removed.
std::string WordText(TXStream& stream) {
  std::string bytes;
  char buffer[65536];
  // Reads in 64 KiB chunks until Read returns zero or a negative count, so the whole remaining
  // stream is taken.
  for (;;) {
    const int64_t n = stream.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  const std::string_view v(bytes);
  // A UTF-8 mark is only stripped; text without any mark passes through unchanged as UTF-8.
  if (v.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  if (v.starts_with("\xFF\xFE")) return Utf16ToUtf8(v.substr(2), false);
  if (v.starts_with("\xFE\xFF")) return Utf16ToUtf8(v.substr(2), true);
  return bytes;
}

// "$" + key as a 32-bit hexadecimal number; 0 when it does not parse.
TXTextID ParseKey(std::string_view key) {
  // Eight hex digits exactly fill 32 bits, so longer keys are refused up front. Because the whole
  // key must be consumed, "1G" or " 1" give 0. Zero doubles as the failure value, so a key of 0
  // cannot be told from a bad one.
  if (key.empty() || key.size() > 8) return 0;
  uint32_t id = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id, 16);
  return ec == std::errc() && end == key.data() + key.size() ? id : 0;
}

// Folds ASCII letters only; every other byte must match exactly.
bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The current language and the callbacks change only on the main thread (see lg.h); a
// change asked for anywhere else is refused rather than raced.
bool OnMainThread() { return CurrentThreadId() == MainThreadId(); }

// A callback is identified by the pair of function and data, so one function can be registered
// once per object.
struct TXLocalizeEntry {
  TXLocalizeCode Code;
  void* Data;
  bool operator==(const TXLocalizeEntry&) const = default;
};

// The callbacks and the suspended flag: main thread only, like every language change.
struct TXLocalizeState {
  std::vector<TXLocalizeEntry> Entries;
  bool Suspended = false;
};

// Function-local static, so the state is built on first use by whichever caller comes first.
TXLocalizeState& Localize() {
  static TXLocalizeState state;
  return state;
}

}  // namespace

// Each byte becomes two symbols, b / 36 then b % 36. 'A' (65) gives 1 and 29, that is "1T". The
// largest byte, 255, gives "73", so the first symbol never exceeds 7.
std::string EncodeLgText(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    out += kLgAlphabet[b / 36];
    out += kLgAlphabet[b % 36];
  }
  return out;
}

std::string DecodeLgText(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size() / 2);
  // Pairs are read as hi * 36 + lo and cut to 8 bits. "1T" gives 36 + 29 = 65, which is 'A' again.
  for (size_t i = 0; i + 1 < encoded.size(); i += 2) {
    const int hi = kDigits[static_cast<uint8_t>(encoded[i])];
    const int lo = kDigits[static_cast<uint8_t>(encoded[i + 1])];
    out += static_cast<char>(static_cast<uint8_t>(hi * 36 + lo));
  }
  return out;
}

std::string LgWordLine(TXTextID id, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line(8, '0');
  // Fills the digits from the right while shifting id down four bits each step, so 0x1A becomes
  // "0000001A".
  for (int i = 7; i >= 0; --i, id >>= 4) line[static_cast<size_t>(i)] = kHex[id & 15];
  return line + "=" + EncodeLgText(text) + "\r\n";
}

// --- TXBI ---

void CopyItem(const TXBI& from, TXBI& to) {
  to.Name = from.Name;
  to.Data.Name = from.Data.Name;
  to.Data.LgID = from.Data.LgID;
  to.Data.Compressed = from.Data.Compressed;
  to.Data.DataClass = from.Data.DataClass;
  to.Data.FileName = from.Data.FileName;
  to.Data.Version = from.Data.Version;
  to.Data.Size = from.Data.Size;
  to.Data.TimeStamp = from.Data.TimeStamp;
  // The target stream is truncated and rewound so none of its old bytes survive the copy. It is
  // rewound again after writing so readers start at the beginning.
  to.Data.DataStream.SetSize(0);
  to.Data.DataStream.SetPosition(0);
  to.Data.DataStream.WriteExact(from.Data.DataStream.Bytes());
  to.Data.DataStream.SetPosition(0);
}

const TXPropertyTable& TXBI::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Derive<TXBI>(TXStreamItem::Properties(), "TXBI")
                                           .String("Name", &TXBI::Name);
  return table;
}

// --- TXLg ---

std::string TXLg::GetText(TXTextID id) const {
  std::string text;
  {
    // Decoding runs under the shared lock; the CR LF replacement below works on the local copy
    // after the lock is released.
    std::shared_lock lock(Lock_);
    const auto it = First_.find(id);
    if (it == First_.end()) return {};
    text = ValidUtf8(DecodeLgText(Words_[it->second].Value));
  }
  // Ids with bit 31 set return the decoded text untouched.
  if ((id & 0x80000000u) != 0) return text;
  std::string out;
  size_t from = 0;
  // Each "#13#10" is replaced by CR LF; for example, "a#13#10b" becomes "a", CR LF, "b".
  for (size_t at; (at = text.find("#13#10", from)) != std::string::npos; from = at + 6)
    out.append(text, from, at - from).append("\r\n");
  return out.append(text, from);
}

const TXMemoryStream& TXLg::GetData(std::string_view name) const {
  static const TXMemoryStream kEmpty;
  std::shared_lock lock(Lock_);
  // Linear search; the first item whose name matches wins.
  for (size_t i = 0; i < Data_.Count(); ++i)
    if (SameTextNoCase(Data_[i].Name, name)) return Data_[i].Data.DataStream;
  return kEmpty;
}

uint32_t TXLg::CurrentLgID() const {
  const std::string text = GetText(1);
  uint32_t id = 0;
  // The whole text must be digits: "1050" gives 1050, while "9x" or an empty text gives 0.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, 10);
  return ec == std::errc() && end == text.data() + text.size() ? id : 0;
}

void TXLg::LoadWords(TXStream& stream, bool rewind) {
  // Returns silently when this is the current language and the caller is off the main thread.
  if (!MayChange()) return;
  if (rewind) stream.SetPosition(0);
  const std::string text = WordText(stream);
  {
    std::unique_lock lock(Lock_);
    size_t from = 0;
    while (from < text.size()) {
      // A line ends at CR, LF or CR LF. A CR LF pair counts as one break, so it does not leave an
      // empty line in between.
      size_t end = text.find_first_of("\r\n", from);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + from, end - from);
      from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
      const size_t eq = line.find('=');
      // Lines with no '=', an unparsable key or key 0 are skipped; this also drops blank lines.
      if (eq == std::string_view::npos) continue;
      const TXTextID id = ParseKey(line.substr(0, eq));
      if (id == 0) continue;
      // emplace keeps an existing mapping. A repeated id still lands in Words_, but GetText keeps
      // returning the text of the first one.
      First_.emplace(id, Words_.size());
      Words_.push_back({id, std::string(line.substr(eq + 1))});
    }
  }
  // Notification runs after the unique lock is released, so callbacks that call GetText do not
  // wait on a lock this thread holds.
  NotifyIfCurrent();
}

TXBI* TXLg::AddData(const std::string& name, const std::string& dataClass, TXStream& bytes) {
  if (!MayChange()) return nullptr;
  std::unique_lock lock(Lock_);
  TXBI& item = Data_.Add();
  item.Name = name;
  item.Data.Name = name;
  item.Data.DataClass = dataClass;
  bytes.SetPosition(0);
  const int64_t size = bytes.GetSize();
  // A negative size means the length is unknown. In that case, or after a short copy, the
  // just-added item (the last one) is removed, so no partial item stays.
  if (size < 0 || item.Data.DataStream.CopyFrom(bytes, size) != size) {
    Data_.Delete(Data_.Count() - 1);
    return nullptr;
  }
  // Rewinds the copy so a reader of the item starts at byte 0.
  item.Data.DataStream.SetPosition(0);
  item.Data.Size = size;
  return &item;
}

void TXLg::Clear() {
  if (!MayChange()) return;
  // Unlike LoadWords and AssignFrom, Clear does not notify the callbacks.
  std::unique_lock lock(Lock_);
  Words_.clear();
  First_.clear();
  Data_.Clear();
}

bool TXLg::AssignFrom(const TXObject& source) {
  const auto* other = dynamic_cast<const TXLg*>(&source);
  if (other == nullptr) return false;
  // Self-assignment returns early because the scoped lock below would otherwise lock the same
  // mutex twice.
  if (other == this) return true;
  if (!MayChange()) return false;
  {
    // scoped_lock takes both mutexes with deadlock avoidance, so two objects assigning from each
    // other at once do not deadlock.
    std::scoped_lock lock(Lock_, other->Lock_);
    Words_ = other->Words_;
    First_ = other->First_;
    Data_.Clear();
    for (size_t i = 0; i < other->Data_.Count(); ++i) {
      CopyItem(other->Data_[i], Data_.Add());
    }
    NotifyEnabled = other->NotifyEnabled;
  }
  NotifyIfCurrent();
  return true;
}

// Any TXLg other than the current language may change on any thread.
bool TXLg::MayChange() const { return this != &CurrentLanguage() || OnMainThread(); }

void TXLg::NotifyIfCurrent() {
  if (NotifyEnabled && this == &CurrentLanguage()) NotifyLanguageChanged();
}

TXLg& CurrentLanguage() {
  // Never freed before the end of the process: threads and static destructors may still ask.
  static TXLg* const current = new TXLg();
  return *current;
}

// --- localisation callbacks ---

void AddLocalizeProc(TXLocalizeCode code, void* data) {
  // A null code is ignored.
  if (code == nullptr || !OnMainThread()) return;
  auto& entries = Localize().Entries;
  const TXLocalizeEntry entry{code, data};
  // A pair already registered is neither added again nor called again.
  if (std::find(entries.begin(), entries.end(), entry) != entries.end()) return;
  entries.push_back(entry);
  // The new callback is called at once so it picks up the current texts, unless notifications are
  // held back.
  if (!Localize().Suspended) code(data);
}

void RemoveLocalizeProc(TXLocalizeCode code, void* data) {
  if (!OnMainThread()) return;
  auto& entries = Localize().Entries;
  // Removing a pair that is not registered does nothing.
  std::erase(entries, TXLocalizeEntry{code, data});
}

void BeginLanguageUpdate() {
  if (OnMainThread()) Localize().Suspended = true;
}

void EndLanguageUpdate(bool notify) {
  if (!OnMainThread()) return;
  // The flag is cleared before notifying; otherwise NotifyLanguageChanged would return early
  // without calling anything.
  Localize().Suspended = false;
  if (notify) NotifyLanguageChanged();
}

bool LanguageUpdateSuspended() { return Localize().Suspended; }

bool NotifyLanguageChanged() {
  if (!OnMainThread()) return false;
  // While suspended, no callback is called, yet the result is still true.
  if (Localize().Suspended) return true;
  // A callback may add or remove callbacks; walk a snapshot and skip the ones removed.
  const std::vector<TXLocalizeEntry> round = Localize().Entries;
  for (const TXLocalizeEntry& entry : round) {
    // Callbacks added during the round are not in the snapshot, so they are not called here;
    // AddLocalizeProc has already called them once.
    const auto& live = Localize().Entries;
    if (std::find(live.begin(), live.end(), entry) == live.end()) continue;
    try {
      entry.Code(entry.Data);
    } catch (...) {
      return false;
    }
  }
  return true;
}
