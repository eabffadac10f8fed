/*
 * Sends the credential in one POST and turns the reply into a BackendSignInResult for the caller's
 * done. Checks on the address come first and fail at once, without a request. A readable success
 * also stores the session token and user in the object, where the accessors find them.
 */
#include "services/backend_auth.h"

#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "platform/world.h"
#include "services/service_requests.h"

namespace carrom {
namespace {
using nlohmann::json;

std::string Str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

void BackendAuth::SignInWithCredential(const BackendCredential& credential, Done done) {
  const Settings& s = world_.settings;
  // Runs done before SignInWithCredential returns, so a caller must be ready for the answer during
  // the call.
  auto fail = [&done](const std::string& why) {
    BackendSignInResult r;
    r.message = why;
    if (done) done(r);
  };
  if (s.sign_in_backend_url.empty()) return fail("no sign-in backend is configured");
  if (!SecureAddress(s.sign_in_backend_url, s)) return fail("the sign-in backend must be an https address");
  json body{{"idToken", credential.idToken}};
  if (!credential.accessToken.empty()) body["accessToken"] = credential.accessToken;
  // alive_ holds the only strong reference, so this expires with the object; the reply checks it
  // before touching a member, and done is then not called.
  std::weak_ptr<bool> alive = alive_;
  world_.http().Post(s.sign_in_backend_url, body.dump(), "application/json", {}, s.internet_check_timeout_seconds,
                     [this, alive, done = std::move(done)](const HttpResult& r) {
                       if (alive.expired()) return;
                       BackendSignInResult out;
                       // With exceptions off, a broken body gives a discarded value, for which
                       // is_object() is false.
                       const json answer = json::parse(r.body, nullptr, false);
                       const json* error = answer.is_object() && answer.contains("error") ? &answer["error"] : nullptr;
                       // Tested before the status, so the service's own code survives an HTTP
                       // error: status 400 with code 17011 in the body gives errorCode 17011.
                       if (error && error->is_object()) {
                         if (auto c = error->find("code"); c != error->end() && c->is_number_integer())
                           out.errorCode = c->get<int>();
                         out.message = "the backend refused: " + Str(*error, "message");
                       } else if (r.status == 0) {
                         out.message = "the backend did not answer";
                       } else if (!r.ok) {
                         out.message = "the backend answered HTTP " + std::to_string(r.status);
                       } else if (!answer.is_object() || !answer.contains("user") || !answer["user"].is_object() ||
                                  Str(answer, "token").empty()) {
                         out.message = "the backend's answer cannot be read";
                       } else {
                         out.ok = true;
                         const json& u = answer["user"];
                         out.user = {Str(u, "uid"), Str(u, "displayName"), Str(u, "email")};
                         // Set on success only, before done runs; a failed attempt leaves the
                         // earlier token and user.
                         sessionToken_ = Str(answer, "token");
                         user_ = out.user;
                       }
                       if (done) done(out);
                     });
}

}  // namespace carrom
