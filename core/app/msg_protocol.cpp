// Window messages between processes.
#include "core/app/msg_protocol.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Every request frame, after its length, begins with these four bytes and kVersion; decoding
// rejects anything else.
constexpr uint8_t kMagic[4] = {'B', 'R', 'N', 'M'};
constexpr uint8_t kVersion = 1;
// Bits of the flags byte, for Posted and HasCopyData.
constexpr uint8_t kPosted = 1, kCopyData = 2;

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, uint32_t>& Registry() {
  static std::map<std::string, uint32_t> names;
  return names;
}

// Atomic so the factory can be set and read from different threads; the pointer is stored, not
// owned.
std::atomic<IXMsgPortFactory*> factory{nullptr};

void PutU(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  // Little-endian, lowest byte first: 0x0102 in two bytes gives 02 01.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutString(std::vector<uint8_t>& out, const std::string& s) {
  PutU(out, s.size(), 4);
  out.insert(out.end(), s.begin(), s.end());
}

// Bounds-checked little-endian reads over the request.
struct TXReader {
  const uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
  bool Ok = true;

  uint64_t U(int bytes) {
    // Size - Pos is compared instead of Pos + bytes, so a large count cannot overflow; once Ok is
    // false every later read returns 0 or empty.
    if (!Ok || Size - Pos < static_cast<std::size_t>(bytes)) {
      Ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(Data[Pos + i]) << (8 * i);
    Pos += bytes;
    return v;
  }
  std::string String() {
    const uint64_t n = U(4);
    // The same check for the string body after its 4-byte length.
    if (!Ok || n > Size - Pos) {
      Ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(Data + Pos), n);
    Pos += n;
    return s;
  }
};

}  // namespace

uint32_t RegisterWindowMessage(const std::string& name) {
  // An empty name gives 0, the same value as a failed registration.
  if (name.empty()) return 0;
  std::lock_guard guard(RegistryLock());
  auto& names = Registry();
  if (auto it = names.find(name); it != names.end()) return it->second;
  // Numbers are handed out in order from 0xC000: the first name gets 0xC000, the second 0xC001;
  // names are never removed, so numbers stay unique, and past 0xFFFF registration returns 0.
  const uint32_t next = 0xC000 + static_cast<uint32_t>(names.size());
  if (next > 0xFFFF) return 0;
  names.emplace(name, next);
  return next;
}

std::string RegisteredMessageName(uint32_t msg) {
  std::lock_guard guard(RegistryLock());
  // Linear scan; an unregistered number gives an empty name.
  for (const auto& [name, number] : Registry())
    if (number == msg) return name;
  return {};
}

std::string CopyDataText(const std::string& block) {
  const std::size_t nul = block.find('\0');
  // "abc\0def" gives "abc"; a block without a NUL is returned whole.
  return nul == std::string::npos ? block : block.substr(0, nul);
}

// Frame: a 4-byte length counting everything after itself, then magic, version, flags, three
// length-prefixed strings, Msg, WParam, LParam, CopyDataCode, WaitMs and the copy data, all
// little-endian.
std::vector<uint8_t> EncodeMsgRequest(const TXMsgRequest& r) {
  std::vector<uint8_t> out;
  out.reserve(64 + r.WindowClass.size() + r.Title.size() + r.Message.CopyData.size());
  PutU(out, 0, 4);  // the length, filled in below
  for (uint8_t b : kMagic) out.push_back(b);
  out.push_back(kVersion);
  out.push_back((r.Message.Posted ? kPosted : 0) | (r.Message.HasCopyData ? kCopyData : 0));
  PutString(out, r.WindowClass);
  PutString(out, r.Title);
  PutString(out, r.MessageName);
  // A named message is sent with number 0; the receiver maps the name to its own number.
  PutU(out, r.MessageName.empty() ? r.Message.Msg : 0, 4);
  PutU(out, static_cast<uint64_t>(r.Message.WParam), 8);
  PutU(out, static_cast<uint64_t>(r.Message.LParam), 8);
  PutU(out, r.Message.CopyDataCode, 8);
  PutU(out, r.WaitMs, 4);
  PutString(out, r.Message.CopyData);
  const uint32_t length = static_cast<uint32_t>(out.size() - 4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(length >> (8 * i));
  return out;
}

std::optional<TXMsgRequest> DecodeMsgRequest(const uint8_t* data, std::size_t size) {
  // The input starts at the magic, not at the length prefix, so the caller strips those 4 bytes; 6
  // bytes cover magic, version and flags.
  if (size < 6 || std::memcmp(data, kMagic, 4) != 0 || data[4] != kVersion) return std::nullopt;
  TXReader in{data, size, 6};
  const uint8_t flags = data[5];
  TXMsgRequest r;
  r.WindowClass = in.String();
  r.Title = in.String();
  r.MessageName = in.String();
  r.Message.Msg = static_cast<uint32_t>(in.U(4));
  r.Message.WParam = static_cast<int64_t>(in.U(8));
  r.Message.LParam = static_cast<int64_t>(in.U(8));
  r.Message.CopyDataCode = in.U(8);
  r.WaitMs = static_cast<uint32_t>(in.U(4));
  r.Message.CopyData = in.String();
  r.Message.Posted = (flags & kPosted) != 0;
  r.Message.HasCopyData = (flags & kCopyData) != 0;
  // Any failed read, or bytes left over after the copy data, rejects the whole request.
  if (!in.Ok || in.Pos != size) return std::nullopt;
  if (!r.MessageName.empty()) {
    // The name is mapped to this process's own number, which may differ from the sender's.
    r.Message.Msg = RegisterWindowMessage(r.MessageName);
    if (r.Message.Msg == 0) return std::nullopt;
  } else if (r.Message.Msg >= 0xC000 && r.Message.Msg <= 0xFFFF) {
    return std::nullopt;  // another process's registered number means nothing here
  }
  return r;
}

std::vector<uint8_t> EncodeMsgReply(TXMsgStatus status, int64_t result) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(status));
  PutU(out, static_cast<uint64_t>(result), 8);
  return out;
}

std::optional<std::pair<TXMsgStatus, int64_t>> DecodeMsgReply(const uint8_t* data,
                                                              std::size_t size) {
  // A reply is exactly 9 bytes, the status byte and the 8-byte result; status bytes above msQueued
  // are rejected.
  if (size != 9 || data[0] > static_cast<uint8_t>(TXMsgStatus::msQueued)) return std::nullopt;
  TXReader in{data, size, 1};
  return std::pair{static_cast<TXMsgStatus>(data[0]), static_cast<int64_t>(in.U(8))};
}

void SetMsgPortFactory(IXMsgPortFactory* f) { factory.store(f); }

IXMsgPortFactory* MsgPortFactory() { return factory.load(); }
