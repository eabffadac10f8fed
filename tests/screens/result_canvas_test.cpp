#include "screens/fail_canvas.h"
#include "screens/success_canvas.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {

enum class Kind { TwoPlayers, Computer, Online };

void Launch(ScreensFixture& f, Kind k, int city) {
  if (k == Kind::TwoPlayers) {
    f.g().StartTwoPlayers(GameMode::Carrom);
  } else if (k == Kind::Computer) {
    f.g().StartAgainstComputer(GameMode::Carrom, city);
  } else {
    f.ui().OnlineMultiplayeGame = true;
    f.ui().City = city;
  }
}

ResultCanvas* End(ScreensFixture& f, GameState result) {
  f.g().sm().State = result;
  f.ui().CanvasOnOffOnConditions(result, 0.2f);
  f.app().RunFor(0.3);
  return result == GameState::Win ? static_cast<ResultCanvas*>(f.ui().AllCanvas.Success)
                                  : static_cast<ResultCanvas*>(f.ui().AllCanvas.GameOver);
}

TEST(ResultScreens, ButtonsPerKindOfMatch) {
  struct Case {
    Kind kind; GameState result; bool coins; bool againAtOnce; bool againAfterCount; bool rematch;
  } cases[] = {
      {Kind::TwoPlayers, GameState::Win, false, false, false, true},
      {Kind::TwoPlayers, GameState::Loss, false, false, false, true},
      {Kind::Computer, GameState::Win, true, false, true, false},
      {Kind::Computer, GameState::Loss, true, false, true, false},
      {Kind::Online, GameState::Win, false, true, true, false},
      {Kind::Online, GameState::Loss, false, true, true, false},  // both can ask for the rematch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + static_cast<int>(c.result));
    ScreensFixture f;
    Launch(f, c.kind, 2);
    ResultCanvas* r = End(f, c.result);
    ASSERT_TRUE(r->entity().activeSelf());
    // Against the computer both buttons wait for the coin count.
    EXPECT_EQ(r->RestartBtn->activeSelf(), c.kind != Kind::Computer);
    EXPECT_EQ(r->PlayAgainBtn->activeSelf(), c.againAtOnce);
    EXPECT_EQ(r->CoinParent->activeSelf(), c.coins);
    f.app().RunFor(1.6);
    EXPECT_TRUE(r->RestartBtn->activeSelf());
    EXPECT_EQ(r->PlayAgainBtn->activeSelf(), c.againAfterCount);
    EXPECT_EQ(r->RematchBtn->activeSelf(), c.rematch);
    // The banner of the match's city; none for two players on one device.
    const int city = c.kind == Kind::TwoPlayers ? -1 : 2;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r->Cities[i]->activeSelf(), i == city) << i;
  }
}

// REMATCH after two players on one device: the same rules on a fresh board, straight away.
TEST(ResultScreens, ARematchOnOneDeviceStartsTheSameMatchAfresh) {
  for (GameMode mode : {GameMode::FreeStyle, GameMode::Carrom}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ScreensFixture f;
    f.store().SetInt("TipsSeen", 1);
    f.g().StartTwoPlayers(mode);
    f.g().sm().BlackTeamCount = 7;
    End(f, GameState::Win);
    const int32_t coins = f.store().GetInt("Coins");
    ASSERT_TRUE(f.Click("Success/RematchBtn"));
    f.app().Step(3);
    EXPECT_TRUE(f.Active("PlayArea"));
    EXPECT_FALSE(f.Active("Success"));
    EXPECT_FALSE(f.Active("Home"));
    EXPECT_FALSE(f.Active("Persistent")) << "the match has the whole screen";
    EXPECT_TRUE(f.ui().OfflineGame);
    EXPECT_EQ(f.ui().Mode, static_cast<int>(mode));
    EXPECT_EQ(f.g().sm().State, GameState::Play);
    EXPECT_EQ(f.g().sm().BlackTeamCount, 0);
    EXPECT_EQ(f.TextOf("PlayArea/ProfileProperties/Other/OtherUserName"), "Player 2");
    EXPECT_EQ(f.store().GetInt("Coins"), coins) << "no fee on one device";
    // The next start-up after it is the ordinary one.
    f.ui().Restart();
    f.app().Step(3);
    EXPECT_TRUE(f.Active("Home"));
  }
}

