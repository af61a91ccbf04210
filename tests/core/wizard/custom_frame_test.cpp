/*
 * Tests the TXCustomFrame life cycle through TXTestFrame's shared log. Construction runs
 * initialize then localize, and showing and hiding raise aspects. Destruction logs finalize and a
 * destroying aspect. Each language change localises the frame again until it is freed, and Post on
 * the frame's observable waits for the engine's main loop.
 */
#include "core/wizard/custom_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.h"
#include "tests/core/engine/recorder.h"
#include "tests/core/wizard/test_language.h"
#include "tests/core/wizard/test_wizard.h"

namespace {

using Strings = std::vector<std::string>;

TEST(CustomFrameTest, LifeCycleFromConstructionToDestruction) {
  Strings log;
  TXRecorder seen;
  // No engine is given, so notifications are delivered at once to the subscribers.
  auto frame = Make<TXTestFrame>(nullptr, log, "F");
  EXPECT_EQ(log, (Strings{"F:initialize", "F:localize"}));
  frame->SubscribeAll(seen.Handler());

  TXTestPanel one{"one"}, two{"two"};
  frame->SetVisible(false);
  frame->ShowIn(&one, TXAlign::alNone);
  frame->ShowIn(&one, TXAlign::alTop);  // same parent: no new localisation
  EXPECT_EQ(frame->WidgetAlign, TXAlign::alTop);
  frame->ShowIn(&two, TXAlign::alClient);  // a new parent while visible
  frame->Hide();
  log.clear();
  // Only destruction runs after the log is cleared, so finalize must be its only entry.
  frame.reset();
  EXPECT_EQ(log, Strings{"F:finalize"});
  EXPECT_EQ(seen.Seen, (Strings{"TXHiddenAspect", "TXShownAspect", "TXShownAspect", "TXHiddenAspect",
                                "TXDestroyingAspect"}));
}

TEST(CustomFrameTest, EveryChangeOfLanguageLocalisesTheFrameUntilItGoes) {
  Strings log;
  {
    auto frame = Make<TXTestFrame>(nullptr, log, "F");
    // Making a language current adds one more localize after the two from construction.
    UseLanguage({{"$81000001"_tx, "one"}});
    EXPECT_EQ(log, (Strings{"F:initialize", "F:localize", "F:localize"}));
  }
  log.clear();
  // The frame's scope has ended, so its localisation callback must already be unregistered.
  UseLanguage({{"$81000001"_tx, "two"}});  // must not reach the freed frame
  EXPECT_TRUE(log.empty());
  ClearLanguage();
}

TEST(CustomFrameTest, AFramesPostsTravelThroughTheEnginesQueue) {
  TXPlainMainLoop loop;
  auto engine = Make<TXEngine>(loop);
  Strings log;
  TXRecorder seen;
  auto frame = Make<TXTestFrame>(engine.get(), log, "F");
  frame->SubscribeAll(seen.Handler());
  // Posted through the engine, so the recorder sees nothing until the loop runs its pending work.
  frame->GetObservable().Post(LogLine("late"));
  EXPECT_TRUE(seen.Seen.empty());
  loop.ProcessPending();
  EXPECT_EQ(seen.Seen, Strings{"late"});
}

}  // namespace
