// The progress interface: nested sections mapped to one position from 0 to 1000.
#pragma once

#include <cstdint>
#include <string>

#include "core/object/observable_intf.h"

// Every operation acts on the innermost open section.
class IXProgress : public virtual IXObservable {
 public:
  // The overall position, 0 to 1000.
  virtual int32_t GetPosition() const = 0;
  // Back to the outermost section at 0, without announcing.
  virtual void Reset() = 0;
  // Opens a named inner section covering `percent` of the current one.
  virtual void BeginSection(const std::string& name, uint8_t percent) = 0;
  // Opens an inner section covering `percent` of the current one.
  virtual void BeginSection(uint8_t percent) = 0;
  // Adds `n` units, keeping the fraction already done.
  virtual void AddMax(uint32_t n) = 0;
  // Sets the number of units; 0 is ignored.
  virtual void SetMax(uint32_t n) = 0;
  // One unit further.
  virtual void Step() = 0;
  // `n` units further (backwards when negative); 0 is ignored.
  virtual void StepBy(int32_t n) = 0;
  // To `p` percent of the section.
  virtual void SetPercent(uint8_t p) = 0;
  // To `p` thousandths of the section.
  virtual void SetPermille(uint16_t p) = 0;
  // Completes the section and returns to the enclosing one.
  virtual void EndSection() = 0;
};
