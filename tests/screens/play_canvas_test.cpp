#include <chrono>
#include <thread>

#include "demo/passive_opponent.h"
#include "match/game_fixture.h"
#include "match/refused_port.h"
#include "platform/automation.h"
#include "screens/fail_canvas.h"
#include "screens/success_canvas.h"

#include <functional>
#include <string>

namespace carrom::testing {
namespace {

TEST(PlayCanvasBar, LooksAdvanceOneStepAtATimeAndTimeOutBelowTwoHundredths) {
  GameFixture g;
  PlayCanvas& play = g.play();
  Image bar;
  // The first look gives way at fills from 0.6 down to just above 0.25, the second at 0.25 or
  // less, and the time-out is judged apart from both: 0.01 with look 0 reports it without changing
  // the sprite.
  struct Case {
    float fill;
    int look;      // the sprite before
    int after;     // the sprite after
    bool timeout;
  };
  const Case cases[] = {
      {0.61f, 0, 0, false}, {0.6f, 0, 1, false},  {0.3f, 0, 1, false},
      {0.25f, 0, 0, false},  // too late for the first step, and the second needs it: no jump
      {0.26f, 1, 1, false}, {0.25f, 1, 2, false}, {0.021f, 1, 2, false},
      {0.02f, 2, 2, false},  // exactly 0.02 is not yet out
      {0.0199f, 2, 2, true}, {0.01f, 0, 0, true}, {-0.001f, 1, 1, true},
  };
  for (const Case& c : cases) {
    bar.fillAmount = c.fill;
    // The starting sprite matters as much as the fill: at 0.25 a bar on look 1 moves to 2, while
    // one on look 0 stays. One Image serves all cases, so both values are set anew each time.
    bar.sprite = play.Signs[c.look];
    EXPECT_EQ(play.UpdateBarLook(bar), c.timeout) << c.fill << " " << c.look;
    EXPECT_EQ(bar.sprite, play.Signs[c.after]) << c.fill << " " << c.look;
  }
}

struct Timed {
  GameFixture g;
  Image* mine = nullptr;
  Image* other = nullptr;
  explicit Timed(bool passive = true) {
    if (passive) g.world().CreateEntity("PassiveOpponent")->AddComponent<PassiveOpponent>();
    g.play().timerLimit = 1e9f;  // no internet checks here
    g.store().SetInt("TipsSeen", 1);
    g.StartAgainstComputer(GameMode::Carrom);
    mine = g.play().ProfileProperties->UserMineFillBar;
    other = g.play().ProfileProperties->UserOtherFillBar;
  }
  bool RunUntil(const std::function<bool()>& done, double limit) { return g.app().RunUntil(done, limit); }
};

TEST(PlayCanvasTimer, TheBarChangesAtTwelveAndFiveSecondsAndTheTurnPassesAtTheEnd) {
  Timed t;
  PlayCanvas& play = t.g.play();
  EXPECT_TRUE(t.mine->entity().activeInHierarchy());
  EXPECT_FALSE(t.other->entity().activeSelf());
  ASSERT_TRUE(t.RunUntil([&] { return t.mine->sprite == play.Signs[1]; }, 10));
  EXPECT_LE(t.mine->fillAmount, 0.6f);
  // The narrow window shows that the sprite changes on the step that crosses the limit: 0.002 of a
  // bar is 0.04 s.
  EXPECT_GT(t.mine->fillAmount, 0.598f);
  const double at12 = t.g.world().time().time;
  ASSERT_TRUE(t.RunUntil([&] { return t.mine->sprite == play.Signs[2]; }, 10));
  EXPECT_LE(t.mine->fillAmount, 0.25f);
  EXPECT_GT(t.mine->fillAmount, 0.248f);
  // Seven seconds of physics steps between the two looks.
  EXPECT_NEAR(t.g.world().time().time - at12, 7.0, 0.1);
  // Stops just above the end: from 0.021 to 0.02 is 0.02 s, so the turn is still the player's here
  // and must pass well within the 0.2 s allowed below.
  ASSERT_TRUE(t.RunUntil([&] { return t.mine->fillAmount < 0.021f; }, 6));
  EXPECT_TRUE(t.g.sm().TurnMine);
  ASSERT_TRUE(t.RunUntil([&] { return !t.g.sm().TurnMine; }, 0.2));
  EXPECT_LT(t.mine->fillAmount, 0.02f);
  // The computer's bar now runs, from full.
  EXPECT_TRUE(t.other->entity().activeSelf());
  EXPECT_FALSE(t.mine->entity().activeSelf());
  EXPECT_GT(t.other->fillAmount, 0.99f);
  EXPECT_EQ(t.other->sprite, play.Signs[0]);
}

TEST(PlayCanvasTimer, StandsStillWhileAShotIsAimedOrRunning) {
  Timed t;
  t.g.app().RunFor(2);
  t.g.sm().TurnActive = true;
  // One step lets the clock notice the flag before the held value is read.
  t.g.app().Step();
  const float held = t.mine->fillAmount;
  // Longer than a whole turn, so a clock that kept running would have passed the turn on.
  t.g.app().RunFor(30);  // a long shot: the turn is not shortened
  EXPECT_EQ(t.mine->fillAmount, held);
  EXPECT_TRUE(t.g.sm().TurnMine);
  t.g.sm().TurnActive = false;
  t.g.app().RunFor(1);
  // One second takes 1/20 = 0.05 off the bar, with a tolerance of 0.004, or 0.08 s.
  EXPECT_NEAR(held - t.mine->fillAmount, 1.0f / 20, 0.004f);
}

TEST(PlayCanvasTimer, AKeptTurnStartsAgainFromTwentySeconds) {
  Timed t;
  ASSERT_TRUE(t.RunUntil([&] { return t.mine->sprite == t.g.play().Signs[2]; }, 20));
  // Called with under five seconds left. If the old timer lived on beside the new one, the turn
  // would end within those five seconds.
  t.g.sm().SameTurn(true);
  EXPECT_EQ(t.mine->fillAmount, 1);
  EXPECT_EQ(t.mine->sprite, t.g.play().Signs[0]);
  // A fresh clock runs out after (1 - 0.02) * 20 = 19.6 s, so the turn must still be held at 19.5
  // s and be gone within the following second.
  t.g.app().RunFor(19.5);
  EXPECT_TRUE(t.g.sm().TurnMine);  // one timer, and a fresh one
  EXPECT_TRUE(t.RunUntil([&] { return !t.g.sm().TurnMine; }, 1));
}

TEST(PlayCanvasTimer, WaitsForTheScreenToBeShown) {
  GameFixture g;
  g.play().timerLimit = 1e9f;
  g.store().SetInt("TipsSeen", 1);
  ASSERT_FALSE(g.play().entity().activeInHierarchy());
  Image* mine = g.play().ProfileProperties->UserMineFillBar;
  Image* other = g.play().ProfileProperties->UserOtherFillBar;
  other->fillAmount = 0.3f;
  other->sprite = g.play().Signs[2];
  g.play().SetTurn(false);  // reset, but no clock on a hidden screen
  EXPECT_EQ(other->fillAmount, 1);
  EXPECT_EQ(other->sprite, g.play().Signs[0]);
  g.app().RunFor(2);
  EXPECT_EQ(other->fillAmount, 1);
  // Shown: the first timer runs on the player's own bar.
  g.StartAgainstComputer(GameMode::Carrom);
  g.app().RunFor(1);
  EXPECT_LT(mine->fillAmount, 0.96f);
  EXPECT_EQ(other->fillAmount, 1);
}

// Steps the app while real time passes, for results that arrive from outside the simulation. The
// condition is tested after each step; once ms have gone by the result is false, and with ms of 0
// nothing is stepped at all. The 5 ms sleep keeps the loop from spinning and caps 4000 ms at about
// 800 steps.
bool RunUntilWall(GameFixture& g, const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    g.app().Step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A match against the computer needs no internet: a lost connection is noted (no advertisement
// then) and the match goes on with no notice over it.
TEST(PlayCanvasInternet, AgainstTheComputerALostConnectionLetsTheMatchGoOn) {
  GameFixture g;
  RefusedPort refused;  // nothing answers there
  ASSERT_NE(refused.port(), 0);
  g.world().settings.internet_check_url = refused.Url();
  g.world().settings.internet_check_timeout_seconds = 2;
  g.world().CreateEntity("PassiveOpponent")->AddComponent<PassiveOpponent>();
  g.StartAgainstComputer(GameMode::Carrom);
  UIM::InternetOf(g.world()) = {true, true};
  Entity* notice = g.ui().AllCanvas.InternetConn;
  g.app().RunFor(2.5);
  EXPECT_FALSE(UIM::InternetOf(g.world()).down());  // not yet three seconds
  EXPECT_TRUE(RunUntilWall(g, [&] { return UIM::InternetOf(g.world()).down(); }, 4000));
  EXPECT_LT(g.play().timer, g.play().timerLimit);  // counting again from 0
  EXPECT_FALSE(notice->activeSelf());
  EXPECT_EQ(g.sm().State, GameState::Play);
}

TEST(PlayCanvasInternet, NoWatchInALocalTwoPlayerMatch) {
  GameFixture g;
  RefusedPort refused;
  g.world().settings.internet_check_url = refused.Url();
  g.StartTwoPlayers(GameMode::Carrom);
  Entity* notice = g.ui().AllCanvas.InternetConn;
  // More than twice the three-second interval; the 300 ms of real time after it would let a late
  // answer show the notice.
  g.app().RunFor(7);
  EXPECT_FALSE(RunUntilWall(g, [&] { return notice->activeSelf(); }, 300));
  // The timer has not merely failed to reach its limit: it never counted.
  EXPECT_EQ(g.play().timer, 0);
}

TEST(PlayCanvasProfiles, ALocalTwoPlayerMatchShowsPlayerOneAndTwo) {
  GameFixture g;
  g.StartTwoPlayers(GameMode::FreeStyle);
  ProfileProperties& p = *g.play().ProfileProperties;
  EXPECT_EQ(p.UserMineImg->sprite, g.play().OfflineImgs[0]);
  EXPECT_EQ(p.OtherUserImg->sprite, g.play().OfflineImgs[1]);
  EXPECT_EQ(p.UserMineName->text, "Player 1");
  EXPECT_EQ(p.OtherUserName->text, "Player 2");
  // Both result screens are filled in at the start, before it is known which one will be shown.
  // The casts give the two canvases one common type, which the braced list needs.
  for (ResultCanvas* r : {static_cast<ResultCanvas*>(g.ui().AllCanvas.Success), static_cast<ResultCanvas*>(g.ui().AllCanvas.GameOver)}) {
    EXPECT_EQ(r->MyUserImg->sprite, g.play().OfflineImgs[0]);
    EXPECT_EQ(r->OtherUserImg->sprite, g.play().OfflineImgs[1]);
    EXPECT_EQ(r->MyUserNameTxt->text, "Player 1");
    EXPECT_EQ(r->OtherUserNameTxt->text, "Player 2");
  }
}

// Online: the coordinator starts each turn; only the side whose time runs out hands it on.
TEST(PlayCanvasOnline, TheTurnOwnerHandsOnAndTheOtherDeviceSendsNothing) {
  GameFixture g;
  FakeOnlineLink link;
  link.position = 2;  // this device sits at the top: seat 1
  link.rank = 1;      // and its turn index is 1
  g.ui().OnlineMultiplayeGame = true;
  g.sm().onlineGameManager = &link;
  g.ui().CanvasOnOffOnConditions(GameState::Play, 0);
  g.app().Step();
  ProfileProperties& p = *g.play().ProfileProperties;
  g.app().RunFor(2);
  EXPECT_EQ(p.UserMineFillBar->fillAmount, 1);  // no clock until the coordinator's first turn
  for (int seat : {0, 1}) {
    link.turnIndex = seat;
    link.turnChanges.clear();
    g.sm().TurnMine = seat == 1;  // as the coordinator hands the turn
    g.sm().Rules.HandTo(seat);
    g.play().SetTurnOnlineForReal(seat);
    const bool mine = seat == 1;
    Image* bar = mine ? p.UserMineFillBar : p.UserOtherFillBar;
    EXPECT_TRUE(bar->entity().activeSelf());
    EXPECT_FALSE((mine ? p.UserOtherFillBar : p.UserMineFillBar)->entity().activeSelf());
    // The holder's clock stands still while its shot runs; the other's keeps going.
    g.sm().TurnActive = true;
    g.app().RunFor(21);
    if (mine) {
      EXPECT_GT(bar->fillAmount, 0.9f);
      EXPECT_TRUE(link.turnChanges.empty());
      g.sm().TurnActive = false;
      g.app().RunFor(21);
    }
    EXPECT_LT(bar->fillAmount, 0.02f);
    if (mine) {
      EXPECT_EQ(link.turnChanges, std::vector<int>{0});
    } else {
      EXPECT_TRUE(link.turnChanges.empty());
    }
  }
  g.sm().onlineGameManager = nullptr;
}

// Words for what happened: the reason in the foul banner, and the caption line.
struct Captions {
  GameFixture g;
  explicit Captions(bool twoPlayers = false) {
    g.store().SetInt("TipsSeen", 1);
    if (twoPlayers) {
      g.StartTwoPlayers(GameMode::Carrom);
    } else {
      g.StartAgainstComputer(GameMode::Carrom);
      g.play().ProfileProperties->OtherUserName->text = "Asha";
    }
    g.app().Step();
  }
  std::string reason() { return g.play().FoulReason->text; }
  std::string caption() {
    return g.play().captionShown() ? g.play().Caption->text : std::string("(none)");
  }
  bool banner() { return g.play().Foul->activeSelf(); }
  // The player's striker, after a shot, rolling into the bottom-left hole.
  void StrikerIntoHole() {
    PlayerStriker* s = g.sm().Player;
    if (!g.sm().TurnActive) g.sm().CheckIt();
    s->ShotTaken = true;
    s->col->SetTrigger(false);
    const Vec3 h = g.Hole(3)->transform().position();
    s->transform().SetPosition({h.x + 0.3f, h.y + 0.3f, s->transform().position().z});
    s->Rigid->SetVelocity({-2, -2});
    g.app().RunUntil([&] { return g.sm().PlayerFouled; }, 1);
    g.app().Step();
    g.app().RunUntil([&] { return !g.sm().TurnActive; }, 5);  // settled: the penalty is known
  }
};

TEST(PlayCanvasCaptions, EveryFoulSaysWhyAndWhatGoesBack) {
  struct Case {
    const char* name;
    std::function<void(Captions&)> foul;
    const char* reason;
  } cases[] = {
      {"striker pocketed, nothing to give", [](Captions& c) { c.StrikerIntoHole(); },
       "Striker pocketed\nYou owe one man"},
      {"striker pocketed with a man on the score",
       [](Captions& c) {
         c.g.Shot({c.g.pucks().BlackTeam[0]});
         c.StrikerIntoHole();
       },
       "Striker pocketed\nOne of your men goes back"},
      {"opponent's man pocketed", [](Captions& c) { c.g.Pocket(c.g.pucks().WhiteTeam[0]); c.g.app().Step(); },
       "Opponent's man pocketed\nIt counts for Asha"},
      {"striker pocketed in the stroke that would cover the queen",
       [](Captions& c) {
         c.g.Shot({c.g.pucks().Queen});
         Piece* man = c.g.pucks().BlackTeam[2];
         const Vec3 h = c.g.Hole(1)->transform().position();
         man->transform().SetPosition({h.x, h.y, man->transform().position().z});
         c.StrikerIntoHole();
       },
       "Striker pocketed\nQueen and man go back\nYou owe one man"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Captions t;
    ASSERT_FALSE(t.banner());
    c.foul(t);
    EXPECT_TRUE(t.banner());
    EXPECT_EQ(t.reason(), c.reason);
  }
}

// A penalty owed stays on the owing side's score card, in place of its caption, until a man
// of that side's pays it.
TEST(PlayCanvasCaptions, APenaltyOwedIsMarkedOnItsSidesCardUntilPaid) {
  Captions t(true);
  auto owes = [&](int panel) {
    GameModeTxt* card = t.g.play().AllGameM[panel];
    const bool shown = card->OwedMark[0]->activeInHierarchy();
    EXPECT_NE(shown, card->Caption[0]->activeInHierarchy()) << "the tag or the caption, never both";
    return shown ? card->OwedTxt[0]->text : std::string();
  };
  struct Step {
    const char* what;
    std::function<void()> play;
    const char* first;
    const char* second;
  } steps[] = {
      {"the first player's striker drops with nothing off", [&] { t.StrikerIntoHole(); }, "OWES 1 MAN", ""},
      {"the second player's too", [&] { ASSERT_TRUE(t.g.Shot({}, true)); }, "OWES 1 MAN", "OWES 1 MAN"},
      {"a white man pays the second player's", [&] {
         ASSERT_TRUE(t.g.Shot({}));
         ASSERT_TRUE(t.g.Shot({t.g.pucks().WhiteTeam[0]}));
       }, "OWES 1 MAN", ""},
      {"a black man pays the first player's", [&] {
         ASSERT_TRUE(t.g.Shot({}));
         ASSERT_TRUE(t.g.Shot({t.g.pucks().BlackTeam[0]}));
       }, "", ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.play();
    t.g.app().Step();
    EXPECT_EQ(owes(0), s.first) << t.g.sm().Rules.Describe();
    EXPECT_EQ(owes(1), s.second) << t.g.sm().Rules.Describe();
  }
}

TEST(PlayCanvasCaptions, TurnsTimeOutsAndTheQueen) {
  {
    Captions t;
    EXPECT_EQ(t.caption(), "Your turn");
    // The player's bar runs dry: the computer's turn, on the clock.
    ASSERT_TRUE(t.g.app().RunUntil([&] { return !t.g.sm().TurnMine; }, 25));
    EXPECT_EQ(t.caption(), "Time's up! Asha's turn");
  }
  {
    Captions t;
    t.g.sm().CheckIt();
    t.g.Pocket(t.g.pucks().Queen);
    ASSERT_TRUE(t.g.app().RunUntil([&] { return !t.g.sm().TurnActive; }, 5));
    ASSERT_TRUE(t.g.Shot({t.g.pucks().BlackTeam[1]}));
    t.g.app().Step();
    EXPECT_EQ(t.caption(), "You hold the queen");
  }
  {
    // Not covered: the queen goes back as the turn passes.
    Captions t;
    ASSERT_TRUE(t.g.Shot({t.g.pucks().Queen}));
    ASSERT_TRUE(t.g.Shot({t.g.pucks().WhiteTeam[1]}));
    t.g.app().Step();
    EXPECT_EQ(t.caption(), "Cover missed: the queen goes back");
  }
  {
    // A kept turn, and the second player named as such on one device.
    Captions t(true);
    EXPECT_EQ(t.caption(), "Player 1's turn");
    t.g.sm().SameTurn(true);
    t.g.app().Step();
    EXPECT_EQ(t.caption(), "Player 1's turn again");
    t.g.sm().TurnTimedOut();
    t.g.app().Step();
    EXPECT_EQ(t.caption(), "Player 2's turn");
  }
}

// The first match's tips: placing, then aiming; dismissed or done, they never come back.
TEST(PlayCanvasTips, ShownOnceUntilDismissedOrDone) {
  {
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    PlayCanvas& play = g.play();
    ASSERT_TRUE(play.Tips->activeSelf());
    EXPECT_EQ(play.tipStep(), 0);
    // Moving the slider counts as placing the striker and ends the first tip.
    g.play().CarromSlider->SetValue(1.5f);
    g.app().Step();
    EXPECT_EQ(play.tipStep(), 1) << "placed: on to aiming";
    EXPECT_NE(play.TipsTxt->text.find("Pull back"), std::string::npos);
    g.app().RunFor(0.5);
    const Vec2 at = g.sm().Player->transform().position().xy();
    g.app().Press(at);
    // Pulling two units straight down from the striker and letting go makes a real shot, which is
    // what finishes the second tip.
    g.app().Drag(at + Vec2{0, -2});
    g.app().Release();
    EXPECT_FALSE(play.Tips->activeSelf()) << "shot: done";
    EXPECT_EQ(g.store().GetInt("TipsSeen"), 1);
    // The next match, after the reload: no tips.
    g.world().LoadLevel(GameLevels::kGameLevel);
    g.app().Step(2);
    g.StartAgainstComputer(GameMode::Carrom);
    EXPECT_FALSE(g.play().Tips->activeSelf());
    // A step of -1 means that no tip is in progress.
    EXPECT_EQ(g.play().tipStep(), -1);
  }
  {
    GameFixture g;
    g.StartTwoPlayers(GameMode::FreeStyle);
    ASSERT_TRUE(g.play().Tips->activeSelf());
    Automation automation(g.world());
    // The button is clicked by its path, and a reply starting with "ok" confirms that the click
    // was carried out; dismissing must save the same mark as finishing the tips.
    ASSERT_EQ(automation.Execute("click PlayArea/Tips/GotItBtn").rfind("ok", 0), 0u);
    EXPECT_FALSE(g.play().Tips->activeSelf());
    EXPECT_EQ(g.store().GetInt("TipsSeen"), 1);
  }
}

// A newcomer reads the first match's tips on the clock of nobody: the turn waits for them.
TEST(PlayCanvasTips, TheTurnTimerWaitsWhileATipIsUp) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  PlayCanvas& play = g.play();
  ASSERT_TRUE(play.Tips->activeSelf());
  Image* bar = play.ProfileProperties->UserMineFillBar;
  g.app().RunFor(PlayCanvas::kTurnSeconds + 5);
  EXPECT_TRUE(g.sm().TurnMine) << "the first turn did not run out under the tip";
  EXPECT_EQ(bar->fillAmount, 1);
  play.DismissTips();
  g.app().RunFor(2);
  EXPECT_LT(bar->fillAmount, 0.95f) << "the clock runs once the tip is gone";
  EXPECT_TRUE(g.sm().TurnMine);
}

// The timer holds its bar by handle: a bar that goes while the turn runs ends the timer.
TEST(PlayCanvasTimer, ABarDestroyedMidTurnEndsTheTimer) {
  GameFixture g;
  g.store().SetInt("TipsSeen", 1);
  g.StartAgainstComputer(GameMode::Carrom);
  PlayCanvas& play = g.play();
  Image* bar = play.ProfileProperties->UserMineFillBar;
  ASSERT_NE(bar, nullptr);
  g.app().RunFor(0.5);
  ASSERT_GT(g.world().scheduler().RunningCount(&play), 0);
  g.world().Destroy(&bar->entity());
  g.app().RunFor(0.5);
  EXPECT_EQ(g.world().scheduler().RunningCount(&play), 0);
}

}  // namespace
}  // namespace carrom::testing
