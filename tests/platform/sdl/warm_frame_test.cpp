// Counts heap allocations over warm frames of a running match, drawing included. This file
// replaces the global operator new for the whole test program (the count is all it adds).
#include "alloc_counter.h"

#include "match/game_fixture.h"
#include "platform/sdl/software_canvas.h"

namespace carrom::testing {
namespace {

struct Counts {
  long long turn = 0, rolling = 0;
};

// A two-player match: a turn with its clock running, then a break shot and the men rolling.
// Only the frames are counted, not the setting up.
Counts PlayAMatch(SoftwareCanvas& canvas) {
  GameFixture g;
  g.audio->recordPlayed = false;  // the test backend's own record, not the game's
  g.StartTwoPlayers(GameMode::Carrom);
  auto frames = [&](int n) {
    const long long before = g_allocations;
    for (int i = 0; i < n; ++i) {
      g.app().Step();
      canvas.Draw(g.world(), g.world().time().renderAlpha);
    }
    return g_allocations - before;
  };
  Counts c;
  frames(20);
  c.turn = frames(300);
  g.sm().Player->Shoot({0, -1}, 40);
  frames(20);  // the break's first contacts: the first sounds, the settlement begun
  c.rolling = frames(200);
  return c;
}

TEST(WarmFrame, AMatchAllocatesNothingFrameToFrame) {
  SoftwareCanvas canvas(540, 960);
  ASSERT_TRUE(canvas.ok());
  // Every sprite and label rasterised once, and kept: the match is played again with the same
  // renderer, whose textures would otherwise go after three seconds unused.
  canvas.renderer().sprites().keepFrames = canvas.renderer().texts().keepFrames = 1 << 20;
  PlayAMatch(canvas);
  const Counts warm = PlayAMatch(canvas);
  EXPECT_EQ(warm.turn, 0) << "300 frames of a turn";
  EXPECT_EQ(warm.rolling, 0) << "200 frames of the men rolling";
}

}  // namespace
}  // namespace carrom::testing
