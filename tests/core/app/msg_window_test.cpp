/*
 * Tests the message window through which the application answers requests. Its window procedure
 * turns activation codes, copy-data and other messages into hook calls. HookMessage turns posted
 * activations into engine aspects, and Receive hands a request from any thread to the main thread
 * and waits for a status and a result. The fixture sets the application title before it makes the
 * window, which then reports that title and becomes the application's message window and the
 * active one. Further tests cover where exceptions go and the byte encoding of requests and
 * replies.
 */
#include "core/app/msg_window.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/app/core_app.h"
#include "core/app/msg_protocol.h"
#include "core/app/tarn_app.h"
#include "core/object/aspects.h"
#include "core/object/notification.h"

namespace {

class MsgWindowTest : public ::testing::Test {
 protected:
  MsgWindowTest() {
    App.SetTitle("Brindle Lyx");
    Window = Make<TXMsgWindow>();
    Window->OnTerminate = [this] { Log.push_back("terminate"); };
    // Logs every message that reaches this hook. Only 1234 is handled here, with the result 77,
    // which the window procedure then returns.
    Window->OnXMessage = [this](TXWindowMessage& m, bool& handled) {
      Log.push_back("x " + std::to_string(m.Msg) + " " + std::to_string(m.WParam));
      if (m.Msg == 1234) {
        handled = true;
        m.Result = 77;
      }
    };
    // Logs the sender's identifier together with the copy-data text and code.
    Window->OnWMCopyData = [this](int64_t sender, const std::string& text, uint64_t code) {
      Log.push_back("copy " + std::to_string(sender) + " " + text + " " + std::to_string(code));
    };
    Window->Events.OnBringToFront = [this] { Log.push_back("front"); };
  }

 public:
  // Observer for engine aspects. It logs the aspect's class name and, for the two activation
  // aspects that carry a Value, that value as well.
  void Seen(IXNotification& n) {
    std::string line = std::string(n.GetAspect()->ClassOf().Name);
    if (auto* a = dynamic_cast<TXAppCustomActivateAspect*>(n.GetAspect()))
      line += " " + std::to_string(a->Value);
    if (auto* a = dynamic_cast<TXAppOpenAspect*>(n.GetAspect())) line += " " + std::to_string(a->Value);
    Log.push_back(line);
  }

 protected:

  // Builds a message with the number registered for the activation name, the activation code in
  // WParam and its argument in LParam. The posted flag marks it as posted rather than sent.
  TXWindowMessage Activate(int64_t wParam, int64_t lParam = 0, bool posted = false) {
    TXWindowMessage m;
    m.Msg = RegisterWindowMessage(kActivateApplicationMessage);
    m.WParam = wParam;
    m.LParam = lParam;
    m.Posted = posted;
    return m;
  }

