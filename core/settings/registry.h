// The registry as the settings and the uninstaller see it: keys holding named values and
// subkeys. The store behind it lives in platform/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value types the store keeps, numbered as the registry numbers them.
enum class TXRegistryType : uint8_t {
  rtString = 1,  // text
  rtBinary = 3,  // bytes
  rtUInt32 = 4,  // 32-bit number
};

// One value's data.
struct TXRegistryValue {
  TXRegistryType Type = TXRegistryType::rtString;
  std::string Text;            // rtString
  uint32_t Number = 0;         // rtUInt32
  std::vector<uint8_t> Bytes;  // rtBinary

  static TXRegistryValue String(std::string text) { return {TXRegistryType::rtString, std::move(text), 0, {}}; }
  static TXRegistryValue UInt32(uint32_t n) { return {TXRegistryType::rtUInt32, {}, n, {}}; }
  static TXRegistryValue Binary(std::vector<uint8_t> b) { return {TXRegistryType::rtBinary, {}, 0, std::move(b)}; }
  bool operator==(const TXRegistryValue&) const = default;
};

// A named value as enumerated.
struct TXRegistryEntry {
  std::string Name;
  TXRegistryValue Value;
};

// One hive. Key paths are names joined by "\" ("Software\Brindle\Lyx7\"); empty parts are
// ignored, names compare without case and enumerate in name order. Every change is atomic;
// failures return false or nullopt and leave the reason in LastError.
class IXRegistry {
 public:
  virtual ~IXRegistry() = default;

  // True when the key exists.
  virtual bool KeyExists(std::string_view key) = 0;
  // Creates the key and its missing parents; true when it exists afterwards.
  virtual bool CreateKey(std::string_view key) = 0;
  // Deletes the key with everything below it; true when it is gone afterwards.
  virtual bool DeleteKey(std::string_view key) = 0;
  // The names of the key's subkeys in name order; nullopt when the key is missing.
  virtual std::optional<std::vector<std::string>> SubKeys(std::string_view key) = 0;
  // The key's values in name order; nullopt when the key is missing.
  virtual std::optional<std::vector<TXRegistryEntry>> Values(std::string_view key) = 0;
  // One value; nullopt when it or the key is missing.
  virtual std::optional<TXRegistryValue> ReadValue(std::string_view key, std::string_view name) = 0;
  // Writes a value, creating the key when needed.
  virtual bool WriteValue(std::string_view key, std::string_view name, const TXRegistryValue& value) = 0;
  // Deletes a value; true when it is gone afterwards.
  virtual bool DeleteValue(std::string_view key, std::string_view name) = 0;
  // Runs `changes` as one transaction: kept when it returns true, undone otherwise.
  virtual bool Transact(const std::function<bool()>& changes) = 0;
  // Why the last operation failed.
  virtual std::string LastError() const = 0;
};

// "A\B" + "C" -> "A\B\C\".
std::string JoinRegistryKey(std::string_view key, std::string_view sub);
// The names of a key path, empty parts dropped.
std::vector<std::string> SplitRegistryKey(std::string_view key);
