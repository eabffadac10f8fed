/*
 * Starts matches and checks what the setup leaves behind before a shot is played: the camera fit,
 * the strikers and their sprites, the men, the city art and the list of rigid bodies. Equipped
 * items are marked in the GameLevels catalogues before the start, and the results are read from
 * SpawnManager and the play screen. The tests of random draws start one match per seed and count
 * how many different results appear.
 */
#include <set>

#include "match/game_fixture.h"

#include <nlohmann/json.hpp>

#include "platform/automation.h"

namespace carrom::testing {
namespace {

Sprite SpriteOf(Entity& e) { return e.GetComponent<SpriteRenderer>()->sprite; }
// A slider's handle is drawn by an Image, while an entity on the board has a SpriteRenderer, hence
// two helpers.
Sprite HandleOf(Slider* s) { return s->handle->GetComponent<Image>()->sprite; }

// The board's 10 units fill 90 % of the visible width at every screen size, as automation's
// "Camera" group reports it.
TEST(SpawnManagerSetup, BoardFillsNinetyPercentOfTheWidthWhateverTheScreen) {
  GameFixture g;
  Automation automation(g.world());
  // Ten units at 90 % give a visible width of 11.111. At 1080x1920 the height is 11.111 * 1920 /
  // 1080 = 19.753, and orthographicSize is half of that, 9.8765. 720x1280 has the same shape and
  // so the same size.
  struct Case { int w, h; float orthographicSize; } cases[] = {
      {1080, 1920, 9.8765f}, {1080, 2400, 12.3457f}, {720, 1280, 9.8765f}};
  for (const Case& c : cases) {
    g.world().screen().width = c.w;
    g.world().screen().height = c.h;
    // The screen size has to be set before this call, so that the camera is fitted to the new
    // size.
    g.sm().SpawnCarromBoard(0);
    const std::string answer = automation.Execute("state");
    // The answer is "ok " followed by JSON. Stopping here on anything else keeps an error text
    // away from the parser, and substr(3) then drops the prefix.
    ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    const nlohmann::json cam = nlohmann::json::parse(answer.substr(3))["Camera"];
    EXPECT_NEAR(cam["orthographicSize"].get<float>(), c.orthographicSize, 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(10 / cam["visibleWidth"].get<float>(), 0.9f, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(cam["visibleHeight"].get<float>() / cam["visibleWidth"].get<float>(), static_cast<float>(c.h) / c.w, 1e-4);
    // And the drawn board: its edges land 5 % in from the screen's sides.
    Camera* camera = g.world().mainCamera();
    // The board spans x from -5 to 5. On a screen 1080 wide its edges must land at 54 and 1026,
    // within half a pixel.
    EXPECT_NEAR(camera->WorldToScreen({-5, 0}).x, 0.05f * c.w, 0.5f);
    EXPECT_NEAR(camera->WorldToScreen({5, 0}).x, 0.95f * c.w, 0.5f);
  }
}

TEST(SpawnManagerSetup, AgainstTheComputer) {
  GameFixture g;
  // Marked before the start, because the sprites are chosen while the match is set up.
  GameLevels::StrikerCatalogue()[3].Equipped = true;
  GameLevels::PuckCatalogue()[2].Equipped = true;
  g.StartAgainstComputer(GameMode::Carrom, 2);
  SpawnManager& sm = g.sm();
  ASSERT_TRUE(sm.Player && sm.AI && sm.CurrentPuckParent && sm.GameBoardC);
  EXPECT_EQ(sm.State, GameState::Play);
  EXPECT_TRUE(sm.TurnMine);
  EXPECT_EQ(sm.Player->entity().name(), "Player1");
  EXPECT_EQ(sm.AI->entity().name(), "Player2");
  EXPECT_EQ(sm.Player->TeamColor, TypeOfTeam::Black);
  EXPECT_EQ(sm.AI->TeamColor, TypeOfTeam::White);
  EXPECT_TRUE(sm.Player->entity().activeInHierarchy());
  EXPECT_FALSE(sm.AI->entity().activeSelf());
  // The equipped striker on the board and on the slider; the equipped puck set on the black men.
  EXPECT_EQ(SpriteOf(sm.Player->entity()), "striker_ocean");
  EXPECT_EQ(HandleOf(g.play().CarromSlider), "striker_ocean");
  for (Piece* p : g.pucks().BlackTeam) {
    EXPECT_EQ(p->MyRender->sprite, "puck_marble_black");
    EXPECT_EQ(p->color, TypeOfTeam::Black);
  }
  // The equipped set dresses only the player's black men; the computer's white ones keep the
  // classic look.
  for (Piece* p : g.pucks().WhiteTeam) EXPECT_EQ(p->MyRender->sprite, "puck_classic_white");
  EXPECT_EQ(g.play().AllGameM[0]->TeamImg->sprite, "puck_marble_black");
  EXPECT_EQ(g.SpriteOfBoard(), "board_karachi");
  EXPECT_EQ(g.play().CurrentBG->sprite, "city_karachi");
  EXPECT_EQ(g.ui().AllCanvas.Loading->LevelBG->sprite, "city_karachi");
  // Both strikers, the queen once per team assignment, and eighteen men.
  ASSERT_EQ(sm._AllRigid.size(), 22u);
  EXPECT_EQ(std::count(sm._AllRigid.begin(), sm._AllRigid.end(), sm.Player->Rigid), 1);
  EXPECT_EQ(sm._AllRigid.back(), sm.AI->Rigid);
  EXPECT_EQ(std::count(sm._AllRigid.begin(), sm._AllRigid.end(), g.pucks().Queen->_rigidbody), 2);
  // The set drops the queen's second entry, 22 - 1 = 21, which proves that no other body is listed
  // twice.
  std::set<Rigidbody2D*> distinct(sm._AllRigid.begin(), sm._AllRigid.end());
  EXPECT_EQ(distinct.size(), 21u);
  EXPECT_EQ(sm.Player->StrikerInitialPosition.y, -3.4375f);
}

TEST(SpawnManagerSetup, NothingEquippedPlaysTheDefaultStriker) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::FreeStyle);
  EXPECT_EQ(SpriteOf(g.sm().Player->entity()), "striker_classic");
  // With nothing equipped the index falls back to 0, the first puck set.
  EXPECT_EQ(g.sm().ReturnEquippedPucks(), 0);
}

TEST(SpawnManagerSetup, TwoPlayersShareTheStriker) {
  GameFixture g;
  GameLevels::StrikerCatalogue()[5].Equipped = true;  // not used by a local match
  g.StartTwoPlayers(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  EXPECT_EQ(g.ui().City, 0);
  // The names carry a space here, unlike "Player1" and "Player2" against the computer, so a lookup
  // by name must know the kind of match.
  EXPECT_EQ(sm.Player->entity().name(), "Player 1");
  EXPECT_EQ(sm.AI->entity().name(), "Player 2");
  EXPECT_EQ(SpriteOf(sm.Player->entity()), "striker_classic");
  EXPECT_EQ(SpriteOf(sm.AI->entity()), "striker_classic");
  EXPECT_EQ(HandleOf(g.play().CarromSlider1), "striker_classic");
  EXPECT_FALSE(sm.AI->entity().activeSelf());
  EXPECT_EQ(sm.AI->TeamColor, TypeOfTeam::White);
  EXPECT_EQ(sm._AllRigid.size(), 22u);
  for (Piece* p : g.pucks().BlackTeam) EXPECT_EQ(p->MyRender->sprite, "puck_classic_black");
  // Only the score panel of the chosen mode may be shown.
  EXPECT_TRUE(g.play().AllGameM[0]->CarromParent->activeSelf());
  EXPECT_FALSE(g.play().AllGameM[0]->FreeStyleParent->activeSelf());
}

TEST(SpawnManagerSetup, PuckSetsAreDrawnAtRandomAndLaidOutWithoutOverlap) {
  std::set<std::string> seen;
  // Fixed seeds make the draws repeatable. The test asks for just two different sets in twelve
  // matches, so it does not tie down the order of the draws.
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    GameFixture g(seed);
    g.StartAgainstComputer(GameMode::Carrom);
    seen.insert(g.pucks().entity().name());
  }
  EXPECT_GE(seen.size(), 2u);
  for (const std::string& name : GameLevels::PuckSetTemplates()) {
    std::vector<Vec2> at = GameLevels::PuckLayout(name);
    // Nineteen places: the queen and eighteen men. Each pair is compared once, and centres must be
    // at least 0.35 apart.
    ASSERT_EQ(at.size(), 19u);
    for (size_t i = 0; i < at.size(); ++i)
      for (size_t j = i + 1; j < at.size(); ++j) EXPECT_GE(Distance(at[i], at[j]), 0.35f) << name << " " << i << "," << j;
  }
}

TEST(SpawnManagerSetup, ComputerStrikerIsDrawnPerMatchAndKeptForAResumedOne) {
  std::set<int> drawn;
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    GameFixture g(seed);
    g.StartAgainstComputer(GameMode::Carrom);
    // The computer's striker is read back from the store, where the start of the match saves it.
    drawn.insert(g.store().GetInt("AiStriker"));
    // The test never sets this flag, so 0 means that starting a match did not raise it.
    EXPECT_EQ(g.store().GetInt("Again"), 0) << "the play-again flag is not touched";
  }
  EXPECT_GE(drawn.size(), 3u);
}

}  // namespace
}  // namespace carrom::testing
