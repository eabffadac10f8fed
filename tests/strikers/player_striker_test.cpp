#include <cmath>

#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

TEST(PlayerStriker, InitialPositionIsRecordedOnce) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  PlayerStriker* s = g.sm().Player;
  EXPECT_EQ(s->Counts, 1);
  const Vec3 first = s->StrikerInitialPosition;
  s->transform().SetPosition({1.5f, -3.4375f, first.z});
  s->SetInitialProperties();
  EXPECT_EQ(s->StrikerInitialPosition.x, first.x);
  EXPECT_EQ(s->Counts, 1);
}

TEST(PlayerStriker, DeactivationResetsAndActivationAfterAShotToo) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  PlayerStriker* s = g.sm().Player;
  s->col->SetTrigger(false);
  s->ShotTaken = true;
  s->Rigid->SetDrag(2);
  s->Rigid->SetVelocity({1, 2});
  s->transform().SetPosition({2, 0, 1});
  s->transform().SetLocalScale({0.02f, 0.02f, 1});
  s->entity().SetActive(false);
  EXPECT_FLOAT_EQ(s->transform().position().x, s->StrikerInitialPosition.x);
  EXPECT_FLOAT_EQ(s->transform().position().y, -3.4375f);
  EXPECT_FLOAT_EQ(s->transform().localScale().x, PlayerStriker::kScale);
  EXPECT_EQ(s->transform().localScale().z, 0);
  EXPECT_FALSE(s->ShotTaken);
  EXPECT_TRUE(s->col->isTrigger());
  EXPECT_EQ(s->Rigid->drag(), 0);
  // Switched back on while its drag says it moved: reset again, with the placing sound.
  s->Rigid->SetDrag(1);
  s->entity().SetActive(true);
  EXPECT_EQ(s->Rigid->drag(), 0);
  EXPECT_TRUE(g.Played("striker_place_1") || g.Played("striker_place_2"));
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// A match against the computer with the player's striker settled on its spot.
struct Aiming {
  GameFixture g;
  PlayerStriker* s = nullptr;
  explicit Aiming(bool emptyBoard = false, float spot = 0) {
    g.StartAgainstComputer(GameMode::Carrom);
    s = g.sm().Player;
    if (emptyBoard) g.pucks().entity().SetActive(false);
    g.play().CarromSlider->SetValue(spot);
    g.app().RunFor(1);
  }
  Vec2 at() const { return s->transform().position().xy(); }
  // Press on the striker, pull to `offset` from it for a few frames, let go.
  void Pull(Vec2 offset, int frames = 4) {
    const Vec2 from = at();
    g.app().Press(from);
    for (int i = 0; i < frames; ++i) g.app().Drag(from + offset);
    g.app().Release();
  }
};

TEST(PlayerStrikerPlacement, FollowsTheSliderAlongTheBaselineAndPassesOverMen) {
  Aiming a;
  a.g.play().CarromSlider->SetValue(2.7f);
  a.g.app().RunFor(0.5);
  EXPECT_NEAR(a.at().x, 2.7f, 1e-3f);
  EXPECT_FLOAT_EQ(a.at().y, -3.4375f);
  EXPECT_TRUE(a.s->col->isTrigger());
  a.g.play().CarromSlider->SetValue(-1.2f);
  a.g.app().Step();  // one frame: part of the way, not a jump
  EXPECT_GT(a.at().x, -1.2f + 0.1f);
  a.g.app().RunFor(0.5);
  EXPECT_NEAR(a.at().x, -1.2f, 1e-3f);
}

TEST(PlayerStrikerAim, ATapNeverShoots) {
  // A plain tap, a tap held a while, and a tap right after a long drag of an earlier aim whose
  // pointer position would otherwise carry its power over; each wobbles a little.
  for (int variant = 0; variant < 3; ++variant) {
    Aiming a;
    if (variant == 2) {
      a.g.app().Press(a.at());
      a.g.app().Drag(a.at() + Vec2{0, -3});
      a.g.app().Drag(a.at());  // back onto the striker: too little to shoot
      a.g.app().Release();
      ASSERT_FALSE(a.s->ShotTaken);
    }
    // Pressed off-centre, where the power is above its minimum, with a finger's jitter.
    const Vec2 p = a.at() + Vec2{0.1f, 0.05f};
    a.g.app().Press(p);
    if (variant >= 1) a.g.app().Step(30);
    a.g.app().Drag(p + Vec2{0.03f, -0.02f});
    a.g.app().Release();
    a.g.app().RunFor(0.5);
    EXPECT_FALSE(a.s->ShotTaken) << variant;
    EXPECT_FALSE(a.g.sm().TurnActive) << variant;
    EXPECT_TRUE(a.g.sm().TurnMine) << variant;
    EXPECT_LT(a.s->Rigid->velocity().Magnitude(), 1e-6f) << variant;
  }
}

