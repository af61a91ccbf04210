// The status flags of a found file; they come in exclusive pairs.
#pragma once

#include <cstdint>
#include <string>

enum class TXDRFileStatusValue : uint8_t {
  drValidated = 0,
  drThnValidated = 1,  // a thumbnail was decoded from the file's bytes
  drThnError = 2,      // decoding a thumbnail failed
  drEntry = 3,         // from a live directory entry
  drDeletedEntry = 4,  // from a deleted directory entry
  drScanValid = 5,     // found by the signature scan
  drScanError = 6,
  drReassembled = 7,  // carved in pieces that lay apart on the card
};

class TXDRFileStatusSet {
 public:
  bool Contains(TXDRFileStatusValue v) const { return Bits_ & Bit(v); }
  bool Empty() const { return Bits_ == 0; }
  uint8_t Bits() const { return Bits_; }
  bool operator==(const TXDRFileStatusSet&) const = default;

  void SetThumbnailValid() { Swap(TXDRFileStatusValue::drThnValidated, TXDRFileStatusValue::drThnError); }
  void SetThumbnailError() { Swap(TXDRFileStatusValue::drThnError, TXDRFileStatusValue::drThnValidated); }
  void SetThumbnailResult(bool ok) { ok ? SetThumbnailValid() : SetThumbnailError(); }
  void SetLiveEntry() { Swap(TXDRFileStatusValue::drEntry, TXDRFileStatusValue::drDeletedEntry); }
  void SetDeletedEntry() { Swap(TXDRFileStatusValue::drDeletedEntry, TXDRFileStatusValue::drEntry); }
  void SetScanValid() { Swap(TXDRFileStatusValue::drScanValid, TXDRFileStatusValue::drScanError); }
  void SetReassembled() { Bits_ = static_cast<uint8_t>(Bits_ | Bit(TXDRFileStatusValue::drReassembled)); }
  bool IsReassembled() const { return Contains(TXDRFileStatusValue::drReassembled); }
  bool IsDeletedEntry() const { return Contains(TXDRFileStatusValue::drDeletedEntry); }

  // "[drThnValidated,drScanValid]"
  std::string ToText() const;

 private:
  static uint8_t Bit(TXDRFileStatusValue v) { return static_cast<uint8_t>(1u << static_cast<int>(v)); }
  void Swap(TXDRFileStatusValue add, TXDRFileStatusValue remove) {
    Bits_ = static_cast<uint8_t>((Bits_ | Bit(add)) & ~Bit(remove));
  }
  uint8_t Bits_ = 0;
};
