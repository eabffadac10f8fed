// The ad components through a test network whose every answer the test scripts, and the
// desktop's house ads as they show on screen.
#include "services/ad_network_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "demo/passive_opponent.h"
#include "match/game_fixture.h"
#include "platform/automation.h"

namespace carrom::testing {
namespace {

// Answers only when the test says so: loaded, load failed, validated, not validated, closed.
class TestAdNetwork : public AdNetwork {
 public:
  // The manager owns the ad through the unique_ptr it gets, while `live` keeps a plain pointer
  // that the destructor takes out. The network therefore has to outlive its ads.
  struct TestAd : Ad {
    TestAdNetwork* net;
    bool rewarded;
    std::string id;
    AdCallbacks cb;
    // Load() and Show() only count. Nothing follows from them until the test calls one of the
    // callbacks in `cb`.
    int loads = 0, shows = 0;
    // Disposed is not destroyed: such an ad stays in `live` until its owner releases it, and
    // Current() passes over it.
    bool disposed = false;
    TestAd(TestAdNetwork* n, bool r, std::string i, AdCallbacks c) : net(n), rewarded(r), id(std::move(i)), cb(std::move(c)) {}
    ~TestAd() override { std::erase(net->live, this); }
    void Load() override { ++loads; }
    void Show() override { ++shows; }
    void Dispose() override { disposed = true; }
  };

  // Whether the next Initialize() succeeds. Clearing it later does not undo an initialisation that
  // already happened.
  bool initializes = true;
  bool initialized = false;
  int initializeCalls = 0;
  int created[2] = {0, 0};  // interstitials, rewarded videos
  std::vector<TestAd*> live;

  void Initialize() override {
    ++initializeCalls;
    initialized = initialized || initializes;
  }
  bool IsInitialized() const override { return initialized; }
  std::unique_ptr<Ad> CreateInterstitial(const std::string& id, AdCallbacks cb) override { return Make(false, id, std::move(cb)); }
  std::unique_ptr<Ad> CreateRewardedVideo(const std::string& id, AdCallbacks cb) override { return Make(true, id, std::move(cb)); }

  // The newest ad of a kind that is not disposed: the one the scene holds.
  TestAd* Current(bool rewarded) {
    // Ads are appended as they are made, so the search from the back meets the newest first.
    for (auto it = live.rbegin(); it != live.rend(); ++it)
      if ((*it)->rewarded == rewarded && !(*it)->disposed) return *it;
    return nullptr;
  }
  // Sums over the ads that still exist, disposed ones included. The shows of a destroyed ad drop
  // out of the total.
  int Shows(bool rewarded) {
    int n = 0;
    for (TestAd* a : live) n += a->rewarded == rewarded ? a->shows : 0;
    return n;
  }

 private:
  std::unique_ptr<Ad> Make(bool rewarded, const std::string& id, AdCallbacks cb) {
    // The bool is the index: false counts an interstitial in slot 0, true a rewarded video in slot
    // 1.
    ++created[rewarded];
    auto ad = std::make_unique<TestAd>(this, rewarded, id, std::move(cb));
    live.push_back(ad.get());
    return ad;
  }
};

class AdsTest : public ::testing::Test {
 protected:
  void Begin() {
    game = std::make_unique<GameFixture>(1, HeadlessOptions{}, [this](World& w) { AdNetworkManager::Network.in(w) = &net; });
    // Advertisements are skipped offline: the check answers online, whatever this machine has.
    UIM::HooksOf(game->world()).InternetProbe = [](std::function<void(bool)> answer) { answer(true); };
    automation = std::make_unique<Automation>(game->world());
    game->app().Step();
  }
  // The rewarded video that is up now, loaded and shown from the store's button.
  TestAdNetwork::TestAd* WatchFromTheStore() {
    TestAdNetwork::TestAd* ad = net.Current(true);
    if (!ad) return nullptr;
    ad->cb.onLoaded();
    automation->Execute("click Home/StoreBtn");
    game->app().Step();
    if (automation->Execute("click Store/VideoBtn") != "ok") return nullptr;
    return ad;
  }
  int32_t Coins() { return game->ui().Coins; }

