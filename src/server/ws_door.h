// The WebSocket door: a listening TCP socket whose connections libwebsockets upgrades, serviced
// from the room server's own loop. Each binary message is one request for the same core.
#pragma once
#include <poll.h>
#include <sys/epoll.h>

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
  // Something is queued for the next service pass: the wait before it should not be long.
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
  void WantWrite(Link& l);  // what is queued goes out in this pass or the next
  void WatchWritable(Link& l, bool on);  // a socket that took less than it was given
  void CheckSilence(int64_t now_us);     // pings the quiet, drops the silent
  void DropLink(Link& l, carrom::Drop why);  // counted, then closed at once
  bool OriginAllowed(lws* wsi);

  const RoomServerConfig& cfg_;
  ServerCore& core_;
  ServerLog& log_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  lws_context* context_ = nullptr;
  lws_vhost* vhost_ = nullptr;
  std::unordered_map<lws*, std::unique_ptr<Link>> links_;
  int ready_fd_ = -1;  // epoll over every connection: one socket to wait on however many there are
  struct Pending {  // a connection waiting on something since a time
    int64_t since_us;
    lws* wsi;
    uint64_t serial;
  };
  std::deque<Pending> handshakes_;  // in the order they came, so the oldest are first
  std::vector<Pending> writers_, writing_;  // connections with something queued
  std::vector<epoll_event> events_;
  uint64_t serial_ = 0;
  bool queued_ = false;
  int64_t last_full_pass_us_ = 0;
  int64_t last_silence_check_us_ = 0;
  std::unordered_map<uint32_t, size_t> per_address_, per_range_;
  std::atomic<uint64_t> established_{0};
  int64_t now_ = 0;
};

}  // namespace carrom
