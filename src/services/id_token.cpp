/*
 * Turns a sign-in token's text into checked claims, and makes the random and hashed strings that
 * go with a sign-in. Token segments, the signature and the RSA key numbers all pass through the
 * base64url decoder. ReadIdToken parses the token and picks candidate keys, VerifyIdTokenSignature
 * tries them on the signed text, and CheckIdTokenClaims compares the claims with what the caller
 * expects; an IdTokenParts value carries the data between them. Neither of the last two looks at
 * the other's result, so a caller running the steps itself needs both.
 */
#include "services/id_token.h"

#ifdef __EMSCRIPTEN__
#include <unistd.h>  // getentropy: the browser's crypto.getRandomValues

#include "platform/web/sha256.h"
#else
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#endif

#include <algorithm>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace carrom {
namespace {
using nlohmann::json;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value is the character's index in kAlphabet, so the two must change together: 'a' gives 26,
// '0' gives 52. Ordinary base64's '+' and '/' give -1.
int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Undecodable text gives null and bad JSON a discarded value, since the false turns parse
// exceptions off. Neither passes is_object(), so that one test covers both failures.
json ParseSegment(std::string_view segment) {
  std::string raw;
  if (!Base64UrlDecode(segment, raw)) return json();
  return json::parse(raw, nullptr, false);
}

// A claim that is missing or not a string reads as empty; get<std::string>() on a number would
// throw.
std::string StringClaim(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

#ifndef __EMSCRIPTEN__
// With the free function as a template argument the deleter holds no state, and the pointers below
// release their OpenSSL objects on every return path.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

Pkey RsaPublicKey(const std::string& n64, const std::string& e64) {
  std::string n, e;
  if (!Base64UrlDecode(n64, n) || !Base64UrlDecode(e64, e) || n.empty() || e.empty()) return nullptr;
  // The decoded bytes are a big-endian number: the common exponent "AQAB" decodes to 01 00 01,
  // which is 65537.
  Bignum bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr));
  Bignum be(BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr));
  ParamBld bld(OSSL_PARAM_BLD_new());
  // The builder keeps pointers to the numbers, so bn and be must outlive the
  // OSSL_PARAM_BLD_to_param call.
  if (!bn || !be || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, be.get()))
    return nullptr;
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
    return nullptr;
  return Pkey(key);
}

bool VerifyRs256(EVP_PKEY* key, std::string_view signedPart, const std::string& signature) {
  MdCtx md(EVP_MD_CTX_new());
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  // A mismatch gives 0 and an error may give a negative value, so only an exact 1 counts as
  // verified.
  return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
}

#endif

bool IssuerMatches(const std::string& got, const std::string& want) {
  if (got == want) return true;
  const std::string https = "https://";
  return want.rfind(https, 0) == 0 && got == want.substr(https.size());
}

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // Leftover bits are padded with zeros on the right. The single byte 0xff gives 63 ('_'), then
  // its last two bits become 110000, 48 ('w'): "_w".
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

