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
