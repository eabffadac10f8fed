// The ID token's checks, one claim or header changed at a time.
#include "services/id_token.h"

#include <gtest/gtest.h>

#include "fake_services.h"

namespace carrom::testing {
namespace {
using nlohmann::json;

TEST(IdToken, EveryCheckMustHoldBeforeAnythingIsBelieved) {
  TestSigningKey key("k1");
  const json good{{"iss", "https://accounts.google.com"}, {"aud", "client"}, {"name", "Asha"}, {"email", "a@b.co"},
                  {"picture", "https://img/a.png"}, {"nonce", "n-1"}, {"exp", 2000}};
  // The last value is the current time, 1000, and the good token expires at 2000. The "expired"
  // case uses exactly 1000, so a token is already refused in the second it expires.
  const IdTokenExpectations expect{"https://accounts.google.com", "client", "n-1", 1000};
  // Changes one claim and signs again, so the signature holds and only the check of that claim can
  // refuse the token.
  auto with = [&](const char* k, json v) {
    json c = good;
    c[k] = std::move(v);
    return key.Sign(c);
  };
  // Ends in a dot with nothing after it: still three parts, the signature being empty, so it is
  // refused for its algorithm and not for its shape.
  const std::string unsignedToken =
      Base64UrlEncode(R"({"alg":"none"})") + "." + Base64UrlEncode(good.dump()) + ".";
  // The good token's signature over another payload (the name changed).
  const std::string tampered = [&] {
    const std::string t = key.Sign(good);
    json changed = good;
    changed["name"] = "Mallory";
    // Keeps the header up to the first dot and the signature from the last one, and swaps only the
    // payload between them.
    return t.substr(0, t.find('.') + 1) + Base64UrlEncode(changed.dump()) + t.substr(t.rfind('.'));
  }();
  // In "unknown key" the signature is genuine but the header names k2, which the key set does not
  // list.
  struct Case {
    const char* name;
    std::string token;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"good", key.Sign(good), ""},
      {"bare issuer", with("iss", "accounts.google.com"), ""},
      {"audience in a list", with("aud", json::array({"other", "client"})), ""},
      {"other issuer", with("iss", "https://evil.example"), "the ID token comes from another issuer"},
      {"other audience", with("aud", "other"), "the ID token was issued for another client"},
      {"expired", with("exp", 1000), "the ID token has expired"},
      {"no expiry", [&] { json c = good; c.erase("exp"); return key.Sign(c); }(), "the ID token has expired"},
      {"other nonce", with("nonce", "n-2"), "the ID token answers another request (nonce)"},
      {"unknown key", key.Sign(good, "k2"), "no published key matches the ID token"},
      {"not signed", unsignedToken, "the ID token is not signed with RS256"},
      {"tampered payload", tampered, "the ID token's signature does not verify"},
      {"two parts", "abc.def", "the ID token is not a signed token"},
      {"garbage", "a.b!.c", "the ID token cannot be read"},
  };
  for (const Case& c : cases) {
    IdTokenClaims claims;
    EXPECT_EQ(VerifyIdToken(c.token, key.Jwks(), expect, claims), c.reason) << c.name;
    // A refused token must leave the claims empty, so a caller that overlooks the reason finds no
    // identity in them.
    EXPECT_EQ(claims.email, *c.reason == 0 ? "a@b.co" : "") << c.name;
  }
  IdTokenClaims claims;
  // Readable JSON of the wrong shape has to give a reason too, not an exception.
  EXPECT_EQ(VerifyIdToken(key.Sign(good), "{\"keys\": 5}", expect, claims), "the provider's keys cannot be read");
  // A refreshed token answers no request: no nonce is asked for then.
  json refreshed = good;
  refreshed.erase("nonce");
  // The empty third value is the expected nonce and turns that check off.
  EXPECT_EQ(VerifyIdToken(key.Sign(refreshed), key.Jwks(), {expect.issuer, "client", "", 1000}, claims), "");
}

TEST(IdToken, PkceChallengeIsTheStandardsExample) {
  // The example verifier and challenge of the PKCE standard (RFC 7636, appendix B).
  EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // 32 random bytes are 256 bits; at 6 bits a character, without padding, that makes 43
  // characters.
  EXPECT_EQ(RandomToken(32).size(), 43u);
  EXPECT_NE(RandomToken(32), RandomToken(32));
}

}  // namespace
}  // namespace carrom::testing
