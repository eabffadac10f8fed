/*
 * Checks how the simulated board moves by setting bodies going in a full game world and measuring
 * the result. One test plays the same opening shot in two separate worlds and compares the boards
 * piece by piece. The other two give a single man a velocity directly, then step the world to
 * measure its cushion rebound or the distance it slides.
 */
#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

struct Outcome {
  std::vector<Vec3> positions;
  std::vector<bool> active;
  bool turnMine = true;
  double seconds = 0;
};

// The break: the striker flicked straight up into the flower, settled by the match rules.
Outcome Break(uint64_t seed, float speed) {
  GameFixture g(seed);
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  sm.Player->col->SetTrigger(false);
  sm.Player->ShotTaken = true;  // rolling after a shot: the slider no longer steers it
  sm.Player->transform().SetPosition({0.3f, -3.4375f, 1});
  // An impulse changes velocity by impulse over mass, so multiplying by the mass makes speed the
  // launch velocity: 14 adds 14 upwards whatever the striker weighs.
  sm.Player->Rigid->AddForce(Vec2{0, speed * sm.Player->Rigid->mass()}, ForceMode2D::Impulse);
  sm.CheckIt();
  const double t0 = g.world().time().time;
  EXPECT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 30));
  Outcome o;
  o.seconds = g.world().time().time - t0;
  o.turnMine = sm.TurnMine;
  auto add = [&](Piece* p) {
    o.positions.push_back(p->transform().position());
    o.active.push_back(p->entity().activeSelf());
  };
  // The order is fixed, queen, black, then white, so an index names the same piece in both runs;
  // pocketed pieces are recorded too.
  add(g.pucks().Queen);
  for (Piece* p : g.pucks().BlackTeam) add(p);
  for (Piece* p : g.pucks().WhiteTeam) add(p);
  return o;
}

TEST(PhysicsFeel, SameSeedAndShotGiveTheSameBoard) {
  Outcome a = Break(7, 14);
  Outcome b = Break(7, 14);
  ASSERT_EQ(a.positions.size(), 19u);
  for (size_t i = 0; i < a.positions.size(); ++i) {
    // Exact equality, with no tolerance: the slightest drift between the runs fails.
    EXPECT_EQ(a.positions[i].x, b.positions[i].x) << i;
    EXPECT_EQ(a.positions[i].y, b.positions[i].y) << i;
    EXPECT_EQ(a.active[i], b.active[i]) << i;
  }
  EXPECT_EQ(a.turnMine, b.turnMine);
  // And the shot really spread the flower.
  float spread = 0;
  for (const Vec3& p : a.positions) spread = std::max(spread, Vec2{p.x, p.y}.Magnitude());
  EXPECT_GT(spread, 1.5f);
}

TEST(PhysicsFeel, MenBounceOffTheCushionAndSettleSoon) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  Piece* p = g.pucks().WhiteTeam[0];
  p->transform().SetPosition({0, 2.0f, 1});
  // Set by hand because the velocity is given directly, without the collision that would set it.
  p->gotHit = true;
  p->_rigidbody->SetVelocity({0, 6});
  float before = 0, after = 0;
  for (int i = 0; i < 120 && after >= 0; ++i) {
    // Read before each step, so at the reversal it holds the last upward speed: 5 before and -4
    // after give a bounce of 0.8.
    before = p->_rigidbody->velocity().y;
    g.app().Step();
    after = p->_rigidbody->velocity().y;
    if (after < 0) break;
  }
  ASSERT_LT(after, 0) << "it came back off the top cushion";
  const float bounce = -after / before;
  EXPECT_GT(bounce, 0.6f);
  EXPECT_LT(bounce, 0.9f);
  // Growing drag stops it within a few seconds.
  EXPECT_TRUE(g.app().RunUntil([&] { return p->_rigidbody->velocity().Magnitude() < 0.01f; }, 6));
}

TEST(PhysicsFeel, AHardHitSlidesFar) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  Piece* p = g.pucks().WhiteTeam[0];
  p->transform().SetPosition({-3.5f, -2.0f, 1});
  p->gotHit = true;
  p->_rigidbody->SetVelocity({15, 0});
  float path = 0;
  Vec3 last = p->transform().position();
  g.app().RunUntil([&] {
    Vec3 now = p->transform().position();
    // Summing step by step counts the way back as well, which start-to-end distance would cancel
    // out.
    path += Distance(Vec2{now.x, now.y}, Vec2{last.x, last.y});
    last = now;
    return p->_rigidbody->velocity().Magnitude() < 0.01f;
  }, 10);
  // Across the board, off the far cushion and some way back.
  EXPECT_GT(path, 10.0f);
  EXPECT_LT(path, 30.0f) << "but it does stop";
}

}  // namespace
}  // namespace carrom::testing
