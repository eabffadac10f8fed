// The ad components of the game level: the manager starts the ad network and preloads one
// ad of each kind; each scene owns one ad of its kind and replaces it after every use.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/entity.h"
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
  void ShowInterstitial();
  void Update() override;  // frees the ads let go of

 private:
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

  void LoadRewardedVideo();
  void ShowRewardedVideo();
  void Update() override;

 private:
  std::unique_ptr<Ad> ad_;
  std::unique_ptr<Ad> shown_;
  std::vector<std::unique_ptr<Ad>> spent_;
};

class AdNetworkManager : public Component {
 public:
  static AdNetworkManager* instance;
  // The network in use; null: the house ads, made by the manager. Tests install their own.
  static AdNetwork* Network;

  RewardedVideoAdScene* rewardedVideoAdScene = nullptr;
  Component* adViewScene = nullptr;  // the banner; never called
  InterstitialAdScene* interstitialAdScene = nullptr;
  std::vector<HousePromo> housePromos;  // what the house ads promote
  HouseAdTimings houseTimings;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void LoadAllAd();
  AdNetwork& network();
  HouseAdNetwork* houseAds() { return own_.get(); }

 private:
  std::unique_ptr<HouseAdNetwork> own_;
};

class AdServiceIds : public Component {
 public:
  static AdServiceIds* Instance;
  static VideoAdService* Service;  // null: the house video ads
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
