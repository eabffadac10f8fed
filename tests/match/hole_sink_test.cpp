#include "match/hole_sink.h"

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
    // The hole is brought under the body's centre, so it falls, then put back in its corner:
    // far from the body, so the fall takes several steps.
    body->transform().SetPosition({0, 0, body->transform().position().z});
    Entity* hole = g.Hole();
    const Vec3 corner = hole->transform().position();
    hole->transform().SetPosition({0, 0, corner.z});
    body->OnTriggerEnter2D(*hole);
    hole->transform().SetPosition(corner);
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

}  // namespace
}  // namespace carrom::testing
