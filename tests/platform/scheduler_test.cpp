/*
 * Starts coroutine sequences and delayed calls on a component, steps a world by fixed frames, and
 * checks when they resume and what ends them. Coroutines append a string to a trace as they pass
 * each wait, so comparing the trace after a known number of frames shows both timing and order.
 * Most tests share the fixture's world and host component, while the table of waits builds a new
 * world per case. Nothing advances between calls to the world's Frame, so a test can change a flag
 * and know that the next frame is the first to see it.
 */
#include "platform/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/world.h"

namespace carrom {
namespace {

// The expected frame numbers and counts below are worked out from this step, so changing it means
// recalculating them.
constexpr double kFrame = 1.0 / 60.0;

struct Host : Component {};

class SchedulerTest : public ::testing::Test {
 protected:
  // Declared before the world so that it is destroyed after it: sequences still waiting at the end
  // of a test hold pointers or references to this vector. The members below also depend on their
  // order, as each initialiser uses the one before.
  std::vector<std::string> trace;
  World world;
  Entity* entity = world.CreateEntity("host");
  Host* host = entity->AddComponent<Host>();
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }
};

Task Steps(std::vector<std::string>* t) {
  t->push_back("begin");
  co_await WaitForEndOfFrame{};
  t->push_back("after end of frame");
  co_await WaitForSeconds{0.5f};
  t->push_back("after half a second");
}

TEST_F(SchedulerTest, RunsToFirstWaitAtOnce) {
  // No frame is run here, so "begin" can only come from StartTask itself running the body up to
  // its first co_await.
  host->StartTask(Steps(&trace));
  EXPECT_EQ(trace, std::vector<std::string>{"begin"});
}

// Each wait, with the frame it must resume in (frames counted from 1, at 1/60 s).
struct WaitCase {
  const char* name;
  std::function<Task(std::vector<std::string>*)> make;
  int resumeFrame;
};

Task AwaitNextFrame(std::vector<std::string>* t) {
  co_await WaitForNextFrame{};
  t->push_back("done");
}
Task AwaitEndOfFrame(std::vector<std::string>* t) {
  co_await WaitForEndOfFrame{};
  t->push_back("done");
}
Task AwaitFixed(std::vector<std::string>* t) {
  co_await WaitForFixedUpdate{};
  t->push_back("done");
}
Task AwaitSeconds(std::vector<std::string>* t) {
  co_await WaitForSeconds{0.1f};  // six frames of 1/60
  t->push_back("done");
}

TEST_F(SchedulerTest, EachWaitResumesWhenItShould) {
  const WaitCase cases[] = {
      {"next frame", AwaitNextFrame, 1},  // started before frame 1: resumes after its Update
      {"end of frame", AwaitEndOfFrame, 1},
      {"physics step", AwaitFixed, 2},    // the first 0.02 s step falls in frame 2
      {"seconds", AwaitSeconds, 6},
  };
  for (const auto& c : cases) {
    // A new world per case keeps the frame count starting at 1 and stops a step remainder carrying
    // over. For the physics step, frame 1 reaches 0.0167 s, short of 0.02, and frame 2 reaches
    // 0.0333 s.
    World w;
    Host* h = w.CreateEntity("h")->AddComponent<Host>();
    std::vector<std::string> t;
    h->StartTask(c.make(&t));
    // Zero means not resumed yet and also ends up as the result if ten frames pass without a
    // resume, which matches no expected frame.
    int resumed = 0;
    for (int f = 1; f <= 10 && !resumed; ++f) {
      w.Frame(kFrame);
      if (!t.empty()) resumed = f;
    }
    EXPECT_EQ(resumed, c.resumeFrame) << c.name;
  }
}

TEST_F(SchedulerTest, UntilAndWhileFollowTheirCondition) {
  bool flag = false;
  // A coroutine lambda reaches its captures through the closure object, not through copies in the
  // coroutine frame. The closure therefore needs a name and must outlive each resume; calling a
  // temporary lambda would leave the captures dangling.
  auto until = [&]() -> Task {
    co_await WaitUntil{[&] { return flag; }};
    trace.push_back("until");
  };
  auto whileHeld = [&]() -> Task {
    co_await WaitWhile{[&] { return !flag; }};
    trace.push_back("while");
  };
  host->StartTask(until());
  host->StartTask(whileHeld());
  Frames(3);
  EXPECT_TRUE(trace.empty());
  flag = true;
  Frames(1);
  // Both conditions turn on the same flag and release in the same frame, so the order of the
  // entries is the order the tasks were started.
  EXPECT_EQ(trace, (std::vector<std::string>{"until", "while"}));
}

// Enough captures that the predicate no longer fits in place and lives on the heap.
Task WaitForAll(const bool* a, const bool* b, const bool* c, std::vector<std::string>* t) {
  co_await WaitUntil{[a, b, c] { return *a && *b && *c; }};
  t->push_back("all");
  // Reached in the same frame as "all", with one entry in the trace and three true flags, so the
  // condition holds and the task suspends. Clearing one flag then releases it.
  co_await WaitWhile{[a, b, c, t] { return *a && *b && *c && t->size() < 2; }};
  t->push_back("not all");
}

TEST_F(SchedulerTest, PredicatesWithSeveralCapturesSurviveTheWait) {
  bool a = true, b = true, c = false;
  host->StartTask(WaitForAll(&a, &b, &c, &trace));
  Frames(2);
  EXPECT_TRUE(trace.empty());
  c = true;
  Frames(1);
  EXPECT_EQ(trace, std::vector<std::string>{"all"});
  b = false;
  Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"all", "not all"}));
}

