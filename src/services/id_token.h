// The signed ID token of the sign-in provider: a JSON Web Token signed with RS256. Nothing in
// it is believed before its signature, issuer, audience, expiry and nonce have been checked.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace carrom {

struct IdTokenClaims {
  std::string issuer, audience, subject;
  std::string name, email, picture;
  std::string nonce;
  int64_t expiry = 0;  // seconds since 1970
};

struct IdTokenExpectations {
  std::string issuer;    // "https://host" also accepts the bare "host" some providers write
  std::string audience;  // our client id
  std::string nonce;     // empty: the token must carry none or any (a refreshed token has none)
  int64_t now = 0;       // seconds since 1970
};

// A signed ID token taken apart, nothing in it believed yet: the signed part, its signature,
// the published RSA keys it may be signed with, and its claims as written.
struct IdTokenParts {
  std::string signedPart, signature;
  struct Key {
    std::string n, e;  // base64url, as published
  };
  std::vector<Key> keys;
  IdTokenClaims claims;  // audience empty: see audiences
  std::vector<std::string> audiences;
};

// Takes `token` apart against the provider's published keys (a JWK set as JSON): an empty string
// when it is an RS256 token with at least one key that may have signed it, else the reason.
std::string ReadIdToken(std::string_view token, std::string_view keysJson, IdTokenParts& out);
// Issuer, audience, expiry and nonce; fills `out` when they hold, else gives the reason.
std::string CheckIdTokenClaims(const IdTokenParts& parts, const IdTokenExpectations& expect, IdTokenClaims& out);
// Whether one of the candidate keys verifies the signature. The desktop answers before it
// returns; the browser answers later, from WebCrypto.
void VerifyIdTokenSignature(const IdTokenParts& parts, std::function<void(bool)> done);
inline constexpr const char* kBadIdTokenSignature = "the ID token's signature does not verify";

// All three in one: an empty string and `out` filled when every check holds, or the reason it
// failed. The reason never quotes the token. Desktop only: it needs the answer at once.
std::string VerifyIdToken(std::string_view token, std::string_view keysJson, const IdTokenExpectations& expect,
                          IdTokenClaims& out);

std::string Base64UrlEncode(std::string_view bytes);
bool Base64UrlDecode(std::string_view text, std::string& out);  // false on a character outside the alphabet

// Cryptographically random bytes, as unpadded base64url text (state, nonce, PKCE verifier).
std::string RandomToken(int bytes = 32);
// The PKCE S256 challenge of a verifier.
std::string PkceChallenge(std::string_view verifier);

}  // namespace carrom
