/*
 * Turns a JSON settings file into a filled-in settings value. Load checks that the file exists,
 * has ReadFile fetch its text within a size limit, and passes that to Parse, which starts from the
 * defaults and overwrites one field per accepted key. A failure before the keys are reached gives
 * the defaults as a whole, while a bad key costs only its own field. No state is kept between
 * calls.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/log.h"

namespace carrom {
namespace {
using nlohmann::json;

// Each typed method leaves `out` alone unless the key is present and acceptable, so `out` must
// already hold its default. An absent key is silent; a present one of the wrong type, null
// included, is warned about. Both constructor arguments are kept by reference and must outlive the
// reader.
class Reader {
 public:
  Reader(const json& doc, const std::string& origin) : doc_(doc), origin_(origin) {}

  void String(const char* key, std::string& out) {
    if (const json* v = Find(key)) {
      if (v->is_string()) out = v->get<std::string>();
      else Reject(key, "a string");
    }
  }
  // Both bounds are inclusive. For the port (1 to 65535), 65535 is taken, while 70000, -1 and
  // 5055.0 are refused: the first two are out of range, and the last is parsed as a floating-point
  // number.
  void Int(const char* key, int& out, int lo, int hi) {
    if (const json* v = Find(key)) {
      // Unsigned first: a huge unsigned value would wrap if read as signed.
      bool fits = false;
      if (v->is_number_unsigned()) fits = lo >= 0 && v->get<uint64_t>() >= static_cast<uint64_t>(lo) &&
                                          v->get<uint64_t>() <= static_cast<uint64_t>(hi);
      else if (v->is_number_integer()) fits = v->get<int64_t>() >= lo && v->get<int64_t>() <= hi;
      // The range check has already held the value between two ints, so this narrowing loses
      // nothing.
      if (fits) out = static_cast<int>(v->get<int64_t>());
      else Reject(key, "an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
  }
  void PositiveNumber(const char* key, double& out) {
    if (const json* v = Find(key)) {
      // Whole numbers pass too, so 10 and 10.5 both work, but 0 does not.
      if (v->is_number() && v->get<double>() > 0 && std::isfinite(v->get<double>())) out = v->get<double>();
      else Reject(key, "a number above 0");
    }
  }
  void Bool(const char* key, bool& out) {
    if (const json* v = Find(key)) {
      if (v->is_boolean()) out = v->get<bool>();
      else Reject(key, "true or false");
    }
  }

 private:
  const json* Find(const char* key) const {
    auto it = doc_.find(key);
    return it == doc_.end() ? nullptr : &*it;
  }
  void Reject(const char* key, const std::string& wanted) {
    // The value itself stays out of the log: a misplaced secret must not end up there.
    Log::Warning(origin_ + ": \"" + key + "\" should be " + wanted + "; using the default");
  }
  const json& doc_;
  const std::string& origin_;
};

}  // namespace

Settings Settings::Parse(const std::string& text, const std::string& origin) {
  Settings s;
  // With exceptions off, malformed or empty text comes back as a discarded value, which must be
  // tested before anything is looked up in it.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    Log::Warning(origin + " is not valid JSON; using the default settings");
    return s;
  }
  // Key lookups in an array or a bare number find nothing, so without this test such a file would
  // give the defaults with no warning.
  if (!doc.is_object()) {
    Log::Warning(origin + " does not hold a JSON object; using the default settings");
    return s;
  }
  Reader r(doc, origin);
  r.String("room_server_host", s.room_server_host);
  r.Int("room_server_port", s.room_server_port, 1, 65535);
  r.String("embedded_ws_bind_address", s.embedded_ws_bind_address);
  r.String("internet_check_url", s.internet_check_url);
  r.PositiveNumber("internet_check_timeout_seconds", s.internet_check_timeout_seconds);
  r.String("game_url", s.game_url);
  r.String("sign_in_web_client_id", s.sign_in_web_client_id);
  r.String("sign_in_client_secret", s.sign_in_client_secret);
  r.String("sign_in_auth_url", s.sign_in_auth_url);
  r.String("sign_in_token_url", s.sign_in_token_url);
  r.String("sign_in_keys_url", s.sign_in_keys_url);
  r.String("sign_in_issuer", s.sign_in_issuer);
  r.PositiveNumber("sign_in_timeout_seconds", s.sign_in_timeout_seconds);
  r.String("sign_in_backend_url", s.sign_in_backend_url);
  r.String("payout_url", s.payout_url);
  r.Bool("allow_loopback_http", s.allow_loopback_http);
  r.String("ad_interstitial_id", s.ad_interstitial_id);
  r.String("ad_rewarded_id", s.ad_rewarded_id);
  r.String("ad_video_game_id", s.ad_video_game_id);
  r.Bool("ad_testing", s.ad_testing);
  r.Int("net_sim_latency_ms", s.net_sim_latency_ms, 0, 5000);
  r.Int("net_sim_jitter_ms", s.net_sim_jitter_ms, 0, 1000);
  r.Int("net_sim_loss_percent", s.net_sim_loss_percent, 0, 100);
  return s;
}

// Both pointers must be non-null. `why` is written only on failure, and `text` may then hold part
// of the file, so callers must not use it.
bool Settings::ReadFile(const std::filesystem::path& file, std::string* text, std::string* why) {
  // Opened without waiting, then looked at: a pipe or a device is refused before any read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  // The error text is taken before the close below, which could change errno.
  if (!ok) *why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) *why = "not a regular file", ok = false;
  else if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) *why = "larger than 1 MiB", ok = false;
  text->clear();
  char buf[8192];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal has not failed and is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *why = std::strerror(errno), ok = false;
    if (n <= 0) break;
    text->append(buf, static_cast<size_t>(n));
    // Checked after each block, so a growing file can overshoot the limit by at most one 8192-byte
    // buffer. Exactly 1048576 bytes is still accepted.
    if (text->size() > kMaxFileBytes) *why = "larger than 1 MiB", ok = false;  // grew while read
  }
  ::close(fd);
  return ok;
}

Settings Settings::Load(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return Defaults();
  std::string text, why;
  if (!ReadFile(file, &text, &why)) {
    Log::Warning("Settings file " + file.string() + " cannot be read (" + why + "); using the default settings");
    return Defaults();
  }
  return Parse(text, "Settings file " + file.string());
}

std::filesystem::path Settings::DefaultFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative value is passed over: "cfg" with HOME=/home/u gives
  // /home/u/.config/carrom/settings.json.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / "carrom" / "settings.json";
  const char* home = std::getenv("HOME");
  // With HOME unset or empty, the path is built under the current directory.
  std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
  return base / ".config" / "carrom" / "settings.json";
}

}  // namespace carrom
