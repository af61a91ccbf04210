// The process-wide thread error table.
#include "core/streams/error_record.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

void TXErrorData::Clear() {
  Code = 0;
  SystemCode = 0;
  Text.clear();
}

TXErrorData TXErrorData::Make(int32_t code, int32_t systemCode, std::string text) {
  TXErrorData d;
  d.Code = code;
  d.SystemCode = systemCode;
  d.Text = std::move(text);
  return d;
}

EXError::EXError(int32_t code) : std::runtime_error(std::to_string(code)), Code_(code) {}

// Uses the gettid system call, so each thread gets its kernel id, which is the key the table
// stores.
uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// The process's main thread has the process id as its thread id.
uint32_t MainThreadId() { return static_cast<uint32_t>(getpid()); }

namespace {

// One mutex guards the records and the delegate; once Closing is set, every later operation does
// nothing.
struct ErrorTable {
  std::mutex Lock;
  // A linear list searched by thread id; RegisterErrorThread skips ids already present, so it
  // keeps one entry per id.
  std::vector<std::pair<uint32_t, TXErrorData>> Records;  // insertion order
  // 0 means the main thread uses its own record.
  uint32_t Delegate = 0;
  bool Closing = false;
};

ErrorTable& Table() {
  static ErrorTable* table = new ErrorTable;  // outlives static destructors of other threads
  return *table;
}

TXErrorData* Find(ErrorTable& t, uint32_t id) {
  auto it = std::find_if(t.Records.begin(), t.Records.end(),
                         [id](const auto& r) { return r.first == id; });
  return it == t.Records.end() ? nullptr : &it->second;
}

// The record the calling thread uses; the lock must be held and the table open.
TXErrorData& RecordOfCaller(ErrorTable& t) {
  uint32_t id = CurrentThreadId();
  const uint32_t main = MainThreadId();
  // Only the main thread is redirected: with Delegate 42, the main thread uses thread 42's record
  // if that record exists.
  if (id == main && t.Delegate != 0) id = t.Delegate;
  if (TXErrorData* r = Find(t, id)) return *r;
  // A thread without its own record, or a delegate that was never registered, shares the main
  // thread's record, which is created here on first use.
  if (TXErrorData* r = Find(t, main)) return *r;
  t.Records.emplace_back(main, TXErrorData{});
  return t.Records.back().second;
}

// Runs `f` on the caller's record under the lock; returns false when closing.
template <typename F>
bool WithRecord(F&& f) {
  ErrorTable& t = Table();
  std::lock_guard guard(t.Lock);
  // When closing, f never runs, so callers keep their preset defaults, which is code 3 for
  // GetError and GetErrorCode.
  if (t.Closing) return false;
  f(RecordOfCaller(t));
  return true;
}

bool ShouldRaise(const TXErrorData& r) {
  if (r.Code == 0) return false;
  if (r.StopCodes.Contains(0)) return true;
  // A 0 in the policy stands for every code. Codes above 63 are looked up as errNoInformation, so
  // code 82 raises only when the policy holds 3.
  return r.StopCodes.Contains(r.Code > 63 ? errNoInformation : r.Code);
}

}  // namespace

void ClearError() {
  WithRecord([](TXErrorData& r) { r.Clear(); });
}

TXErrorData GetError() {
  // Starts as code 3 so that a closing table reports no information rather than success.
  TXErrorData copy = TXErrorData::Make(errNoInformation, 0, {});
  WithRecord([&](TXErrorData& r) { copy = r; });
  return copy;
}

int32_t GetErrorCode() {
  int32_t code = errNoInformation;
  WithRecord([&](TXErrorData& r) { code = r.Code; });
  return code;
}

std::string GetErrorText() {
  std::string text;
  WithRecord([&](TXErrorData& r) { text = r.Text; });
  return text;
}

void SetError(int32_t code, int32_t systemCode, const std::string& text, bool raise) {
  WithRecord([&](TXErrorData& r) {
    r.Code = code;
    r.SystemCode = systemCode;
    r.Text = text;
  });
  if (raise) throw EXError(code);
}

void SetErrorIfNone(int32_t code, int32_t systemCode, const std::string& text, bool raise) {
  int32_t current = code;
  WithRecord([&](TXErrorData& r) {
    if (r.Code == 0) {
      r.Code = code;
      r.SystemCode = systemCode;
      r.Text = text;
    }
    // Reports the code now in the record: an earlier error wins, and raise throws that earlier
    // code rather than `code`.
    current = r.Code;
  });
  if (raise) throw EXError(current);
}

void SetOrClearError(bool ok, int32_t code, int32_t systemCode, bool raise,
                     const std::string& text) {
  // Success clears the whole record, and failure overwrites any earlier error.
  if (ok)
    ClearError();
  else
    SetError(code, systemCode, text, raise);
}

void SetErrorUnlessOk(bool ok, int32_t code, int32_t systemCode, bool raise,
                      const std::string& text) {
  // Success leaves any earlier error in place.
  if (!ok) SetErrorIfNone(code, systemCode, text, raise);
}

void CheckError() {
  int32_t code = 0;
  bool raise = false;
  WithRecord([&](TXErrorData& r) {
    code = r.Code;
    raise = ShouldRaise(r);
  });
  // Throws outside the lock, so the mutex is released before the exception leaves.
  if (raise) throw EXError(code);
}

void RaiseError() {
  int32_t code = errNoInformation;
  WithRecord([&](TXErrorData& r) {
    if (r.Code == 0) r.Code = errNoInformation;
    // The thrown code is also kept in the record, so a later GetErrorCode matches the exception.
    code = r.Code;
  });
  throw EXError(code);
}

void SetErrorPolicy(TXCodeSet stopCodes) {
  WithRecord([&](TXErrorData& r) { r.StopCodes = stopCodes; });
}

void RegisterErrorThread(uint32_t threadId) {
  ErrorTable& t = Table();
  std::lock_guard guard(t.Lock);
  // A duplicate registration is ignored.
  if (t.Closing || Find(t, threadId)) return;
  t.Records.emplace_back(threadId, TXErrorData{});
}

void UnregisterErrorThread(uint32_t threadId) {
  ErrorTable& t = Table();
  std::lock_guard guard(t.Lock);
  if (t.Closing) return;
  // After removal the thread falls back to the main thread's record.
  std::erase_if(t.Records, [threadId](const auto& r) { return r.first == threadId; });
}

void SetErrorDelegate(uint32_t threadId) {
  ErrorTable& t = Table();
  std::lock_guard guard(t.Lock);
  // Accepts any id, registered or not; RecordOfCaller falls back to the main record for an unknown
  // id.
  if (!t.Closing) t.Delegate = threadId;
}

void ClearErrorDelegate() { SetErrorDelegate(0); }

void CloseErrorTable(int pauseMs) {
  ErrorTable& t = Table();
  {
    // Closing is set in its own locked step so new operations stop at once. The lock is free
    // during the pause, so threads already inside WithRecord can finish before the records are
    // dropped.
    std::lock_guard guard(t.Lock);
    // A second call returns at once, without pausing.
    if (t.Closing) return;
    t.Closing = true;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  std::lock_guard guard(t.Lock);
  t.Records.clear();
  t.Delegate = 0;
}

bool IsErrorTableClosing() {
  ErrorTable& t = Table();
  std::lock_guard guard(t.Lock);
  return t.Closing;
}
