// The backend authentication service: one HTTPS POST of the provider's ID token (and, for the
// token login, the access token) to the configured backend address. The JSON answer carries
// either the signed-in user and the backend's own session token, or an error with a code:
//   {"user": {"uid": "...", "displayName": "...", "email": "..."}, "token": "..."}
//   {"error": {"code": 17011, "message": "..."}}
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace carrom {

class World;

struct BackendCredential {
  std::string idToken;
  std::string accessToken;  // may be empty
};

struct BackendUser {
  std::string Uid, DisplayName, Email;
};

struct BackendSignInResult {
  bool ok = false;
  int errorCode = 0;      // the service's own code; 0 when the failure carried none
  std::string message;    // for the log; never a credential
  BackendUser user;
};

class BackendAuth {
 public:
  using Done = std::function<void(const BackendSignInResult&)>;
  explicit BackendAuth(World& world) : world_(world) {}
  ~BackendAuth() { *alive_ = false; }
  static BackendCredential GetCredential(std::string idToken, std::string accessToken = {}) {
    return {std::move(idToken), std::move(accessToken)};
  }
  void SignInWithCredential(const BackendCredential& credential, Done done);
  // The backend's session token after a successful sign-in (sent with payout requests).
  const std::string& SessionToken() const { return sessionToken_; }
  const BackendUser& CurrentUser() const { return user_; }

 private:
  World& world_;
  std::string sessionToken_;
  BackendUser user_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace carrom
