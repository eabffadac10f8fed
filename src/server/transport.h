// The room server's transport: an ENet host, its connection slots, and the core it feeds.
#pragma once
#include <enet/enet.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/http_endpoint.h"
#include "server/redis_directory.h"
#include "server/room_server.h"
#include "server/server_core.h"
#include "server/server_log.h"
#include "server/ws_door.h"

namespace carrom {

class EnetTransport : public ServerTransport {
 public:
  bool Send(Conn& c, const std::string& bytes, bool reliable) override;
  size_t Broadcast(const std::vector<Conn*>& to, const std::string& bytes, bool reliable) override;
  void Disconnect(Conn& c, NetDisconnectCause cause) override;
  WsDoor* ws = nullptr;  // takes the connections that came in by it
};

constexpr size_t kMaxPeersPerHost = 4095;  // ENet's ceiling

struct RoomServer::Impl {
  explicit Impl(RoomServerConfig config);
  RoomServerConfig cfg;
  ServerLog log;
  EnetTransport transport;
  ServerCore core;
  WsDoor ws;
  // One ENet host holds at most 4095 peers; past that the node opens more on the same port
  // (SO_REUSEPORT), and the kernel keeps each client on one of them.
  std::vector<ENetHost*> hosts;
  HttpEndpoint http;
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  std::atomic<bool> stop{false};
  std::atomic<bool> drain{false};
  int64_t drain_since = -1;
  std::unique_ptr<RedisDirectory> directory;
  int64_t last_publish = -1;
  void PublishToDirectory(int64_t now);
  void CheckDrain(int64_t now);
  int64_t last_sweep = 0;
  int64_t last_slot_scan = -1;

  // Slots per source address, half-open ones included: recounted from the host's peers now and
  // then, and counted up between by every connection request let through.
  std::unordered_map<uint32_t, size_t> slots;
  std::unordered_map<uint32_t, size_t> range_slots, range_half_open;  // per address range
  size_t connects_this_pass = 0;
  std::atomic<uint64_t> passes_cut{0};  // passes that stopped reading after their share of connects
  // Half-open slots a range may hold once the node's share of them is taken.
  static constexpr size_t kFewHalfOpen = 2;
  size_t HalfOpenShare() const {
    size_t total = 0;
    for (const ENetHost* h : hosts) total += h->peerCount;
    return std::max<size_t>(1, size_t(double(total) * cfg.half_open_share));
  }
  int Refuse(ENetHost* h, Drop why, const std::string& text);  // counts a dropped request: 1
  // Handshakes let in, oldest first, to free the oldest one still open when the share is taken.
  struct Handshake {
    ENetHost* host;
    ENetAddress address;
    uint32_t connect_id;
  };
  std::deque<Handshake> handshakes;
  bool FreeOldestHalfOpen();
  // Whether the advertised address reaches this node: a datagram sent there at start, and
  // again until one arrives or the check gives up.
  ENetSocket probe_socket = ENET_SOCKET_NULL;
  ENetAddress probe_to{};
  uint8_t probe[16] = {};
  int64_t probe_since = -1, probe_last = -1;
  std::atomic<int> advertise_reaches{-1};  // -1: not known yet
  bool IsProbe(const uint8_t* d, size_t n) const;
  void Probe(int64_t now);
  std::unordered_set<uint64_t> endpoints;  // connection attempts (address, port, id) in use
  std::vector<int64_t> half_open_since;   // per peer slot, -1 when not half-open
  std::vector<uint32_t> half_open_id;     // the connect id it was seen with
  std::atomic<uint64_t> half_open{0};
  // Slots taken per host, recounted with the rest; a host down to its reserve of free slots
  // lets a new connection in and then frees a slot from its idlest connection.
  std::vector<size_t> used;
  std::vector<size_t> evict_wanted;  // per host: 1 while its reserve is to be restored
  size_t Reserve(const ENetHost* h) const { return std::max<size_t>(2, h->peerCount / 64); }
  size_t HostIndex(const ENetHost* h) const;
  void EvictIdle();

  // The server's clock (the configured one, if any); the transport's own timing is real time.
  int64_t Now() const { return cfg.clock_us ? cfg.clock_us() : RealNow(); }
  int64_t RealNow() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch).count();
  }
  int Intercept(ENetHost* h);  // 1: the datagram is dropped
  void ScanSlots(int64_t now);
  void OnConnect(ENetPeer* peer);
  void OnDisconnect(ENetPeer* peer);
  void RunOnce(int timeout_ms, bool paced = false);
  void Handle(ENetEvent& ev);
  bool Pending() const;  // events read but not handed out yet
  bool WaitForSockets(int timeout_ms);
  void PaceRound();
  void Flush();
  uint64_t Received() const;
  std::vector<pollfd> polls;  // one per host
  int64_t last_round = -1;
  std::vector<uint32_t> received_at_round;  // per host
};

}  // namespace carrom
