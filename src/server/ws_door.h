// The WebSocket door: a listening TCP socket whose connections libwebsockets upgrades, serviced
// from the room server's own loop. Each binary message is one request for the same core.
#pragma once
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/server_core.h"

struct lws;
struct lws_context;
struct lws_vhost;
struct lws_retry_bo;

namespace carrom {

class WsDoor {
 public:
  WsDoor(const RoomServerConfig& cfg, ServerCore& core, ServerLog& log);
  ~WsDoor();
  WsDoor(const WsDoor&) = delete;
  WsDoor& operator=(const WsDoor&) = delete;

  // Connections the other door holds per address and per range, for the shares both count.
  std::function<size_t(uint32_t)> other_held, other_range_held;

  bool Start(const std::string& bind_address, uint16_t port);
  bool Open() const { return listen_fd_ >= 0; }
  uint16_t Port() const { return port_; }
  // The sockets to wait on: the listening one, and one that is ready when any connection is.
  void AddPolls(std::vector<pollfd>& polls) const;
  // Something was queued since the last service pass: the next one should not wait.
  bool Busy() const { return queued_; }
  // Takes new connections, reads and writes what is ready, and ends handshakes past their time.
  void Service(int64_t now_us);
  // Tells every client the service is going and gives them up to `ms` to hear it.
  void Shutdown(int ms);

  bool Send(Conn& c, const std::string& bytes);
  void Disconnect(Conn& c, NetDisconnectCause cause);

  size_t HeldBy(uint32_t address) const;
  size_t RangeHeldBy(uint32_t range) const;
  uint64_t Connections() const { return established_.load(std::memory_order_relaxed); }  // thread-safe

  struct Link;
  int Callback(lws* wsi, int reason, void* in, size_t len);  // libwebsockets' events

 private:
  void Accept(int64_t now_us);
  void Lose(Link& l);   // the core lets go of the connection
  void DropLink(Link& l, carrom::Drop why);  // counted, then closed at once
  bool OriginAllowed(lws* wsi);

  const RoomServerConfig& cfg_;
  ServerCore& core_;
  ServerLog& log_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  lws_context* context_ = nullptr;
  lws_vhost* vhost_ = nullptr;
  std::unique_ptr<lws_retry_bo> retry_;  // pings and the idle time-out
  std::unordered_map<lws*, std::unique_ptr<Link>> links_;
  int ready_fd_ = -1;  // epoll over every connection: one socket to wait on however many there are
  struct Handshake {
    int64_t accepted_us;
    lws* wsi;
    uint64_t serial;
  };
  std::deque<Handshake> handshakes_;  // in the order they came, so the oldest are first
  uint64_t serial_ = 0;
  bool queued_ = false;
  std::unordered_map<uint32_t, size_t> per_address_, per_range_;
  std::atomic<uint64_t> established_{0};
  int64_t now_ = 0;
};

}  // namespace carrom