// On false, `out` may already hold the bytes decoded before the bad character.
bool Base64UrlDecode(std::string_view text, std::string& out) {
  out.clear();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = Sextet(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // Fewer than eight bits left over are dropped unexamined: "_w" carries 12 bits, giving one byte
  // and four spare bits.
  return true;
}

// An empty result means the random source failed. The default 32 bytes become 43 characters.
std::string RandomToken(int bytes) {
  std::vector<unsigned char> buf(static_cast<size_t>(bytes));
#ifdef __EMSCRIPTEN__
  for (size_t got = 0; got < buf.size(); got += 256)  // getentropy's limit per call
    if (getentropy(buf.data() + got, std::min<size_t>(256, buf.size() - got)) != 0) return {};
#else
  if (RAND_bytes(buf.data(), bytes) != 1) return {};
#endif
  return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
}

// The hash covers the verifier's characters as sent, not the bytes they encode.
std::string PkceChallenge(std::string_view verifier) {
#ifdef __EMSCRIPTEN__
  const std::array<unsigned char, 32> digest = Sha256(verifier);
#else
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest;
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
#endif
  return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// `out` is assigned only at the end, so a failed read leaves it untouched.
std::string ReadIdToken(std::string_view token, std::string_view keysJson, IdTokenParts& out) {
  const size_t a = token.find('.');
  const size_t b = a == std::string_view::npos ? a : token.find('.', a + 1);
  // Exactly two dots are required. In "aa.bb.cc" they stand at 2 and 5.
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos)
    return "the ID token is not a signed token";
  const json header = ParseSegment(token.substr(0, a));
  const json payload = ParseSegment(token.substr(a + 1, b - a - 1));
  IdTokenParts p;
  if (!header.is_object() || !payload.is_object() || !Base64UrlDecode(token.substr(b + 1), p.signature))
    return "the ID token cannot be read";
  // The header names the algorithm, but VerifyRs256 is fixed to RSA with SHA-256, so other names
  // stop here.
  if (StringClaim(header, "alg") != "RS256") return "the ID token is not signed with RS256";

  const json keys = json::parse(keysJson, nullptr, false);
  if (!keys.is_object() || !keys.contains("keys") || !keys["keys"].is_array()) return "the provider's keys cannot be read";
  const std::string kid = StringClaim(header, "kid");
  for (const json& k : keys["keys"]) {
    if (!k.is_object() || StringClaim(k, "kty") != "RSA") continue;
    // Without a key id in the header, every RSA key in the set stays a candidate.
    if (!kid.empty() && StringClaim(k, "kid") != kid) continue;
    p.keys.push_back({StringClaim(k, "n"), StringClaim(k, "e")});
  }
  if (p.keys.empty()) return "no published key matches the ID token";
  // The signature covers the encoded text including its first dot, so this must be the received
  // characters, never re-serialized JSON.
  p.signedPart = std::string(token.substr(0, b));

  IdTokenClaims& c = p.claims;
  c.issuer = StringClaim(payload, "iss");
  c.subject = StringClaim(payload, "sub");
  c.name = StringClaim(payload, "name");
  c.email = StringClaim(payload, "email");
  c.picture = StringClaim(payload, "picture");
  c.nonce = StringClaim(payload, "nonce");
  // JWT allows one audience as a string or several as an array; both end up in the same list.
  if (auto it = payload.find("aud"); it != payload.end()) {
    if (it->is_string()) p.audiences.push_back(it->get<std::string>());
    if (it->is_array())
      for (const json& v : *it)
        if (v.is_string()) p.audiences.push_back(v.get<std::string>());
  }
  // A missing or non-numeric expiry stays 0, which CheckIdTokenClaims treats as expired for any
  // present-day clock.
  if (auto it = payload.find("exp"); it != payload.end() && it->is_number()) c.expiry = it->get<int64_t>();
  out = std::move(p);
  return {};
}

std::string CheckIdTokenClaims(const IdTokenParts& parts, const IdTokenExpectations& expect, IdTokenClaims& out) {
  IdTokenClaims c = parts.claims;
  const bool audienceOk =
      std::find(parts.audiences.begin(), parts.audiences.end(), expect.audience) != parts.audiences.end();
  c.audience = expect.audience;
  if (!IssuerMatches(c.issuer, expect.issuer)) return "the ID token comes from another issuer";
  if (!audienceOk) return "the ID token was issued for another client";
  // The expiry second itself is already too late: expiry 1000 fails at now 1000 and passes at 999.
  if (c.expiry <= expect.now) return "the ID token has expired";
  if (!expect.nonce.empty() && c.nonce != expect.nonce) return "the ID token answers another request (nonce)";
  out = std::move(c);
  return {};
}

#ifndef __EMSCRIPTEN__
// Calls `done` once, before returning; an unusable key is skipped, and an empty key list answers
// false.
void VerifyIdTokenSignature(const IdTokenParts& parts, std::function<void(bool)> done) {
  bool verified = false;
  for (const IdTokenParts::Key& k : parts.keys) {
    Pkey key = RsaPublicKey(k.n, k.e);
    if (key && VerifyRs256(key.get(), parts.signedPart, parts.signature)) {
      verified = true;
      break;
    }
  }
  done(verified);
}

std::string VerifyIdToken(std::string_view token, std::string_view keysJson, const IdTokenExpectations& expect,
                          IdTokenClaims& out) {
  IdTokenParts parts;
  if (std::string why = ReadIdToken(token, keysJson, parts); !why.empty()) return why;
  bool verified = false;
  // Capturing the local by reference works only because `done` runs before the call returns.
  VerifyIdTokenSignature(parts, [&](bool ok) { verified = ok; });
  if (!verified) return kBadIdTokenSignature;
  return CheckIdTokenClaims(parts, expect, out);
}
#endif

}  // namespace carrom
