/*
 * Keeps one advertising slot per world and routes interstitial requests through it. Callers get
 * the installed object, or the world's own logging fallback while none is installed; that fallback
 * counts and logs each request, then hands the close callback to `shows` or runs it at once.
 */
#include "flow/advertising.h"

#include "platform/log.h"
#include "platform/world.h"

namespace carrom {
namespace {
struct InUse {  // per world
  Advertising* installed = nullptr;
  LoggingAdvertising fallback;
};
InUse& Ads() { return World::Current().Local<InUse>(); }
}  // namespace

LoggingAdvertising& LoggingAdvertising::Fallback() { return Ads().fallback; }
Advertising& Advertising::Current() { return Ads().installed ? *Ads().installed : Ads().fallback; }
void Advertising::SetCurrent(Advertising* ads) { Ads().installed = ads; }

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
