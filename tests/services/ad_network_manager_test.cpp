// The ad components through a test network whose every answer the test scripts, and the
// desktop's house ads as they show on screen.
#include "services/ad_network_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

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
  // Set before Begin() builds the game, so the ad components find this network from their first
  // call.
  explicit AdsTest() { AdNetworkManager::Network = &net; }
  ~AdsTest() override { AdNetworkManager::Network = nullptr; }
  // Kept out of SetUp() so a test can script `net` first. A second call replaces the game but not
  // `net`, whose counters carry on.
  void Begin() {
    game = std::make_unique<GameFixture>();
    automation = std::make_unique<Automation>(game->world());
    game->app().Step();
  }
  // The rewarded video that is up now, loaded and shown from the store's button.
  TestAdNetwork::TestAd* WatchFromTheStore() {
    // Taken before the click, because showing a video requests the next one and Current() would
    // then return that.
    TestAdNetwork::TestAd* ad = net.Current(true);
    if (!ad) return nullptr;
    // Without this the button would show nothing and ask for another video instead.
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

TEST_F(AdsTest, EveryResultScreenShowsOneInterstitialAndRequestsTheNext) {
  for (GameState result : {GameState::Win, GameState::Loss}) {
    Begin();
    TestAdNetwork::TestAd* ready = net.Current(false);
    ASSERT_NE(ready, nullptr);
    ready->cb.onLoaded();
    // The show and the request for the next ad both happen inside this call, as no frame runs
    // before the checks.
    game->ui().CanvasOnOffOnConditions(result, 0.2f);
    EXPECT_EQ(ready->shows, 1);
    TestAdNetwork::TestAd* next = net.Current(false);
    ASSERT_NE(next, ready);
    EXPECT_EQ(next->loads, 1);
    // Lets time pass to prove that the same result screen does not show a second ad.
    game->app().RunFor(0.5);
    EXPECT_EQ(net.Shows(false), 1);
    EXPECT_EQ(net.created[0], 2);
    // `net` survives into the next round, which has to count its two interstitials from zero.
    net.created[0] = net.created[1] = 0;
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
  // AdNetworkManager::Network is not set here, unlike in AdsTest, so no scripted network stands
  // in.
  void SetUp() override {
    game = std::make_unique<GameFixture>();
    automation = std::make_unique<Automation>(game->world());
    game->app().Step(2);  // the ads load
  }
  // Any answer but "ok true" counts as false, so a false result does not tell a hidden object from
  // an absent one.
  bool Active(const std::string& p) { return automation->Execute("active " + p) == "ok true"; }
  std::unique_ptr<GameFixture> game;
  std::unique_ptr<Automation> automation;
};

TEST_F(HouseAdsTest, TheInterstitialCanBeClosedAfterItsCountdown) {
  game->ui().CanvasOnOffOnConditions(GameState::Loss, 0.2f);
  game->app().Step();
  ASSERT_TRUE(Active("HouseInterstitial"));
  EXPECT_FALSE(Active("HouseInterstitial/CloseBtn"));
  EXPECT_EQ(automation->Execute("text HouseInterstitial/Countdown"), "ok Close in 3");
  // Just past the three seconds of the countdown.
  game->app().RunFor(3.1);
  ASSERT_TRUE(Active("HouseInterstitial/CloseBtn"));
  ASSERT_EQ(automation->Execute("click HouseInterstitial/CloseBtn"), "ok");
  game->app().Step();
  // The search includes inactive objects, so null means the ad was removed and not merely hidden.
  EXPECT_EQ(game->world().FindIncludingInactive("HouseInterstitial"), nullptr);
  EXPECT_TRUE(AdNetworkManager::instance->interstitialAdScene->didClose);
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
