// The back key on every screen, the pause panel, and leaving the game from the home screen.
#include <functional>
#include <string>

#include "screens/screens_fixture.h"

namespace carrom::testing {
namespace {

bool On(ScreensFixture& f, const std::string& path) { return f.Active(path); }

// A match against the computer on the play screen, past the first-match tips.
void IntoMatch(ScreensFixture& f) {
  // Set before the match starts: with the tips up, the back key would close them instead of
  // opening the pause panel.
  f.store().SetInt("TipsSeen", 1);
  f.StartCity(0);
  // The opponent search shows first, so the play screen needs some seconds of frames before it
  // opens.
  ASSERT_TRUE(f.app().RunUntil([&] { return f.ui().AllCanvas.PlayArea->entity().activeSelf(); }, 10));
}

// Each case brings a screen up in open, the loop presses back exactly once, and check looks at
// what is left. A case about closing something must therefore leave it open at the end of open.
TEST(BackKey, ClosesWhatIsOnTopOnEveryScreen) {
  struct Case {
    const char* name;
    std::function<void(ScreensFixture&)> open;
    std::function<void(ScreensFixture&)> check;  // after one press of the back key
  } cases[] = {
      {"home asks to leave", [](ScreensFixture&) {},
       [](ScreensFixture& f) { EXPECT_TRUE(On(f, "ExitPrompt")); }},
      {"the leave prompt closes",
       [](ScreensFixture& f) {
         // This press puts the prompt up; the loop's own press is the one that has to close it.
         f.app().Back();
         f.app().Step();
       },
       [](ScreensFixture& f) {
         EXPECT_FALSE(On(f, "ExitPrompt"));
         EXPECT_TRUE(On(f, "Home"));
       }},
      {"the store closes onto home, which does not ask to leave",
       [](ScreensFixture& f) { ASSERT_TRUE(f.Click("Home/StoreBtn")); },
       [](ScreensFixture& f) {
         EXPECT_FALSE(On(f, "Store"));
         EXPECT_TRUE(On(f, "Home"));
         EXPECT_FALSE(On(f, "ExitPrompt"));
       }},
      {"the city screen goes back home", [](ScreensFixture& f) { ASSERT_TRUE(f.Click("Home/PlayComputerBtn")); },
       [](ScreensFixture& f) {
         EXPECT_FALSE(On(f, "City"));
         EXPECT_TRUE(On(f, "Home"));
         EXPECT_FALSE(On(f, "ExitPrompt"));
       }},
      {"a prompt over the city closes, the city stays",
       [](ScreensFixture& f) {
         // With only 10 coins the start of city 4 ends in the BuyCoins prompt instead of a match,
         // which gives back two layers to choose from.
         f.SetCoins(10);
         f.StartCity(4);
         ASSERT_TRUE(On(f, "BuyCoins"));
       },
       [](ScreensFixture& f) {
         EXPECT_FALSE(On(f, "BuyCoins"));
         EXPECT_TRUE(On(f, "City"));
       }},
      {"the lobby closes", [](ScreensFixture& f) { ASSERT_TRUE(f.Click("Home/OnlineBtn")); },
       [](ScreensFixture& f) {
         EXPECT_FALSE(On(f, "Lobby"));
         EXPECT_TRUE(On(f, "Home"));
       }},
      {"the search before the opponent appears goes home",
       [](ScreensFixture& f) {
         // There is no wait for the play screen here, so the loop's press lands while the search
         // is still showing.
         f.StartCity(0);
         ASSERT_TRUE(On(f, "Loading"));
       },
       [](ScreensFixture& f) {
         f.app().Step(2);  // the level reload
         EXPECT_TRUE(On(f, "Home"));
         EXPECT_FALSE(On(f, "Loading"));
         EXPECT_EQ(f.ui().Coins, 7000) << "no fee for a search given up";
       }},
      {"a match opens the pause panel", IntoMatch,
       [](ScreensFixture& f) {
         EXPECT_TRUE(On(f, "Pause"));
         EXPECT_TRUE(On(f, "PlayArea"));
         EXPECT_TRUE(f.ui().paused());
       }},
      {"the pause panel closes and the match goes on",
       [](ScreensFixture& f) {
         // The first press opens the panel, so the loop's press is the second one and must resume
         // the match, not open anything further.
         IntoMatch(f);
         f.app().Back();
         f.app().Step();
         ASSERT_TRUE(On(f, "Pause"));
       },
       [](ScreensFixture& f) {
         EXPECT_FALSE(On(f, "Pause"));
         EXPECT_FALSE(f.ui().paused());
         EXPECT_EQ(f.g().world().time().timeScale, 1);
       }},
      {"the first match's tips go first",
       [](ScreensFixture& f) {
         // Unlike IntoMatch this leaves TipsSeen unset, so the tips do appear over the play
         // screen.
         f.StartCity(0);
         ASSERT_TRUE(f.app().RunUntil([&] { return On(f, "PlayArea/Tips"); }, 10));
       },
       [](ScreensFixture& f) {
         EXPECT_FALSE(On(f, "PlayArea/Tips"));
         // One press takes away one layer: the tips go, and the same press must not also pause the
         // match.
         EXPECT_FALSE(On(f, "Pause"));
       }},
      {"a result screen goes home",
       [](ScreensFixture& f) {
         IntoMatch(f);
         // The loss is set by hand and its screen requested with a 0.2 s delay, so no match has to
         // be played to its end.
         f.g().sm().State = GameState::Loss;
         f.ui().CanvasOnOffOnConditions(GameState::Loss, 0.2f);
         ASSERT_TRUE(f.app().RunUntil([&] { return On(f, "GameOver"); }, 2));
         // An advertisement may come over the result: back closes it only once it can be closed.
         if (f.g().world().Find("HouseInterstitial")) {
           // A press before the close button shows must leave the advertisement standing. Once the
           // button is there, back removes the advertisement alone and GameOver stays, so that the
           // loop's press is again the one that leaves the result.
           f.app().Back();
           f.app().Step();
           ASSERT_TRUE(f.g().world().Find("HouseInterstitial")) << "not before its close button";
           ASSERT_TRUE(f.app().RunUntil([&] { return On(f, "HouseInterstitial/CloseBtn"); }, 15));
           f.app().Back();
           f.app().Step(2);
           ASSERT_FALSE(f.g().world().Find("HouseInterstitial"));
           ASSERT_TRUE(On(f, "GameOver"));
         }
       },
       [](ScreensFixture& f) {
         f.app().Step(2);  // the level reload
         EXPECT_TRUE(On(f, "Home"));
         EXPECT_FALSE(On(f, "GameOver"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new game for every case: no prompt, coin count or TipsSeen value carries over from the one
    // before.
    ScreensFixture f;
    f.app().Step();
    c.open(f);
    // A failed ASSERT inside open returns only from that lambda. Without this test the loop would
    // go on to press back on a screen the case never reached.
    if (::testing::Test::HasFatalFailure()) return;
    f.app().Step();
    f.app().Back();
    f.app().Step();
    c.check(f);
  }
}

TEST(BackKey, YesOnTheLeavePromptQuits) {
  ScreensFixture f;
  int quits = 0;
  // The hook counts quits in place of a real exit, so the test can go on and see how many were
  // asked for.
  UIM::HooksOf(f.game->world()).QuitApp = [&] { ++quits; };
  f.app().Back();
  f.app().Step();
  // NO has to close the prompt without quitting, and the next back press has to open it again for
  // the YES half.
  ASSERT_TRUE(f.Click("ExitPrompt/NoBtn"));
  EXPECT_EQ(quits, 0);
  EXPECT_FALSE(On(f, "ExitPrompt"));
  f.app().Back();
  f.app().Step();
  ASSERT_TRUE(f.Click("ExitPrompt/YesBtn"));
  EXPECT_EQ(quits, 1);
}

// However it is opened, the pause panel holds the clock, the turn timer and every rolling man
// still until the match resumes.
TEST(PausePanel, HoldsTheMatchStillUntilResumed) {
  struct Case {
    const char* name;
    // Each case pairs one way into the pause with one way out; the lost focus has no button of its
    // own, so it is resumed by a direct call.
    std::function<void(ScreensFixture&)> pause, resume;
  } cases[] = {
      {"pause button and resume button", [](ScreensFixture& f) { ASSERT_TRUE(f.Click("PlayArea/PauseBtn")); },
       [](ScreensFixture& f) { ASSERT_TRUE(f.Click("Pause/ResumeBtn")); }},
      {"back key twice", [](ScreensFixture& f) { f.app().Back(); }, [](ScreensFixture& f) { f.app().Back(); }},
      {"window in the background", [](ScreensFixture& f) { f.g().world().input().FocusLost(); },
       [](ScreensFixture& f) { f.ui().ResumeGame(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensFixture f;
    IntoMatch(f);
    f.app().RunFor(2);
    Piece* man = f.g().pucks().WhiteTeam[0];
    // A white man is sent down the board from y 2 at speed 3, keeping its own z, so that there is
    // real motion for the pause to hold.
    man->transform().SetPosition({-3, 2, man->transform().position().z});
    man->_rigidbody->SetVelocity({0, -3});
    man->gotHit = true;
    c.pause(f);
    f.app().Step();
    ASSERT_TRUE(On(f, "Pause"));
    Image* bar = f.ui().AllCanvas.PlayArea->ProfileProperties->UserMineFillBar;
    const float fill = bar->fillAmount;
    // These values are read once the panel is up. They are later compared for equality, because a
    // held match may not creep even by a fraction.
    const double t = f.g().world().time().time;
    const Vec2 at = man->transform().position().xy();
    // The app goes on stepping frames for three seconds while the world's clock stands, so
    // anything driven by frames instead of that clock would show up here.
    f.app().RunFor(3);
    EXPECT_EQ(f.g().world().time().time, t);
    EXPECT_EQ(bar->fillAmount, fill);
    EXPECT_EQ(man->transform().position().xy().y, at.y);
    c.resume(f);
    f.app().Step();
    EXPECT_FALSE(On(f, "Pause"));
    f.app().RunFor(1);
    // After one second of play the clock must be more than 0.9 s past the paused reading; the
    // tenth leaves room for the frames around the resume. The bar and the man must have moved on
    // too.
    EXPECT_GT(f.g().world().time().time, t + 0.9);
    EXPECT_LT(bar->fillAmount, fill - 0.03f);
    EXPECT_LT(man->transform().position().y, at.y);
  }
}

TEST(PausePanel, SoundOffIsRememberedAndLeaveGoesHome) {
  ScreensFixture f;
  IntoMatch(f);
  ASSERT_TRUE(f.Click("PlayArea/PauseBtn"));
  ASSERT_TRUE(f.Click("Pause/SoundBtn"));
  EXPECT_EQ(f.g().world().audio().masterVolume(), 0);
  EXPECT_EQ(f.store().GetInt("SoundOff"), 1);
  EXPECT_EQ(f.TextOf("Pause/SoundBtn/Caption"), "SOUND: OFF");
  ASSERT_TRUE(f.Click("Pause/LeaveBtn"));
  ASSERT_TRUE(f.Click("LeaveMatch/YesBtn"));
  // Two steps let the level reload finish before the home screen is looked for.
  f.app().Step(2);
  EXPECT_TRUE(On(f, "Home"));
  // Leaving happens with the match paused, so the new level must not inherit a stopped clock.
  EXPECT_EQ(f.g().world().time().timeScale, 1);
  EXPECT_EQ(f.g().world().audio().masterVolume(), 0) << "still off after the reload";
  f.ui().SetSoundOn(true);
  EXPECT_EQ(f.g().world().audio().masterVolume(), 1);
}

// LEAVE MATCH asks first and says what leaving costs; staying, or back, keeps the match.
TEST(PausePanel, LeaveMatchAsksFirstAndSaysWhatItCosts) {
  struct Case {
    const char* name;
    std::function<void(ScreensFixture&)> start;
    const char* says;
  } cases[] = {
      {"against the computer, after its fee", [](ScreensFixture& f) {
         f.store().SetInt("TipsSeen", 1);
         f.StartCity(2);
         ASSERT_TRUE(f.app().RunUntil([&] { return On(f, "PlayArea"); }, 10));
       }, "entry fee of 1000 coins"},
      {"two players on one device", [](ScreensFixture& f) {
         f.store().SetInt("TipsSeen", 1);
         ASSERT_TRUE(f.Click("Home/TwoPlayersBtn"));
         f.app().Step();
       }, "neither player wins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensFixture f;
    f.app().Step();
    c.start(f);
    if (::testing::Test::HasFatalFailure()) return;
    // Read after the match has begun, so a fee is already gone from this number. Equality at the
    // end then proves that leaving takes nothing more and pays nothing back.
    const int32_t coins = f.store().GetInt("Coins");
    ASSERT_TRUE(f.Click("PlayArea/PauseBtn"));
    ASSERT_TRUE(f.Click("Pause/LeaveBtn"));
    f.app().Step();
    ASSERT_TRUE(On(f, "LeaveMatch"));
    EXPECT_NE(f.TextOf("LeaveMatch/Message").find(c.says), std::string::npos) << f.TextOf("LeaveMatch/Message");
    EXPECT_TRUE(On(f, "PlayArea")) << "nothing is left before the answer";
    // Back answers "stay": the pause panel shows again, and so after STAY.
    f.app().Back();
    f.app().Step();
    EXPECT_FALSE(On(f, "LeaveMatch"));
    EXPECT_TRUE(On(f, "Pause"));
    // The question is asked three times in one match: back and NO must each return to a panel from
    // which LEAVE works again, and only YES ends the match.
    ASSERT_TRUE(f.Click("Pause/LeaveBtn"));
    ASSERT_TRUE(f.Click("LeaveMatch/NoBtn"));
    f.app().Step(2);
    EXPECT_TRUE(On(f, "Pause"));
    EXPECT_TRUE(On(f, "PlayArea"));
    ASSERT_TRUE(f.Click("Pause/LeaveBtn"));
    ASSERT_TRUE(f.Click("LeaveMatch/YesBtn"));
    f.app().Step(2);
    EXPECT_TRUE(On(f, "Home"));
    EXPECT_FALSE(On(f, "LeaveMatch"));
    EXPECT_EQ(f.store().GetInt("Coins"), coins) << "the fee stays spent and nothing else goes";
  }
}

}  // namespace
}  // namespace carrom::testing
