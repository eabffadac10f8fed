/*
 * Runs a RoomServer on a background thread of the game's process and connects a client to it when
 * no server answers on a loopback host. Start settles both listening addresses, tries the wanted
 * port and falls back to free ones, then hands the server to the thread. Stop must finish with
 * that thread before the server is destroyed.
 */
#include "server/embedded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace carrom {

namespace {
// Whether a TCP listener could take `port` on `address` now.
bool TcpPortFree(const std::string& address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  // An address that is not IPv4 fails inet_pton and counts as not free, without a bind being
  // tried.
  const bool ok = inet_pton(AF_INET, address.c_str(), &sa.sin_addr) == 1 &&
                  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}
}  // namespace

uint16_t EmbeddedServer::Start(const std::string& address, uint16_t port, LogLevel log_level) {
  // Ends an earlier run first, since assigning to a thread that is still joinable would terminate
  // the program.
  Stop();
  RoomServerConfig cfg;
  cfg.bind_address = address == "localhost" || address == "::1" ? "127.0.0.1" : address;  // ENet speaks IPv4
  cfg.port = port;
  cfg.max_peers = 64;
  cfg.log_level = log_level;
  // Both doors: a browser comes in by WebSocket, on the same port number (TCP) where that is free.
  cfg.ws_bind_address = ws_bind_address_.empty() ? cfg.bind_address : ws_bind_address_;
  if (in_addr probe{}; inet_pton(AF_INET, cfg.ws_bind_address.c_str(), &probe) != 1) {
    Log::Warning("The room service's WebSocket door cannot listen on \"" + cfg.ws_bind_address + "\": it takes " +
                 cfg.bind_address + " instead");
    cfg.ws_bind_address = cfg.bind_address;
  }
  // Port 0 asks the system for any free port, so there is no number to share and no probe is made.
  cfg.ws_port = port != 0 && TcpPortFree(cfg.ws_bind_address, port) ? port : 0;
  cfg.log_sink = [](LogLevel level, const std::string& text) {
    std::fprintf(stderr, "[%s] %s\n", level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error",
                 text.c_str());
  };
  auto server = std::make_unique<RoomServer>(cfg);
  if (!server->Start()) {  // taken: any free port will do for this process
    cfg.port = 0;
    cfg.ws_port = 0;
    server = std::make_unique<RoomServer>(cfg);
    if (!server->Start()) return 0;
  }
  port_ = server->Port();
  ws_port_ = server->WsPort();
  server_ = std::move(server);
  // The thread holds a plain pointer, valid because Stop joins before it resets server_.
  RoomServer* s = server_.get();
  thread_ = std::thread([s] { s->Run(); });
  Log::Info("Embedded room server on " + cfg.bind_address + ":" + std::to_string(port_) + ", WebSocket door on " +
            cfg.ws_bind_address + ":" + std::to_string(ws_port_));
  return port_;
}

void EmbeddedServer::Stop() {
  if (!server_) return;
  server_->RequestStop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
  port_ = ws_port_ = 0;
}

bool ConnectOrHostEmbedded(NetClient& client, EmbeddedServer& embedded, const std::string& host, uint16_t port,
                           const std::string& nickname, const std::string& version, uint32_t probe_ms) {
  // The embedded server may have moved to a free port, so its own number is used, not the one
  // passed in.
  if (embedded.Running()) return client.Connect(host, embedded.Port(), nickname, version);
  // The probe runs only for a loopback host; any other host is connected to directly and never
  // starts a server here.
  if (!IsLoopbackHost(host) || ProbeRoomServer(host, port, probe_ms)) return client.Connect(host, port, nickname, version);
  uint16_t used = embedded.Start(host, port);
  if (used == 0) return client.Connect(host, port, nickname, version);
  return client.Connect(host == "localhost" || host == "::1" ? "127.0.0.1" : host, used, nickname, version);
}

}  // namespace carrom