  // Declared before `game` so that it is destroyed after it; the ads' destructors still write to
  // `live`.
  TestAdNetwork net;
  std::unique_ptr<GameFixture> game;
  std::unique_ptr<Automation> automation;
};

TEST_F(AdsTest, LoadAllAdRetriesEverySecondUntilTheNetworkIsInitialised) {
  net.initializes = false;
  Begin();
  const int first = net.initializeCalls;
  EXPECT_GE(first, 2) << "when created, and again by the first LoadAllAd";
  EXPECT_EQ(net.created[0] + net.created[1], 0);
  // 0.9 s stays short of the first retry, and the next 0.2 s reaches 1.1 s and so passes exactly
  // one.
  game->app().RunFor(0.9);
  EXPECT_EQ(net.initializeCalls, first) << "not before a second has passed";
  game->app().RunFor(0.2);
  EXPECT_EQ(net.initializeCalls, first + 1);
  net.initializes = true;
  game->app().RunFor(1.0);  // this retry initialises it; the one after loads
  EXPECT_EQ(net.created[0] + net.created[1], 0);
  // At about 2.1 s the second retry has only initialised the network; the third, passed by 3.1 s,
  // finds it ready and creates both ads.
  game->app().RunFor(1.0);
  ASSERT_EQ(net.created[0], 1);
  ASSERT_EQ(net.created[1], 1);
  EXPECT_EQ(net.Current(false)->loads, 1);
  EXPECT_EQ(net.Current(true)->loads, 1);
  game->app().RunFor(2.0);
  EXPECT_EQ(net.created[0] + net.created[1], 2) << "no more retries once initialised";
}

// The result is read first: the interstitial comes as the player leaves it, at most once per
// three minutes of match time, and never in a match on one device.
TEST_F(AdsTest, TheInterstitialComesWhenTheResultIsLeftAndAtMostOncePerThreeMinutesOfPlay) {
  struct Case {
    const char* name;
    bool twoPlayers;
    double playedBefore;  // match time already counted
    GameState result;
    const char* leaveBy;
    bool ad;
  } cases[] = {
      {"a loss after three minutes, home", false, 178, GameState::Loss, "GameOver/RestartBtn", true},
      {"a win after three minutes, play again", false, 178, GameState::Win, "Success/PlayAgainBtn", true},
      {"the back key after three minutes", false, 178, GameState::Loss, "back", true},
      {"a short match", false, 60, GameState::Loss, "GameOver/RestartBtn", false},
      {"two players on one device", true, 1000, GameState::Win, "Success/RestartBtn", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Begin();
    game->world().CreateEntity("PassiveOpponent")->AddComponent<PassiveOpponent>();
    game->play().timerLimit = 1e9f;  // no internet check, whose notice would take the back key
    game->store().SetInt("TipsSeen", 1);
    net.Current(false)->cb.onLoaded();
    UIM::PacingOf(game->world()).playSeconds = c.playedBefore;
    if (c.twoPlayers) game->StartTwoPlayers(GameMode::Carrom);
    else game->StartAgainstComputer(GameMode::Carrom);
    game->app().RunFor(3);  // the match clock counts; the pause panel stops it
    EXPECT_NEAR(UIM::PacingOf(game->world()).playSeconds, c.playedBefore + 3, 0.1);
    game->ui().PauseGame();
    game->app().RunFor(3);
    game->ui().ResumeGame();
    EXPECT_NEAR(UIM::PacingOf(game->world()).playSeconds, c.playedBefore + 3, 0.1);
    game->sm().State = c.result;
    game->ui().CanvasOnOffOnConditions(c.result, 0.2f);
    game->app().RunFor(3);  // the coin count, then the buttons
    const std::string screen = c.result == GameState::Win ? "Success" : "GameOver";
    ASSERT_EQ(automation->Execute("active " + screen), "ok true");
    EXPECT_EQ(net.Shows(false), 0) << "nothing over the result";
    TestAdNetwork::TestAd* shown = net.Current(false);
    if (std::string(c.leaveBy) == "back") game->app().Back();
    else ASSERT_EQ(automation->Execute("click " + std::string(c.leaveBy)), "ok");
    game->app().Step(3);
    EXPECT_EQ(net.Shows(false), c.ad ? 1 : 0);
    if (c.ad) {
      EXPECT_EQ(automation->Execute("active " + screen), "ok true") << "the result stays until the ad is closed";
      EXPECT_NE(net.Current(false), shown) << "the next one is requested";
      shown->cb.onClosed();
      game->app().Step(3);
    }
    EXPECT_NE(automation->Execute("active " + screen), "ok true") << "left";
    EXPECT_LT(UIM::PacingOf(game->world()).playSeconds, c.ad ? 1 : c.playedBefore + 4);
    net.created[0] = net.created[1] = 0;
    automation.reset();
    game.reset();
  }
}

TEST_F(AdsTest, AValidatedVideoPaysOnceAndIsStoredAtOnce) {
  Begin();
  TestAdNetwork::TestAd* ad = WatchFromTheStore();
  ASSERT_NE(ad, nullptr);
  EXPECT_EQ(ad->shows, 1);
  EXPECT_EQ(net.created[1], 2) << "the next video is requested at once";
  const int32_t before = Coins();
  // Validation only marks the reward as earned; the close pays it. The balance is checked after
  // each step to pin that order.
  ad->cb.onRewardValidated();
  EXPECT_EQ(Coins(), before) << "paid on the close, not before";
  ad->cb.onClosed();
  const int32_t paid = Coins() - before;
  EXPECT_GE(paid, 1000);
  EXPECT_LE(paid, 2999);
  EXPECT_EQ(game->store().GetInt("Coins"), Coins());
  ad->cb.onClosed();
  EXPECT_EQ(Coins(), before + paid) << "a second close pays nothing";
  // The header counts up over several frames, and its end must not write a different balance to
  // the store.
  game->app().RunFor(3.5);  // the count on the header ends on the stored balance
  EXPECT_EQ(game->store().GetInt("Coins"), before + paid);
}

TEST_F(AdsTest, AVideoThatIsNotValidatedPaysNothingAndIsReplaced) {
  struct Case {
    const char* name;
    bool notValidatedFirst;
  };
  for (Case c : {Case{"closed before validation", false}, Case{"not validated", true}}) {
    SCOPED_TRACE(c.name);
    Begin();
    TestAdNetwork::TestAd* ad = WatchFromTheStore();
    ASSERT_NE(ad, nullptr);
    const int32_t before = Coins();
    const int madeBefore = net.created[1];
    if (c.notValidatedFirst) {
      ad->cb.onRewardNotValidated();
      // The replacement comes with the refusal itself, before the close.
      EXPECT_EQ(net.created[1], madeBefore + 1) << "a new video is requested";
    }
    ad->cb.onClosed();
    EXPECT_EQ(Coins(), before);
    EXPECT_EQ(game->store().GetInt("Coins"), before);
    net.created[1] = 0;
  }
}

TEST_F(AdsTest, AFailedLoadOrAnEarlyShowRequestsAnotherAndShowsNothing) {
  Begin();
  LogCapture log;
  TestAdNetwork::TestAd* first = net.Current(true);
  ASSERT_NE(first, nullptr);
  // The callback logs the reason and requests the replacement before it returns, so no frame is
  // needed in between.
  first->cb.onLoadFailed("no fill");
  EXPECT_TRUE(log.Contains("Rewarded video failed to load: no fill"));
  TestAdNetwork::TestAd* second = net.Current(true);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->loads, 1);
  // Not loaded yet: the store's button shows nothing and asks for one more.
  automation->Execute("click Home/StoreBtn");
  game->app().Step();
  // The click itself succeeds; it is the ad that does not appear.
  ASSERT_EQ(automation->Execute("click Store/VideoBtn"), "ok");
  EXPECT_EQ(net.Shows(true), 0);
  EXPECT_TRUE(log.Contains("Rewarded video not loaded yet"));
  EXPECT_NE(net.Current(true), second);
}

// Three paid videos an hour: the fourth waits, and both video buttons say for how long. A
// video skipped before its reward does not count, and a new start of the game keeps the count.
TEST_F(AdsTest, PaidVideosAreCappedPerHourAndTheButtonsSayWhenTheNextComes) {
  int64_t now = 1'800'000'000;
  Begin();
  RewardedVideoAdScene::Clock = [&] { return now; };
  auto watch = [&](bool toTheEnd) {
    TestAdNetwork::TestAd* ad = net.Current(true);
    ad->cb.onLoaded();
    AdNetworkManager::instance->rewardedVideoAdScene->ShowRewardedVideo();
    if (toTheEnd) ad->cb.onRewardValidated();
    ad->cb.onClosed();
    game->app().Step();
  };
  for (int i = 0; i < 3; ++i) {
    watch(i != 1);
    now += 60;
  }
  watch(true);  // the third paid one
  const int32_t coins = Coins();
  game->app().RunFor(3.5);
  ASSERT_EQ(automation->Execute("click Home/StoreBtn"), "ok");
  game->app().Step();
  EXPECT_EQ(automation->Execute("text Store/VideoBtn/Caption"), "ok Next video in 57 min");
  net.Current(true)->cb.onLoaded();
  const int shows = net.Shows(true);
  ASSERT_EQ(automation->Execute("click Store/VideoBtn"), "ok");
  EXPECT_EQ(net.Shows(true), shows) << "spent for this hour";
  // The low-balance prompt says the same and stays up.
  game->ui().AllCanvas.BuyCoinsCanva->SetActive(true);
  now += 57 * 60 - 30;
  game->app().Step();
  EXPECT_EQ(automation->Execute("text BuyCoins/VideoBtn/Caption"), "ok Next video in 30 s");
  ASSERT_EQ(automation->Execute("click BuyCoins/VideoBtn"), "ok");
  EXPECT_TRUE(game->ui().AllCanvas.BuyCoinsCanva->activeSelf());
  EXPECT_EQ(net.Shows(true), shows);
  // The next start of the game remembers; an hour after the first paid one, it is free again.
  game->world().LoadLevel(GameLevels::kGameLevel);
  game->app().Step(3);
  net.Current(true)->cb.onLoaded();
  EXPECT_GT(AdNetworkManager::instance->rewardedVideoAdScene->SecondsUntilNext(), 0);
  now += 31;
  game->app().Step();
  EXPECT_EQ(AdNetworkManager::instance->rewardedVideoAdScene->SecondsUntilNext(), 0);
  EXPECT_EQ(automation->Execute("text Store/VideoBtn/Caption"), "ok WATCH A VIDEO FOR COINS");
  ASSERT_EQ(automation->Execute("click Home/StoreBtn"), "ok");
  game->app().Step();
  ASSERT_EQ(automation->Execute("click Store/VideoBtn"), "ok");
  EXPECT_EQ(net.Shows(true), shows + 1);
  EXPECT_GT(coins, 7000);
}

TEST_F(AdsTest, TheLowBalancePromptOffersTheVideo) {
  Begin();
  net.Current(true)->cb.onLoaded();
  // Loading does not replace the ad, so this is the one just marked as loaded.
  TestAdNetwork::TestAd* ad = net.Current(true);
  game->ui().AllCanvas.BuyCoinsCanva->SetActive(true);
  game->app().Step();
  EXPECT_EQ(automation->Execute("text BuyCoins/VideoBtn/Caption"), "ok Watch a video for coins");
  ASSERT_EQ(automation->Execute("click BuyCoins/VideoBtn"), "ok");
  EXPECT_EQ(ad->shows, 1);
  // Choosing the video also closes the prompt.
  EXPECT_FALSE(game->ui().AllCanvas.BuyCoinsCanva->activeSelf());
}

// The desktop's own network, as the player sees it.
class HouseAdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = std::make_unique<GameFixture>();
    // Advertisements are skipped offline: the check answers online, whatever this machine has.
    UIM::HooksOf(game->world()).InternetProbe = [](std::function<void(bool)> answer) { answer(true); };
    automation = std::make_unique<Automation>(game->world());
    game->app().Step(2);  // the ads load
  }
  bool Active(const std::string& p) { return automation->Execute("active " + p) == "ok true"; }
  std::unique_ptr<GameFixture> game;
  std::unique_ptr<Automation> automation;
};

