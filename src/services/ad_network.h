// What the game asks of an ad network and of a video ad service. The desktop build uses the
// game's own house ads (house_ads.h); a phone build plugs its networks in here.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace carrom {

// Every callback runs on the frame thread, never inside the call that caused it.
struct AdCallbacks {
  std::function<void()> onLoaded;
  std::function<void(const std::string& error)> onLoadFailed;
  std::function<void()> onImpression;
  std::function<void()> onClick;
  std::function<void()> onRewardValidated;     // rewarded video: the network confirmed the reward
  std::function<void()> onRewardNotValidated;  // rewarded video: it did not
  std::function<void()> onClosed;
};

// One interstitial or rewarded-video ad for one placement.
class Ad {
 public:
  virtual ~Ad() = default;
  virtual void Load() = 0;     // request it; onLoaded or onLoadFailed follows
  virtual void Show() = 0;     // nothing when it has not loaded
  virtual void Dispose() = 0;  // no callback follows
};

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  virtual void Initialize() = 0;
  virtual bool IsInitialized() const = 0;
  virtual std::unique_ptr<Ad> CreateInterstitial(const std::string& placementId, AdCallbacks callbacks) = 0;
  virtual std::unique_ptr<Ad> CreateRewardedVideo(const std::string& placementId, AdCallbacks callbacks) = 0;
};

class VideoAdService {
 public:
  virtual ~VideoAdService() = default;
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual void ShowDefaultAd() = 0;
};

}  // namespace carrom
