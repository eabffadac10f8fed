/*
 * Runs the wait between picking a city and playing: the search finds an opponent at about 2 s, the
 * fee is charged at about 3.5 s, and the board opens soon after 5 s. The tests start a paid match
 * in one city, advance the game clock to either side of those moments, and compare the stored
 * coins with the balance the UI holds. Others leave the search early, delay the internet answer,
 * or replay with the same opponent. Times add up across calls within a test, so changing one wait
 * shifts every later check.
 */
#include "screens/loading_canvas.h"

#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/profile_properties.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {

// The tests start with 7000 coins, enough for two fees: 7000, then 4500, then 2000 after a
// play-again.
constexpr int kMumbai = 3;  // fee 2500, prize 5000

// Looks the canvas up through the UIM on each call, so after a play-again it gives the canvas the
// UIM holds at that moment.
LoadingCanvas& Loading(ScreensFixture& f) { return *f.ui().AllCanvas.Loading; }

TEST(OpponentSearch, Timeline) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    ScreensFixture f(seed);
    f.StartCity(kMumbai);
    LoadingCanvas& l = Loading(f);
    EXPECT_TRUE(l.entity().activeSelf());
    EXPECT_EQ(f.ui().UIPROPERTIES.CoinUse, 2500);
    f.app().RunFor(1.9);
    EXPECT_TRUE(l.CanOverride);
    EXPECT_TRUE(l.BackBtn->activeSelf());
    EXPECT_FALSE(l.UserOther->entity().activeSelf());
    // At 1.9 s the search could still be left; this step to 2.1 s crosses the moment the opponent
    // is found.
    f.app().RunFor(0.2);
    // Found: an opponent name and avatar in range, the back button gone, the pot shown.
    EXPECT_FALSE(l.CanOverride);
    EXPECT_FALSE(l.BackBtn->activeSelf());
    const std::string name = l.UserNameOther->text;
    ASSERT_EQ(name.rfind("Player", 0), 0u) << name;
    // The name is "Player" plus a number, so the digits start at index 6; "Player355" and
    // "Player2568" are the lowest and highest accepted.
    EXPECT_GE(std::stoi(name.substr(6)), 355);
    EXPECT_LE(std::stoi(name.substr(6)), 2568);
    EXPECT_GE(l.IndexOtherPL, 0);
    EXPECT_LT(l.IndexOtherPL, static_cast<int>(f.ui().UIPROPERTIES.LargeIcons.size()));
    EXPECT_EQ(f.ui().AllCanvas.Success->OtherUserNameTxt->text, name);
    EXPECT_EQ(f.ui().AllCanvas.PlayArea->ProfileProperties->OtherUserName->text, name);
    EXPECT_TRUE(f.app().log().Contains("UIM.Instance.UIPROPERTIES.CoinReward-----------5000"));
    // The fee goes when the header's count ends, about 3.5 s in, and is stored once.
    f.app().RunFor(1.2);
    // At 3.3 s the coins are still whole; the next 0.4 s reaches 3.7 s, by which time 7000 - 2500
    // = 4500 is stored.
    EXPECT_EQ(f.store().GetInt("Coins"), 7000);
    f.app().RunFor(0.4);
    EXPECT_EQ(f.store().GetInt("Coins"), 4500);
    EXPECT_EQ(f.ui().Coins, 4500);
    EXPECT_EQ(l.CoinTxt->text, "5000");
    EXPECT_EQ(f.ui().AllCanvas.Persistent->CoinTxt->text, "4500");
    EXPECT_TRUE(l.entity().activeSelf());
    f.app().RunFor(1.6);
    EXPECT_FALSE(l.entity().activeSelf());
    EXPECT_TRUE(f.ui().AllCanvas.PlayArea->entity().activeSelf());
    EXPECT_FALSE(f.ui().AllCanvas.Persistent->entity().activeSelf());
    // Runs on to 8.3 s, well into the match, where a second charge would show as 2000.
    f.app().RunFor(3);
    EXPECT_EQ(f.store().GetInt("Coins"), 4500);
    EXPECT_EQ(f.ui().Coins, 4500);
  }
}

