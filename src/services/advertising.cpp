#include "services/advertising.h"

#include "platform/log.h"
#include "services/ad_network_manager.h"

namespace carrom {
namespace {
LoggingAdvertising& Fallback() {
  static LoggingAdvertising ads;
  return ads;
}
Advertising* g_current = nullptr;
}  // namespace

Advertising& Advertising::Current() { return g_current ? *g_current : Fallback(); }
void Advertising::SetCurrent(Advertising* ads) { g_current = ads; }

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
