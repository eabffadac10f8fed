// carrom-server: rooms, properties, remote calls, networked entities and streams over ENet.
// Single-threaded: Run() (or RunOnce()) owns everything; RequestStop() may come from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/log.h"

namespace carrom {

struct RoomServerConfig {
  std::string bind_address = "127.0.0.1";
  uint16_t port = 5055;      // 0 = any free port (see Port())
  uint16_t http_port = 0;    // GET /health and /metrics; 0 = none
  size_t max_peers = 4095;  // ENet's ceiling
  LogLevel log_level = LogLevel::Info;
  // Where the server's lines go; empty = the debug log, which belongs to one thread: a server
  // on a thread of its own beside the game gives a sink of its own.
  std::function<void(LogLevel, const std::string&)> log_sink;
  int32_t max_players_cap = 16;         // per room, also for rooms created with 0
  size_t max_rooms = 4096;
  size_t max_room_props_bytes = 32 * 1024;
  size_t max_player_props_bytes = 8 * 1024;
  size_t max_cached_events = 4000;        // per room
  size_t max_cached_bytes = 256 * 1024;   // per room
  // Rooms asking for longer (or forever, -1) get these, so that memory stays bounded.
  int32_t max_player_ttl_ms = 3600 * 1000;
  int32_t max_empty_room_ttl_ms = 300 * 1000;
  // Failed joins (unknown, full or closed room, taken name, refused rejoin) a connection and an
  // address may make: a burst, refilled at a slow rate.
  double failed_joins_per_connection = 8;
  double failed_joins_per_address = 32;
  double failed_join_refill_per_second = 0.5;
  // Messages a connection may send: a burst, refilled per second. Beyond it they are dropped,
  // and a connection that keeps on is dropped.
  double flood_burst = 600;
  double flood_rate_per_second = 300;
  // Microseconds on a monotonic clock, read on the server's thread; empty = the steady clock.
  // Times to live, refills and the lobby's pushes follow it (tests run them on a clock of their own).
  std::function<int64_t()> clock_us;
};

struct RoomServerStats {
  uint64_t rooms = 0, players = 0, connections = 0;
  uint64_t messages_in = 0, messages_out = 0, bytes_in = 0, bytes_out = 0;
  uint64_t refused_total = 0;
};

class RoomServer {
 public:
  explicit RoomServer(RoomServerConfig config = {});
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  bool Start();  // binds the sockets; false (logged) on failure
  uint16_t Port() const;
  uint16_t HttpPort() const;
  void RunOnce(int timeout_ms);  // one pass of the event loop
  void Run();                    // until RequestStop(), then Shutdown()
  void RequestStop();            // thread-safe, signal-safe
  void Shutdown();               // tells every client, waits briefly for them, closes
  RoomServerStats Stats() const;  // thread-safe
  std::string MetricsText() const;  // Prometheus text, thread-safe
  uint64_t Refused(const std::string& reason) const;  // thread-safe

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace carrom
