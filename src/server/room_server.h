// carrom-server: rooms, properties, remote calls, networked entities and streams over ENet.
// Single-threaded: Run() (or RunOnce()) owns everything; RequestStop() may come from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"

namespace carrom {

// Fleet settings: with a directory, rooms are unique across every node registered in it and
// clients are sent to the node that holds their room.
struct FleetConfig {
  std::string directory;  // redis://HOST:PORT; empty = a single node, no directory
  std::string advertise;  // HOST:PORT clients reach this node at; empty = the bind address and port
  // ws[s]://HOST[:PORT][/PATH] browsers reach this node's WebSocket door at (a proxy's, say);
  // empty = the bind address and the door's port, when the door is open.
  std::string ws_advertise;
  std::string node_id;    // unique in the fleet; empty = made from the host name and process id
  int32_t heartbeat_ms = 1000;
  int32_t expiry_ms = 3000;       // a node or room not refreshed this long leaves the directory
  int32_t drain_timeout_ms = 60000;  // on drain, how long running rooms may take to finish
};

struct RoomServerConfig {
  std::string bind_address = "127.0.0.1";
  uint16_t port = 5055;      // 0 = any free port (see Port())
  uint16_t http_port = 0;    // GET /health and /metrics; 0 = none
  // The WebSocket door, for clients that cannot send UDP: binary frames carrying the same
  // messages. -1 = none, 0 = any free port (see WsPort()).
  int32_t ws_port = -1;
  // The address the WebSocket door listens on; empty = bind_address.
  std::string ws_bind_address;
  // Origins a browser may connect from ("https://host[:port]"); empty = any. A handshake with
  // no Origin header comes from something other than a browser and is let in.
  std::vector<std::string> ws_origins;
  std::string ws_cert, ws_key;  // PEM files: wss when both are given
  // What may wait to be sent to one WebSocket client; past it the client is dropped.
  size_t ws_send_queue_bytes = 1024 * 1024;
  // A client that sends nothing this long is pinged, and dropped if still silent this long.
  int32_t ws_ping_after_ms = 10000;
  int32_t ws_idle_timeout_ms = 30000;
  // Connection slots. One ENet host holds at most 4095; more open further hosts on the same
  // port, the slots split evenly over them. The kernel keeps each client on one host, chosen
  // by its address and port, so the hosts fill unevenly: leave some slack.
  size_t max_peers = 4095;
  // Under load Run() waits up to this long between two reads of the socket that found little:
  // ENet walks every peer on each read, so many small reads cost more than their datagrams.
  // 0 = read as soon as anything arrives.
  int32_t batch_us = 250;
  LogLevel log_level = LogLevel::Info;
  // Where the server's lines go, from a thread of the log's own; empty = the debug log.
  std::function<void(LogLevel, const std::string&)> log_sink;
  size_t log_queue_lines = 4096;      // beyond it, lines are dropped (and counted)
  double log_refusals_per_second = 5;  // lines per refusal reason; the rest are counted
  // Largest message the server sends (ENet's packet limit, for both directions); every table
  // and list it keeps is held so that what it must send about it fits.
  size_t max_message_bytes = 16 * 1024;
  // Connections: per source address, half-open handshakes included; a connection that has not
  // said hello (or a handshake not completed) after this long is dropped.
  size_t max_connections_per_address = 32;
  int32_t hello_timeout_ms = 3000;
  // The same per address range (a /24), for one holder of many addresses.
  size_t max_connections_per_range = 256;
  // Handshakes not completed may hold this share of the slots. Past it, a request from a range
  // that holds some already is refused, any other takes the slot of the oldest handshake, and
  // handshakes get this long instead of the hello's.
  double half_open_share = 0.25;
  int32_t half_open_pressed_timeout_ms = 250;
  // Connects one pass of the loop handles; then it reads no more until the next pass.
  size_t max_connects_per_pass = 32;
  // A connection out of any room that asks for no room (nor the lobby) this long is dropped.
  // When a host's slots run out, the longest idle of them make way for new connections.
  int32_t lobby_idle_timeout_ms = 120000;
  int32_t max_players_cap = 16;         // per room, also for rooms created with 0
  size_t max_rooms = 4096;
  size_t max_room_props_bytes = 8 * 1024;
  size_t max_player_props_bytes = 2 * 1024;
  // Values (keys, values, array elements) per table: what a table costs in memory is a small
  // multiple of this, whatever its bytes.
  size_t max_room_values = 1024;
  size_t max_player_values = 256;
  size_t max_cached_events = 4000;        // per room
  size_t max_cached_bytes = 256 * 1024;   // per room
  // Rooms asking for longer (or forever, -1) get these, so that memory stays bounded.
  int32_t max_player_ttl_ms = 3600 * 1000;
  int32_t max_empty_room_ttl_ms = 300 * 1000;
  // Failed joins (unknown, full or closed room, taken name, refused rejoin, and a join-or-create
  // that found no room) a connection and an address may make: a burst, both refilled at one rate.
  double failed_joins_per_connection = 8;
  double failed_joins_per_address = 32;
  double failed_join_refill_per_second = 0.5;
  // Rooms a connection and an address may create: a burst, refilled at one rate; and the rooms
  // created by one connection and by one address that may exist at once.
  double rooms_created_per_connection = 4;
  double rooms_created_per_address = 16;
  double room_create_refill_per_second = 0.2;
  size_t live_rooms_per_connection = 4;
  size_t live_rooms_per_address = 32;
  // The same per address range (a /24): a burst of creations refilled at its own rate, and
  // the rooms that may exist at once.
  double rooms_created_per_range = 64;
  double range_create_refill_per_second = 0.8;
  size_t live_rooms_per_range = 128;
  // With the room table full, a create reclaims the room that has waited longest for a second
  // player, if it has waited at least this long.
  int32_t reclaim_waiting_after_ms = 30000;
  // Messages a connection may send: a burst, refilled per second. Beyond it they are dropped,
  // and a connection that keeps on is dropped. Every connection of an address shares the
  // address's budget as well.
  double flood_burst = 600;
  double flood_rate_per_second = 300;
  double flood_address_burst = 3000;
  double flood_address_rate_per_second = 1500;
  // What messages cost to decode and relay: their bytes, and kValueCost for every decoded value
  // (a value costs tens of nanoseconds, a byte next to nothing). A burst, refilled per second,
  // per connection and per address; messages past it are dropped undecoded.
  double cost_burst = 480 * 1024;
  double cost_rate_per_second = 96 * 1024;
  double cost_address_burst = 1920 * 1024;
  double cost_address_rate_per_second = 384 * 1024;
  FleetConfig fleet;
  // Microseconds on a monotonic clock, read on the server's thread; empty = the steady clock.
  // Times to live, refills and the lobby's pushes follow it (tests run them on a clock of their own).
  std::function<int64_t()> clock_us;
};

struct RoomServerStats {
  uint64_t rooms = 0, players = 0, connections = 0;
  uint64_t messages_in = 0, messages_out = 0, bytes_in = 0, bytes_out = 0;
  uint64_t refused_total = 0, dropped_total = 0;
  // Connections by state.
  uint64_t half_open = 0, waiting_hello = 0, in_lobby = 0, in_room = 0;
  uint64_t lobby_lists_built = 0, lobby_lists_sent = 0;
  bool directory_reachable = false;  // with a directory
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
  uint16_t WsPort() const;  // 0 without the WebSocket door
  void RunOnce(int timeout_ms);  // one pass of the event loop
  void Run();                    // until RequestStop(), then Shutdown()
  void RequestStop();            // thread-safe, signal-safe
  // Takes no new rooms, lets the running ones finish (up to the drain time-out), leaves the
  // directory, then stops as RequestStop(). Thread-safe, signal-safe.
  void RequestDrain();
  void Shutdown();               // tells every client, waits briefly for them, closes
  RoomServerStats Stats() const;  // thread-safe
  std::string MetricsText() const;  // Prometheus text, thread-safe
  // Refused requests or dropped messages and connections of one reason; thread-safe.
  uint64_t Refused(const std::string& reason) const;
  uint64_t Dropped(const std::string& reason) const;

  struct Impl;  // server/transport.h

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace carrom
