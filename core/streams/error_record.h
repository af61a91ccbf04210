// The per-thread error record: how failures travel between components.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/object/code_set.h"

// Framework-wide codes; every other code belongs to the component recording it.
inline constexpr int32_t errNone = 0;
inline constexpr int32_t errCancelled = 1;
inline constexpr int32_t errNoInformation = 3;

struct TXErrorData {
  int32_t Code = 0;
  int32_t SystemCode = 0;
  std::string Text;
  // The thread's error policy: codes CheckError raises for (0 = every code).
  TXCodeSet StopCodes;

  // Code, system code and text to zero; the policy stays.
  void Clear();
  static TXErrorData Make(int32_t code, int32_t systemCode, std::string text);
};

// The one exception of the facility; what() is the decimal code.
class EXError : public std::runtime_error {
 public:
  explicit EXError(int32_t code);
  int32_t Code() const { return Code_; }

 private:
  int32_t Code_;
};

// Thread ids as the table keys them (kernel thread ids).
uint32_t CurrentThreadId();
uint32_t MainThreadId();

// Operations on the calling thread's record (see ErrorRecordFor).
void ClearError();
TXErrorData GetError();
int32_t GetErrorCode();
std::string GetErrorText();
void SetError(int32_t code, int32_t systemCode = 0, const std::string& text = {}, bool raise = false);
void SetErrorIfNone(int32_t code, int32_t systemCode = 0, const std::string& text = {},
                    bool raise = false);
void SetOrClearError(bool ok, int32_t code, int32_t systemCode = 0, bool raise = false,
                     const std::string& text = {});
void SetErrorUnlessOk(bool ok, int32_t code, int32_t systemCode = 0, bool raise = false,
                      const std::string& text = {});
// Raises EXError when the record's code is one the thread's policy names.
void CheckError();
// Raises the record's code; a record without error gets code 3 first.
[[noreturn]] void RaiseError();
void SetErrorPolicy(TXCodeSet stopCodes);

void RegisterErrorThread(uint32_t threadId);
void UnregisterErrorThread(uint32_t threadId);
// Code run by the main thread on a background thread's behalf records into that thread's record.
void SetErrorDelegate(uint32_t threadId);
void ClearErrorDelegate();

// Shutdown: after this every operation does nothing and reads report code 3.
// Waits `pauseMs` so threads still inside an operation can leave, then empties the table.
void CloseErrorTable(int pauseMs = 100);
bool IsErrorTableClosing();