TEST_F(HouseAdsTest, TheInterstitialCanBeClosedAfterItsCountdown) {
  game->ui().CanvasOnOffOnConditions(GameState::Loss, 0.2f);
  game->app().RunFor(3);
  UIM::PacingOf(game->world()).playSeconds = UIM::kInterstitialPlaySeconds;
  ASSERT_EQ(automation->Execute("click GameOver/RestartBtn"), "ok");
  game->app().Step();
  ASSERT_TRUE(Active("HouseInterstitial"));
  EXPECT_FALSE(Active("HouseInterstitial/CloseBtn"));
  EXPECT_EQ(automation->Execute("text HouseInterstitial/Countdown"), "ok Close in 3");
  game->app().RunFor(3.1);
  ASSERT_TRUE(Active("HouseInterstitial/CloseBtn"));
  EXPECT_TRUE(Active("GameOver")) << "the result stays under the ad";
  ASSERT_EQ(automation->Execute("click HouseInterstitial/CloseBtn"), "ok");
  game->app().Step(3);
  EXPECT_EQ(game->world().FindIncludingInactive("HouseInterstitial"), nullptr);
  EXPECT_TRUE(Active("Home")) << "closed: the player goes where the button said";
}

TEST_F(HouseAdsTest, TheRewardedVideoPaysOnlyWhenItRanToItsEnd) {
  automation->Execute("click Home/StoreBtn");
  game->app().Step();
  const int32_t before = game->ui().Coins;
  // Skipped half-way: nothing.
  ASSERT_EQ(automation->Execute("click Store/VideoBtn"), "ok");
  // Half of the five seconds: 2.5 s remain, which the countdown rounds up to 3.
  game->app().RunFor(2.5);
  EXPECT_EQ(automation->Execute("text HouseRewardedVideo/Countdown"), "ok Reward in 3");
  EXPECT_FALSE(Active("HouseRewardedVideo/CloseBtn"));
  ASSERT_EQ(automation->Execute("click HouseRewardedVideo/SkipBtn"), "ok");
  game->app().Step(2);
  EXPECT_EQ(game->ui().Coins, before);
  // Watched to the end: paid once on the close.
  ASSERT_EQ(automation->Execute("click Store/VideoBtn"), "ok");
  // The second video starts its countdown afresh, so 5.1 s takes it just past the end.
  game->app().RunFor(5.1);
  EXPECT_EQ(automation->Execute("text HouseRewardedVideo/Countdown"), "ok Reward earned!");
  // `before` still holds from the start of the test, since the skipped video paid nothing. The
  // reward waits for the close here too.
  EXPECT_EQ(game->ui().Coins, before);
  ASSERT_EQ(automation->Execute("click HouseRewardedVideo/CloseBtn"), "ok");
  game->app().Step(2);
  EXPECT_GE(game->ui().Coins, before + 1000);
  EXPECT_LE(game->ui().Coins, before + 2999);
  EXPECT_EQ(game->store().GetInt("Coins"), game->ui().Coins);
}

}  // namespace
}  // namespace carrom::testing
