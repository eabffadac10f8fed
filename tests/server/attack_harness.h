// Attackers for the room server's attack tests: a thread that repeats a step, and bare ENet
// hosts that open connections from a loopback address of their choice.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "server_harness.h"

namespace carrom {

// Runs `step` over and over on a thread of its own until stopped, `max_seconds` at most.
class Attacker {
 public:
  explicit Attacker(std::function<void()> step, double max_seconds = 8) : step_(std::move(step)) {
    thread_ = std::thread([this, max_seconds] {
      auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_seconds);
      while (!stop_ && std::chrono::steady_clock::now() < end) step_();
    });
  }
  ~Attacker() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::function<void()> step_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An ENet host of the attacker's, on one socket, with `peers` slots aimed at the server.
struct AttackHost {
  ENetHost* host = nullptr;
  ENetAddress server{};
  // `from`: the loopback address it sends from; empty: the system's choice.
  explicit AttackHost(uint16_t port, size_t peers, const std::string& from = "") {
    ENetAddress bind{};
    if (!from.empty()) enet_address_set_host_ip(&bind, from.c_str());
    host = enet_host_create(from.empty() ? nullptr : &bind, peers, kNetChannelCount, 0, 0);
    host->checksum = enet_crc32;
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = port;
  }
  ~AttackHost() { enet_host_destroy(host); }
  ENetPeer* Connect() { return enet_host_connect(host, &server, kNetChannelCount, kNetProtocolVersion); }
  void Send(ENetPeer* p, const NetMessage& m, bool reliable = true) {
    std::string b = EncodeMessage(m);
    ENetPacket* pk = enet_packet_create(b.data(), b.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(p, reliable ? kNetChannelReliable : kNetChannelStream, pk) < 0) enet_packet_destroy(pk);
  }
};

// Arguments for `rpc` that make it encode to exactly `target` bytes.
inline void FillTo(NetMessage& rpc, size_t target) {
  rpc.args.assign(4, NetValue(std::string(3500, 'e')));
  rpc.args.push_back(NetValue(std::string(300, 'e')));
  size_t size = EncodeMessage(rpc).size();
  rpc.args.back() = NetValue(std::string(300 + target - size, 'e'));
}

inline NetMessage Hello() { return HelloMessage("attacker"); }

// A small node (128 slots, 8 per address) under attack.
class AttackTest : public ServerTest {
 protected:
  RoomServerConfig Config() override {
    RoomServerConfig c = ServerTest::Config();
    c.max_peers = 128;
    c.max_connections_per_address = 8;
    c.hello_timeout_ms = 500;
    Tune(c);
    return c;
  }
  virtual void Tune(RoomServerConfig&) {}

  // Two players from two other addresses meet in a private room and exchange calls.
  void ExpectHonestServed(const std::string& room, const std::string& from = "127.0.0.2",
                          const std::string& friend_from = "127.0.0.3") {
    TestClient& a = Connect("Honest", "1.0", from);
    ASSERT_TRUE(a.connected) << "the honest client could not connect";
    TestClient& b = Connect("Friend", "1.0", friend_from);
    ASSERT_TRUE(b.connected);
    NetRoomOptions o;
    o.max_players = 2;
    o.is_visible = false;
    Create(a, room, o);
    Join(b, room);
    std::vector<int32_t> got;
    b.net.RegisterView(1, NetView{[&](const std::string&, const NetArray& args, const NetCallInfo&) {
                                    got.push_back(args.at(0).Or<int32_t>(-1));
                                  }, nullptr});
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(a.net.Rpc(1, "Ping", NetTarget::Others, {NetValue(i)}));
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 5; })) << "calls not relayed";
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    b.net.UnregisterView(1);
  }
};

}  // namespace carrom
