/*
 * Tests the error record shared by the process. It covers setting, reading and clearing a code
 * with its system code and text. It also covers the stop-code policy that decides when CheckError
 * throws EXError, per-thread records and delegation, and the closing state. The fixture clears the
 * record and empties the policy before each test, because the record is shared. A last test checks
 * the terminating flag in a child process.
 */
#include "core/streams/error_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/engine/terminating.h"
#include "core/engine/worker_intf.h"

namespace {

class ErrorRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearError();
    SetErrorPolicy({});
  }
};

// Runs f and returns the code of any EXError it throws, or -1 if nothing is thrown. It also checks
// that what() is the code in decimal.
int32_t RaisedCode(auto&& f) {
  try {
    f();
  } catch (const EXError& e) {
    EXPECT_EQ(std::to_string(e.Code()), e.what());
    return e.Code();
  }
  return -1;
}

TEST_F(ErrorRecordTest, SetGetAndClear) {
  SetError(44, 5, "/dev/sdb1");
  TXErrorData e = GetError();
  EXPECT_EQ(e.Code, 44);
  EXPECT_EQ(e.SystemCode, 5);
  EXPECT_EQ(e.Text, "/dev/sdb1");
  EXPECT_EQ(GetErrorCode(), 44);
  EXPECT_EQ(GetErrorText(), "/dev/sdb1");
  // The policy is set before clearing to show that ClearError resets only the code, system code
  // and text.
  SetErrorPolicy({11});
  ClearError();
  e = GetError();
  EXPECT_EQ(e.Code, 0);
  EXPECT_EQ(e.SystemCode, 0);
  EXPECT_EQ(e.Text, "");
  EXPECT_TRUE(e.StopCodes.Contains(11)) << "clear keeps the policy";
}

TEST_F(ErrorRecordTest, SetErrorIfNoneKeepsAndRaisesTheEarlierCode) {
  SetErrorIfNone(31, 2, "a");
  SetErrorIfNone(33, 5, "b");
  EXPECT_EQ(GetErrorCode(), 31);
  EXPECT_EQ(GetErrorText(), "a");
  // With the raise flag, the stored code 31 is thrown, not the 33 passed in.
  EXPECT_EQ(RaisedCode([] { SetErrorIfNone(33, 5, "b", true); }), 31);
}

TEST_F(ErrorRecordTest, ConditionalSetters) {
  SetError(7);
  // SetOrClearError clears when its condition is true and sets when it is false. SetErrorUnlessOk
  // sets only on false and only when no code is already set.
  SetOrClearError(true, 9);
  EXPECT_EQ(GetErrorCode(), 0);
  SetOrClearError(false, 9, 1, false, "t");
  EXPECT_EQ(GetErrorCode(), 9);
  SetErrorUnlessOk(false, 12);
  EXPECT_EQ(GetErrorCode(), 9) << "an earlier code stays";
  ClearError();
  SetErrorUnlessOk(true, 12);
  EXPECT_EQ(GetErrorCode(), 0);
  SetErrorUnlessOk(false, 12);
  EXPECT_EQ(GetErrorCode(), 12);
  EXPECT_EQ(RaisedCode([] { SetOrClearError(false, 8, 0, true); }), 8);
}

TEST_F(ErrorRecordTest, CheckErrorFollowsThePolicy) {
  struct Case {
    TXCodeSet policy;
    int32_t code;
    int32_t raised;  // -1: passes
  };
  // A code is thrown when the policy contains it. A policy holding 0 throws any non-zero code, and
  // code 0 always passes. Code 64 passes a policy of {63}.
  const Case cases[] = {
      {{1, 11}, 44, -1}, {{1, 11}, 11, 11}, {{1, 11}, 1, 1}, {{3}, 70, 70},
      {{}, 11, -1},      {{0}, 44, 44},     {{0}, 0, -1},    {{63}, 63, 63},
      {{63}, 64, -1},
  };
  for (const Case& c : cases) {
    SetErrorPolicy(c.policy);
    SetError(c.code);
    EXPECT_EQ(RaisedCode([] { CheckError(); }), c.raised) << "code " << c.code;
  }
}

TEST_F(ErrorRecordTest, RaiseErrorNeverRaisesZero) {
  // With no code set, RaiseError records and throws 3.
  EXPECT_EQ(RaisedCode([] { RaiseError(); }), 3);
  EXPECT_EQ(GetErrorCode(), 3);
  SetError(13);
  EXPECT_EQ(RaisedCode([] { RaiseError(); }), 13);
}

TEST_F(ErrorRecordTest, UnregisteredThreadsShareTheMainRecord) {
  // A thread that never registered writes into the main record.
  std::thread([] { SetError(44, 0, "bg"); }).join();
  EXPECT_EQ(GetErrorCode(), 44);
  EXPECT_EQ(GetErrorText(), "bg");
}

TEST_F(ErrorRecordTest, RegisteredThreadHasItsOwnRecordAndDelegation) {
  std::thread([] {
    const uint32_t me = CurrentThreadId();
    // Registering gives the thread its own record. After unregistering, it reads the main record
    // again, which is still clear.
    RegisterErrorThread(me);
    SetError(21);
    EXPECT_EQ(GetErrorCode(), 21);
    UnregisterErrorThread(me);
    EXPECT_EQ(GetErrorCode(), 0) << "after unregistering it uses the main record again";
  }).join();
  EXPECT_EQ(GetErrorCode(), 0);

  uint32_t worker = 0;
  std::thread t([&] {
    worker = CurrentThreadId();
    RegisterErrorThread(worker);
  });
  t.join();
  // Once delegated, this thread's calls use the worker's record, even after the worker thread has
  // ended.
  SetErrorDelegate(worker);
  SetError(55);  // recorded into the delegate's record
  ClearErrorDelegate();
  EXPECT_EQ(GetErrorCode(), 0);
  SetErrorDelegate(worker);
  EXPECT_EQ(GetErrorCode(), 55);
  ClearErrorDelegate();
  UnregisterErrorThread(worker);
}

TEST_F(ErrorRecordTest, ClosingStopsEveryOperation) {
  SetError(12);
  // After closing, the code reads as 3 and later SetError calls are ignored. System code and text
  // read as empty, and CheckError does not throw.
  CloseErrorTable(0);
  EXPECT_TRUE(IsErrorTableClosing());
  EXPECT_EQ(GetErrorCode(), 3);
  SetError(44);
  EXPECT_EQ(GetErrorCode(), 3);
  TXErrorData e = GetError();
  EXPECT_EQ(e.Code, 3);
  EXPECT_EQ(e.SystemCode, 0);
  EXPECT_EQ(e.Text, "");
  EXPECT_NO_THROW(CheckError());
}

TEST(TerminatingFlag, StopsEveryWorkerAndNeverGoesBack) {
  // The flag starts clear. EXPECT_EXIT sets it only in a child process, so this process stays
  // unaffected, and setting it twice leaves it set.
  EXPECT_FALSE(ShouldStop(nullptr));
  EXPECT_EXIT(
      {
        SetTerminating();
        SetTerminating();
        std::exit(IsTerminating() && ShouldStop(nullptr) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