  TXPlainMainLoop Loop;
  TXTarnCoreApp Core{Loop};
  TXTarnApp App{Core, "/opt/Brindle/recoverer", nullptr};
  TXOwned<TXMsgWindow> Window;
  std::vector<std::string> Log;
};

TEST_F(MsgWindowTest, TakesTheTitleAndTheHooksAndGivesThemBack) {
  EXPECT_EQ(Window->Title(), "Brindle Lyx");
  // Making the window also registered it with the application and as the active window.
  EXPECT_EQ(Window->WindowClass(), "TPUtilWindow");
  EXPECT_EQ(App.MessageWindow(), Window.get());
  EXPECT_EQ(TXMsgWindow::Active(), Window.get());
  EXPECT_FALSE(Window->IsListening());  // no port factory installed
  {
    auto later = Make<TXMsgWindow>();
    // A newer window takes over as the active one. When it is destroyed, the active window becomes
    // null, not the earlier window.
    EXPECT_EQ(TXMsgWindow::Active(), later.get());
  }
  EXPECT_EQ(TXMsgWindow::Active(), nullptr);
  Window.reset();
  // Destroying the window unhooks it from the application.
  EXPECT_EQ(App.MessageWindow(), nullptr);
}

TEST_F(MsgWindowTest, WindowProcedureAnswersAsTheTableSays) {
  auto terminate = Activate(2);
  // Code 2 calls OnTerminate and answers 1.
  EXPECT_EQ(Window->WindowProc(terminate), 1);
  auto activate = Activate(0);
  // Code 0 goes through the generic hook, then brings the window to the front, and answers 0.
  EXPECT_EQ(Window->WindowProc(activate), 0);
  TXWindowMessage copy;
  copy.Msg = wmCopyData;
  copy.Sender = 42;
  copy.HasCopyData = true;
  copy.CopyDataCode = 1;
  // The text is cut at its first NUL, so the hook gets only "hello".
  copy.CopyData = std::string("hello\0junk", 10);
  EXPECT_EQ(Window->WindowProc(copy), 1);
  copy.CopyDataCode = 5;
  copy.CopyData = "no terminator";
  // Without a NUL the whole text is kept, and copy-data answers 1 whatever its code.
  EXPECT_EQ(Window->WindowProc(copy), 1);
  TXWindowMessage own;
  own.Msg = 1234;
  EXPECT_EQ(Window->WindowProc(own), 77);
  const std::string activateNumber = std::to_string(activate.Msg);
  EXPECT_EQ(Log, (std::vector<std::string>{"terminate", "x " + activateNumber + " 0", "front",
                                           "copy 42 hello 1", "copy 42 no terminator 5",
                                           "x 1234 0"}));
}

TEST_F(MsgWindowTest, PostedActivationRaisesItsAspectByCodeAndGoesOnToTheWindow) {
  // The cast selects the member of this fixture type for TXHandler.
  Core.Engine().SubscribeAll(TXHandler(static_cast<MsgWindowTest*>(this), &MsgWindowTest::Seen));
  Window->OnOpen = [this](int32_t v) { Log.push_back("open " + std::to_string(v)); };
  for (int64_t code : {0, 1, 2, 3}) {
    auto m = Activate(code, 9, true);
    // HookMessage returns false for every posted activation, so each message goes on. Between them
    // the four codes raise three aspects, and one code also calls the window's OnOpen with the
    // argument 9.
    EXPECT_FALSE(App.HookMessage(m));
  }
  // The window subscribed first, so its OnOpen comes before the test's own observer.
  EXPECT_EQ(Log, (std::vector<std::string>{"TXAppCustomActivateAspect 9", "open 9",
                                           "TXAppOpenAspect 9", "TXAppTerminateAspect"}));
  // Any other message goes to the message hook, which may handle it.
  Window->Events.OnMessage = [](TXWindowMessage& m, bool& handled) { handled = m.Msg == 5; };
  TXWindowMessage five;
  five.Msg = 5;
  // HookMessage returns whatever the OnMessage hook set in handled.
  EXPECT_TRUE(App.HookMessage(five));
}

TEST_F(MsgWindowTest, MessagesFromAnotherThreadRunOnTheMainThread) {
  std::thread::id handlerThread;
  Window->OnTerminate = [&] {
    handlerThread = std::this_thread::get_id();
    Loop.PostQuit(0);
  };
  TXMsgRequest request;
  request.WindowClass = "TPUtilWindow";
  request.Title = "Brindle Lyx";
  request.Message = Activate(2);
  // Receive runs on a worker thread and blocks until the main loop handles the request or 5000 ms
  // pass.
  auto answer = std::async(std::launch::async, [&] { return Window->Receive(request, 5000); });
  Loop.Run();
  // The handled status comes with the window procedure's answer to code 2.
  EXPECT_EQ(answer.get(), (std::pair<TXMsgStatus, int64_t>{TXMsgStatus::msHandled, 1}));
  EXPECT_EQ(handlerThread, std::this_thread::get_id());

  request.Title = "Other";
  // A different title is refused at once with msNotMine, without waiting for the loop.
  EXPECT_EQ(Window->Receive(request, 5000).first, TXMsgStatus::msNotMine);
  // Nobody drains the queue: the wait ends at its limit.
  request.Title = "";
  // An empty title is not refused. The request is queued and, with no drain, times out with
  // msNoResult after 50 ms.
  EXPECT_EQ(Window->Receive(request, 50).first, TXMsgStatus::msNoResult);
}

TEST_F(MsgWindowTest, ClosingReleasesASenderWaitingWithoutLimit) {
  TXMsgRequest request;
  request.Message = Activate(2);
  // The main thread spins until the request sits in the engine queue, so the window is destroyed
  // while the sender is waiting.
  auto answer =
      std::async(std::launch::async, [&] { return Window->Receive(request, kMsgWaitForever); });
  while (Core.Engine().QueuedCount() == 0) std::this_thread::yield();
  Window.reset();
  // Destroying the window ends the unlimited wait with msNoResult, and the queued request never
  // reaches OnTerminate.
  EXPECT_EQ(answer.get().first, TXMsgStatus::msNoResult);
  EXPECT_TRUE(Log.empty());
}

TEST_F(MsgWindowTest, ExceptionsGoToOnExceptionExceptTheSilentAbort) {
  std::vector<std::string> seen;
  // With no OnException hook set, the exception is dropped and never appears in seen.
  TXMsgWindow::HandleAppException(std::make_exception_ptr(std::runtime_error("dropped")));
  Window->Events.OnException = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      seen.push_back(x.what());
    }
  };
  // EXAbort is swallowed without reaching the hook.
  TXMsgWindow::HandleAppException(std::make_exception_ptr(EXAbort()));
  TXMsgWindow::HandleAppException(std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_EQ(seen, std::vector<std::string>{"boom"});
  // A throwing handler does not break the queue: the sender gets a result.
  Window->OnTerminate = [] { throw std::runtime_error("handler"); };
  TXMsgRequest request;
  request.Message = Activate(2);
  auto answer = std::async(std::launch::async, [&] { return Window->Receive(request, 5000); });
  while (Core.Engine().QueuedCount() == 0) std::this_thread::yield();
  // Delivers the queued request on this thread. The handler's exception goes to OnException rather
  // than out of ProcessPending.
  Loop.ProcessPending();
  EXPECT_EQ(answer.get().first, TXMsgStatus::msHandled);
  EXPECT_EQ(seen, (std::vector<std::string>{"boom", "handler"}));
}

