/*
 * Carries out the parts of an OAuth sign-in that follow from its configuration: building the
 * authorisation address, checking the redirect, trading a code or refresh token for an ID token
 * and verifying that token. OnRedirect and SignInSilently both lead into Exchange, then Verify,
 * and end in Finish, which clears the attempt and hands over one result. A set done_ marks an
 * attempt as running, so it must be stored before anything can fail. HTTP and signature callbacks
 * hold a weak reference to alive_ and do nothing once it has expired.
 */
#include "services/google_sign_in.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "platform/log.h"
#include "platform/world.h"
#include "services/id_token.h"
#include "services/secret_store.h"
#include "services/service_requests.h"

namespace carrom {

PerWorld<std::function<int64_t()>> DesktopGoogleSignIn::Now{[] {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}};

namespace {
using nlohmann::json;

// Has to equal the panel's default webClientId exactly, so that an untouched default is reported
// as unconfigured instead of being sent to the provider.
constexpr const char* kPlaceholderClientId = "<your client id here>";

// Gives an empty string for a missing key, a value that is not a string, or a document that is not
// an object, including the discarded value of a failed parse. Callers therefore need only one test
// for empty.
std::string JsonString(const json& j, const char* key) {
  auto it = j.find(key);
  return j.is_object() && it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

DesktopGoogleSignIn::DesktopGoogleSignIn(World& world, SecretStore* secrets) : world_(world), secrets_(secrets) {}

// Callbacks test whether their weak reference has expired, which happens when alive_, the only
// strong one, is released with the members.
DesktopGoogleSignIn::~DesktopGoogleSignIn() {
  *alive_ = false;
  CloseSockets();
}

// Everything belonging to the attempt is cleared before the callback runs, so the callback may
// start another sign-in straight away. No member is touched after it.
void DesktopGoogleSignIn::Finish(GoogleSignInResult r) {
  CloseSockets();
  verifier_.clear();
  state_.clear();
  nonce_.clear();
  Done done = std::move(done_);
  // A moved-from std::function has no guaranteed value, and busy() depends on this one being
  // empty.
  done_ = {};
  if (done) done(r);
}

void DesktopGoogleSignIn::Fail(const std::string& status, const std::string& message) {
  GoogleSignInResult r;
  r.status = GoogleSignInStatus::Failure;
  r.errorStatus = status;
  r.errorMessage = message;
  Finish(std::move(r));
}

// Unlike Finish, this drops done_ without calling it, so the caller must update its own state.
// busy() is false afterwards and a new sign-in can start.
void DesktopGoogleSignIn::Cancel() {
  CloseSockets();
  done_ = {};
  // Answers already in flight find a new life token and are dropped.
  *alive_ = false;
  // Requests started from here on watch the new token, while those of the cancelled attempt hold
  // references to the released one.
  alive_ = std::make_shared<bool>(true);
}

bool DesktopGoogleSignIn::HasKeptSignIn() { return secrets_ && !secrets_->Load().empty(); }

// Reports through Fail, so done_ must already be set. By the time this returns false the caller
// has had its answer and must simply stop.
bool DesktopGoogleSignIn::Configured(bool withAuthPage) {
  const Settings& s = world_.settings;
  if (config_.WebClientId.empty() || config_.WebClientId == kPlaceholderClientId) {
    Fail("DeveloperError", "sign-in is not configured (no client id)");
    return false;
  }
  if ((withAuthPage && !SecureAddress(s.sign_in_auth_url, s)) || !SecureAddress(s.sign_in_token_url, s) ||
      !SecureAddress(s.sign_in_keys_url, s)) {
    Fail("DeveloperError", "the sign-in endpoints must be https addresses");
    return false;
  }
  return true;
}

// redirectUri_ must be set first. Only the hash of the verifier goes out here; the verifier itself
// is kept for OnRedirect to send with the code, which ties the exchange to whoever began the
// sign-in.
std::string DesktopGoogleSignIn::AuthorizationUrl() {
  const Settings& s = world_.settings;
  verifier_ = RandomToken(32);
  state_ = RandomToken(24);
  // An empty nonce is left out of the address below and is later passed on as empty to the claims
  // check.
  nonce_ = config_.RequestIdToken ? RandomToken(24) : std::string();
  std::vector<std::pair<std::string, std::string>> q{{"response_type", "code"},
                                                     {"client_id", config_.WebClientId},
                                                     {"redirect_uri", redirectUri_},
                                                     {"scope", config_.RequestEmail ? "openid email profile" : "openid profile"},
                                                     {"code_challenge", PkceChallenge(verifier_)},
                                                     {"code_challenge_method", "S256"},
                                                     {"state", state_},
                                                     {"access_type", "offline"}};
  if (!nonce_.empty()) q.emplace_back("nonce", nonce_);
  // An address that already has a query, say one ending in ?a=1, is continued with & instead of a
  // second question mark.
  return s.sign_in_auth_url + (s.sign_in_auth_url.find('?') == std::string::npos ? "?" : "&") + FormEncode(q);
}

void DesktopGoogleSignIn::OnRedirect(const std::string& target) {
  auto q = ParseQuery(target);
  // One redirect ends the listening whatever it says. target is ServeOne's own string, so clearing
  // the pending connections leaves it intact.
  CloseSockets();
  if (q["state"] != state_) {
    // Someone else's answer, or a forged one: never exchanged.
    GoogleSignInResult r;
    r.status = GoogleSignInStatus::Canceled;
    r.errorMessage = "the answer does not belong to this sign-in";
    return Finish(std::move(r));
  }
  // count has to come before any q["error"], because indexing would insert the missing key. An
  // answer without a code has nothing to exchange, so it stops here too.
  if (q.count("error") || q["code"].empty()) {
    GoogleSignInResult r;
    r.status = q["error"] == "access_denied" || q["code"].empty() ? GoogleSignInStatus::Canceled : GoogleSignInStatus::Failure;
    r.errorStatus = "SignInFailed";
    r.errorMessage = "the provider refused: " + q["error"];
    return Finish(std::move(r));
  }
  // The provider compares redirect_uri with the one in the authorisation request, so the stored
  // string is sent again unchanged, together with the verifier behind the earlier challenge.
  std::vector<std::pair<std::string, std::string>> form{{"grant_type", "authorization_code"},
                                                        {"code", q["code"]},
                                                        {"redirect_uri", redirectUri_},
                                                        {"client_id", config_.WebClientId},
                                                        {"code_verifier", verifier_}};
  if (!world_.settings.sign_in_client_secret.empty())
    form.emplace_back("client_secret", world_.settings.sign_in_client_secret);
  Exchange(FormEncode(form), nonce_, true);
}

void DesktopGoogleSignIn::SignInSilently(Done done) {
  // A call during a running attempt returns without ever calling its done.
  if (busy()) return;
  done_ = std::move(done);
  const Settings& s = world_.settings;
  const std::string refresh = secrets_ ? secrets_->Load() : std::string();
  // done_ is already stored, so the caller hears of this before SignInSilently returns.
  if (refresh.empty()) return Fail("SignInRequired", "no kept sign-in");
  if (config_.WebClientId.empty() || config_.WebClientId == kPlaceholderClientId)
    return Fail("DeveloperError", "sign-in is not configured (no client id)");
  if (!SecureAddress(s.sign_in_token_url, s) || !SecureAddress(s.sign_in_keys_url, s))
    return Fail("DeveloperError", "the sign-in endpoints must be https addresses");
  std::vector<std::pair<std::string, std::string>> form{
      {"grant_type", "refresh_token"}, {"refresh_token", refresh}, {"client_id", config_.WebClientId}};
  if (!s.sign_in_client_secret.empty()) form.emplace_back("client_secret", s.sign_in_client_secret);
  // A refreshed ID token answers no request of ours, so it carries no nonce to compare.
  Exchange(FormEncode(form), std::string(), false);
}

// keepRefresh also tells the two routes apart: true for a fresh code, false for a kept refresh
// token. It decides whether a new refresh token is saved, whether a refused one is cleared, and
// which status a refusal gets.
void DesktopGoogleSignIn::Exchange(std::string body, const std::string& expectedNonce, bool keepRefresh) {
  const Settings& s = world_.settings;
  std::weak_ptr<bool> alive = alive_;
  world_.http().Post(
      s.sign_in_token_url, std::move(body), "application/x-www-form-urlencoded", {}, s.internet_check_timeout_seconds,
      [this, alive, expectedNonce, keepRefresh](const HttpResult& r) {
        if (alive.expired()) return;
        // Parsed without exceptions, since an error body may be empty or no JSON at all; the
        // fields then read as empty.
        const json answer = json::parse(r.body, nullptr, false);
        if (!r.ok) {
          const std::string error = JsonString(answer, "error");
          // A refresh token the provider no longer honours is dropped, so the next start asks again.
          if (!keepRefresh && error == "invalid_grant" && secrets_) secrets_->Clear();
          // Status 0 means no HTTP answer came. A 400 with invalid_grant on the silent route
          // instead clears the kept token and ends as SignInRequired with "(HTTP 400,
          // invalid_grant)".
          if (r.status == 0) return Fail("NetworkError", "the token endpoint did not answer");
          return Fail(keepRefresh ? "SignInFailed" : "SignInRequired",
                      "the token endpoint refused (HTTP " + std::to_string(r.status) + (error.empty() ? "" : ", " + error) + ")");
        }
        std::string idToken = JsonString(answer, "id_token");
        std::string access = JsonString(answer, "access_token");
        const std::string refresh = JsonString(answer, "refresh_token");
        if (idToken.empty()) return Fail("InvalidToken", "the token endpoint gave no ID token");
        if (keepRefresh && !refresh.empty() && secrets_) secrets_->Save(refresh);
        Verify(std::move(idToken), std::move(access), expectedNonce);
      });
}

// Fetches the provider's keys, then reads the token, checks its signature and last its claims. The
// order matters: name, e-mail and picture are copied out only after both checks have passed.
void DesktopGoogleSignIn::Verify(std::string idToken, std::string accessToken, std::string nonce) {
  const Settings& s = world_.settings;
  std::weak_ptr<bool> alive = alive_;
  world_.http().Get(s.sign_in_keys_url, s.internet_check_timeout_seconds,
                    [this, alive, idToken = std::move(idToken), accessToken = std::move(accessToken),
                     nonce = std::move(nonce)](const HttpResult& r) {
                      if (alive.expired()) return;
                      if (!r.ok) return Fail("NetworkError", "the provider's keys could not be fetched");
                      // Shared because the signature result arrives through a callback, which may
                      // need the parts after this handler has returned.
                      auto parts = std::make_shared<IdTokenParts>();
                      if (std::string why = ReadIdToken(idToken, r.body, *parts); !why.empty())
                        return Fail("InvalidToken", why);
                      VerifyIdTokenSignature(*parts, [this, alive, parts, idToken, accessToken, nonce](bool verified) {
                        if (alive.expired()) return;
                        if (!verified) return Fail("InvalidToken", kBadIdTokenSignature);
                        // Now() is read here, after both requests, so the time they took counts
                        // towards the token's expiry.
                        IdTokenExpectations expect{world_.settings.sign_in_issuer, config_.WebClientId, nonce, Now()};
                        IdTokenClaims claims;
                        if (std::string why = CheckIdTokenClaims(*parts, expect, claims); !why.empty())
                          return Fail("InvalidToken", why);
                        GoogleSignInResult out;
                        out.status = GoogleSignInStatus::Success;
                        out.user.DisplayName = claims.name;
                        out.user.Email = claims.email;
                        out.user.ImageUrl = claims.picture;
                        out.user.IdToken = idToken;
                        out.user.AccessToken = accessToken;
                        Finish(std::move(out));
                      });
                    });
}

}  // namespace carrom
