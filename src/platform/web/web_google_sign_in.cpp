// The browser's half of the sign-in: the redirect flow for browser apps. The page itself is the
// redirect address. What the answer is checked against (the PKCE verifier, state and nonce)
// waits in this tab's session storage while the page is away; no token is ever kept. ID token
// signatures are checked with WebCrypto.
#include <emscripten.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/log.h"
#include "platform/world.h"
#include "services/google_sign_in.h"
#include "services/id_token.h"

namespace carrom {
namespace {
using nlohmann::json;

constexpr const char* kPendingKey = "carrom-sign-in";

// A string the page hands over, copied into the heap (freed by the caller); null when none.
EM_JS(char*, page_address, (), {
  const s = location.origin + location.pathname;
  const n = lengthBytesUTF8(s) + 1;
  const p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
EM_JS(void, pending_keep, (const char* key, const char* text), {
  try {
    sessionStorage.setItem(UTF8ToString(key), UTF8ToString(text));
  } catch (e) {
  }
});
EM_JS(char*, pending_take, (const char* key), {
  let s = null;
  try {
    s = sessionStorage.getItem(UTF8ToString(key));
    sessionStorage.removeItem(UTF8ToString(key));
  } catch (e) {
  }
  if (s === null) return 0;
  const n = lengthBytesUTF8(s) + 1;
  const p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
// The query the provider sent the browser back with, which the page took off its address.
EM_JS(char*, answer_take, (), {
  const s = Module.carromSignInAnswer || "";
  Module.carromSignInAnswer = "";
  if (!s) return 0;
  const n = lengthBytesUTF8(s) + 1;
  const p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
// Leaves the page once the profile"s last record is written.
EM_JS(void, leave_for, (const char* url), {
  const u = UTF8ToString(url);
  if (Module.carromLeaveFor) Module.carromLeaveFor(u);
  else location.assign(u);
});
EM_JS(void, webcrypto_verify, (int id, const char* keys, const char* data, int dataLen, const char* sig, int sigLen), {
  const answer = (ok) => Module._carrom_signature_checked(id, ok ? 1 : 0);
  const subtle = self.crypto && self.crypto.subtle;
  if (!subtle) {
    answer(false);
    return;
  }
  const algo = {name : "RSASSA-PKCS1-v1_5", hash : "SHA-256"};
  const signedPart = HEAPU8.slice(data, data + dataLen);
  const signature = HEAPU8.slice(sig, sig + sigLen);
  const tries = JSON.parse(UTF8ToString(keys)).map(
      (k) => subtle.importKey("jwk", {kty : "RSA", n : k.n, e : k.e, alg : "RS256", ext : true}, algo, false, ["verify"])
                 .then((key) => subtle.verify(algo, key, signature, signedPart))
                 .catch(() => false));
  Promise.all(tries).then((results) => answer(results.some(Boolean)), () => answer(false));
});

std::string Take(char* p) {
  std::string s = p ? p : "";
  std::free(p);
  return s;
}

// Checks in flight; their answers wait for the next frame, as HTTP answers do.
struct Check {
  int id;
  std::function<void(bool)> done;
  int answer = -1;
};
std::vector<Check>& Checks() {
  static std::vector<Check> checks;
  return checks;
}

void DeliverChecks() {
  auto& checks = Checks();
  for (size_t i = 0; i < checks.size();) {
    if (checks[i].answer < 0) {
      ++i;
      continue;
    }
    Check c = std::move(checks[i]);
    checks.erase(checks.begin() + static_cast<long>(i));
    c.done(c.answer == 1);
  }
}

}  // namespace

void VerifyIdTokenSignature(const IdTokenParts& parts, std::function<void(bool)> done) {
  static int nextId = 1;
  json keys = json::array();
  for (const IdTokenParts::Key& k : parts.keys) keys.push_back({{"n", k.n}, {"e", k.e}});
  const int id = nextId++;
  Checks().push_back({id, std::move(done)});
  webcrypto_verify(id, keys.dump().c_str(), parts.signedPart.data(), static_cast<int>(parts.signedPart.size()),
                   parts.signature.data(), static_cast<int>(parts.signature.size()));
}

void DesktopGoogleSignIn::CloseSockets() {}

void DesktopGoogleSignIn::Update() { DeliverChecks(); }

void DesktopGoogleSignIn::SignIn(Done done) {
  if (busy()) return;  // one sign-in at a time; the page is already on its way
  done_ = std::move(done);
  if (!Configured(true)) return;
  redirectUri_ = Take(page_address());
  const std::string url = AuthorizationUrl();
  const json pending{{"verifier", verifier_}, {"state", state_}, {"nonce", nonce_}, {"redirect", redirectUri_}};
  pending_keep(kPendingKey, pending.dump().c_str());
  Log::Info("Opening the sign-in page");
  leave_for(url.c_str());
}

bool DesktopGoogleSignIn::Resume(Done done) {
  if (busy()) return false;
  const std::string answer = Take(answer_take());
  const json pending = json::parse(Take(pending_take(kPendingKey)), nullptr, false);
  if (answer.empty()) return false;
  done_ = std::move(done);
  auto field = [&](const char* k) {
    return pending.is_object() && pending.contains(k) && pending[k].is_string() ? pending[k].get<std::string>()
                                                                                : std::string();
  };
  verifier_ = field("verifier");
  state_ = field("state");
  nonce_ = field("nonce");
  redirectUri_ = field("redirect");
  if (state_.empty()) {
    // An answer to no sign-in of this tab's (an old link, another tab's): never exchanged.
    GoogleSignInResult r;
    r.status = GoogleSignInStatus::Canceled;
    r.errorMessage = "the answer does not belong to this sign-in";
    Finish(std::move(r));
    return true;
  }
  if (!Configured(false)) return true;
  OnRedirect("/" + answer);
  return true;
}

}  // namespace carrom

extern "C" EMSCRIPTEN_KEEPALIVE void carrom_signature_checked(int id, int ok) {
  for (carrom::Check& c : carrom::Checks())
    if (c.id == id) c.answer = ok ? 1 : 0;
}