TEST(MsgProtocol, RequestsSurviveTheWireAndTruncationIsRefused) {
  TXMsgRequest r;
  r.WindowClass = "TPUtilWindow";
  r.Title = "Brindle \xC3\xBC";
  r.MessageName = kActivateApplicationMessage;
  r.Message.WParam = -2;
  r.Message.LParam = 1LL << 40;
  r.Message.Posted = true;
  r.Message.HasCopyData = true;
  r.Message.CopyDataCode = 7;
  r.Message.CopyData = std::string("a\0b", 3);
  r.WaitMs = 5000;
  const auto bytes = EncodeMsgRequest(r);
  // The encoded request begins with the body length as four little-endian bytes.
  const uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  ASSERT_EQ(length, bytes.size() - 4);
  const auto back = DecodeMsgRequest(bytes.data() + 4, length);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Title, r.Title);
  // The message travels by its name, so the decoded number is the one registered in this process.
  EXPECT_EQ(back->Message.Msg, RegisterWindowMessage(kActivateApplicationMessage));
  EXPECT_EQ(back->Message.WParam, -2);
  EXPECT_EQ(back->Message.LParam, 1LL << 40);
  EXPECT_TRUE(back->Message.Posted);
  EXPECT_EQ(back->Message.CopyData, r.Message.CopyData);
  EXPECT_EQ(back->Message.CopyDataCode, 7u);
  EXPECT_EQ(back->WaitMs, 5000u);
  // Every shorter prefix of the body is refused.
  for (uint32_t n = 0; n < length; ++n)
    EXPECT_FALSE(DecodeMsgRequest(bytes.data() + 4, n)) << n;
  // A raw number in the registered range belongs to another process.
  TXMsgRequest raw;
  raw.Message.Msg = 0xC001;
  const auto rawBytes = EncodeMsgRequest(raw);
  // A number at or above the registered range with no name is refused.
  EXPECT_FALSE(DecodeMsgRequest(rawBytes.data() + 4, rawBytes.size() - 4));
  const auto reply = EncodeMsgReply(TXMsgStatus::msHandled, -5);
  EXPECT_EQ(DecodeMsgReply(reply.data(), reply.size()),
            (std::pair<TXMsgStatus, int64_t>{TXMsgStatus::msHandled, -5}));
}

TEST(MsgProtocol, DamagedRequestsNeverReadOutOfBounds) {
  TXMsgRequest r;
  r.Title = "Brindle";
  r.MessageName = kActivateApplicationMessage;
  r.Message.CopyData = "data";
  const auto good = EncodeMsgRequest(r);
  // A fixed-seed linear congruential generator, so the 5000 damaged inputs are the same on every
  // run.
  uint32_t seed = 12345;
  for (int round = 0; round < 5000; ++round) {
    std::vector<uint8_t> bytes(good.begin() + 4, good.end());
    for (int flips = 0; flips < 3; ++flips) {
      seed = seed * 1103515245 + 12345;
      // Overwrites a byte chosen from the seed's middle bits with the seed's top byte.
      bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
    }
    const auto decoded = DecodeMsgRequest(bytes.data(), bytes.size());
    if (decoded) {
      // A decoded request must not hold more string bytes than the input it came from.
      EXPECT_LE(decoded->Title.size() + decoded->Message.CopyData.size(), bytes.size());
    }
  }
}

TEST(MsgProtocol, RegisteredNumbersAreStablePerName) {
  const uint32_t a = RegisterWindowMessage("BrindleTestA");
  // Registered numbers start at 0xC000. The same name always gives the same number, and that
  // number maps back to its name.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("BrindleTestA"), a);
  EXPECT_NE(RegisterWindowMessage("BrindleTestB"), a);
  EXPECT_EQ(RegisteredMessageName(a), "BrindleTestA");
  // An empty name registers nothing and gives 0.
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

}  // namespace
