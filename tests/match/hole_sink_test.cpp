#include "match/hole_sink.h"

#include "match/hole_watch.h"

#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

// A hole that goes while something sinks into it (the board torn down under a falling piece):
// the sequence holds the hole by handle, so it ends the fall instead of reading freed memory.
TEST(HoleSink, TheHoleGoingDuringTheFallEndsItForEachBody) {
  enum Body { kPiece, kPlayer, kComputer };
  for (Body which : {kPiece, kPlayer, kComputer}) {
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    Component* body = nullptr;
    if (which == kPiece) body = g.pucks().WhiteTeam[4];
    else if (which == kPlayer) body = g.sm().Player;
    else body = g.sm().AI;
    ASSERT_NE(body, nullptr) << which;
    body->entity().SetActive(true);
    // It falls with its centre over the hole, then is taken far from it, so the fall takes
    // several steps.
    Entity* hole = g.Hole();
    const Vec3 h = hole->transform().position();
    body->transform().SetPosition({h.x, h.y, body->transform().position().z});
    body->OnTriggerEnter2D(*hole);
    body->transform().SetPosition({0, 0, body->transform().position().z});
    g.app().Step();
    ASSERT_TRUE(body->entity().activeSelf()) << which;
    ASSERT_GT(g.world().scheduler().RunningCount(body), 0) << which;
    g.world().Destroy(hole);
    g.app().Step();
    ASSERT_EQ(g.Hole(), nullptr);
    EXPECT_TRUE(g.app().RunUntil([body] { return !body->entity().activeSelf(); }, 3)) << which;
    EXPECT_EQ(g.world().scheduler().RunningCount(body), 0) << which;
  }
}

// A body watching a hole it touches (to fall once its centre is over it) holds the hole by
// handle: the hole going leaves the watch empty, not pointing at freed memory.
TEST(HoleWatch, AHoleThatGoesIsNoLongerWatched) {
  World world;
  Entity* hole = world.CreateEntity("Hole");
  hole->AddComponent<CircleCollider2D>(CircleColliderDef{.radius = 0.5f, .isTrigger = true});
  HoleWatch watch;
  watch.Enter(*hole);
  watch.Step({-2, 0});
  EXPECT_TRUE(watch.Reached({2, 0}));  // the path crossed the centre
  EXPECT_EQ(watch.hole(), hole);
  world.Destroy(hole);
  world.Frame(1.0 / 60);
  EXPECT_EQ(watch.hole(), nullptr);
  EXPECT_FALSE(watch.Reached({2, 0}));
}

}  // namespace
}  // namespace carrom::testing
