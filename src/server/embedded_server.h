// The room server inside the game's own process, on a loopback port, for play with no set-up.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/net/net_client.h"
#include "server/room_server.h"

namespace carrom {

class EmbeddedServer {
 public:
  EmbeddedServer() = default;
  ~EmbeddedServer() { Stop(); }
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  // Serves on `address`:`port` on a thread of its own, or on a free port when that one is
  // taken. Returns the port used, 0 on failure. The WebSocket door takes the same number
  // (TCP) when it is free, else any free one.
  uint16_t Start(const std::string& address, uint16_t port, LogLevel log_level = LogLevel::Warning);
  void Stop();
  // Where the WebSocket door listens: every address of this machine by default, so that a
  // browser on the same network joins a room made here. The ENet door stays on `address`.
  void SetWsBindAddress(std::string address) { ws_bind_address_ = std::move(address); }
  bool Running() const { return server_ != nullptr; }
  uint16_t Port() const { return port_; }
  uint16_t WsPort() const { return ws_port_; }

 private:
  std::unique_ptr<RoomServer> server_;
  std::thread thread_;
  uint16_t port_ = 0;
  uint16_t ws_port_ = 0;
  std::string ws_bind_address_ = "0.0.0.0";
};

// The desktop default: connect to host:port; when nothing answers there within `probe_ms` and
// host is a loopback address, start `embedded` on that port (or a free one) and connect to it.
// Returns false when no connection attempt could be started.
bool ConnectOrHostEmbedded(NetClient& client, EmbeddedServer& embedded, const std::string& host, uint16_t port,
                           const std::string& nickname, const std::string& version, uint32_t probe_ms = 300);

}  // namespace carrom
