// Advertising between matches. The default implementation stands in for an ad network: it
// records and logs each request and shows nothing.
#pragma once
#include <string>

namespace carrom {

class Advertising {
 public:
  virtual ~Advertising() = default;
  virtual void RequestInterstitial() = 0;

  // The one in use; never null (the logging default until another is installed).
  static Advertising& Current();
  // Installs `ads` (not owned); null restores the default.
  static void SetCurrent(Advertising* ads);
};

// Shows nothing: counts the requests and writes "Interstitial requested" to the debug log.
class LoggingAdvertising : public Advertising {
 public:
  void RequestInterstitial() override;
  int interstitialRequests = 0;
};

}  // namespace carrom
