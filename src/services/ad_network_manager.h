// The ad components of the game level: the manager starts the ad network and preloads one
// ad of each kind; each scene owns one ad of its kind and replaces it after every use.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/advertising.h"
#include "platform/entity.h"
#include "platform/per_world.h"
#include "services/ad_network.h"
#include "services/house_ads.h"

namespace carrom {

class Text;

class InterstitialAdScene : public Component {
 public:
  std::string ID;
  bool isLoaded = false;
  bool didClose = false;
  Text* statusLabel = nullptr;

  void LoadInterstitial();
  // `afterClose` runs when the ad shown has closed, or at once when none had loaded.
  void ShowInterstitial(std::function<void()> afterClose = {});
  void Update() override;  // frees the ads let go of

 private:
  void AfterClose();
  std::function<void()> afterClose_;
  std::unique_ptr<Ad> ad_;     // loading or loaded
  std::unique_ptr<Ad> shown_;  // on screen until it closes or the next one shows
  std::vector<std::unique_ptr<Ad>> spent_;  // freed on the next frame, never inside their own callback
};

class RewardedVideoAdScene : public Component {
 public:
  std::string ID;
  bool isLoaded = false;
  bool didClose = false;
  Text* statusLabel = nullptr;
  bool SuccessWatch = false;
  // Paid videos per rolling hour; the times paid are kept under "RewardedVideoTimes".
  int MaxPerHour = 3;
  // The captions of the controls that show a video: while the hour's videos are spent they
  // say when the next one comes.
  std::vector<Text*> Captions;
  // Unix seconds; tests set their own.
  static PerWorld<std::function<int64_t()>> Clock;

  void LoadRewardedVideo();
  void ShowRewardedVideo();
  void Update() override;
  // Seconds until the next video may be watched; 0 when one may now.
  int64_t SecondsUntilNext() const;
  // "Next video in 42 min", or empty when one may be watched now.
  std::string NextVideoText() const;

 private:
  void CountPaidVideo();
  std::vector<int64_t> PaidTimes() const;  // within the last hour, oldest first
  std::vector<std::string> readyCaptions_;
  int64_t shownWait_ = -1;
  int64_t checkedAt_ = -1;    // the second the wait was last worked out in
  std::string checkedPaid_;   // and the stored times it was worked out from
  std::unique_ptr<Ad> ad_;
  std::unique_ptr<Ad> shown_;
  std::vector<std::unique_ptr<Ad>> spent_;
};

class AdNetworkManager : public Component, public InterstitialShow {
 public:
  static PerWorld<AdNetworkManager*> instance;
  // The network in use; null: the house ads, made by the manager. Tests install their own.
  static PerWorld<AdNetwork*> Network;

  RewardedVideoAdScene* rewardedVideoAdScene = nullptr;
  Component* adViewScene = nullptr;  // the banner; never called
  InterstitialAdScene* interstitialAdScene = nullptr;
  std::vector<HousePromo> housePromos;  // what the house ads promote
  HouseAdTimings houseTimings;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void LoadAllAd();
  void ShowInterstitial(std::function<void()> afterClose) override;  // the interstitial component's
  AdNetwork& network();
  HouseAdNetwork* houseAds() { return own_.get(); }

 private:
  std::unique_ptr<HouseAdNetwork> own_;
};

class AdServiceIds : public Component {
 public:
  static PerWorld<AdServiceIds*> Instance;
  static PerWorld<VideoAdService*> Service;  // null: the house video ads
  std::string PLAYSTOREID;
  bool Testing = true;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void DisplayInterstatialAds();

 private:
  VideoAdService& service();
  std::unique_ptr<VideoAdService> own_;
};

}  // namespace carrom
