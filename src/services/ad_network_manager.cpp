/*
 * Keeps one interstitial and one rewarded video preloaded, shows them on request and limits how
 * many videos pay out per hour. The manager sets up the network and, once it reports itself
 * initialized, tells both scenes to load. A scene moves its ad from ad_ to shown_ to show it and
 * starts loading the replacement in the same call; ads it is done with wait in spent_ until its
 * next Update. The hourly limit rests on pay times kept in the game store, which also drive the
 * captions. A separate component picks the video ad service.
 */
#include "services/ad_network_manager.h"

#include <utility>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "screens/store_manager.h"

namespace carrom {

PerWorld<AdNetworkManager*> AdNetworkManager::instance;
PerWorld<AdNetwork*> AdNetworkManager::Network;
PerWorld<AdServiceIds*> AdServiceIds::Instance;
PerWorld<std::function<int64_t()>> RewardedVideoAdScene::Clock;
PerWorld<VideoAdService*> AdServiceIds::Service;

namespace {
AdNetwork* CurrentNetwork() { return AdNetworkManager::instance ? &AdNetworkManager::instance->network() : nullptr; }

void Status(Text* label, const std::string& text) {
  if (label) label->text = text;
}

// The ad is disposed now but destroyed later, because the caller may be running inside that ad's
// own callback, as onClosed is, and destroying it would destroy the function being executed. The
// move leaves `ad` null, so a second call does nothing.
void Spend(std::unique_ptr<Ad>& ad, std::vector<std::unique_ptr<Ad>>& spent) {
  if (!ad) return;
  ad->Dispose();
  spent.push_back(std::move(ad));
}
}  // namespace

// ----- the manager -----

void AdNetworkManager::Awake() {
  instance = this;
  LoggingAdvertising::Fallback().shows = this;
  network().Initialize();
}

void AdNetworkManager::OnDestroy() {
  // Cleared only while it still points here, so a manager that has since taken over stays
  // registered.
  if (instance == this) instance = nullptr;
  if (LoggingAdvertising::Fallback().shows == this) LoggingAdvertising::Fallback().shows = nullptr;
}

void AdNetworkManager::ShowInterstitial(std::function<void()> afterClose) {
  if (interstitialAdScene) {
    interstitialAdScene->ShowInterstitial(std::move(afterClose));
  } else if (afterClose) {
    afterClose();
  }
}

// An installed network wins; otherwise the house network is made on the first call and kept as
// long as the manager.
AdNetwork& AdNetworkManager::network() {
  if (Network) return *Network;
  if (!own_) own_ = std::make_unique<HouseAdNetwork>(world(), housePromos, houseTimings);
  return *own_;
}

void AdNetworkManager::Start() {
  // Awake may already have made the house network, so it is handed the promos and timings as they
  // stand now. own_ is null when another network was installed.
  if (own_) own_->Configure(housePromos, houseTimings);
  Invoke("LoadAllAd", 0, [this] { LoadAllAd(); });
}

void AdNetworkManager::LoadAllAd() {
  if (network().IsInitialized()) {
    if (rewardedVideoAdScene) rewardedVideoAdScene->LoadRewardedVideo();
    if (interstitialAdScene) interstitialAdScene->LoadInterstitial();
    return;
  }
  network().Initialize();
  Invoke("LoadAllAd", 1, [this] { LoadAllAd(); });
}

// ----- interstitial -----

void InterstitialAdScene::LoadInterstitial() {
  AdNetwork* net = CurrentNetwork();
  if (!net) return;
  // An ad still loading is disposed before it is replaced, so its late onLoaded cannot mark the
  // new one as loaded.
  Spend(ad_, spent_);
  isLoaded = false;
  AdCallbacks cb;
  cb.onLoaded = [this] {
    isLoaded = true;
    Status(statusLabel, "Interstitial loaded");
  };
  cb.onLoadFailed = [this](const std::string& error) {
    Log::Info("Interstitial failed to load: " + error);
    Status(statusLabel, "Interstitial failed to load");
  };
  cb.onClosed = [this] {
    didClose = true;
    // Spent before the continuation runs: that may show another interstitial, which would then be
    // in shown_ and be disposed instead.
    Spend(shown_, spent_);
    AfterClose();
  };
  ad_ = net->CreateInterstitial(ID, std::move(cb));
  ad_->Load();
}

void InterstitialAdScene::ShowInterstitial(std::function<void()> afterClose) {
  AfterClose();  // one waiting at a time: the one before goes on now
  // Read first, since both the move below and LoadInterstitial clear isLoaded. When false, no
  // close is coming and the continuation runs at the end of this call.
  const bool ready = ad_ && isLoaded;
  if (ad_) {
    Spend(shown_, spent_);
    shown_ = std::move(ad_);
    isLoaded = false;
    didClose = false;
    shown_->Show();
  }
  afterClose_ = std::move(afterClose);
  LoadInterstitial();
  if (!ready) AfterClose();
}

void InterstitialAdScene::AfterClose() {
  // The member is emptied before the call, so a continuation that shows another interstitial does
  // not run itself again.
  if (auto then = std::exchange(afterClose_, nullptr)) then();
}

void InterstitialAdScene::Update() { spent_.clear(); }

// ----- rewarded video -----

void RewardedVideoAdScene::LoadRewardedVideo() {
  AdNetwork* net = CurrentNetwork();
  if (!net) return;
  Spend(ad_, spent_);
  isLoaded = false;
  AdCallbacks cb;
  cb.onLoaded = [this] {
    isLoaded = true;
    Status(statusLabel, "Video ready");
  };
  cb.onLoadFailed = [this](const std::string& error) {
    Log::Info("Rewarded video failed to load: " + error);
    LoadRewardedVideo();
  };
  // Only noted here; the coins are given and the video counted when the ad closes.
  cb.onRewardValidated = [this] { SuccessWatch = true; };
  cb.onRewardNotValidated = [this] { LoadRewardedVideo(); };
  cb.onClosed = [this] {
    didClose = true;
    if (SuccessWatch) {
      CountPaidVideo();
      if (UIM* ui = UIM::Instance; ui && ui->AllCanvas.Store) ui->AllCanvas.Store->AddRandomCoins();
    }
    SuccessWatch = false;
    Spend(shown_, spent_);
    LoadRewardedVideo();
  };
  ad_ = net->CreateRewardedVideo(ID, std::move(cb));
  ad_->Load();
}

void RewardedVideoAdScene::ShowRewardedVideo() {
  // Checked before anything is touched, so a spent hour leaves the preloaded ad in place.
  if (const std::string wait = NextVideoText(); !wait.empty()) {
    Status(statusLabel, wait);
    Log::Info("Rewarded videos spent for this hour");
    return;
  }
  if (isLoaded && ad_) {
    // The shown ad keeps its callbacks until it closes: it moves aside, not away.
    Spend(shown_, spent_);
    shown_ = std::move(ad_);
    isLoaded = false;
    didClose = false;
    // A reward confirmed for an earlier video must not pay for this one.
    SuccessWatch = false;
    shown_->Show();
  } else {
    Status(statusLabel, "No video yet, try again in a moment");
    Log::Info("Rewarded video not loaded yet");
  }
  LoadRewardedVideo();
}

namespace {
constexpr int64_t kHour = 3600;
constexpr const char* kPaidKey = keys::kRewardedVideoTimes;
int64_t NowSeconds() {
  if (RewardedVideoAdScene::Clock) return RewardedVideoAdScene::Clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

std::vector<int64_t> RewardedVideoAdScene::PaidTimes() const {
  // Space-separated times; anything unreadable, or from the future (a clock set back), is dropped.
  std::istringstream in(GameStore(world()).GetString(kPaidKey));
  const int64_t now = NowSeconds();
  std::vector<int64_t> times;
  // A time exactly an hour old is out: at now = 10000, times 6401 to 10000 are kept.
  for (int64_t t; in >> t;)
    if (t > now - kHour && t <= now) times.push_back(t);
  std::sort(times.begin(), times.end());
  return times;
}

void RewardedVideoAdScene::CountPaidVideo() {
  // Starting from the filtered list drops expired times on each write, so the stored text does not
  // grow without end.
  std::vector<int64_t> times = PaidTimes();
  times.push_back(NowSeconds());
  std::string text;
  for (int64_t t : times) text += (text.empty() ? "" : " ") + std::to_string(t);
  GameStore(world()).SetString(kPaidKey, text);
}

// A MaxPerHour of zero or less means no limit. With a limit of 3, times 1000, 2000 and 3000 and
// now 3100, the first leaves at 4600, so the wait is 1500 seconds. The floor of 1 covers the clock
// moving on between the two readings.
int64_t RewardedVideoAdScene::SecondsUntilNext() const {
  const std::vector<int64_t> times = PaidTimes();
  if (MaxPerHour <= 0 || static_cast<int>(times.size()) < MaxPerHour) return 0;
  // The oldest of the last MaxPerHour leaves the hour first.
  return std::max<int64_t>(1, times[times.size() - MaxPerHour] + kHour - NowSeconds());
}

std::string RewardedVideoAdScene::NextVideoText() const {
  const int64_t wait = SecondsUntilNext();
  if (wait <= 0) return {};
  if (wait < 60) return "Next video in " + std::to_string(wait) + " s";
  // Rounded up to whole minutes: 61 seconds reads 2 min, 1500 reads 25 min.
  return "Next video in " + std::to_string((wait + 59) / 60) + " min";
}

void RewardedVideoAdScene::Update() {
  spent_.clear();
  if (Captions.empty()) return;
  if (readyCaptions_.size() != Captions.size()) {
    readyCaptions_.clear();
    // The original captions are remembered so they can be put back; a null entry still takes a
    // slot, keeping the indexes aligned.
    for (Text* t : Captions) readyCaptions_.push_back(t ? t->text : std::string());
  }
  // The wait changes once a second, or when a video is counted; the captions only when it does.
  const int64_t now = NowSeconds();
  const std::string& paid = GameStore(world()).GetString(kPaidKey);
  if (now == checkedAt_ && paid == checkedPaid_) return;
  checkedAt_ = now;
  checkedPaid_ = paid;
  const int64_t wait = SecondsUntilNext();
  // shownWait_ starts at -1, which no wait equals, so the first pass writes the captions.
  if (wait == shownWait_) return;
  shownWait_ = wait;
  const std::string next = NextVideoText();
  for (size_t i = 0; i < Captions.size(); ++i)
    if (Captions[i]) Captions[i]->text = next.empty() ? readyCaptions_[i] : next;
}

// ----- the video ad service -----

void AdServiceIds::Awake() { Instance = this; }

void AdServiceIds::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

VideoAdService& AdServiceIds::service() {
  if (Service) return *Service;
  // The choice is made once and kept. The manager must have made its house network by then, or the
  // silent service stays for good.
  if (!own_) {
    AdNetworkManager* m = AdNetworkManager::instance;
    HouseAdNetwork* house = m ? m->houseAds() : nullptr;
    if (!house) {
      // No house network to borrow (another network is installed): a silent stand-in.
      struct Quiet : VideoAdService {
        void Initialize(const std::string&, bool) override {}
        void ShowDefaultAd() override { Log::Info("No default video ad on this build"); }
      };
      own_ = std::make_unique<Quiet>();
    } else {
      own_ = std::make_unique<HouseVideoAdService>(*house);
    }
  }
  return *own_;
}

void AdServiceIds::Start() { service().Initialize(PLAYSTOREID, Testing); }

void AdServiceIds::DisplayInterstatialAds() { service().ShowDefaultAd(); }

}  // namespace carrom
