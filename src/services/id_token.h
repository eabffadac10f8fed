// The signed ID token of the sign-in provider: a JSON Web Token signed with RS256. Nothing in
// it is believed before its signature, issuer, audience, expiry and nonce have been checked.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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

// Checks `token` against the provider's published keys (a JWK set as JSON). Returns an empty
// string and fills `out` when every check holds, or the reason it failed. The reason never
// quotes the token.
std::string VerifyIdToken(std::string_view token, std::string_view keysJson, const IdTokenExpectations& expect,
                          IdTokenClaims& out);

std::string Base64UrlEncode(std::string_view bytes);
bool Base64UrlDecode(std::string_view text, std::string& out);  // false on a character outside the alphabet

// Cryptographically random bytes, as unpadded base64url text (state, nonce, PKCE verifier).
std::string RandomToken(int bytes = 32);
// The PKCE S256 challenge of a verifier.
std::string PkceChallenge(std::string_view verifier);

}  // namespace carrom
