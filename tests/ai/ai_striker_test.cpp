/*
 * Drives the top striker through real matches, both as the computer and as a second person on the
 * same device. Each test starts a match, passes the turn up when the striker must act, then steps
 * the app and reads back the body, the slider or the match state. Finger tests send press, drag
 * and release in that order; the others set the body directly or let the computer play its turn.
 */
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
  // Switching the entity off is what runs the reset. Position, depth and drag were all moved off
  // their rest values first, so each check below can fail.
  ai->entity().SetActive(false);
  EXPECT_FLOAT_EQ(ai->transform().position().x, 0);
  EXPECT_FLOAT_EQ(ai->transform().position().y, 3.4375f);
  EXPECT_FLOAT_EQ(ai->transform().position().z, 1);
  EXPECT_EQ(ai->Rigid->drag(), 0);
  EXPECT_TRUE(ai->col->isTrigger());
}

// On one device the second person plays the top striker with the player's feel: the same grab
// reach, dead zone and power curve.
TEST(AiStriker, TheSecondPersonPlaysWithThePlayersFeel) {
  // The rows cover a pull too short to shoot, two presses within reach that do shoot, and a press
  // 0.8 from the centre that misses the striker.
  struct Case {
    Vec2 press;  // from the striker's centre
    float pull;  // straight up, away from the board
    bool shoots;
  } cases[] = {{{0.4f, 0}, 0.5f, false}, {{0.4f, 0}, 0, true}, {{0, 0.3f}, 0, true}, {{0.8f, 0}, 0, false}};
  for (const Case& c : cases) {
    GameFixture g;
    g.StartTwoPlayers(GameMode::Carrom);
    g.sm().TurnTimedOut();
    g.app().RunFor(1);
    AiStriker* ai = g.sm().AI;
    PlayerStriker* player = g.sm().Player;
    ASSERT_TRUE(ai->entity().activeInHierarchy());
    // A pull of 0 in the table stands for the player's own full-power pull, so the test follows
    // that value if it is retuned.
    const float pull = c.pull > 0 ? c.pull : player->FullPowerPull();
    const Vec2 at = ai->transform().position().xy();
    g.app().Press(at + c.press);
    for (int i = 0; i < 3; ++i) g.app().Drag(at + c.press + Vec2{0, pull});
    g.app().Release();
    EXPECT_EQ(ai->ShotTaken, c.shoots) << c.press.x << " " << c.pull;
    if (!c.shoots) continue;
    g.app().Step();
    const Vec2 v = ai->Rigid->velocity();
    EXPECT_LT(v.y, 0) << "away from the pull, down the board";
    // The shot is an impulse, so the expected speed is force over mass. The 2% margin leaves room
    // for what the physics step takes off before the velocity is read.
    EXPECT_NEAR(v.Magnitude(), player->ForceFor(pull) / ai->Rigid->mass(), 0.02f * v.Magnitude());
  }
}

// The second person places as the player does: a slide along the baseline moves the striker
// and its slider, and a striker left on a man is marked and will not shoot.
TEST(AiStriker, TheSecondPersonSlidesItAlongAndCannotShootFromAMan) {
  GameFixture g;
  g.StartTwoPlayers(GameMode::Carrom);
  g.sm().ChangeTurn();
  g.app().RunFor(1);
  AiStriker* ai = g.sm().AI;
  const Vec2 at = ai->transform().position().xy();
  g.app().Press(at);
  // The first movement is almost wholly sideways, 0.5 across against 0.05 up, which makes the
  // gesture a placement instead of an aim.
  g.app().Drag(at + Vec2{0.5f, 0.05f});
  g.app().Drag(at + Vec2{1.5f, 0.1f});
  EXPECT_FALSE(g.sm().TurnActive);
  g.app().Release();
  g.app().RunFor(0.5);
  EXPECT_FALSE(ai->ShotTaken);
  EXPECT_NEAR(g.play().CarromSlider1->value(), at.x + 1.5f, 1e-4f);
  EXPECT_NEAR(ai->transform().position().x, at.x + 1.5f, 1e-3f);
  Piece* man = g.pucks().WhiteTeam[0];
  // The striker now stands at at.x + 1.5, so this man's centre is only 0.1 away and the two
  // overlap.
  man->transform().SetPosition({at.x + 1.6f, at.y, man->transform().position().z});
  g.app().Step(2);
  EXPECT_TRUE(ai->BlockedMark->activeInHierarchy());
  const Vec2 here = ai->transform().position().xy();
  g.app().Press(here);
  for (int i = 0; i < 3; ++i) g.app().Drag(here + Vec2{0, 2});
  g.app().Release();
  EXPECT_FALSE(ai->ShotTaken);
  EXPECT_TRUE(ai->col->isTrigger());
}

// The aim guide is the second person's aid; the computer's turns show none of it.
TEST(AiStriker, TheComputerShowsNoAimGuide) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  g.sm().ChangeTurn();
  AiStriker* ai = g.sm().AI;
  bool shot = false;
  for (int frame = 0; frame < 60 * 8 && !shot; ++frame) {
    g.app().Step();
    shot = ai->currentState && std::string(ai->currentState->Name()) == "Shoot";
    ASSERT_FALSE(ai->GhostStriker->activeInHierarchy()) << frame;
    for (const auto* list : {&ai->GuideDots, &ai->StruckDots})
      for (Entity* d : *list) ASSERT_EQ(d->GetComponent<SpriteRenderer>()->color.a, 0) << frame;
  }
  // Without this check the loop could run out its 480 frames with no shot taken, and the hidden
  // guide would prove nothing.
  EXPECT_TRUE(shot) << "the computer took its shot";
}

TEST(AiStriker, ReadsTheDifficultyWhenActivated) {
  struct Case { bool stored; int value; DifficultyLevel expected; } cases[] = {
      {false, 0, DifficultyLevel::Easy}, {true, 1, DifficultyLevel::Medium}, {true, 2, DifficultyLevel::Hard}};
  for (const Case& c : cases) {
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    if (c.stored) g.store().SetInt("Difficulty", c.value);
    else g.store().DeleteKey("Difficulty");
    // The level must be stored before the turn passes, because the striker reads it on activation.
    // With the key deleted it falls back to Easy.
    g.sm().TurnTimedOut();
    EXPECT_EQ(g.sm().AI->CurrentDifficulty, c.expected);
  }
}

TEST(AiStriker, InAHoleWithNothingScoredReturnsNothing) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  sm.TurnTimedOut();
  AiStriker* ai = sm.AI;
  ai->col->SetTrigger(false);
  Vec3 h = g.Hole(1)->transform().position();
  // It starts 0.5 right of and 0.5 below the hole's centre, and the velocity of -4, 4 points
  // straight at it.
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
