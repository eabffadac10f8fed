#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

TEST(Settlement, RestMeansSlowerThanTwoTenthsAndStopsTheCreepers) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  Rigidbody2D* creeper = g.pucks().BlackTeam[0]->_rigidbody;
  // 0.15 is under the limit of 0.2, so AllAsleep answers true, and the same call also sets the
  // creeping body's velocity to zero.
  creeper->SetVelocity({0.15f, 0});
  EXPECT_TRUE(sm.AllAsleep());
  EXPECT_EQ(creeper->velocity().Magnitude(), 0);
  Rigidbody2D* mover = g.pucks().WhiteTeam[0]->_rigidbody;
  // 0.25 is over the limit, so one body is enough for a false answer. The creeper needs its speed
  // again because the first call stopped it.
  mover->SetVelocity({0, 0.25f});
  creeper->SetVelocity({0.15f, 0});
  EXPECT_FALSE(sm.AllAsleep());
  EXPECT_FLOAT_EQ(creeper->velocity().x, 0.15f) << "nothing is stopped while something still moves";
}

// Who shoots next after a pocket, by rule set and side.
TEST(Settlement, TurnTable) {
  struct Case { GameMode mode; bool turnMine; TypeOfTeam pocketed; bool keeps; } cases[] = {
      {GameMode::Carrom, true, TypeOfTeam::Black, true},     {GameMode::Carrom, true, TypeOfTeam::White, false},
      {GameMode::Carrom, true, TypeOfTeam::Queen, true},     {GameMode::Carrom, false, TypeOfTeam::Black, false},
      {GameMode::Carrom, false, TypeOfTeam::White, true},    {GameMode::Carrom, false, TypeOfTeam::Queen, true},
      {GameMode::FreeStyle, true, TypeOfTeam::Black, true},  {GameMode::FreeStyle, true, TypeOfTeam::White, true},
      {GameMode::FreeStyle, false, TypeOfTeam::Black, true}, {GameMode::FreeStyle, false, TypeOfTeam::White, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " mine " << c.turnMine << " colour "
                                      << static_cast<int>(c.pocketed));
    GameFixture g;
    g.StartAgainstComputer(c.mode);
    SpawnManager& sm = g.sm();
    if (!c.turnMine) {
      sm.TurnTimedOut();
      ASSERT_FALSE(sm.TurnMine);
      ASSERT_TRUE(sm.AI->entity().activeSelf());
    }
    Piece* p = c.pocketed == TypeOfTeam::Queen ? g.pucks().Queen
               : c.pocketed == TypeOfTeam::Black ? g.pucks().BlackTeam[0] : g.pucks().WhiteTeam[0];
    sm.CheckIt();
    EXPECT_TRUE(sm.TurnActive);
    g.Pocket(p);
    ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
    EXPECT_EQ(sm.TurnMine, c.keeps ? c.turnMine : !c.turnMine);
    EXPECT_EQ(sm.CurrentPieceScored, nullptr);
    EXPECT_EQ(sm.Player->entity().activeSelf(), sm.TurnMine);
    EXPECT_EQ(sm.AI->entity().activeSelf(), !sm.TurnMine);
    EXPECT_EQ(g.play().CarromSlider->entity().activeSelf(), sm.TurnMine);
    EXPECT_EQ(g.play().ProfileProperties->UserMineFillBar->entity().activeSelf(), sm.TurnMine);
    EXPECT_EQ(g.play().turnIsMine(), sm.TurnMine);
  }
}

TEST(Settlement, AMissPassesTheTurnAndTheSecondSliderFollowsInATwoPlayerMatch) {
  GameFixture g;
  g.StartTwoPlayers(GameMode::FreeStyle);
  SpawnManager& sm = g.sm();
  // Nothing is pocketed, so this is a miss. The second one below hands the turn back, which shows
  // that each slider is hidden again and not just shown.
  sm.CheckIt();
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
  EXPECT_FALSE(sm.TurnMine);
  EXPECT_TRUE(g.play().CarromSlider1->entity().activeSelf());
  EXPECT_FALSE(g.play().CarromSlider->entity().activeSelf());
  sm.CheckIt();
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
  EXPECT_TRUE(sm.TurnMine);
  EXPECT_FALSE(g.play().CarromSlider1->entity().activeSelf());
}

