#pragma once
// SHA-256, for the sign-in's PKCE challenge: the browser build carries no libcrypto, and the
// browser's own digest answers only asynchronously.
#include <array>
#include <string_view>

namespace carrom {

std::array<unsigned char, 32> Sha256(std::string_view bytes);

}  // namespace carrom
