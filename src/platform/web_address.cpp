/*
 * Judges a web address by its scheme, in either letter case, and its characters; host and path are
 * not parsed.
 */
#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/http.h"

namespace carrom {

bool IsWebAddress(std::string_view url) {
  auto startsWith = [url](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

}  // namespace carrom
