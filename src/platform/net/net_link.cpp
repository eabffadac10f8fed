#include "platform/net/net_link.h"

#include <cstdlib>

namespace carrom {

namespace {
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

bool ParseNetAddress(const std::string& host, uint16_t port, NetAddress& out, std::string& error) {
  out = NetAddress{};
  out.port = port;
  std::string rest = host;
  if (StartsWith(host, "ws://") || StartsWith(host, "wss://")) {
    out.websocket = true;
    out.tls = host[2] == 's';
    rest = host.substr(out.tls ? 6 : 5);
    if (size_t slash = rest.find('/'); slash != std::string::npos) {
      out.path = rest.substr(slash);
      rest.resize(slash);
    }
    if (!rest.empty() && rest[0] == '[') {  // [v6]:port
      size_t close = rest.find(']');
      if (close == std::string::npos) return error = "unclosed [ in " + host, false;
      out.host = rest.substr(1, close - 1);
      rest = rest.substr(close + 1);
    } else {
      size_t colon = rest.find(':');
      out.host = rest.substr(0, colon);
      rest = colon == std::string::npos ? "" : rest.substr(colon);
    }
    if (!rest.empty()) {
      char* end = nullptr;
      // Text after "]" that lacks a colon gives -1, and p <= 0 then short-circuits before the null
      // `end` is read. "host:" parses as 0 and is refused too.
      const long p = rest[0] == ':' ? std::strtol(rest.c_str() + 1, &end, 10) : -1;
      if (p <= 0 || p > 65535 || *end != '\0') return error = "bad port in " + host, false;
      out.port = uint16_t(p);
    } else if (out.port == 0) {
      out.port = out.tls ? 443 : 80;
    }
  } else {
    out.host = host;
#ifdef __EMSCRIPTEN__
    out.websocket = true;  // a browser has no other way out
#endif
  }
  if (out.host.empty()) return error = "no host in " + host, false;
  if (out.port == 0) return error = "no port for " + host, false;
  return true;
}

NetAddress NetAddress::Moved(const std::string& to, uint16_t to_port) const {
  NetAddress a;
  std::string error;
  // A full WebSocket address replaces everything. Otherwise only host and port change, so scheme
  // and path carry over from this address.
  if ((StartsWith(to, "ws://") || StartsWith(to, "wss://")) && ParseNetAddress(to, to_port, a, error)) return a;
  a = *this;
  a.host = to;
  a.port = to_port;
  return a;
}

std::string NetAddress::Label() const {
  const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!websocket) return h + ":" + std::to_string(port);
  return std::string(tls ? "wss://" : "ws://") + h + ":" + std::to_string(port) + path;
}

}  // namespace carrom
