// Advertising between matches: what the game flow asks for when a result screen opens. The
// default hands the request to the game level's ad components, when there are some.
#pragma once
#include <functional>
#include <string>

namespace carrom {

class Advertising {
 public:
  virtual ~Advertising() = default;
  virtual void RequestInterstitial() = 0;
  // Shows an interstitial and runs `then` once it has closed; at once when none can show.
  virtual void ShowInterstitialThen(std::function<void()> then) {
    RequestInterstitial();
    if (then) then();
  }

  // The running world's; never null (the logging default until another is installed).
  static Advertising& Current();
  // Installs `ads` (not owned); null restores the default.
  static void SetCurrent(Advertising* ads);
};

// Where an interstitial shows: the ad components of the game level.
class InterstitialShow {
 public:
  virtual ~InterstitialShow() = default;
  // `afterClose` runs when the ad shown has closed, or at once when none could show.
  virtual void ShowInterstitial(std::function<void()> afterClose) = 0;
};

// Counts the requests, writes "Interstitial requested" to the debug log and shows the
// interstitial where the ad components are (InterstitialAdScene::ShowInterstitial).
class LoggingAdvertising : public Advertising {
 public:
  void RequestInterstitial() override;
  void ShowInterstitialThen(std::function<void()> then) override;
  int interstitialRequests = 0;
  InterstitialShow* shows = nullptr;  // set by the ad components while they exist

  // The default of Current(), one per world.
  static LoggingAdvertising& Fallback();
};

}  // namespace carrom
