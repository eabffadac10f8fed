// The room server's transport: an ENet host, its connection slots, and the core it feeds.
#pragma once
#include <enet/enet.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "server/http_endpoint.h"
#include "server/redis_directory.h"
#include "server/room_server.h"
#include "server/server_core.h"
#include "server/server_log.h"
#include "server/slots.h"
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

  SlotTable slots;
  size_t connects_this_pass = 0;
  std::atomic<uint64_t> passes_cut{0};  // passes that stopped reading after their share of connects
  int Refuse(ENetHost* h, Drop why, const std::string& text);  // counts a dropped request: 1
  // Whether the advertised address reaches this node: a datagram sent there at start, and
  // again until one arrives or the check gives up.
  ENetSocket probe_socket = ENET_SOCKET_NULL;
  ENetAddress probe_to{};
  uint8_t probe[16] = {};
  int64_t probe_since = -1, probe_last = -1;
  std::atomic<int> advertise_reaches{-1};  // -1: not known yet
  bool IsProbe(const uint8_t* d, size_t n) const;
  void Probe(int64_t now);
  void EvictIdle();

  // The server's clock (the configured one, if any); the transport's own timing is real time.
  int64_t Now() const { return cfg.clock_us ? cfg.clock_us() : RealNow(); }
  int64_t RealNow() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch).count();
  }
  int Intercept(ENetHost* h);  // 1: the datagram is dropped
  void OnConnect(ENetPeer* peer);
  void OnDisconnect(ENetPeer* peer);
  void RunOnce(int timeout_ms, bool paced = false);
  void Handle(ENetEvent& ev);
  bool Pending() const;  // events read but not handed out yet
  bool WaitForSockets(int timeout_ms);
  void PaceRound();
  bool read_cut = false;  // the last round left datagrams unread: it ended at a connect or disconnect
  void Flush();
  uint64_t Received() const;
  std::vector<pollfd> polls;  // one per host
  int64_t last_round = -1;
  std::vector<uint32_t> received_at_round;  // per host
};

}  // namespace carrom
