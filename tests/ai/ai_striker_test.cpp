#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

TEST(AiStriker, ResetReturnsToTheMiddleOfItsBaseline) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  AiStriker* ai = g.sm().AI;
  EXPECT_FLOAT_EQ(ai->StrikerInitialPosition.y, 3.4375f);
  ai->entity().SetActive(true);
  ai->transform().SetPosition({1.8f, 3.4375f, 0});
  ai->Rigid->SetDrag(3);
  ai->entity().SetActive(false);
  EXPECT_FLOAT_EQ(ai->transform().position().x, 0);
  EXPECT_FLOAT_EQ(ai->transform().position().y, 3.4375f);
  EXPECT_FLOAT_EQ(ai->transform().position().z, 1);
  EXPECT_EQ(ai->Rigid->drag(), 0);
  EXPECT_TRUE(ai->col->isTrigger());
}

TEST(AiStriker, ReadsTheDifficultyWhenActivated) {
  struct Case { bool stored; int value; DifficultyLevel expected; } cases[] = {
      {false, 0, DifficultyLevel::Easy}, {true, 1, DifficultyLevel::Medium}, {true, 2, DifficultyLevel::Hard}};
  for (const Case& c : cases) {
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    if (c.stored) g.store().SetInt("Difficulty", c.value);
    else g.store().DeleteKey("Difficulty");
    g.sm().ChangeTurn();
    EXPECT_EQ(g.sm().AI->CurrentDifficulty, c.expected);
  }
}

TEST(AiStriker, InAHoleWithNothingScoredReturnsNothing) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  sm.ChangeTurn();
  AiStriker* ai = sm.AI;
  ai->col->SetTrigger(false);
  Vec3 h = g.Hole(1)->transform().position();
  ai->transform().SetPosition({h.x + 0.5f, h.y - 0.5f, 1});
  ai->Rigid->SetVelocity({-4, 4});
  sm.CheckIt();
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 10));
  EXPECT_TRUE(sm.TurnMine) << "the turn came back to the player";
  EXPECT_FALSE(sm.AiFouled);
  EXPECT_EQ(sm.WhiteTeamCount, 0);
  for (Piece* p : g.pucks().WhiteTeam) EXPECT_TRUE(p->entity().activeSelf());
  EXPECT_FALSE(ai->entity().activeSelf());
}

}  // namespace
}  // namespace carrom::testing