// The press lands exactly where the player's striker stands, so the UI has to capture it or the
// touch would reach the board under the search.
TEST(OpponentSearch, TheBoardBelowTakesNoTouches) {
  ScreensFixture f;
  f.StartCity(kMumbai);
  f.app().RunFor(1);
  const Vec3 at = f.g().sm().Player->transform().position();
  f.app().Press({at.x, at.y});
  EXPECT_TRUE(f.g().world().input().pressCapturedByUi());
  f.app().Release();
}

// Leaving at 1 s returns home, and the wait that follows passes the 3.5 s mark to show that no
// late fee is taken. At 2.2 s the opponent is already found, so the same call must change nothing.
TEST(OpponentSearch, BackBeforeTheOpponentAppearsOnly) {
  {
    ScreensFixture f;
    f.StartCity(kMumbai);
    f.app().RunFor(1);
    ASSERT_TRUE(f.Click("Loading/BackBtn"));
    f.app().Step(2);
    EXPECT_TRUE(f.ui().AllCanvas.Home->entity().activeSelf());
    EXPECT_FALSE(f.ui().AllCanvas.Loading->entity().activeSelf());
    EXPECT_EQ(f.g().sm().State, GameState::Splash);
    f.app().RunFor(4);
    EXPECT_EQ(f.store().GetInt("Coins"), 7000);
    EXPECT_EQ(f.ui().Coins, 7000);
  }
  {
    ScreensFixture f;
    f.StartCity(kMumbai);
    f.app().RunFor(2.2);
    Loading(f).Back();  // the hidden button's operation, called anyway
    f.app().Step(2);
    EXPECT_TRUE(Loading(f).entity().activeSelf());
    EXPECT_EQ(f.g().sm().State, GameState::Play);
  }
}

// The fee waits for the internet check's answer, and either answer plays the match: a match
// against the computer needs no internet.
TEST(OpponentSearch, TheFeeWaitsForTheInternetCheckAndOfflinePlaysOn) {
  // An answer at 0.5 s comes before the fee is due. One at 4.5 s comes after its usual moment, so
  // the 7000 checked just before answering shows the charge being held back.
  struct Case { double answerAt; bool connected; } cases[] = {{0.5, false}, {4.5, false}, {4.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answerAt) + (c.connected ? " online" : " offline"));
    ScreensFixture f;
    // Set before the match starts, so that no check is answered until AnswerAll.
    f.internet->autoAnswer = false;
    f.StartCity(kMumbai);
    f.app().RunFor(c.answerAt);
    EXPECT_EQ(f.store().GetInt("Coins"), 7000);
    f.internet->AnswerAll(c.connected);
    f.app().RunFor(5);
    EXPECT_EQ(f.g().world().currentLevel(), GameLevels::kGameLevel);
    EXPECT_EQ(f.store().GetInt("Coins"), 4500);
    EXPECT_TRUE(f.ui().AllCanvas.PlayArea->entity().activeSelf());
  }
}

