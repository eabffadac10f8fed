// Advertising between matches. The ad networks come with their own issue; the default
// implementation only records and logs each request and shows nothing.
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