// The outcome in words: who won, the final score, and what it won or lost in coins.
TEST(ResultScreens, ShowTheWinnerTheScoreAndTheCoins) {
  struct Case {
    Kind kind;
    GameState result;
    const char* title;  // null: the screen's own
    const char* coins;  // null: no coin line
  } cases[] = {
      {Kind::TwoPlayers, GameState::Win, "PLAYER 1 WINS", nullptr},
      {Kind::TwoPlayers, GameState::Loss, "PLAYER 2 WINS", nullptr},
      {Kind::Computer, GameState::Win, nullptr, "+2000 COINS WON"},
      {Kind::Computer, GameState::Loss, nullptr, "-1000 COINS LOST"},
      {Kind::Online, GameState::Win, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + static_cast<int>(c.result));
    ScreensFixture f;
    Launch(f, c.kind, 2);
    const std::string ownTitle = (c.result == GameState::Win ? f.ui().AllCanvas.Success->TitleTxt
                                                             : f.ui().AllCanvas.GameOver->TitleTxt)->text;
    f.g().sm().BlackTeamCount = 7;
    f.g().sm().WhiteTeamCount = 3;
    ResultCanvas* r = End(f, c.result);
    EXPECT_EQ(r->TitleTxt->text, c.title ? c.title : ownTitle);
    EXPECT_EQ(r->ScoreTxt->text, "7 - 3");
    EXPECT_EQ(r->ScoreCaptionTxt->text, "MEN POCKETED");
    EXPECT_EQ(r->TwoPlayersBanner->activeSelf(), c.kind == Kind::TwoPlayers) << "no city on one device";
    EXPECT_EQ(r->CoinDeltaTxt->entity().activeSelf(), c.coins != nullptr);
    if (c.coins) {
      EXPECT_EQ(r->CoinDeltaTxt->text, c.coins);
    }
  }
}

TEST(ResultScreens, TheWinPaysThePrizeOnceAndStoresItAtOnce) {
  ScreensFixture f;
  f.g().StartAgainstComputer(GameMode::Carrom, 1);  // Dubai: prize 1000
  f.SetCoins(6500);
  SuccessCanvas* win = static_cast<SuccessCanvas*>(End(f, GameState::Win));
  // Stored when won; the label only counts up to it.
  EXPECT_EQ(f.store().GetInt("Coins"), 7500);
  EXPECT_EQ(f.ui().Coins, 7500);
  EXPECT_FALSE(win->PlayAgainBtn->activeSelf());
  f.app().RunFor(1.6);
  EXPECT_EQ(win->CoinTxtWon->text, "7500");
  EXPECT_TRUE(win->PlayAgainBtn->activeSelf());
  // Shown again (an extra activation) it pays nothing more.
  win->entity().SetActive(false);
  win->entity().SetActive(true);
  f.app().RunFor(1.6);
  EXPECT_EQ(f.store().GetInt("Coins"), 7500);
  EXPECT_TRUE(f.g().Played("win_jingle"));
}

// The deciding pocket stores the result and the prize in one commit, before any frame runs:
// the win screen 0.2 s later only counts up to it.
TEST(ResultScreens, ThePrizeIsStoredWithTheResultWhenTheMatchIsDecided) {
  struct Case { bool win; int32_t coins; } cases[] = {{true, 6500 + 1000}, {false, 6500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.win);
    ScreensFixture f;
    f.g().StartAgainstComputer(GameMode::FreeStyle, 1);  // Dubai: prize 1000
    f.SetCoins(6500);
    f.store().SetInt("DifficultyStreak", 9);
    SpawnManager& sm = f.g().sm();
    const int commits = Store::SyncCount();
    f.g().Decide(c.win);
    ASSERT_EQ(sm.State, c.win ? GameState::Win : GameState::Loss);
    EXPECT_EQ(Store::SyncCount() - commits, 1);  // one durable commit for both
    Store restarted(f.store().File());
    EXPECT_EQ(restarted.GetInt("Coins"), c.coins);
    EXPECT_EQ(restarted.GetInt(c.win ? "Win" : "Loss"), 1);
    EXPECT_FALSE(f.ui().AllCanvas.Success->entity().activeSelf());
    f.app().RunFor(2);
    EXPECT_EQ(f.store().GetInt("Coins"), c.coins);  // the win screen pays nothing more
    EXPECT_EQ(f.ui().Coins, c.coins);
  }
}

TEST(ResultScreens, ALossShowsTheUnchangedBalance) {
  ScreensFixture f;
  f.g().StartAgainstComputer(GameMode::Carrom, 1);
  f.SetCoins(6500);
  ResultCanvas* loss = End(f, GameState::Loss);
  f.app().RunFor(1.6);
  EXPECT_EQ(loss->CoinTxtWon->text, "6500");
  EXPECT_EQ(f.store().GetInt("Coins"), 6500);
  EXPECT_TRUE(f.g().Played("loss_jingle"));
}

TEST(ResultScreens, AMissingPrizeFallsBackToTheCitysPrice) {
  ScreensFixture f;
  f.g().StartAgainstComputer(GameMode::Carrom, 4);
  f.ui().UIPROPERTIES.CoinReward = 0;
  End(f, GameState::Win);
  EXPECT_EQ(f.store().GetInt("Coins"), 7000 + f.ui().AllCanvas.City->AllCity[4]->Price);
  EXPECT_EQ(f.ui().AllCanvas.City->AllCity[4]->Price, 10000);
}

}  // namespace
}  // namespace carrom::testing
