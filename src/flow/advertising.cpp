#include "flow/advertising.h"

#include "platform/log.h"

namespace carrom {
namespace {
Advertising* g_current = nullptr;
}  // namespace

LoggingAdvertising& LoggingAdvertising::Fallback() {
  static LoggingAdvertising ads;
  return ads;
}

Advertising& Advertising::Current() { return g_current ? *g_current : LoggingAdvertising::Fallback(); }
void Advertising::SetCurrent(Advertising* ads) { g_current = ads; }

void LoggingAdvertising::RequestInterstitial() { ShowInterstitialThen({}); }

void LoggingAdvertising::ShowInterstitialThen(std::function<void()> then) {
  ++interstitialRequests;
  Log::Info("Interstitial requested");
  if (shows) {
    shows->ShowInterstitial(std::move(then));
  } else if (then) {
    then();
  }
}

}  // namespace carrom
