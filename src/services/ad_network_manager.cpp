/*
 * Keeps one ad of each kind loading ahead, replaces it after use, and picks the network and video
 * service behind them. The manager's Awake initializes the network, and Start begins LoadAllAd,
 * which polls until the network is ready and then asks both scenes to load. In a scene an ad moves
 * from ad_ to shown_ when it is shown and to spent_ when it is let go; Update destroys it there.
 * The static pointers let the scenes find the manager and let a caller install other
 * implementations.
 */
#include "services/ad_network_manager.h"

#include "flow/uim.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "screens/store_manager.h"

namespace carrom {

AdNetworkManager* AdNetworkManager::instance = nullptr;
AdNetwork* AdNetworkManager::Network = nullptr;
AdServiceIds* AdServiceIds::Instance = nullptr;
VideoAdService* AdServiceIds::Service = nullptr;

namespace {
// Null without a live manager, even when Network is set; the load methods then return with nothing
// changed.
AdNetwork* CurrentNetwork() { return AdNetworkManager::instance ? &AdNetworkManager::instance->network() : nullptr; }

void Status(Text* label, const std::string& text) {
  if (label) label->text = text;
}

// Parks the ad instead of destroying it, because onClosed calls this from a callback that was
// handed to the same ad: freeing the ad there could destroy the function being run.
void Spend(std::unique_ptr<Ad>& ad, std::vector<std::unique_ptr<Ad>>& spent) {
  if (!ad) return;
  ad->Dispose();
  spent.push_back(std::move(ad));
}
}  // namespace

// ----- the manager -----

void AdNetworkManager::Awake() {
  instance = this;
  network().Initialize();
}

void AdNetworkManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

AdNetwork& AdNetworkManager::network() {
  if (Network) return *Network;
  if (!own_) own_ = std::make_unique<HouseAdNetwork>(world(), housePromos, houseTimings);
  return *own_;
}

void AdNetworkManager::Start() {
  // Awake may have built own_ already, so promos and timings set since then have to be handed over
  // here.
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
    Spend(shown_, spent_);
  };
  ad_ = net->CreateInterstitial(ID, std::move(cb));
  ad_->Load();
}

void InterstitialAdScene::ShowInterstitial() {
  if (ad_) {
    Spend(shown_, spent_);
    // Moved out first, since LoadInterstitial below disposes of whatever ad_ still holds.
    shown_ = std::move(ad_);
    isLoaded = false;
    didClose = false;
    shown_->Show();
  }
  LoadInterstitial();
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
    // Callbacks never run inside the call that caused them, so repeated failures do not nest.
    LoadRewardedVideo();
  };
  // Only notes the reward; onClosed pays the coins and resets the flag, so one validation pays
  // once.
  cb.onRewardValidated = [this] { SuccessWatch = true; };
  cb.onRewardNotValidated = [this] { LoadRewardedVideo(); };
  cb.onClosed = [this] {
    didClose = true;
    if (SuccessWatch)
      if (UIM* ui = UIM::Instance; ui && ui->AllCanvas.Store) ui->AllCanvas.Store->AddRandomCoins();
    SuccessWatch = false;
    Spend(shown_, spent_);
    LoadRewardedVideo();
  };
  ad_ = net->CreateRewardedVideo(ID, std::move(cb));
  ad_->Load();
}

void RewardedVideoAdScene::ShowRewardedVideo() {
  if (isLoaded && ad_) {
    // The shown ad keeps its callbacks until it closes: it moves aside, not away.
    Spend(shown_, spent_);
    shown_ = std::move(ad_);
    isLoaded = false;
    didClose = false;
    SuccessWatch = false;
    shown_->Show();
  } else {
    Status(statusLabel, "No video yet, try again in a moment");
    Log::Info("Rewarded video not loaded yet");
  }
  LoadRewardedVideo();
}

void RewardedVideoAdScene::Update() { spent_.clear(); }

// ----- the video ad service -----

void AdServiceIds::Awake() { Instance = this; }

void AdServiceIds::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

// An installed Service wins at each call. Without one, the first call settles own_ as house ads or
// Quiet, and that choice stays even if a manager appears later.
VideoAdService& AdServiceIds::service() {
  if (Service) return *Service;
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
