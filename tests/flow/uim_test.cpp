/*
 * Runs the game's central UI object through its start, its replays and its screen changes in a
 * headless world. Profile tests read back what a first start writes to the store and what a later
 * start leaves alone. The replay tests turn on two carriers across a level reload: stored values
 * for a match against the computer, and a static flag for an online room. The rest check the
 * screen switches, the delayed result screens, advertisement requests and the internet check. Most
 * tests step game time by hand; the internet check alone uses real sockets and is paced by the
 * wall clock.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "match/game_fixture.h"
#include "match/refused_port.h"
#include "screens/persistent_canvas.h"

namespace carrom::testing {
namespace {

TEST(UIMProfile, FirstRunThenASecondStartKeepsIt) {
  GameFixture g(3);
  Store& st = g.store();
  EXPECT_EQ(st.GetInt("First"), 1);
  EXPECT_EQ(st.GetInt("Coins"), 7000);
  EXPECT_EQ(st.GetInt("Puck"), 0);
  EXPECT_EQ(st.GetInt("Striker"), 0);
  EXPECT_EQ(st.GetInt("Difficulty"), 0) << "a newcomer starts against the easiest computer";
  EXPECT_GE(st.GetInt("DifficultyStreak"), 5);
  EXPECT_LE(st.GetInt("DifficultyStreak"), 9);
  const std::string name = st.GetString("UserName");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // six letters of the prefix are then skipped to read the number behind it.
  ASSERT_EQ(name.rfind("Player", 0), 0u);
  const int number = std::stoi(name.substr(6));
  EXPECT_GE(number, 268);
  EXPECT_LE(number, 5891);
  const int icon = st.GetInt("IconIndex");
  PersistentCanvas* header = g.ui().AllCanvas.Persistent;
  EXPECT_EQ(header->UserNameTxt->text, name);
  EXPECT_EQ(header->UserImg->sprite, g.ui().UIPROPERTIES.LargeIcons.at(icon));
  EXPECT_EQ(header->CoinTxt->text, "7000");
  EXPECT_EQ(g.ui().Coins, 7000);

  // The app starts again, now signed in, after spending some coins.
  st.SetInt("Coins", 6500);
  // Reopening the store before the level loads again makes the second start read what was really
  // saved. The sign-in name now on offer must not replace the stored one.
  g.app().ReopenStore();
  UIM::HooksOf(g.world()).SignInPlayerName = [] { return std::string("Asha"); };
  g.world().LoadLevel(GameLevels::kGameLevel);
  g.app().Step(2);
  EXPECT_EQ(g.store().GetString("UserName"), name);
  EXPECT_EQ(g.store().GetInt("IconIndex"), icon);
  EXPECT_EQ(g.ui().Coins, 6500);
  EXPECT_EQ(g.ui().AllCanvas.Persistent->CoinTxt->text, "6500");
}

// Every new profile meets the easiest computer first; a run of wins moves it up from there.
TEST(UIMProfile, ANewProfileStartsAtTheEasiestLevel) {
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    GameFixture g(seed);
    ASSERT_EQ(g.store().GetInt("Difficulty"), 0);
    // All six seeds check the starting level, but the climb is played out only for the first.
    if (seed > 1) continue;
    const int streak = g.store().GetInt("DifficultyStreak");
    // The loop runs one time more than the stored streak: a streak of 5 gives six wins. That must
    // raise the level by one step and no further.
    for (int i = 0; i <= streak; ++i) g.sm().VerifyDifficulty(true);
    EXPECT_EQ(g.store().GetInt("Difficulty"), 1);
  }
}

TEST(UIMProfile, ASignedInNameIsTakenOnFirstRun) {
  struct Case { std::string signedIn; bool generated; } cases[] = {{"Asha", false}, {"", true}};
  for (const Case& c : cases) {
    // The app is put together by hand because the sign-in hook has to be in place before the level
    // loads; the first start picks the name during that load.
    HeadlessApp app;
    UIM::HooksOf(app.world()).SignInPlayerName = [n = c.signedIn] { return n; };
    RegisterGameLevels(app.world());
    app.world().LoadLevelNow(GameLevels::kGameLevel);
    app.Step();
    const std::string name = app.store().GetString("UserName");
    if (c.generated) EXPECT_EQ(name.rfind("Player", 0), 0u);
    else EXPECT_EQ(name, c.signedIn);
  }
}

TEST(UIMPlayAgain, ContextSurvivesTheReload) {
  // The opponent search opens after the reload; its internet check answers at once.
  GameFixture g(5, {}, [](World& w) { UIM::HooksOf(w).InternetProbe = [](std::function<void(bool)> answer) { answer(true); }; });
  // A city and a mode other than the ones numbered 0 are chosen, so a context lost in the reload
  // could not pass for a kept one.
  g.StartAgainstComputer(GameMode::FreeStyle, static_cast<int>(CityType::Mumbai));
  LoadingCanvas* loading = g.ui().AllCanvas.Loading;
  // The opponent's name and icon are planted by hand, which lets the stored copies be recognised
  // after the reload.
  loading->UserNameOther->text = "Ravi";
  loading->IndexOtherPL = 4;
  // Both are taken before the reload and held by value, since the striker entity they describe
  // belongs to the old level.
  const int aiStriker = g.store().GetInt("AiStriker");
  const Sprite aiSprite = g.sm().AI->entity().GetComponent<SpriteRenderer>()->sprite;
  g.ui().PlayAgain();
  g.app().Step(2);
  ASSERT_TRUE(UIM::Instance);
  // Fetched after the reload on purpose: the level's objects are built anew, so the earlier
  // loading pointer must not be used from here on.
  UIM& ui = g.ui();
  EXPECT_TRUE(g.app().log().Contains("Clicked on play again0"));
  EXPECT_EQ(ui.City, static_cast<int>(CityType::Mumbai));
  EXPECT_EQ(ui.Mode, static_cast<int>(GameMode::FreeStyle));
  EXPECT_TRUE(ui.RandomMulti);
  EXPECT_EQ(ui.UIPROPERTIES.CoinUse, ui.AllCanvas.City->AllCity[3]->Fees);
  EXPECT_FALSE(ui.AllCanvas.Home->entity().activeSelf());
  EXPECT_TRUE(ui.AllCanvas.Loading->entity().activeSelf());
  EXPECT_EQ(g.sm().State, GameState::Play);
  EXPECT_EQ(g.sm().GameBoardC->entity().GetComponent<SpriteRenderer>()->sprite, "board_mumbai");
  EXPECT_EQ(g.store().GetString("NameOther"), "Ravi");
  EXPECT_EQ(g.store().GetInt("IconInd"), 4);
  EXPECT_EQ(g.store().GetInt("Again"), 1) << "the opponent-search screen clears it";
  // The same computer striker for the resumed match.
  EXPECT_EQ(g.store().GetInt("AiStriker"), aiStriker);
  EXPECT_EQ(g.sm().AI->entity().GetComponent<SpriteRenderer>()->sprite, aiSprite);
}

TEST(UIMPlayAgain, AfterATwoPlayerMatchResumesAgainstTheComputer) {
  GameFixture g;
  g.StartTwoPlayers(GameMode::Carrom);
  // No city was picked for a two-player match, so the resumed one falls to city 0, against the
  // computer and with the offline flag down.
  g.ui().PlayAgain();
  g.app().Step(2);
  EXPECT_EQ(g.store().GetInt("Again"), 1);
  EXPECT_TRUE(g.ui().RandomMulti);
  EXPECT_FALSE(g.ui().OfflineGame);
  EXPECT_EQ(g.ui().City, 0);
  EXPECT_EQ(g.sm().AI->entity().name(), "Player2");
}

TEST(UIMPlayAgain, OnlineOutOfARoomReloadsToHome) {
  GameFixture g;
  g.ui().OnlineMultiplayeGame = true;
  // The room state is a replaceable function, so the test can claim to be in or out of a room with
  // no server running.
  g.ui().InRoom = [] { return false; };
  g.ui().PlayAgain();
  g.app().Step(2);
  // Both ways of resuming must be unarmed, the stored value and the static flag; either one left
  // set would take the start away from the home screen.
  EXPECT_EQ(g.store().GetInt("Again"), 0);
  EXPECT_FALSE(UIM::OnlinePlayAgain);
  EXPECT_TRUE(g.ui().AllCanvas.Home->entity().activeSelf());
  EXPECT_EQ(g.sm().State, GameState::Splash);
}

TEST(UIMPlayAgain, OnlineInARoomReopensTheLobbyAfterTheReload) {
  GameFixture g;
  int cleaned = 0;
  g.ui().OnlineMultiplayeGame = true;
  g.ui().InRoom = [] { return true; };
  g.ui().CleanRoomForPlayAgain = [&] { ++cleaned; };
  g.ui().PlayAgain();
  // Checked before any frame runs, because the start-up after the reload clears the flag again.
  EXPECT_TRUE(UIM::OnlinePlayAgain);
  g.app().Step(2);
  EXPECT_EQ(cleaned, 1);
  EXPECT_FALSE(UIM::OnlinePlayAgain) << "consumed by the start-up";
  EXPECT_TRUE(g.ui().AllCanvas.lobbyManager->entity().activeSelf());
  EXPECT_EQ(g.store().GetInt("Again"), 0);
}

// Online the city is never Paris, and the rules are the room's rule set.
TEST(UIMFlow, OnlineCityIsNeverParis) {
  // The city is drawn at random, so one seed would prove little. If the draw covered five cities
  // evenly, 30 seeds would all miss the last one only about once in 800 runs.
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    GameFixture g(seed);
    const GameMode roomMode = seed % 2 ? GameMode::Carrom : GameMode::FreeStyle;
    g.ui().Mode = static_cast<int>(roomMode);
    g.ui().PlayGameOnline();
    EXPECT_LE(g.ui().City, 3);
    EXPECT_EQ(g.ui().Mode, static_cast<int>(roomMode));
    EXPECT_EQ(g.sm().Rules.mode(), roomMode == GameMode::Carrom ? rules::Mode::Carrom : rules::Mode::FreeStyle);
    EXPECT_TRUE(g.ui().AllCanvas.PlayArea->entity().activeSelf());
    EXPECT_FALSE(g.ui().AllCanvas.Persistent->entity().activeSelf());
  }
}

// The play screen opens knowing it is online: the joiner, whose first turn it is not, is not
// told "Your turn", and the first-match tips stay off a clock neither side can pause.
TEST(UIMFlow, AnOnlineMatchOpensWithoutTheOfflineTurnCaptionAndTips) {
  GameFixture g;
  // Shows that the tips are still due for this profile, so their absence below comes from the
  // match being online.
  ASSERT_EQ(g.store().GetInt("TipsSeen"), 0);
  g.ui().PlayGameOnline();
  g.app().Step();
  EXPECT_FALSE(g.play().Tips->activeSelf());
  EXPECT_FALSE(g.play().captionShown()) << g.play().Caption->text;
}

// The new state is the opposite of whether the entity is active in the hierarchy, not of its own
// flag. An entity that is on under a parent that is off counts as off, so it is set on and nothing
// changes.
TEST(ScreenHandOver, MakeTF) {
  GameFixture g;
  World& w = g.world();
  struct Case { bool parentActive, selfActive, after; } cases[] = {
      {true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
  for (const Case& c : cases) {
    Entity* parent = w.CreateEntity("P");
    Entity* e = w.CreateEntity("E", parent);
    parent->SetActive(c.parentActive);
    e->SetActive(c.selfActive);
    UIM::MakeTF(e);
    EXPECT_EQ(e->activeSelf(), c.after) << c.parentActive << c.selfActive;
    // Only under an active parent do two calls cancel out. Under an inactive one each call sets
    // the entity on, so an entity that began off would stay on.
    if (c.parentActive) {
      UIM::MakeTF(e);
      EXPECT_EQ(e->activeSelf(), c.selfActive) << "twice restores";
    }
  }
}

TEST(ScreenHandOver, CallToOffCanvas) {
  GameFixture g;
  World& w = g.world();
  Entity* main = w.CreateEntity("Main");
  Entity* a = w.CreateEntity("A");
  Entity* b = w.CreateEntity("B");
  main->SetActive(false);
  // The first entity goes on and the others go off; null is accepted for places not needed.
  UIM::CallToOffCanvas(main, a, b, nullptr);
  EXPECT_TRUE(main->activeSelf());
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  // With main already on, a second call must leave it on: the function sets states and does not
  // toggle them.
  a->SetActive(true);
  UIM::CallToOffCanvas(main, a, nullptr, nullptr);
  EXPECT_TRUE(main->activeSelf());
  EXPECT_FALSE(a->activeSelf());
}

TEST(ScreenHandOver, WinAndLossWaitTheRestOfTheFramePlusTheDelay) {
  for (GameState result : {GameState::Win, GameState::Loss}) {
    GameFixture g;
    SpyAdvertising ads;
    Advertising::SetCurrent(&ads);
    g.StartAgainstComputer(GameMode::FreeStyle);
    UIM& ui = g.ui();
    Entity& play = ui.AllCanvas.PlayArea->entity();
    Entity& shown = result == GameState::Win ? ui.AllCanvas.Success->entity() : ui.AllCanvas.GameOver->entity();
    Entity& other = result == GameState::Win ? ui.AllCanvas.GameOver->entity() : ui.AllCanvas.Success->entity();
    ASSERT_TRUE(play.activeSelf());
    ui.CanvasOnOffOnConditions(result, 0.2f);
    g.app().Step(1);
    EXPECT_TRUE(play.activeSelf());
    EXPECT_FALSE(shown.activeSelf());
    // One frame and 0.1 s are still short of the 0.2 s delay; the further 0.15 s brings the total
    // past 0.25 s, so the switch must have happened by then.
    g.app().RunFor(0.1);
    EXPECT_TRUE(play.activeSelf()) << "still inside the 0.2 s";
    g.app().RunFor(0.15);
    EXPECT_FALSE(play.activeSelf());
    EXPECT_TRUE(shown.activeSelf());
    EXPECT_FALSE(other.activeSelf());
    EXPECT_FALSE(ui.AllCanvas.Home->entity().activeSelf());
    EXPECT_EQ(ads.requests, 0) << "the result is read before any advertisement";
  }
}

TEST(ScreenHandOver, TheDefaultAdvertisingRecordsEachRequestAndNoneOffline) {
  for (bool offline : {false, true}) {
    SCOPED_TRACE(offline);
    GameFixture g;
    LoggingAdvertising& ads = static_cast<LoggingAdvertising&>(Advertising::Current());
    // The counter is compared with its value at this point, so requests made earlier do not
    // matter.
    const int before = ads.interstitialRequests;
    // Puts the play time right at the threshold, so an interstitial is due and only the connection
    // decides whether one is requested.
    UIM::PacingOf(g.world()).playSeconds = UIM::kInterstitialPlaySeconds;
    UIM::InternetOf(g.world()) = {true, !offline};  // what the last check found
    int left = 0;
    // No frame is stepped before the checks, so the callback has to run within this call, online
    // and offline alike.
    g.ui().LeaveResult([&] { ++left; });
    EXPECT_EQ(ads.interstitialRequests, before + (offline ? 0 : 1));
    EXPECT_EQ(left, 1) << "no ad had loaded: the player goes on at once";
    EXPECT_EQ(g.app().log().Contains("Interstitial requested"), !offline);
  }
}

// A one-shot HTTP server on loopback that answers 200.
class OneShotServer {
 public:
  OneShotServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The address was zero-filled, so bind asked for port 0 and the system picked a free one; it
    // has to be read back here.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::listen(fd_, 1);
    // Started only after listen, so a client may connect as soon as the constructor returns.
    // Accepting on a thread leaves the test free to keep stepping frames, which the check needs to
    // finish.
    thread_ = std::thread([this] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[2048];
      (void)!::read(c, buf, sizeof buf);
      // The stated length of 2 matches the body "ok", and the write leaves out the literal's
      // closing zero byte.
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      (void)!::write(c, reply, sizeof reply - 1);
      ::close(c);
    });
  }
  ~OneShotServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The shutdown above comes first to wake an accept that no client ever reached; the thread
    // then sees a negative result and returns. Closing alone need not wake it, and this join could
    // wait forever.
    thread_.join();
  }
  int port = 0;

 private:
  int fd_ = -1;
  std::thread thread_;
};

// HTTP answers come in real time, so frames are paced by the wall clock here (at most 5 s).
bool RunUntilWall(GameFixture& g, const std::function<bool()>& done) {
  // The steady clock keeps the limit right even if the system time is changed during the run.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    g.app().Step();
    if (done()) return true;
    // The pause gives the answer time to arrive and caps the wait at about 1000 frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(InternetCheck, ReportsOnlyTrueOrFalse) {
  GameFixture g;
  UIM& ui = g.ui();
  Entity* notice = ui.AllCanvas.InternetConn;
  notice->SetActive(true);
  Animation* pulse = notice->Find("Message")->GetComponent<Animation>();
  ASSERT_NE(pulse, nullptr);
  // Nothing answers there: offline, the notice stays and pulses.
  RefusedPort refused;
  ASSERT_NE(refused.port(), 0);
  g.world().settings.internet_check_url = refused.Url();
  // Two seconds lie well inside the five that RunUntilWall allows, so even a check that times out
  // reports before the wait gives up.
  g.world().settings.internet_check_timeout_seconds = 2;
  int calls = 0;
  // Starts as true, so the false expected below can only have come from the callback.
  bool result = true;
  ui.StartTask(ui.CheckInternetConnection([&](bool ok) { ++calls, result = ok; }));
  ASSERT_TRUE(RunUntilWall(g, [&] { return calls == 1; }));
  EXPECT_FALSE(result);
  ui.CheckConnections(pulse);
  ASSERT_TRUE(RunUntilWall(g, [&] { return pulse->isPlaying(); }));
  EXPECT_TRUE(notice->activeSelf());
  // Online again: the first press hides the notice.
  OneShotServer server;
  g.world().settings.internet_check_url = "http://127.0.0.1:" + std::to_string(server.port) + "/health";
  // The server answers a single connection, so this one check has to be enough to hide the notice.
  ui.CheckConnections(pulse);
  EXPECT_TRUE(RunUntilWall(g, [&] { return !notice->activeSelf(); }));
}

}  // namespace
}  // namespace carrom::testing
