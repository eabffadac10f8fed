/*
 * Drives the frame clock and the small vector and rotation helpers with known inputs and compares
 * the results with hand-worked values. Each clock case feeds its deltas in order to Advance and
 * adds up the steps and scaled seconds it returns, so the table describes a run and not a single
 * frame. The math tests concentrate on degenerate input, such as a zero vector or a move that
 * starts on its target.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

#include "platform/math.h"

namespace carrom {
namespace {

TEST(FrameClock, TurnsWallTimeIntoFixedSteps) {
  struct Case {
    const char* name;
    std::vector<double> deltas;
    double scale;
    int totalSteps;
    float lastAlpha;
    double gameTime;  // scaled seconds the frames add up to
  };
  const Case cases[] = {
      {"60 fps for one second", std::vector<double>(60, 1.0 / 60), 1.0, 50, 0.0f, 1.0},
      {"one exact step", {0.02}, 1.0, 1, 0.0f, 0.02},
      {"half a step", {0.01}, 1.0, 0, 0.5f, 0.01},
      {"two halves", {0.01, 0.01}, 1.0, 1, 0.0f, 0.02},
      // 12.5 steps capped at 8: the game clock moves as far as the physics, no further.
      {"a stall is cut to eight steps", {5.0}, 1.0, 8, 0.0f, 0.16},
      {"half a step, then a stall", {0.01, 5.0}, 1.0, 8, 0.0f, 0.16},
      {"4 fps for one second", std::vector<double>(4, 0.25), 1.0, 32, 0.0f, 0.64},
      {"time scale 0.1", std::vector<double>(600, 1.0 / 60), 0.1, 50, 0.0f, 1.0},
      {"negative delta ignored", {-1.0}, 1.0, 0, 0.0f, 0.0},
  };
  for (const auto& c : cases) {
    // A new clock for each case, because time left in the accumulator would carry into the next
    // one.
    FrameClock clock;
    int steps = 0;
    FrameAdvance last;
    double time = 0;
    for (double d : c.deltas) {
      last = clock.Advance(d, c.scale);
      steps += last.steps;
      time += last.scaled;
    }
    // The count is exact: rounding over sixty additions of 1/60 must not cost the fiftieth step.
    EXPECT_EQ(steps, c.totalSteps) << c.name;
    EXPECT_NEAR(time, c.gameTime, 1e-9) << c.name;
    // No time may be lost or invented: what was reported is either stepped or still waiting. Half
    // a step gives 0 * 0.02 + 0.01; after the stall that follows it, the second frame may report
    // only 0.15, making 8 * 0.02 + 0.
    EXPECT_NEAR(time, steps * 0.02 + clock.accumulator(), 1e-9) << c.name;
    EXPECT_NEAR(last.alpha, c.lastAlpha, 1e-3) << c.name;
  }
}

TEST(Math, ZeroVectorNormalisesToZero) {
  // A zero vector has no length to divide by, so it must come back unchanged.
  EXPECT_EQ(Vec2{}.Normalized(), Vec2{});
  EXPECT_EQ(Vec3{}.Normalized(), Vec3{});
  Vec2 n = Vec2{3, 4}.Normalized();
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.8f);
}

TEST(Math, MoveTowardsNeverOvershoots) {
  EXPECT_EQ(Vec3::MoveTowards({0, 0, 0}, {1, 0, 0}, 5), Vec3(1, 0, 0));
  Vec3 p = Vec3::MoveTowards({0, 0, 0}, {10, 0, 0}, 2);
  EXPECT_FLOAT_EQ(p.x, 2);
  // The scalar overload must also move downwards when the target is smaller.
  EXPECT_FLOAT_EQ(MoveTowards(1.0f, 0.0f, 0.3f), 0.7f);
  // Already there with a step of zero: there is no direction to normalise.
  EXPECT_EQ(Vec3::MoveTowards({1, 1, 1}, {1, 1, 1}, 0), Vec3(1, 1, 1));
}

TEST(Math, RotationAboutZ) {
  // Angles are in degrees; a quarter turn takes the x axis onto the y axis.
  Rot2 r = Rot2::FromEuler({0, 0, 90});
  Vec2 v = r.Apply({1, 0});
  EXPECT_NEAR(v.x, 0, 1e-6);
  EXPECT_NEAR(v.y, 1, 1e-6);
  Vec2 back = r.ApplyInverse(v);
  EXPECT_NEAR(back.x, 1, 1e-6);
  EXPECT_FLOAT_EQ(Clamp(5.0f, 0.0f, 2.7f), 2.7f);
  EXPECT_FLOAT_EQ(Lerp(0, 10, 0.25f), 2.5f);
  EXPECT_FLOAT_EQ(Vec2::Distance({0, 0}, {3, 4}), 5);
}

}  // namespace
}  // namespace carrom
