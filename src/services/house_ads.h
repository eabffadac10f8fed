// House ads: the desktop's ad network. It shows the game's own promotions (a store item, a
// city) full-screen: an interstitial whose close button appears after a short countdown, and
// a rewarded video that runs for a few seconds with a visible countdown and is validated
// when it ran to its end. Nothing is fetched from outside.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/render.h"
#include "services/ad_network.h"

namespace carrom {

class World;

struct HousePromo {
  Sprite picture;    // the promoted item
  Sprite backdrop;   // a city picture behind it
  std::string title, line;
};

struct HouseAdTimings {
  float interstitialCloseAfter = 3;  // seconds before the close button shows
  float rewardedLength = 5;          // seconds the rewarded video runs
};

class HouseAdNetwork : public AdNetwork {
 public:
  HouseAdNetwork(World& world, std::vector<HousePromo> promos, HouseAdTimings timings = {});
  ~HouseAdNetwork() override;
  void Configure(std::vector<HousePromo> promos, HouseAdTimings timings);
  void Initialize() override { initialized_ = true; }
  bool IsInitialized() const override { return initialized_; }
  std::unique_ptr<Ad> CreateInterstitial(const std::string& placementId, AdCallbacks callbacks) override;
  std::unique_ptr<Ad> CreateRewardedVideo(const std::string& placementId, AdCallbacks callbacks) override;

  struct Shared;  // what the ads and the frame hook share

 private:
  std::shared_ptr<Shared> shared_;
  bool initialized_ = false;
};

// The video ad service's desktop form: its default ad is a house interstitial.
class HouseVideoAdService : public VideoAdService {
 public:
  explicit HouseVideoAdService(HouseAdNetwork& network) : network_(network) {}
  void Initialize(const std::string& gameId, bool testMode) override;
  void ShowDefaultAd() override;

 private:
  HouseAdNetwork& network_;
  std::unique_ptr<Ad> ad_;
};

}  // namespace carrom