// The awaitable owns its condition by value: awaited again it waits again, a copy of it waits
// on its own, and one that is never awaited leaves nothing behind (the sanitiser's leak check).
TEST_F(SchedulerTest, AnAwaitableWaitsEachTimeItIsAwaitedAndItsCopiesToo) {
  bool flag = false;
  auto t = [&]() -> Task {
    WaitUntil up{[&] { return flag; }};
    auto copy = up;
    co_await up;
    trace.push_back("first");
    // Without this reset the condition would still be true and the second co_await would pass
    // straight through.
    flag = false;
    co_await up;
    trace.push_back("second");
    // The flag is still true after the second wait, so this one does not suspend and "second" and
    // "copy" land in the same frame.
    co_await copy;
    trace.push_back("copy");
  };
  auto never = [&]() -> Task {
    WaitWhile held{[&] { return !flag; }};
    // The flag is false when this task starts, so it finishes with the awaitable built but not
    // awaited.
    if (!flag) co_return;
    co_await held;
  };
  host->StartTask(never());
  host->StartTask(t());
  Frames(2);
  EXPECT_TRUE(trace.empty());
  flag = true;
  Frames(1);
  EXPECT_EQ(trace, std::vector<std::string>{"first"});
  Frames(2);
  EXPECT_EQ(trace, std::vector<std::string>{"first"}) << "the second wait on the same awaitable waits";
  flag = true;
  Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second", "copy"}));
}

TEST_F(SchedulerTest, ConditionAlreadyTrueDoesNotSuspend) {
  auto t = [&]() -> Task {
    co_await WaitUntil{[] { return true; }};
    trace.push_back("through");
  };
  host->StartTask(t());
  // No frame has run: the condition is tested before suspending, so the body completes inside
  // StartTask.
  EXPECT_EQ(trace, std::vector<std::string>{"through"});
}

TEST_F(SchedulerTest, StopByHandleLeavesOthersRunning) {
  // The tag is taken by value so that it lives in the coroutine frame; the loop reads it long
  // after the caller's temporary string is gone.
  auto tick = [&](std::string tag) -> Task {
    for (;;) {
      co_await WaitForNextFrame{};
      trace.push_back(tag);
    }
  };
  TaskHandle a = host->StartTask(tick("a"));
  host->StartTask(tick("b"));
  Frames(1);
  host->StopTask(a);
  EXPECT_FALSE(world.scheduler().IsRunning(a));
  trace.clear();
  Frames(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"b", "b"}));
  host->StopAllTasks();
  trace.clear();
  Frames(2);
  EXPECT_TRUE(trace.empty());
}

TEST_F(SchedulerTest, SequenceThatStopsItselfEndsCleanly) {
  auto t = [&]() -> Task {
    co_await WaitForNextFrame{};
    trace.push_back("before stop");
    // The body is still executing when it stops its own owner's tasks. Destroying a coroutine that
    // is not suspended is undefined behaviour, so its frame has to last until the next co_await,
    // from which it must not resume.
    host->StopAllTasks();
    co_await WaitForNextFrame{};
    trace.push_back("after stop");
  };
  host->StartTask(t());
  Frames(3);
  EXPECT_EQ(trace, std::vector<std::string>{"before stop"});
}