// The first match runs to the board so its fee is paid and its opponent known; the replay must
// then bring back the name, icon, city and mode, and charge a second fee.
TEST(OpponentSearch, PlayAgainResumesWithTheSameOpponentAndCity) {
  ScreensFixture f(4);
  f.ui().SetGameMode(static_cast<int>(GameMode::FreeStyle));
  f.StartCity(kMumbai);
  f.app().RunFor(5.2);
  ASSERT_TRUE(f.ui().AllCanvas.PlayArea->entity().activeSelf());
  const std::string name = Loading(f).UserNameOther->text;
  const int icon = Loading(f).IndexOtherPL;
  f.ui().PlayAgain();
  f.app().Step(2);
  // Taken only after the replay has been stepped in, so the checks read the UIM that belongs to
  // the resumed search.
  UIM& ui = f.ui();
  EXPECT_EQ(ui.City, kMumbai);
  EXPECT_EQ(ui.Mode, static_cast<int>(GameMode::FreeStyle));
  EXPECT_TRUE(Loading(f).entity().activeSelf());
  EXPECT_FALSE(ui.AllCanvas.Home->entity().activeSelf());
  ui.UIPROPERTIES.CoinUse = 1;  // whatever it held, the stored city's fee is charged
  f.app().RunFor(2.2);
  EXPECT_EQ(Loading(f).UserNameOther->text, name);
  EXPECT_EQ(Loading(f).IndexOtherPL, icon);
  EXPECT_EQ(Loading(f).UserOther->sprite, ui.UIPROPERTIES.LargeIcons[icon]);
  EXPECT_EQ(f.store().GetInt("Again"), 0);
  f.app().RunFor(1.6);
  // 3.8 s into the resumed search, 4500 - 2500 = 2000; charging the 1 set above would leave 4499.
  EXPECT_EQ(f.store().GetInt("Coins"), 2000);
  // A reload now opens the home screen.
  f.g().world().LoadLevel(GameLevels::kGameLevel);
  f.app().Step(2);
  EXPECT_TRUE(f.ui().AllCanvas.Home->entity().activeSelf());
}

// Back during a resumed search leaves the play-again: home, no context left, nothing charged.
TEST(OpponentSearch, BackOnThePlayAgainSearchGoesHome) {
  for (bool button : {true, false}) {
    SCOPED_TRACE(button ? "the back button" : "the back key");
    ScreensFixture f(4);
    f.StartCity(kMumbai);
    f.app().RunFor(5.2);
    ASSERT_EQ(f.store().GetInt("Coins"), 4500);
    f.ui().PlayAgain();
    f.app().Step(2);
    ASSERT_TRUE(Loading(f).entity().activeSelf());
    f.app().RunFor(1);
    // One second in, the search can still be left, so the button and the direct call must end the
    // same way.
    if (button) ASSERT_TRUE(f.Click("Loading/BackBtn"));
    else Loading(f).Back();
    f.app().Step(2);
    UIM& ui = f.ui();
    EXPECT_TRUE(ui.AllCanvas.Home->entity().activeSelf());
    EXPECT_FALSE(ui.AllCanvas.Loading->entity().activeSelf());
    EXPECT_EQ(f.g().sm().State, GameState::Splash);
    EXPECT_EQ(f.store().GetInt("Again"), 0);
    EXPECT_EQ(f.store().GetString("NameOther"), "");
    // Longer than a whole search, so a charge left pending by the abandoned one would show here.
    f.app().RunFor(6);
    EXPECT_EQ(f.store().GetInt("Coins"), 4500);
    EXPECT_EQ(ui.Coins, 4500);
    // And the next start opens the home screen too.
    f.g().world().LoadLevel(GameLevels::kGameLevel);
    f.app().Step(2);
    EXPECT_TRUE(f.ui().AllCanvas.Home->entity().activeSelf());
  }
}

// 2499 is one coin short of the 2500 fee, the closest balance that must be turned away. The replay
// then ends at home with the coin purchase panel open, and the balance stays untouched past the
// time a fee would fall due.
TEST(OpponentSearch, PlayAgainTooPoorForTheFeeReturnsHome) {
  ScreensFixture f;
  f.StartCity(kMumbai);
  f.app().RunFor(5.2);
  f.SetCoins(2499);
  f.ui().PlayAgain();
  f.app().Step(2);
  UIM& ui = f.ui();
  EXPECT_TRUE(ui.AllCanvas.Home->entity().activeSelf());
  EXPECT_FALSE(ui.AllCanvas.Loading->entity().activeSelf());
  EXPECT_TRUE(ui.AllCanvas.BuyCoinsCanva->activeSelf());
  EXPECT_EQ(f.g().sm().State, GameState::Splash);
  EXPECT_EQ(f.store().GetInt("Again"), 0);
  f.app().RunFor(4);
  EXPECT_EQ(f.store().GetInt("Coins"), 2499);
}

}  // namespace
}  // namespace carrom::testing
