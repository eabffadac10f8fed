#include "online/room_code.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace carrom {
namespace RoomCode {

namespace {
// Fills `out` from getrandom(2); falls back to /dev/urandom where the call is missing.
bool SecureBytes(uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      std::ifstream dev("/dev/urandom", std::ios::binary);
      return dev.read(reinterpret_cast<char*>(out + got), static_cast<std::streamsize>(n - got)).good();
    }
  }
  return true;
}
}  // namespace

std::string Random(int length) {
  if (length <= 0) return {};
  std::string bytes(static_cast<size_t>(length), '\0');
  uint8_t* raw = reinterpret_cast<uint8_t*>(bytes.data());
  if (!SecureBytes(raw, bytes.size())) return {};
  // 256 is a multiple of 32, so the low five bits of a byte pick a character uniformly.
  std::string code(bytes.size(), 'A');
  for (size_t i = 0; i < bytes.size(); ++i) code[i] = kAlphabet[raw[i] % kAlphabetSize];
  return code;
}

bool IsCodeChar(char c) { return c != '\0' && std::strchr(kAlphabet, c) != nullptr; }

std::string Normalise(const std::string& typed, int length) {
  std::string out;
  for (char c : typed) {
    if (static_cast<int>(out.size()) >= length) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (IsCodeChar(c)) out += c;
  }
  return out;
}

}  // namespace RoomCode
}  // namespace carrom
