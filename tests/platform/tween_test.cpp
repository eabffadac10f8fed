/*
 * Checks the easing curves on their own, then the number count that uses them to animate a label.
 * The count tests start an animation on a Text and advance the world in frames of 1/60 s, so a
 * duration of 0.5 s is about 30 frames. Between them they pin down when the callback runs: once on
 * completion, and not at all for a count that was replaced or lost its label.
 */
#include "platform/tween.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace carrom {
namespace {

TEST(Ease, RunsFromZeroToOneAndClampsOutside) {
  for (Ease e : {Ease::Linear, Ease::InExpo, Ease::OutQuad}) {
    EXPECT_FLOAT_EQ(Evaluate(e, 0), 0) << int(e);
    EXPECT_FLOAT_EQ(Evaluate(e, 1), 1) << int(e);
    EXPECT_FLOAT_EQ(Evaluate(e, -1), 0) << int(e);
    EXPECT_FLOAT_EQ(Evaluate(e, 2), 1) << int(e);
    float last = 0;
    // Sampled at tenths, a curve may pause but must not run backwards.
    for (int i = 1; i <= 10; ++i) {
      const float v = Evaluate(e, i / 10.0f);
      EXPECT_GE(v, last) << int(e) << " at " << i;
      last = v;
    }
  }
  EXPECT_GT(Evaluate(Ease::OutQuad, 0.5f), 0.5f);  // fast first
  EXPECT_LT(Evaluate(Ease::InExpo, 0.5f), 0.5f);   // slow first
}

class NumberTextTest : public ::testing::Test {
 protected:
  World world;
  // Needs world to be declared above it, since members are initialised in declaration order.
  Text* label = world.CreateEntity("label")->AddComponent<Text>();
  int done = 0;
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(1.0 / 60);
  }
};

TEST_F(NumberTextTest, CountsToTheTargetKeepingTheWidthAndCallsBackOnce) {
  NumberTextAnimation::Start(label, -4500, 0.5f, Ease::Linear, [&] { ++done; });
  // A third of the way through, the text already has the five characters of "-4500", sign
  // included.
  Frames(10);
  EXPECT_EQ(label->text.size(), 5u);
  EXPECT_EQ(label->text[0], '-');
  EXPECT_EQ(done, 0);
  Frames(30);
  EXPECT_EQ(label->text, "-4500");
  // Well past the end, to show that the callback does not repeat.
  Frames(30);
  EXPECT_EQ(done, 1);
}

TEST_F(NumberTextTest, ARestartReplacesTheCountAndItsCallback) {
  int first = 0;
  NumberTextAnimation::Start(label, 100, 1, Ease::OutQuad, [&] { ++first; });
  Frames(10);
  NumberTextAnimation::Start(label, 250, 0.2f, Ease::OutQuad, [&] { ++done; });
  // Long enough for the first count to have finished too, so first staying at zero shows it was
  // dropped.
  Frames(90);
  EXPECT_EQ(label->text, "250");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(done, 1);
  NumberTextAnimation::Start(label, 7, 0, Ease::OutQuad, [&] { ++done; });  // no duration: at once
  EXPECT_EQ(label->text, "7");
  EXPECT_EQ(done, 2);
}

TEST_F(NumberTextTest, ALabelDestroyedMidCountEndsItWithoutTheCallback) {
  NumberTextAnimation* a = NumberTextAnimation::Start(label, 999, 0.5f, Ease::OutQuad, [&] { ++done; });
  Frames(5);
  world.Destroy(&label->entity());
  Frames(60);
  // The animation is read after its label's entity is gone, so it must not live on that entity.
  EXPECT_FALSE(a->running());
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace carrom
