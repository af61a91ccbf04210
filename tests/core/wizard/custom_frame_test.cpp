#include "core/wizard/custom_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.h"
#include "tests/core/engine/recorder.h"
#include "tests/core/wizard/test_wizard.h"

namespace {

using Strings = std::vector<std::string>;

TEST(CustomFrameTest, LifeCycleFromConstructionToDestruction) {
  Strings log;
  TXRecorder seen;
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
  frame.reset();
  EXPECT_EQ(log, Strings{"F:finalize"});
  EXPECT_EQ(seen.Seen, (Strings{"TXHiddenAspect", "TXShownAspect", "TXShownAspect", "TXHiddenAspect",
                                "TXDestroyingAspect"}));
}

TEST(CustomFrameTest, RegisteredLocalisationIsCalledByTheLanguageLayerUntilTheFrameGoes) {
  std::vector<TXCustomFrame<TXTestPanel>*> registered;
  TXCustomFrame<TXTestPanel>::LocalizeRegistry = [&](TXCustomFrame<TXTestPanel>& f, bool add) {
    if (add) {
      registered.push_back(&f);
      f.DoLocalize();
    } else {
      std::erase(registered, &f);
    }
  };
  Strings log;
  {
    auto frame = Make<TXTestFrame>(nullptr, log, "F");
    ASSERT_EQ(registered.size(), 1u);
    for (auto* f : registered) f->DoLocalize();  // a language change
    EXPECT_EQ(log, (Strings{"F:initialize", "F:localize", "F:localize"}));
  }
  EXPECT_TRUE(registered.empty());
  TXCustomFrame<TXTestPanel>::LocalizeRegistry = nullptr;
}

TEST(CustomFrameTest, AFramesPostsTravelThroughTheEnginesQueue) {
  TXPlainMainLoop loop;
  auto engine = Make<TXEngine>(loop);
  Strings log;
  TXRecorder seen;
  auto frame = Make<TXTestFrame>(engine.get(), log, "F");
  frame->SubscribeAll(seen.Handler());
  frame->GetObservable().Post(LogLine("late"));
  EXPECT_TRUE(seen.Seen.empty());
  loop.ProcessPending();
  EXPECT_EQ(seen.Seen, Strings{"late"});
}

}  // namespace