TEST(Settlement, WaitsForTheBoardToComeToRest) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  Piece* p = g.pucks().BlackTeam[8];
  p->gotHit = true;
  p->_rigidbody->SetVelocity({0, -2.0f});
  sm.CheckIt();
  // A man started at speed 2 is far above the rest limit after three steps, so the decision must
  // still be open.
  g.app().Step(3);
  EXPECT_TRUE(sm.TurnActive) << "still rolling";
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 10));
  EXPECT_LE(p->_rigidbody->velocity().Magnitude(), SpawnManager::kRestSpeed);
}

// The board can be at rest while a piece is still on its way down a hole: the decision waits
// for it, or the piece finished sinking after the turn had passed and went to the next side.
TEST(Settlement, APieceStillSinkingAtRestIsTheShootersPocket) {
  for (bool mine : {true, false}) {
    SCOPED_TRACE(mine ? "the player's shot" : "the computer's shot");
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    SpawnManager& sm = g.sm();
    if (!mine) sm.TurnTimedOut();
    // The other side's colour: the turn passes once the shot is decided.
    Piece* man = (mine ? g.pucks().WhiteTeam : g.pucks().BlackTeam)[0];
    const int settled = sm.ShotsSettled;
    // Centre over the hole but off its middle: it takes a step to sink the rest of the way.
    const Vec3 h = g.Hole(2)->transform().position();
    man->transform().SetPosition({h.x - 0.15f, h.y - 0.15f, man->transform().position().z});
    sm.CheckIt();
    ASSERT_TRUE(g.app().RunUntil([&] { return sm.ShotsSettled != settled; }, 2));
    EXPECT_FALSE(man->Sinking());
    EXPECT_FALSE(man->entity().activeSelf());
    EXPECT_EQ(sm.TurnMine, !mine) << "the turn passed";
    EXPECT_EQ(mine ? sm.Player->LastScoredMine : sm.AI->LastScoredMine, man);
    EXPECT_NE(mine ? sm.AI->LastScoredMine : sm.Player->LastScoredMine, man);
  }
}

TEST(Settlement, StrikerInAHolePassesTheTurnEvenWithAPocket) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  PlayerStriker* s = sm.Player;
  // A black man already pocketed this match.
  Piece* earlier = g.pucks().BlackTeam[5];
  g.PocketAndSink(earlier);
  ASSERT_EQ(sm.BlackTeamCount, 1);
  ASSERT_EQ(s->LastScoredMine, earlier);
  s->col->SetTrigger(false);
  s->ShotTaken = true;  // rolling after a shot: the slider no longer steers it
  Vec3 h = g.Hole(2)->transform().position();
  s->transform().SetPosition({h.x - 0.5f, h.y - 0.5f, s->transform().position().z});
  s->Rigid->SetVelocity({4, 4});
  // A black man drops in the same shot.
  Piece* black = g.pucks().BlackTeam[0];
  Vec3 h3 = g.Hole(3)->transform().position();
  black->transform().SetPosition({h3.x, h3.y, black->transform().position().z});
  sm.CheckIt();
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 10));
  // The man that dropped first in this shot is the last own piece: the penalty puts it back.
  EXPECT_TRUE(black->entity().activeSelf());
  EXPECT_FALSE(earlier->entity().activeSelf());
  EXPECT_EQ(sm.BlackTeamCount, 1);
  EXPECT_FALSE(sm.TurnMine);
  EXPECT_FALSE(sm.PlayerFouled);
  EXPECT_FALSE(sm.ResetingPiece);
  EXPECT_FALSE(s->entity().activeSelf());
  EXPECT_TRUE(sm.AI->entity().activeSelf());
  // Next turn the striker comes back reset at its spawn point.
  sm.TurnTimedOut();
  EXPECT_TRUE(s->entity().activeSelf());
  EXPECT_TRUE(s->enabled());
  EXPECT_FLOAT_EQ(s->transform().position().y, -3.4375f);
  EXPECT_FLOAT_EQ(s->transform().localScale().x, PlayerStriker::kScale);
}

