// carrom-server: the room server as a process of its own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/room_server.h"

namespace {

carrom::RoomServer* g_server = nullptr;

void OnSignal(int) {
  if (g_server) g_server->RequestStop();
}

void Usage() {
  std::printf(
      "usage: carrom-server [--bind ADDRESS] [--port N] [--http-port N] [--max-peers N] [--log-level LEVEL]\n"
      "  --bind ADDRESS    address to listen on (default 127.0.0.1)\n"
      "  --port N          UDP port of the room service (default 5055, 0 = any free port)\n"
      "  --http-port N     TCP port for GET /health and GET /metrics (default 0 = off)\n"
      "  --max-peers N     most simultaneous connections (default and ceiling 4095)\n"
      "  --log-level L     info, warning or error (default info)\n");
}

bool ParseNumber(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!end || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  carrom::RoomServerConfig cfg;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    size_t eq = a.find('=');
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    } else if (a != "--help" && a != "-h") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "carrom-server: %s needs a value\n", a.c_str());
        return 2;
      }
      value = argv[++i];
    }
    long n = 0;
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--bind") {
      cfg.bind_address = value;
    } else if (a == "--port" && ParseNumber(value.c_str(), 0, 65535, n)) {
      cfg.port = uint16_t(n);
    } else if (a == "--http-port" && ParseNumber(value.c_str(), 0, 65535, n)) {
      cfg.http_port = uint16_t(n);
    } else if (a == "--max-peers" && ParseNumber(value.c_str(), 1, 4095, n)) {
      cfg.max_peers = size_t(n);
    } else if (a == "--log-level" && (value == "info" || value == "warning" || value == "error")) {
      cfg.log_level = value == "info" ? carrom::LogLevel::Info
                      : value == "warning" ? carrom::LogLevel::Warning : carrom::LogLevel::Error;
    } else {
      std::fprintf(stderr, "carrom-server: bad argument %s %s\n", a.c_str(), value.c_str());
      Usage();
      return 2;
    }
  }
  carrom::RoomServer server(cfg);
  if (!server.Start()) return 1;
  g_server = &server;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::printf("carrom-server listening on %s:%u\n", cfg.bind_address.c_str(), unsigned(server.Port()));
  if (server.HttpPort()) std::printf("carrom-server http on %s:%u\n", cfg.bind_address.c_str(), unsigned(server.HttpPort()));
  std::fflush(stdout);
  server.Run();
  g_server = nullptr;
  std::printf("carrom-server stopped\n");
  return 0;
}
