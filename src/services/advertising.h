// Advertising between matches: what the game flow asks for when a result screen opens. The
// default hands the request to the game level's interstitial component, when there is one.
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

// Counts the requests, writes "Interstitial requested" to the debug log and shows the
// interstitial of the ad components (InterstitialAdScene::ShowInterstitial).
class LoggingAdvertising : public Advertising {
 public:
  void RequestInterstitial() override;
  void ShowInterstitialThen(std::function<void()> then) override;
  int interstitialRequests = 0;
};

}  // namespace carrom
