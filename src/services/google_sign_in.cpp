#include "services/google_sign_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "platform/log.h"
#include "platform/world.h"
#include "services/id_token.h"
#include "services/secret_store.h"
#include "services/service_requests.h"

namespace carrom {

PerWorld<std::function<bool(const std::string&)>> DesktopGoogleSignIn::OpenBrowser{
    [](const std::string& url) { return OpenLink(url); }};
PerWorld<std::function<int64_t()>> DesktopGoogleSignIn::Now{[] {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}};

namespace {
using nlohmann::json;

constexpr size_t kMaxRequestBytes = 8192;
constexpr const char* kPlaceholderClientId = "<your client id here>";

const char* kDonePage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n"
    "<!doctype html><html><body style=\"font-family:sans-serif;text-align:center;margin-top:20%\">"
    "<h2>Carrom</h2><p>You can close this window and go back to the game.</p></body></html>";
const char* kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

void SendAll(int fd, const char* text) {
  size_t len = std::char_traits<char>::length(text), sent = 0;
  while (sent < len) {
    ssize_t n = send(fd, text + sent, len - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string JsonString(const json& j, const char* key) {
  auto it = j.find(key);
  return j.is_object() && it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

DesktopGoogleSignIn::DesktopGoogleSignIn(World& world, SecretStore* secrets) : world_(world), secrets_(secrets) {}

DesktopGoogleSignIn::~DesktopGoogleSignIn() {
  *alive_ = false;
  CloseSockets();
}

void DesktopGoogleSignIn::CloseSockets() {
  for (Pending& p : pending_) close(p.fd);
  pending_.clear();
  if (listen_ >= 0) close(listen_);
  listen_ = -1;
  port_ = 0;
}

void DesktopGoogleSignIn::Finish(GoogleSignInResult r) {
  CloseSockets();
  verifier_.clear();
  state_.clear();
  nonce_.clear();
  Done done = std::move(done_);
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

void DesktopGoogleSignIn::Cancel() {
  CloseSockets();
  done_ = {};
  // Answers already in flight find a new life token and are dropped.
  *alive_ = false;
  alive_ = std::make_shared<bool>(true);
}

bool DesktopGoogleSignIn::HasKeptSignIn() { return secrets_ && !secrets_->Load().empty(); }

void DesktopGoogleSignIn::SignIn(Done done) {
  if (busy()) return;  // one sign-in at a time; the running one answers
  done_ = std::move(done);
  const Settings& s = world_.settings;
  if (config_.WebClientId.empty() || config_.WebClientId == kPlaceholderClientId)
    return Fail("DeveloperError", "sign-in is not configured (no client id)");
  if (!SecureAddress(s.sign_in_auth_url, s) || !SecureAddress(s.sign_in_token_url, s) || !SecureAddress(s.sign_in_keys_url, s))
    return Fail("DeveloperError", "the sign-in endpoints must be https addresses");

  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 4) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return Fail("InternalError", "cannot listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  redirectUri_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
  verifier_ = RandomToken(32);
  state_ = RandomToken(24);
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
  const std::string url =
      s.sign_in_auth_url + (s.sign_in_auth_url.find('?') == std::string::npos ? "?" : "&") + FormEncode(q);
  deadline_ = world_.time().unscaledTime + s.sign_in_timeout_seconds;
  Log::Info("Opening the sign-in page in the browser");
  if (!OpenBrowser || !OpenBrowser(url)) return Fail("InternalError", "the browser could not be opened");
}

void DesktopGoogleSignIn::Update() {
  if (listen_ < 0) return;
  if (world_.time().unscaledTime > deadline_) {
    GoogleSignInResult r;
    r.status = GoogleSignInStatus::Canceled;
    r.errorMessage = "the browser did not come back in time";
    return Finish(std::move(r));
  }
  for (int fd; (fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
    if (pending_.size() >= kMaxPending) {  // the oldest silent one makes room
      close(pending_.front().fd);
      pending_.erase(pending_.begin());
    }
    pending_.push_back({fd, {}});
  }
  for (size_t i = 0; i < pending_.size();) {
    if (ServeOne(pending_[i])) return;  // answered: the listener is closed and the flow goes on
    if (pending_[i].fd < 0) pending_.erase(pending_.begin() + static_cast<long>(i));
    else ++i;
  }
}

bool DesktopGoogleSignIn::ServeOne(Pending& p) {
  char buf[2048];
  bool closed = false;
  for (;;) {
    ssize_t n = recv(p.fd, buf, sizeof buf, 0);
    if (n > 0) {
      p.request.append(buf, static_cast<size_t>(n));
      if (p.request.size() > kMaxRequestBytes) break;
      continue;
    }
    closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  const bool complete = p.request.find("\r\n\r\n") != std::string::npos || p.request.size() > kMaxRequestBytes;
  if (!complete && !closed) return false;  // still coming
  const size_t lineEnd = p.request.find("\r\n");
  std::string target;
  if (lineEnd != std::string::npos && p.request.rfind("GET ", 0) == 0) {
    const size_t sp = p.request.find(' ', 4);
    if (sp != std::string::npos && sp < lineEnd) target = p.request.substr(4, sp - 4);
  }
  if (!ParseQuery(target).count("state")) {
    // Not the provider's answer (a favicon, a stray visit): refused, and the listener waits on.
    if (!closed) SendAll(p.fd, kNotFound);
    close(p.fd);
    p.fd = -1;
    return false;
  }
  SendAll(p.fd, kDonePage);
  OnRedirect(target);
  return true;
}

void DesktopGoogleSignIn::OnRedirect(const std::string& target) {
  auto q = ParseQuery(target);
  CloseSockets();
  if (q["state"] != state_) {
    // Someone else's answer, or a forged one: never exchanged.
    GoogleSignInResult r;
    r.status = GoogleSignInStatus::Canceled;
    r.errorMessage = "the answer does not belong to this sign-in";
    return Finish(std::move(r));
  }
  if (q.count("error") || q["code"].empty()) {
    GoogleSignInResult r;
    r.status = q["error"] == "access_denied" || q["code"].empty() ? GoogleSignInStatus::Canceled : GoogleSignInStatus::Failure;
    r.errorStatus = "SignInFailed";
    r.errorMessage = "the provider refused: " + q["error"];
    return Finish(std::move(r));
  }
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
  if (busy()) return;
  done_ = std::move(done);
  const Settings& s = world_.settings;
  const std::string refresh = secrets_ ? secrets_->Load() : std::string();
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

void DesktopGoogleSignIn::Exchange(std::string body, const std::string& expectedNonce, bool keepRefresh) {
  const Settings& s = world_.settings;
  std::weak_ptr<bool> alive = alive_;
  world_.http().Post(
      s.sign_in_token_url, std::move(body), "application/x-www-form-urlencoded", {}, s.internet_check_timeout_seconds,
      [this, alive, expectedNonce, keepRefresh](const HttpResult& r) {
        if (alive.expired()) return;
        const json answer = json::parse(r.body, nullptr, false);
        if (!r.ok) {
          const std::string error = JsonString(answer, "error");
          // A refresh token the provider no longer honours is dropped, so the next start asks again.
          if (!keepRefresh && error == "invalid_grant" && secrets_) secrets_->Clear();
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

void DesktopGoogleSignIn::Verify(std::string idToken, std::string accessToken, std::string nonce) {
  const Settings& s = world_.settings;
  std::weak_ptr<bool> alive = alive_;
  world_.http().Get(s.sign_in_keys_url, s.internet_check_timeout_seconds,
                    [this, alive, idToken = std::move(idToken), accessToken = std::move(accessToken),
                     nonce = std::move(nonce)](const HttpResult& r) {
                      if (alive.expired()) return;
                      if (!r.ok) return Fail("NetworkError", "the provider's keys could not be fetched");
                      IdTokenExpectations expect{world_.settings.sign_in_issuer, config_.WebClientId, nonce, Now()};
                      IdTokenClaims claims;
                      const std::string why = VerifyIdToken(idToken, r.body, expect, claims);
                      if (!why.empty()) return Fail("InvalidToken", why);
                      GoogleSignInResult out;
                      out.status = GoogleSignInStatus::Success;
                      out.user.DisplayName = claims.name;
                      out.user.Email = claims.email;
                      out.user.ImageUrl = claims.picture;
                      out.user.IdToken = idToken;
                      out.user.AccessToken = accessToken;
                      Finish(std::move(out));
                    });
}

}  // namespace carrom
