/*
 * Loads the game's levels and checks that they hold what the rest of the game looks up: tagged
 * board parts, configured lists, screens by path and a picture file for each sprite name. Further
 * tests load a level again to see what is kept, and drive a match or the home buttons through the
 * automation commands. Entities are found through the world by tag, path or type, so renaming one
 * in a level shows up here. Reloads and sign-in need a few frames before their outcome can be
 * read.
 */
#include <filesystem>
#include <set>

#include "levels/match_state_json.h"
#include "match/game_fixture.h"
#include "platform/automation.h"
#include "platform/http.h"
#include "services/google_login_panel.h"

namespace carrom::testing {
namespace {

namespace fs = std::filesystem;

TEST(GameLevels, SignInWithoutANetworkPassesStraightToTheGame) {
  HeadlessApp app;
  RegisterGameLevels(app.world());
  // The sign-in level asks this function whether there is a network, and with no for an answer it
  // must move on by itself.
  GoogleLoginPanel::Reachable = [] { return false; };
  app.world().LoadLevelNow(GameLevels::kSignInLevel);
  app.Step(3);
  // The function is static and outlives this app, so it is put back before the checks. Otherwise
  // later tests would still find themselves offline.
  GoogleLoginPanel::Reachable = [] { return NetworkReachable(); };
  EXPECT_EQ(app.world().currentLevel(), GameLevels::kGameLevel);
  EXPECT_EQ(app.world().currentLevelName(), "Game");
  EXPECT_NE(UIM::Instance, nullptr);
  EXPECT_NE(SpawnManager::instance, nullptr);
}

TEST(GameLevels, BoardGeometry) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  GameBoard* board = g.sm().GameBoardC;
  std::vector<Entity*> holes = g.world().FindGameObjectsWithTag("Hole");
  ASSERT_EQ(holes.size(), 4u);
  for (Entity* h : holes) {
    Vec3 p = h->transform().position();
    // Taking absolute values lets one check serve all four corners, from (-3.95, -3.95) to (3.95,
    // 3.95).
    EXPECT_FLOAT_EQ(std::abs(p.x), 3.95f);
    EXPECT_FLOAT_EQ(std::abs(p.y), 3.95f);
    auto* c = h->GetComponent<CircleCollider2D>();
    ASSERT_NE(c, nullptr);
    // A hole must be a trigger: a solid collider would bounce the men off instead of letting them
    // in.
    EXPECT_TRUE(c->isTrigger());
    EXPECT_FLOAT_EQ(c->worldRadius(), 0.26f);
    EXPECT_NE(h->GetComponent<AudioSource>(), nullptr);
  }
  EXPECT_EQ(g.world().FindGameObjectsWithTag("Walls").size(), 4u);
  // The two baselines mirror each other about the middle of the board, the player's at the bottom
  // and the other side's at the top.
  EXPECT_FLOAT_EQ(board->PlayerSpawner->position().y, -3.4375f);
  EXPECT_FLOAT_EQ(board->AISpawner->position().y, 3.4375f);
  EXPECT_GE(board->OnlineSpawners.size(), 3u);
  EXPECT_EQ(board->Areas.size(), 7u);
  // Men and strikers at their sizes.
  EXPECT_NEAR(g.pucks().BlackTeam[0]->MyCollider->worldRadius(), 0.175f, 1e-5);
  EXPECT_NEAR(g.sm().Player->col->worldRadius(), 0.195f, 1e-5);
  // Nine black men, nine white ones and the queen. The strikers do not carry this tag.
  EXPECT_EQ(g.world().FindGameObjectsWithTag("Piece").size(), 19u);
}

TEST(GameLevels, ConfiguredLists) {
  GameFixture g;
  SpawnManager& sm = g.sm();
  EXPECT_EQ(sm.Properties.Boards.size(), 5u);
  EXPECT_GE(sm.Properties.Strikers.size(), 6u);
  EXPECT_EQ(sm.Properties.Strikers[0]->Striker, "striker_classic");
  EXPECT_TRUE(sm.Properties.Strikers[0]->Unlocked);
  EXPECT_GE(sm.Properties.AllPuckParents.size(), 3u);
  EXPECT_GE(sm.Properties.AllSprite.size(), 1u);
  EXPECT_GE(sm.BlankPositionsParent->childCount(), 4);
  // The lists hold template names, not objects, so a misspelt one would otherwise show only when
  // the men are created.
  for (const std::string& t : sm.Properties.AllPuckParents) EXPECT_TRUE(g.world().HasTemplate(t)) << t;
  const AllCanvases& c = g.ui().AllCanvas;
  EXPECT_TRUE(c.Persistent && c.Home && c.City && c.PlayArea && c.Loading && c.Success && c.GameOver && c.Store &&
              c.lobbyManager && c.BuyCoinsCanva && c.InternetConn);
  EXPECT_EQ(c.City->AllCity.size(), 5u);
  EXPECT_EQ(c.PlayArea->CityImg.size(), 5u);
  EXPECT_GE(c.Store->Pucks.size(), 1u);
  // Most of these sit on screens that are switched off at the start, so the lookup has to include
  // inactive entities.
  for (const char* path : {"PlayArea/CarromSlider", "PlayArea/CarromSlider1", "PlayArea/ProfileProperties/Mine/AllGameM0", "CityImg/Mumbai",
                           "PlayArea/ProfileProperties/Mine/UserMineFillBar", "Persistent/Header/CoinTxt", "Home/TwoPlayersBtn"})
    EXPECT_NE(g.world().FindIncludingInactive(path), nullptr) << path;
  const AudioDifferent& a = g.ui().UIPROPERTIES.Audios;
  EXPECT_TRUE(a.CoinReward && a.CoinPut && a.FindingPlayers && a.FoundPlayer && a.Fouls && a.QueenCoverSuccess &&
              a.QueenCoverFail && a.OnlyQueen && a.BtnClick && a.LostGame && a.SuccessGame && a.CoinTeamIncrease);
  EXPECT_GE(a.Breakshots.size(), 1u);
}

TEST(GameLevels, StoreFlagsSurviveAReload) {
  GameFixture g;
  // The mark is set on the list entry itself. After the reload the answer must be the index of
  // that same entry.
  g.sm().Properties.Strikers[2]->Equipped = true;
  g.world().LoadLevel(GameLevels::kGameLevel);
  g.app().Step(2);
  EXPECT_EQ(g.sm().ReturnEquippedStrikers(), 2);
}

TEST(GameLevels, EverySpriteNamedExists) {
  const fs::path sprites = CARROM_SPRITES_DIR;
  ASSERT_TRUE(fs::exists(sprites)) << sprites;
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  // A set, because many entities share a sprite and each file needs to be looked for only once.
  std::set<std::string> names;
  // True takes in inactive entities, so screens that are not open are covered too.
  for (auto* r : g.world().FindObjectsOfType<SpriteRenderer>(true)) names.insert(r->sprite);
  for (auto* i : g.world().FindObjectsOfType<Image>(true)) names.insert(i->sprite);
  // The catalogues and lists add pictures that no entity may be showing at the moment, such as the
  // boards of other cities.
  for (auto& b : g.sm().Properties.Boards) names.insert({b->BoardSp, b->BoardBGSprite});
  for (auto& s : GameLevels::StrikerCatalogue()) names.insert(s.Striker);
  for (auto& p : GameLevels::PuckCatalogue()) names.insert(p.PuckImg);
  for (auto& s : g.ui().UIPROPERTIES.LargeIcons) names.insert(s);
  names.erase("");
  // A sprite name is the file name without its ending: "board_mumbai" needs board_mumbai.svg.
  for (const std::string& n : names) EXPECT_TRUE(fs::exists(sprites / (n + ".svg"))) << n;
}

TEST(GameLevels, AutomationStateCarriesTheMatch) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::FreeStyle, 1);
  // Index 3 is the man called White4, since the names count from 1.
  g.PocketAndSink(g.pucks().WhiteTeam[3]);
  Automation automation(g.world());
  const std::string answer = automation.Execute("state");
  ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
  nlohmann::json s = nlohmann::json::parse(answer.substr(3));
  EXPECT_EQ(s["UIM"]["City"], 1);
  EXPECT_EQ(s["UIM"]["Mode"], "FreeStyle");
  EXPECT_EQ(s["UIM"]["RandomMulti"], true);
  EXPECT_EQ(s["SpawnManager"]["State"], "Play");
  // BlackTeamCount holds points here, not men: in free style the one white man pocketed brings the
  // player 20.
  EXPECT_EQ(s["SpawnManager"]["BlackTeamCount"], 20);
  EXPECT_EQ(s["SpawnManager"]["TurnMine"], true);
  EXPECT_EQ(s["SpawnManager"]["LastPieceScored"], "White4");
  EXPECT_EQ(s["SpawnManager"]["AI"]["active"], false);
  // A pocketed man stays in the list and is only marked inactive, so the number of pieces does not
  // fall.
  ASSERT_EQ(s["Pieces"].size(), 19u);
  int inactive = 0;
  for (const auto& p : s["Pieces"]) {
    // Must stop the test on a missing key, because reading an absent key from a constant JSON
    // object is undefined.
    ASSERT_TRUE(p.contains("name") && p.contains("color") && p.contains("active") && p.contains("x") && p.contains("y"));
    if (!p["active"].get<bool>()) {
      ++inactive;
      EXPECT_EQ(p["name"], "White4");
      EXPECT_EQ(p["color"], "White");
    }
  }
  EXPECT_EQ(inactive, 1);
  EXPECT_EQ(s["Pieces"][0]["name"], "Queen");
  EXPECT_EQ(s["Pieces"][0]["color"], "Queen");
}