TEST(PlayerStrikerAim, PressShowsTheCircleAndDotsAndHoldsTheTimer) {
  Aiming a;
  a.g.app().Press(a.at());
  EXPECT_TRUE(a.s->powerCircle->activeSelf());
  EXPECT_TRUE(a.s->TrajectParent->activeSelf());
  EXPECT_TRUE(a.g.sm().TurnActive);
  EXPECT_FALSE(a.s->col->isTrigger());
  const Vec2 from = a.at();
  const Vec2 drag{0.3f, -0.6f};
  for (int i = 0; i < 3; ++i) a.g.app().Drag(from + drag);
  // Dot i sits 0.03 i of 3.5 drag lengths from the striker, on the side away from the pointer.
  for (size_t i = 0; i < a.s->TrajectoryDots.size(); ++i) {
    const Vec2 d = a.s->TrajectoryDots[i]->transform().position().xy();
    const Vec2 want = a.at() - drag * (3.5f * 0.03f * static_cast<float>(i));
    EXPECT_NEAR(d.x, want.x, 1e-3f) << i;
    EXPECT_NEAR(d.y, want.y, 1e-3f) << i;
  }
  // The circle grows towards the power scale.
  EXPECT_GT(a.s->powerCircle->transform().localScale().x, a.s->circleScaleMin);
}

TEST(PlayerStrikerAim, PowerRunsLinearlyAndCapsBeyondTheLargestCircle) {
  struct Case {
    float pull;  // distance of the pointer from the striker
    float scale;
  };
  Aiming probe;
  const float mn = probe.s->circleScaleMin, mx = probe.s->circleScaleMax, f = probe.s->MinForce;
  for (Case c : {Case{mx / 20, mx / 2}, Case{mx / 10, mx}, Case{mx / 10 + 2, mx}}) {
    Aiming a(true);
    a.Pull({0, -c.pull});
    EXPECT_NEAR(a.s->Scale, c.scale, 1e-3f) << c.pull;
    EXPECT_NEAR(a.s->CurrentForce, c.scale * f / mn, 1e-3f) << c.pull;
    ASSERT_TRUE(a.s->ShotTaken) << c.pull;
    // The impulse landed on the body: speed = impulse / mass (one step of drag aside).
    a.g.app().Step();
    EXPECT_NEAR(a.s->Rigid->velocity().Magnitude(), a.s->CurrentForce / a.s->Rigid->mass(),
                0.01f * a.s->CurrentForce / a.s->Rigid->mass()) << c.pull;
  }
}

TEST(PlayerStrikerAim, TheShotGoesOppositeToTheDrag) {
  for (Vec2 drag : {Vec2{0, -1}, Vec2{0.5f, -0.5f}, Vec2{-0.8f, -0.2f}}) {
    Aiming a(true);
    a.Pull(drag);
    ASSERT_TRUE(a.s->ShotTaken);
    EXPECT_TRUE(a.g.sm().TurnActive);  // the settlement has begun
    a.g.app().Step();
    const Vec2 v = a.s->Rigid->velocity().Normalized();
    const Vec2 want = (-drag).Normalized();
    EXPECT_NEAR(v.x, want.x, 1e-3f);
    EXPECT_NEAR(v.y, want.y, 1e-3f);
  }
}

TEST(PlayerStrikerAim, AZeroDragVectorShootsWithNoImpulseAndNoNaN) {
  Aiming a(true);
  a.s->Shoot({0, 0}, 40);
  EXPECT_TRUE(a.s->ShotTaken);
  a.g.app().Step();
  const Vec2 v = a.s->Rigid->velocity();
  EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y));
  EXPECT_EQ(v.SqrMagnitude(), 0);
}

TEST(PlayerStrikerAim, InputOutsideTheTurnOrOnAMovingStrikerIsIgnored) {
  {
    Aiming a;
    a.g.sm().TurnMine = false;
    a.g.app().Press(a.at());
    EXPECT_FALSE(a.s->powerCircle->activeSelf());
    EXPECT_FALSE(a.g.sm().TurnActive);
  }
  {
    Aiming a;
    a.s->Rigid->SetVelocity({0.01f, 0});
    a.g.app().Press(a.at());
    EXPECT_FALSE(a.g.sm().TurnActive);
  }
  {
    // Shot and come to rest while the men still roll: no second pull in the same turn, and
    // the settlement keeps its hold on the timer.
    Aiming a;
    Piece* rolling = a.g.pucks().WhiteTeam[0];
    rolling->transform().SetPosition({-3.5f, 3, 1});
    a.Pull({0, -1.0f});
    ASSERT_TRUE(a.s->ShotTaken);
    a.s->Rigid->SetVelocity({});
    rolling->gotHit = true;
    rolling->_rigidbody->SetVelocity({0, -4});
    a.Pull({0.5f, -0.5f});
    ASSERT_GT(rolling->_rigidbody->velocity().Magnitude(), SpawnManager::kRestSpeed);
    EXPECT_TRUE(a.g.sm().TurnActive);
    EXPECT_TRUE(a.g.sm().TurnMine);
    EXPECT_EQ(a.s->Rigid->velocity().SqrMagnitude(), 0);
  }
}

