/*
 * Keeps one advertising service per world, with a fallback that passes each interstitial request
 * to the ad component and otherwise runs the caller's continuation at once.
 */
#include "services/advertising.h"

#include "platform/log.h"
#include "platform/world.h"
#include "services/ad_network_manager.h"

namespace carrom {
namespace {
struct InUse {  // per world
  Advertising* installed = nullptr;
  LoggingAdvertising fallback;
};
InUse& Ads() { return World::Current().Local<InUse>(); }
}  // namespace

// Nothing installed means the fallback, which lives in the same per-world record, so the reference
// is good without any setup.
Advertising& Advertising::Current() { return Ads().installed ? *Ads().installed : Ads().fallback; }
void Advertising::SetCurrent(Advertising* ads) { Ads().installed = ads; }

void LoggingAdvertising::RequestInterstitial() { ShowInterstitialThen({}); }

void LoggingAdvertising::ShowInterstitialThen(std::function<void()> then) {
  ++interstitialRequests;
  Log::Info("Interstitial requested");
  AdNetworkManager* m = AdNetworkManager::instance;
  if (m && m->interstitialAdScene) {
    m->interstitialAdScene->ShowInterstitial(std::move(then));
  } else if (then) {
    then();
  }
}

}  // namespace carrom
