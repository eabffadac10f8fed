// Small helpers shared by the sign-in, the backend and the payout requests.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace carrom {

struct Settings;

// An address that may carry a token: https://, or http://127.0.0.1 when the settings allow
// plain loopback for a test rig.
bool SecureAddress(std::string_view url, const Settings& settings);

std::string PercentEncode(std::string_view text);
// "a=1&b=2", every name and value percent-encoded.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// The query of a request target ("/cb?code=x&state=y"); later duplicates win.
std::map<std::string, std::string> ParseQuery(std::string_view target);

}  // namespace carrom