TEST(GameLevels, TheHomeButtonsLaunchMatches) {
  // Against the computer the opponent search comes first; it needs the internet check to answer.
  struct Case { std::vector<std::string> clicks; bool offline; int city; } cases[] = {
      {{"click Home/FreeStyleModeBtn", "click Home/TwoPlayersBtn"}, true, 0},
      {{"click Home/PlayComputerBtn", "click City/Carousel/Karachi/PlayBtn"}, false, 2},
  };
  for (const Case& c : cases) {
    // The probe hook is handed to the fixture and says yes at once, so the search does not depend
    // on a real network.
    GameFixture g(1, {}, [](World& w) { UIM::HooksOf(w).InternetProbe = [](std::function<void(bool)> answer) { answer(true); }; });
    Automation automation(g.world());
    // Order counts: the free style button only chooses the mode, and the click after it starts the
    // match.
    for (const std::string& line : c.clicks) EXPECT_EQ(automation.Execute(line).rfind("ok", 0), 0u) << line;
    g.app().Step();
    EXPECT_EQ(g.ui().OfflineGame, c.offline);
    EXPECT_EQ(g.ui().City, c.city);
    EXPECT_EQ(g.sm().State, GameState::Play);
    PlayCanvas* play = g.ui().AllCanvas.PlayArea;
    // The search keeps the play screen back for a while in the match against the computer, so both
    // cases wait for it.
    EXPECT_TRUE(g.app().RunUntil([play] { return play->entity().activeSelf(); }, 8));
    EXPECT_FALSE(g.ui().AllCanvas.Home->entity().activeSelf());
    EXPECT_FALSE(g.ui().AllCanvas.City->entity().activeSelf());
    EXPECT_EQ(automation.Execute("active PlayArea/CarromSlider"), "ok true");
  }
}

}  // namespace
}  // namespace carrom::testing