TEST_F(SchedulerTest, DeactivationEndsSequencesAndCallsButDisablingDoesNot) {
  auto forever = [&]() -> Task {
    for (;;) {
      co_await WaitForNextFrame{};
      trace.push_back("seq");
    }
  };
  host->StartTask(forever());
  host->InvokeRepeating("Tick", 0, 0.01f, [&] { trace.push_back("call"); });
  // Disables only the component; its entity stays active, so both the sequence and the repeating
  // call carry on.
  host->SetEnabled(false);
  Frames(1);
  EXPECT_NE(std::count(trace.begin(), trace.end(), "seq"), 0);
  EXPECT_NE(std::count(trace.begin(), trace.end(), "call"), 0);
  host->SetEnabled(true);

  entity->SetActive(false);
  EXPECT_EQ(world.scheduler().RunningCount(host), 0);
  EXPECT_FALSE(host->IsInvoking("Tick"));
  // Reactivating does not bring back what deactivation ended, so the trace stays empty for the
  // next three frames.
  entity->SetActive(true);
  trace.clear();
  Frames(3);
  EXPECT_TRUE(trace.empty());
  // An inactive entity cannot start new ones either.
  entity->SetActive(false);
  // The returned handle tests false when the task was refused.
  EXPECT_FALSE(host->StartTask(forever()));
}

TEST_F(SchedulerTest, ParentDeactivationEndsChildSequences) {
  Entity* child = world.CreateEntity("child", entity);
  Host* ch = child->AddComponent<Host>();
  ch->StartTask(AwaitSeconds(&trace));
  // Confirms the sequence is waiting before the parent is switched off, so the zero afterwards can
  // only come from the deactivation.
  ASSERT_EQ(world.scheduler().RunningCount(ch), 1);
  entity->SetActive(false);
  EXPECT_EQ(world.scheduler().RunningCount(ch), 0);
}

TEST_F(SchedulerTest, DelayedCallsByName) {
  host->Invoke("Once", 0.1f, [&] { trace.push_back("once"); });
  host->Invoke("Cancelled", 0.1f, [&] { trace.push_back("cancelled"); });
  host->InvokeRepeating("Rep", 0.05f, 0.05f, [&] { trace.push_back("rep"); });
  EXPECT_TRUE(host->IsInvoking("Once"));
  host->CancelInvoke("Cancelled");
  Frames(7);  // 0.1167 s
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "once"), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "cancelled"), 0);
  // Calls fall due at 0.05 s and 0.10 s; the third, at 0.15 s, lies beyond the seven frames.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "rep"), 2);
  EXPECT_FALSE(host->IsInvoking("Once"));
  // Without a name it cancels what is left, here the repeating call, which would otherwise fire
  // about ten more times in the next 30 frames.
  host->CancelInvoke();
  trace.clear();
  Frames(30);
  EXPECT_TRUE(trace.empty());
}

TEST_F(SchedulerTest, TimeScaleStretchesWaits) {
  world.time().timeScale = 0.1f;
  auto wait = [&]() -> Task {
    co_await WaitForSeconds{0.5f};
    trace.push_back("done");
  };
  host->StartTask(wait());
  Frames(290);  // 4.83 wall seconds = 0.483 scaled
  EXPECT_TRUE(trace.empty());
  // Brings the total to 310 frames, or 0.517 scaled seconds. The wait ends near frame 300, so the
  // ten-frame margin on either side keeps rounding from deciding the result.
  Frames(20);
  EXPECT_EQ(trace, std::vector<std::string>{"done"});
}

TEST_F(SchedulerTest, DestroyedOwnerTakesItsSequencesAlong) {
  auto late = [&]() -> Task {
    co_await WaitForSeconds{0.05f};
    trace.push_back("should not run");
  };
  host->StartTask(late());
  world.Destroy(entity);
  // Ten frames cover 0.167 s, well past the 0.05 s wait, so a surviving sequence would have shown
  // up in the trace.
  Frames(10);
  EXPECT_TRUE(trace.empty());
}

}  // namespace
}  // namespace carrom