TEST(Settlement, AnUncoveredQueenReturnsWhenTheTurnPasses) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  Piece* queen = g.pucks().Queen;
  sm.CheckIt();
  // Pocketing the queen only makes it pending: QueenPlayerIn is set and the turn stays, so the
  // player has one more shot to cover it.
  g.Pocket(queen);
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
  ASSERT_TRUE(sm.TurnMine) << "the queen keeps the turn";
  ASSERT_TRUE(sm.QueenPlayerIn);
  ASSERT_FALSE(queen->entity().activeSelf());
  sm.CheckIt();  // a miss
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
  EXPECT_FALSE(sm.TurnMine);
  EXPECT_FALSE(sm.QueenPlayerIn);
  EXPECT_TRUE(queen->entity().activeSelf());
  EXPECT_TRUE(g.Played("queen_returned"));
  Vec3 at = queen->transform().position();
  bool onSpot = false;
  // Any of the first three return spots is accepted, so the test does not depend on which of them
  // is free once the queen has left the board.
  for (int i = 0; i < 3; ++i) {
    Vec3 spot = sm.BlankPositionsParent->GetChild(i)->position();
    onSpot |= Distance(Vec2{at.x, at.y}, Vec2{spot.x, spot.y}) < 0.05f;
  }
  EXPECT_TRUE(onSpot);
  EXPECT_FALSE(sm.Player->QueenScored);
}

// A man asleep with its centre over a hole gets no trigger contact and stayed there until
// something woke it: it dropped after the shot had settled, counted for whoever was on turn.
// The shot is not settled while a man lies over a hole: it drops as part of that shot.
TEST(Settlement, AManLyingOverAHoleDropsBeforeTheShotSettles) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  g.app().Step(2);
  Piece* man = g.pucks().WhiteTeam[4];
  const Vec3 h = g.Hole(2)->transform().position();
  man->transform().SetPosition({h.x + 0.1f, h.y + 0.1f, man->transform().position().z});
  man->_rigidbody->Sleep();
  g.app().Step(3);
  ASSERT_FALSE(man->Pocketed()) << "no contact while asleep";
  const int settled = sm.ShotsSettled;
  sm.CheckIt();
  ASSERT_TRUE(g.app().RunUntil([&] { return sm.ShotsSettled != settled && !sm.TurnActive; }, 5));
  EXPECT_TRUE(man->Pocketed());
  EXPECT_EQ(sm.WhiteTeamCount, 1);
  EXPECT_FALSE(sm.Rules.OnBoard(rules::kMen + 5));
  EXPECT_EQ(sm.Rules.fellBetweenShots(), 0);
  EXPECT_FALSE(sm.TurnMine) << "an opponent's man alone: the turn passes";
}

TEST(Settlement, OtherTurnIndex) {
  GameFixture g;
  // The answer is true when the index names the side that is not on turn. With the flag true side
  // 0 is shooting, so 1 is the other; with false it is the reverse.
  EXPECT_TRUE(g.sm().OtherTurn(1, true));
  EXPECT_FALSE(g.sm().OtherTurn(0, true));
  EXPECT_TRUE(g.sm().OtherTurn(0, false));
  EXPECT_FALSE(g.sm().OtherTurn(1, false));
}

TEST(Settlement, OnlineDecisionGoesToTheCoordinator) {
  struct Case { bool pocket, fouled; int seat; const char* log; } cases[] = {
      {true, false, 0, "SameTurn"}, {false, false, 1, "Stopped Running"}, {false, true, 1, "Fouled"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    GameFixture g;
    g.StartAgainstComputer(GameMode::FreeStyle);
    FakeOnlineLink link;
    link.sm = &g.sm();
    g.sm().onlineGameManager = &link;
    g.ui().OnlineMultiplayeGame = true;
    g.sm().StartRules();
    std::vector<Piece*> pieces;
    if (c.pocket) pieces.push_back(g.pucks().BlackTeam[0]);
    ASSERT_TRUE(g.Shot(pieces, c.fouled));
    ASSERT_EQ(link.turnChanges.size(), 1u);
    EXPECT_EQ(link.turnChanges[0], c.seat);
    EXPECT_TRUE(g.app().log().Contains(c.log));
  }
}

}  // namespace
}  // namespace carrom::testing
