#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "ai/ai_fixture.h"
#include "ai/state.h"

namespace carrom::testing {
namespace {

// Degrees from -180 to 180, with straight down at -90. Callers compare two results without
// wrapping, so an aim close to straight left could differ by nearly 360 and must not be used.
float AngleOf(Vec2 v) { return std::atan2(v.y, v.x) * 57.29578f; }

TEST(AiStates, ATurnRunsStartFindMoveScaleShootAndNamesTheEntityAfterEach) {
  AiFixture g;
  g.OnlyPieces({{g.White(0), {1.5f, 0}}});
  g.ComputersTurn();
  std::vector<std::string> seen;
  // The name is sampled at each check and stored only when it differs from the last one, so a
  // state lasting many checks counts once. A skipped or revisited state, or a timeout before
  // Shoot, changes the list and fails the comparison.
  g.app().RunUntil([&] {
    const std::string n = g.ai().entity().name();
    if (seen.empty() || seen.back() != n) seen.push_back(n);
    return n == "AI - Shoot";
  }, 20);
  EXPECT_EQ(seen, (std::vector<std::string>{"AI - Start", "AI - Find", "AI - Move", "AI - Scale", "AI - Shoot"}));
}

TEST(AiStates, ATargetBeyondTheBaselineIsShotDiagonallyFromItsEnd) {
  AiFixture g;
  g.OnlyPieces({{g.White(0), {3.1f, 0}}});
  g.WithoutPlanner();
  g.ComputersTurn();
  ASSERT_TRUE(g.RunUntilState("Scale"));
  EXPECT_NEAR(g.ai().transform().position().x, 2.7f, 0.1f);
  ASSERT_TRUE(g.RunUntilState("Shoot"));
  const Vec2 toPiece = (g.White(0)->transform().position() - g.ai().transform().position()).xy().Normalized();
  const Vec2 v = g.ai().Rigid->velocity().Normalized();
  EXPECT_NEAR(v.x, toPiece.x, 1e-3f);
  EXPECT_NEAR(v.y, toPiece.y, 1e-3f);
  EXPECT_GT(v.x, 0.05f) << "diagonal, towards the right";
}

// Easy and Medium turn the sprite off the aim line before the shot; the shot itself follows the
// aim line at every level, and all of them reach the full power.
TEST(AiStates, TheShotGoesExactlyAtTheTargetAtFullPowerWhateverTheSpriteTurn) {
  struct Case { int difficulty; float maxTurn; float walkMin, walkMax; } cases[] = {
      {0, 15, 28, 32}, {1, 7, 29, 31}, {2, 0, 30, 30}};
  for (const Case& c : cases) {
    std::set<int> turns;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
      AiFixture g(GameMode::Carrom, seed);
      g.store().SetInt("Difficulty", c.difficulty);
      g.OnlyPieces({{g.White(0), {-1.2f, -0.5f}}});
      g.WithoutPlanner();
      g.ComputersTurn();
      ASSERT_TRUE(g.RunUntilState("Scale"));
      auto* scale = dynamic_cast<carrom::Scale*>(g.ai().currentState.get());
      ASSERT_NE(scale, nullptr);
      EXPECT_GE(scale->distanceval, c.walkMin);
      EXPECT_LE(scale->distanceval, c.walkMax);
      const float rot = scale->Rot;
      ASSERT_TRUE(g.RunUntilState("Shoot"));
      const Vec2 aim = (g.White(0)->transform().position() - g.ai().transform().position()).xy();
      EXPECT_NEAR(rot, AngleOf(aim), 0.05f);
      const Vec2 v = g.ai().Rigid->velocity();
      EXPECT_NEAR(AngleOf(v), AngleOf(aim), 0.05f) << "difficulty " << c.difficulty;
      EXPECT_FLOAT_EQ(g.ai().Scale, g.ai().circleScaleMax);
      EXPECT_NEAR(v.Magnitude() * g.ai().Rigid->mass(), g.ai().MinForce * g.ai().circleScaleMax / g.ai().circleScaleMin, 0.05f);
      float turn = g.ai().transform().rotationZ() - rot;
      turn = std::remainder(turn, 360.0f);
      EXPECT_LE(std::fabs(turn), c.maxTurn + 1e-3f);
      turns.insert(static_cast<int>(std::lround(turn)));
    }
    if (c.maxTurn > 0) EXPECT_GT(turns.size(), 1u) << "the sprite turns by a random amount";
    else EXPECT_EQ(turns, std::set<int>{0});
  }
}

TEST(AiStates, ThePowerPointWalksThirtyUnitsToTheMaximumScale) {
  AiFixture g;
  g.store().SetInt("Difficulty", 2);
  g.OnlyPieces({{g.White(0), {0.5f, 1}}});
  g.WithoutPlanner();
  g.ComputersTurn();
  ASSERT_TRUE(g.RunUntilState("Scale"));
  auto* scale = dynamic_cast<carrom::Scale*>(g.ai().currentState.get());
  ASSERT_NE(scale, nullptr);
  const Vec3 from = g.ai().transform().position();
  ASSERT_TRUE(g.app().RunUntil([&] { return scale->ShouldGoforShot; }, 5));
  EXPECT_FLOAT_EQ(scale->distanceval, 30);
  EXPECT_NEAR(Distance(scale->CDir, from), 30, 1e-3f);
  EXPECT_FLOAT_EQ(g.ai().Scale, g.ai().circleScaleMax);
  // The display has grown towards the maximum and the dots run towards the target.
  EXPECT_GT(g.ai().PowerCircle->transform().localScale().x, g.ai().circleScaleMax * 0.9f);
  const Vec2 lastDot = g.ai().TrajectoryDots.back()->transform().position().xy();
  EXPECT_LT(lastDot.y, from.y - 1);
}

TEST(AiStates, NoTargetLeavesTheComputerWaitingInFindUntilItsBarRunsOut) {
  AiFixture g;
  // The computer plays white, so a lone black man gives it nothing to aim at.
  g.OnlyPieces({{g.Black(0), {0, 0}}});
  g.ComputersTurn();
  ASSERT_TRUE(g.RunUntilState("Find"));
  g.app().RunFor(3);
  EXPECT_EQ(g.StateName(), "Find");
  EXPECT_EQ(g.ai().BestPiece, nullptr);
  EXPECT_FALSE(g.sm().TurnActive) << "so the play screen's turn timer runs";
  // The computer's bar runs out and hands the turn over.
  ASSERT_TRUE(g.app().RunUntil([&] { return g.sm().TurnMine; }, 25));
  EXPECT_FALSE(g.ai().entity().activeSelf());
}

TEST(AiStates, AKeptTurnStartsOverAtStartFromTheMiddleOfTheBaseline) {
  AiFixture g;
  g.OnlyPieces({{g.White(0), {2, 0}}});
  g.ComputersTurn();
  ASSERT_TRUE(g.RunUntilState("Shoot"));
  // Any value but 0 would do: it shows that the restart really clears the index.
  g.ai().EnemyCurrentIndex = 5;
  // No time runs between this call and the checks, so the whole reset has to happen inside it.
  g.sm().SameTurn(false);
  EXPECT_EQ(g.ai().entity().name(), "AI - Start");
  EXPECT_EQ(g.ai().EnemyCurrentIndex, 0);
  EXPECT_FLOAT_EQ(g.ai().transform().position().x, 0);
  EXPECT_FLOAT_EQ(g.ai().transform().position().z, 1);
  EXPECT_TRUE(g.ai().col->isTrigger());
  EXPECT_EQ(g.ai().Rigid->drag(), 0);
}

TEST(AiStates, TheSlowUpdateRunsEverySeventyMillisecondsOnlyWhileActive) {
  AiFixture g;
  g.OnlyPieces({{g.White(0), {2, 0}}});
  g.ComputersTurn();
  EXPECT_TRUE(g.ai().IsInvoking("CallManualUpdate"));
  g.sm().TurnTimedOut();
  EXPECT_FALSE(g.ai().IsInvoking("CallManualUpdate"));
}

// No settlement runs (the computer waits in Find), so the sinking and shrinking play out.
TEST(AiStates, IntoAHoleWithNoWhiteScoredItSinksShrinksAndGoes) {
  AiFixture g;
  g.OnlyPieces({{g.Black(0), {0, 0}}});
  g.ComputersTurn();
  ASSERT_TRUE(g.RunUntilState("Find"));
  SpawnManager& sm = g.sm();
  ASSERT_EQ(sm.WhiteTeamCount, 0);
  Entity* hole = g.Hole(2);
  const Vec3 h = hole->transform().position();
  sm.CurrentPieceScored = g.Black(0);  // as if a man had dropped before the striker
  g.ai().col->SetTrigger(false);
  // Starting 0.6 short on both axes with equal speeds sends it along the diagonal through the
  // hole's centre: about 0.85 units at 4.2 per second, roughly 0.2 seconds.
  g.ai().transform().SetPosition({h.x - 0.6f, h.y - 0.6f, 1});
  g.ai().Rigid->SetVelocity({3, 3});
  ASSERT_TRUE(g.app().RunUntil([&] { return sm.AiFouled; }, 1));
  EXPECT_EQ(sm.CurrentPieceScored, nullptr);
  EXPECT_EQ(g.ai().Rigid->drag(), 25);
  float smallest = 1;
  ASSERT_TRUE(g.app().RunUntil([&] {
    if (!g.ai().entity().activeSelf()) return true;
    const Vec3 p = g.ai().transform().position();
    // A scale under the normal 0.039 means shrinking has begun; before that the striker may still
    // be gliding to the centre, so its position isn't checked.
    if (g.ai().transform().localScale().x < 0.039f) {
      EXPECT_LE(Distance(p.xy(), h.xy()), 0.011f) << "shrinks on the hole's centre";
    }
    // Tracked during the run because the final scale is back at full size and would hide the
    // shrinking.
    smallest = std::min(smallest, g.ai().transform().localScale().x);
    return false;
  }, 3));
  EXPECT_LT(smallest, 0.01f);
  EXPECT_FALSE(g.ai().enabled());
  // Disabling reset it: full size again, back in the middle of its baseline.
  EXPECT_FLOAT_EQ(g.ai().transform().localScale().x, 0.039f);
  EXPECT_FLOAT_EQ(g.ai().transform().position().x, 0);
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// On a foul the computer gives back its own colour's man that went down last; a man of the
// player's colour, or none off the board, leaves the board and both counts as they are.
TEST(AiStates, AFoulReturnsOnlyItsOwnPocketedMan) {
  struct Case { const char* what; bool pocketed; bool black; bool returned; } cases[] = {
      {"own man off the board", true, false, true},
      {"nothing off the board", false, false, false},
      {"only the player's man off the board", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AiFixture g;
    Piece* last = c.black ? g.Black(1) : g.White(1);
    g.ComputersTurn();
    ASSERT_TRUE(g.RunUntilState("Find"));
    SpawnManager& sm = g.sm();
    if (c.pocketed) g.PocketAndSink(last);
    const int white = sm.WhiteTeamCount, black = sm.BlackTeamCount;
    const Vec3 h = g.Hole(2)->transform().position();
    sm.CheckIt();
    g.ai().col->SetTrigger(false);
    g.ai().transform().SetPosition({h.x - 0.35f, h.y - 0.35f, 1});
    g.ai().Rigid->SetVelocity({6, 6});
    ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
    EXPECT_TRUE(sm.LastDecision.foul);
    EXPECT_EQ(sm.Rules.owed(1), c.returned ? 0 : 1);
    EXPECT_EQ(last->entity().activeSelf(), c.returned || !c.pocketed);
    EXPECT_EQ(sm.WhiteTeamCount, white - (c.returned ? 1 : 0));
    EXPECT_EQ(sm.BlackTeamCount, black);
  }
}

// Shrinking into the hole the striker meets the hole's edge again and again: each meeting used
// to run the penalty, so one foul gave back up to five men.
TEST(AiStates, OneFallIntoAHoleIsOnePenalty) {
  AiFixture g;
  g.ComputersTurn();
  ASSERT_TRUE(g.RunUntilState("Find"));
  SpawnManager& sm = g.sm();
  sm.CheckIt();
  for (int i = 0; i < 4; ++i) g.Pocket(g.White(i), 1 + i % 2);
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.AnySinking(); }, 2));
  ASSERT_EQ(sm.WhiteTeamCount, 4);
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
  ASSERT_FALSE(sm.TurnMine) << "its own men: it shoots again";
  g.app().Step(2);
  sm.CheckIt();
  const Vec3 h = g.Hole(3)->transform().position();
  g.ai().col->SetTrigger(false);
  g.ai().transform().SetPosition({h.x + 0.35f, h.y + 0.35f, 1});
  g.ai().Rigid->SetVelocity({-3, -3});
  g.Black(0)->_rigidbody->SetVelocity({0, 2});  // the shot goes on while the striker shrinks away
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 10));
  EXPECT_TRUE(sm.LastDecision.foul);
  EXPECT_EQ(sm.WhiteTeamCount, 3) << "one man back, whatever the striker does on its way down";
  int onBoard = 0;
  for (int i = 0; i < 4; ++i) onBoard += g.White(i)->entity().activeSelf();
  EXPECT_EQ(onBoard, 1);
  EXPECT_TRUE(sm.TurnMine);
}

}  // namespace
}  // namespace carrom::testing
