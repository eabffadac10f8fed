// The Google account sign-in on the desktop: OAuth 2.0 for installed apps. The system browser
// opens the provider's page (PKCE, a random state and nonce), the answer comes back to a
// one-shot listener on 127.0.0.1, the code is exchanged at the token endpoint and the ID token
// is verified before its name, e-mail and picture are believed. A refresh token, when the
// provider gives one, is kept in the secret store for the next start's silent sign-in.
//
// In the browser the page itself is the redirect address: the page is left for the provider's
// and the answer comes back to a new load of it, where Resume() takes the sign-in on.
//
// Everything runs on the frame thread: Update() polls the listener, HTTP completions arrive
// through the world's Http. No token, code or secret is ever written to the log.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/per_world.h"

namespace carrom {

class World;
class SecretStore;

struct GoogleSignInUser {
  std::string DisplayName, Email, ImageUrl;
  std::string IdToken, AccessToken;  // credentials: for the backend only, never logged
};

enum class GoogleSignInStatus { Success, Failure, Canceled };

struct GoogleSignInResult {
  GoogleSignInStatus status = GoogleSignInStatus::Failure;
  GoogleSignInUser user;
  std::string errorStatus;   // a status name: DeveloperError, NetworkError, InvalidToken, SignInRequired
  std::string errorMessage;  // for the log; never quotes a credential
};

struct GoogleSignInConfiguration {
  bool RequestEmail = true;
  bool RequestIdToken = true;
  std::string WebClientId;
  bool UseGameSignIn = false;
};

class DesktopGoogleSignIn {
 public:
  using Done = std::function<void(const GoogleSignInResult&)>;
  // Opens the authorisation page; the default is the system browser (OpenLink). Tests replace it.
  static PerWorld<std::function<bool(const std::string&)>> OpenBrowser;
  // Seconds since 1970, for the token's expiry; replaceable for tests.
  static PerWorld<std::function<int64_t()>> Now;

  DesktopGoogleSignIn(World& world, SecretStore* secrets);  // secrets may be null: nothing is kept
  ~DesktopGoogleSignIn();
  DesktopGoogleSignIn(const DesktopGoogleSignIn&) = delete;
  DesktopGoogleSignIn& operator=(const DesktopGoogleSignIn&) = delete;

  void SetConfiguration(GoogleSignInConfiguration c) { config_ = std::move(c); }
  void SignIn(Done done);          // through the browser
  void SignInSilently(Done done);  // with the kept refresh token; fails when none is kept
  // Goes on with the sign-in the page was left for, once the provider has sent the browser back
  // to it; false (and `done` never called) when there is none.
  bool Resume(Done done);
  bool HasKeptSignIn();
  void Cancel();  // drops the running sign-in without an answer
  bool busy() const { return static_cast<bool>(done_); }
  int listenerPort() const { return port_; }
  void Update();  // once per frame

 private:
  bool Configured(bool withAuthPage);  // false after failing the sign-in
  std::string AuthorizationUrl();      // with a new verifier, state and nonce for redirectUri_
  void Finish(GoogleSignInResult r);
  void Fail(const std::string& status, const std::string& message);
  void CloseSockets();
  void OnRedirect(const std::string& target);
  void Exchange(std::string body, const std::string& expectedNonce, bool keepRefresh);
  void Verify(std::string idToken, std::string accessToken, std::string nonce);

  World& world_;
  SecretStore* secrets_;
  GoogleSignInConfiguration config_;
  Done done_;
  // Connections to the listener not answered yet: browsers open spare ones that never speak.
  struct Pending {
    int fd;
    std::string request;
  };
  static constexpr size_t kMaxPending = 8;
  bool ServeOne(Pending& p);  // true when this was the provider's answer, now handled
  int listen_ = -1, port_ = 0;
  std::vector<Pending> pending_;
  double deadline_ = 0;
  std::string verifier_, state_, nonce_, redirectUri_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace carrom