TEST(PlayerStrikerRoll, DragGrowsWhileRollingAndTheResetClearsIt) {
  Aiming a(true);
  a.Pull({0, -0.4f});
  ASSERT_TRUE(a.s->ShotTaken);
  const float d0 = a.s->Rigid->drag();
  a.g.app().RunFor(1);
  EXPECT_NEAR(a.s->Rigid->drag() - d0, 1.2f, 0.05f);
  EXPECT_TRUE(a.g.Played("striker_shot_soft") || a.g.Played("striker_shot_hard"));
  a.g.app().RunUntil([&] { return !a.g.sm().TurnActive; }, 20);
  // The turn passed (nothing pocketed): the striker is off and reset.
  EXPECT_FALSE(a.g.sm().TurnMine);
  EXPECT_EQ(a.s->Rigid->drag(), 0);
  EXPECT_FLOAT_EQ(a.s->transform().localScale().x, PlayerStriker::kScale);
  EXPECT_FALSE(a.s->ShotTaken);
}

TEST(PlayerStrikerRoll, CushionAndManKnocksSound) {
  auto any = [](GameFixture& g, const std::vector<AudioClip>& clips) {
    for (const AudioClip& c : clips)
      if (g.Played(c.name)) return true;
    return false;
  };
  for (bool emptyBoard : {true, false}) {
    Aiming a(emptyBoard);
    a.Pull({0, -0.8f});  // straight up: into the flower, or onto the far cushion
    a.g.app().RunUntil([&] { return !a.g.sm().TurnActive; }, 20);
    // The men knock the cushions with the same clips, so only the empty board tells walls apart.
    if (emptyBoard) {
      EXPECT_TRUE(any(a.g, a.s->CollideWallClips));
    }
    EXPECT_EQ(any(a.g, a.s->CollidePuckClips), !emptyBoard);
  }
}

// The striker itself into a hole: with a score the last own man goes back; without, nothing.
TEST(PlayerStrikerHole, FoulWithAndWithoutAScore) {
  for (bool scored : {false, true}) {
    Aiming a;
    SpawnManager& sm = a.g.sm();
    Piece* earlier = a.g.pucks().BlackTeam[2];
    if (scored) {
      a.g.PocketAndSink(earlier);
      ASSERT_EQ(a.s->LastScoredMine, earlier);
    }
    a.s->ShotTaken = true;
    a.s->col->SetTrigger(false);
    Vec3 h = a.g.Hole(3)->transform().position();
    a.s->transform().SetPosition({h.x + 0.3f, h.y + 0.3f, a.s->transform().position().z});
    a.s->Rigid->SetVelocity({-2, -2});
    ASSERT_TRUE(a.g.app().RunUntil([&] { return sm.PlayerFouled; }, 1));
    EXPECT_EQ(sm.CurrentPieceScored, nullptr);
    EXPECT_EQ(a.s->Rigid->drag(), 25);
    EXPECT_TRUE(earlier->entity().activeSelf()) << scored;  // back on the board, or never off it
    EXPECT_EQ(sm.BlackTeamCount, 0);
    // It sinks onto the hole within a few steps, switches off and is reset by that.
    ASSERT_TRUE(a.g.app().RunUntil([&] { return !a.s->entity().activeSelf(); }, 0.5)) << scored;
    EXPECT_FALSE(a.s->enabled());
    EXPECT_EQ(a.s->Rigid->drag(), 0);
    EXPECT_FLOAT_EQ(a.s->transform().position().y, a.s->StrikerInitialPosition.y);
  }
}

TEST(PlayerStrikerTracer, DrawsOnlyInTheOverlayWhileAimingAndReportsAHole) {
  Aiming a(true, 2.0f);
  a.g.world().debugShapes().clear();
  a.g.app().Press(a.at());
  a.g.app().Drag(a.at() + Vec2{0, -0.5f});
  EXPECT_TRUE(a.g.world().debugShapes().empty());  // normal play: nothing
  a.g.world().debugOverlay = true;
  // Aim at the bottom-right hole: the path ends there.
  const Vec2 hole = a.g.Hole(4)->transform().position().xy();
  const Vec2 away = (a.at() - hole).Normalized() * 0.5f;
  a.g.app().Drag(a.at() + away);
  a.g.app().Drag(a.at() + away);
  EXPECT_FALSE(a.g.world().debugShapes().empty());
  EXPECT_TRUE(a.g.app().log().Contains("Receiver hit"));
  EXPECT_TRUE(a.g.app().log().Contains("Hole Hole4"));
  a.g.app().Release();
  a.g.world().debugShapes().clear();
  a.g.app().Step();
  EXPECT_TRUE(a.g.world().debugShapes().empty());  // not after the release
}

}  // namespace
}  // namespace carrom::testing
