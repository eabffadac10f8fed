// Attacks spread over many loopback addresses, or costly rather than frequent, each staying
// within every per-address limit, while honest players from other addresses keep playing.
// Every attack is bounded in time and in count.
#include "attack_harness.h"

namespace carrom {

namespace {

// "127.<a>.<b>.1": one address in a /24 of its own for every (a, b).
std::string Spread(int i) { return "127." + std::to_string(1 + i / 200) + "." + std::to_string(i % 200) + ".1"; }

}  // namespace

// --- connection slots held by many addresses ---------------------------------------------

class SwarmTest : public AttackTest {
 protected:
  void Tune(RoomServerConfig& c) override {
    c.max_peers = 64;
    c.half_open_share = 1;  // the squatters' handshakes all at once are not what is tried here
    TuneSwarm(c);
  }
  virtual void TuneSwarm(RoomServerConfig&) {}
};

TEST_F(SwarmTest, SilentLobbyConnectionsFromManyAddressesMakeWayForNewOnes) {
  // Eight addresses fill all 64 slots, each within its share: every connection says hello and
  // then nothing, and every slot the node lets go is taken again at once.
  std::vector<std::unique_ptr<AttackHost>> hosts;
  for (int i = 0; i < 8; ++i) hosts.push_back(std::make_unique<AttackHost>(Port(), 8, Spread(i)));
  std::atomic<uint64_t> welcomed{0};
  Attacker squat([&] {
    for (auto& a : hosts) {
      for (size_t i = 0; i < a->host->peerCount; ++i)
        if (a->host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) a->Connect();
      ENetEvent ev;
      while (enet_host_service(a->host, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) a->Send(ev.peer, Hello());
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          welcomed++;
          enet_packet_destroy(ev.packet);
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }, 20);
  // Past the last two free slots every new connection of theirs makes one of theirs go.
  ASSERT_TRUE(PumpUntil([&] { return server_->Stats().connections >= 60 && welcomed >= 60; }, 10));
  ExpectHonestServed("HONEST");
  squat.Stop();
  EXPECT_GE(server_->Dropped("evicted_idle"), 2u);
  EXPECT_NE(server_->MetricsText().find("carrom_dropped_total{reason=\"evicted_idle\"}"), std::string::npos);
}

class HalfOpenTest : public AttackTest {
  void Tune(RoomServerConfig& c) override { c.hello_timeout_ms = 2000; }  // share: 32 of 128
};

TEST_F(HalfOpenTest, SpoofedRequestsFromManyAddressesHoldOnlyTheHalfOpenShare) {
  // Connection requests from 48 addresses in ranges of their own, four at a time each, never
  // answered and sent again with fresh ids: within every per-address and per-range share.
  std::vector<std::unique_ptr<AttackHost>> hosts;
  for (int i = 0; i < 48; ++i) hosts.push_back(std::make_unique<AttackHost>(Port(), 4, Spread(100 + i)));
  std::atomic<uint64_t> requests{0};
  Attacker spoof([&] {
    for (auto& a : hosts) {
      for (size_t i = 0; i < a->host->peerCount; ++i) enet_peer_reset(&a->host->peers[i]);
      for (size_t i = 0; i < a->host->peerCount; ++i) a->Connect();
      enet_host_flush(a->host);
      requests += a->host->peerCount;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }, 20);
  uint64_t most = 0;
  auto watch = [&] {
    most = std::max(most, server_->Stats().half_open);
    return false;
  };
  PumpUntil([&] { return watch() || requests > 3000; });
  ExpectHonestServed("HONEST");
  ExpectHonestServed("HONEST2", "127.0.0.4", "127.0.0.5");
  PumpUntil(watch, 0.2);
  spoof.Stop();
  EXPECT_GT(server_->Dropped("half_open_share"), 100u);
  EXPECT_GT(server_->Dropped("half_open_timeout"), 0u);
  EXPECT_GT(most, 20u);
  EXPECT_LE(most, 40u);  // the share, and the connections let in since the last count
}

class BurstTest : public AttackTest {
  void Tune(RoomServerConfig& c) override {
    c.max_connects_per_pass = 16;
    c.max_peers = 256;
  }
};

TEST_F(BurstTest, ABurstOfConnectsIsTakenAFewAPassWhileRoomsRelay) {
  TestClient& a = Connect("Honest", "1.0", "127.0.0.2");
  TestClient& b = Connect("Friend", "1.0", "127.0.0.3");
  Create(a, "RELAY");
  Join(b, "RELAY");
  int got = 0;
  b.net.RegisterView(1, NetView{[&](const std::string&, const NetArray&, const NetCallInfo&) { got++; }, nullptr});
  // 200 connects from 25 addresses, each within its share, in waves of 24 at once: more than
  // one pass takes.
  std::vector<std::unique_ptr<AttackHost>> hosts;
  for (int i = 0; i < 25; ++i) hosts.push_back(std::make_unique<AttackHost>(Port(), 8, Spread(200 + i)));
  std::atomic<int> connected{0};
  size_t wave = 0;
  Attacker answer([&] {
    if (wave < hosts.size()) {
      for (size_t k = wave; k < std::min(hosts.size(), wave + 3); ++k) {
        for (int i = 0; i < 8; ++i) hosts[k]->Connect();
        enet_host_flush(hosts[k]->host);
      }
      wave += 3;
    }
    for (auto& h : hosts) {
      ENetEvent ev;
      while (enet_host_service(h->host, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) connected++;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(wave < hosts.size() ? 40 : 1));
  }, 15);
  int sent = 0;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] {
    // A call every 10 ms, well within the sender's budget, all through the burst.
    if (std::chrono::steady_clock::now() - start > sent * std::chrono::milliseconds(10) &&
        a.net.Rpc(1, "Ping", NetTarget::Others, {NetValue(sent)}))
      sent++;
    return connected == 200;
  }, 12)) << connected << " of 200 connected";
  answer.Stop();
  ASSERT_TRUE(PumpUntil([&] { return got == sent; })) << got << " of " << sent << " calls relayed";
  std::string metrics = server_->MetricsText();
  size_t at = metrics.find("\ncarrom_loop_passes_cut_by_connects_total ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::atoll(metrics.c_str() + at + 42), 0);
  b.net.UnregisterView(1);
}

class RangeTest : public SwarmTest {
  void TuneSwarm(RoomServerConfig& c) override {
    c.max_connections_per_range = 24;
    c.max_rooms = 24;
    c.reclaim_waiting_after_ms = 2500;  // longer than the rooms take to fill
  }
};

TEST_F(RangeTest, ManyAddressesOfOneRangeShareItsSlots) {
  // Six addresses of one /24, each opening its eight: twice what the range may hold.
  std::vector<std::unique_ptr<AttackHost>> hosts;
  for (int i = 0; i < 6; ++i)
    hosts.push_back(std::make_unique<AttackHost>(Port(), 8, "127.0.9." + std::to_string(10 + i)));
  Attacker squat([&] {
    for (auto& a : hosts) {
      for (size_t i = 0; i < a->host->peerCount; ++i)
        if (a->host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) a->Connect();
      ENetEvent ev;
      while (enet_host_service(a->host, &ev, 0) > 0)
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  uint64_t most = 0;
  PumpUntil([&] {
    most = std::max(most, server_->Stats().connections);
    return server_->Dropped("connect_over_range_share") > 20;
  });
  ExpectHonestServed("HONEST");
  squat.Stop();
  EXPECT_GT(server_->Dropped("connect_over_range_share"), 20u);
  EXPECT_LE(most, 24u);
}

TEST_F(RangeTest, RoomsLeftWaitingByManyAddressesMakeWayForNewOnes) {
  // Twelve addresses, each in a range of its own and within its share, fill the room table
  // with rooms that outlive their creators.
  NetRoomOptions lasting;
  lasting.empty_room_ttl_ms = 60000;
  for (int i = 0; i < 12; ++i) {
    TestClient& a = Connect("Filler", "1.0", Spread(i));
    for (int k = 0; k < 2; ++k) {
      Create(a, "FILL" + std::to_string(i * 2 + k), lasting);
      ASSERT_TRUE(a.net.LeaveRoom());
      ASSERT_TRUE(PumpUntil([&] { return a.net.State() == NetState::ConnectedToMaster; }));
    }
  }
  ASSERT_EQ(server_->Stats().rooms, 24u);
  TestClient& early = Connect("Early", "1.0", "127.0.0.4");
  ASSERT_TRUE(early.net.CreateRoom("EARLY", NetRoomOptions{}));
  ASSERT_TRUE(PumpUntil([&] { return early.Has("create_failed " + std::to_string(int(NetErrorCode::ServerFull))); }));
  EXPECT_NE(early.fail_message.find("full"), std::string::npos) << early.fail_message;
  PumpFor(2.5);
  ExpectHonestServed("HONEST");
  EXPECT_EQ(server_->Stats().rooms, 24u);
  EXPECT_EQ(server_->Dropped("room_reclaimed"), 1u);
}

// --- costly messages -----------------------------------------------------------------------

class CostTest : public AttackTest {
 protected:
  void Tune(RoomServerConfig& c) override {
    c.max_connections_per_address = 16;
    c.cost_burst = 300e3;
    c.cost_rate_per_second = 30e3;
    c.cost_address_burst = 600e3;
    c.cost_address_rate_per_second = 60e3;
  }
};

TEST_F(CostTest, CallsAreChargedByTheValuesTheyCarry) {
  // A call of 14800 values costs about 135000: two fit one connection's burst, four the address's.
  NetMessage heavy;
  heavy.type = NetMsg::Rpc;
  heavy.view = 1;
  heavy.name = "Heavy";
  heavy.code = int32_t(NetTarget::Others);
  heavy.args.assign(4, NetValue(NetArray(3700, NetValue(int32_t(1)))));  // arrays hold 4096 at most
  std::string bytes = EncodeMessage(heavy);
  ASSERT_LT(bytes.size(), kNetMaxMessageBytes - 64);
  struct Case {
    const char* reason;
    std::string from;
    int connections, calls_each;
    int most_relayed;  // the burst, and what refills meanwhile
    bool dropped;      // refused calls still cost their bytes: one that sends on goes
  };
  const Case cases[] = {{"cost", "127.0.5.1", 1, 12, 3, false},
                        {"address_cost", "127.0.6.1", 8, 2, 6, false},
                        {"cost", "127.0.8.1", 1, 60, 3, true}};
  TestClient& owner = Connect("Owner", "1.0", "127.0.7.1");
  NetRoomOptions o;
  o.max_players = 16;
  Create(owner, "HEAVY", o);
  int relayed = 0;
  owner.net.RegisterView(1, NetView{[&](const std::string&, const NetArray&, const NetCallInfo&) { relayed++; },
                                    nullptr});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reason);
    std::vector<RawPeer*> peers;
    for (int i = 0; i < k.connections; ++i) peers.push_back(&Raw("HEAVY", true, k.from));
    relayed = 0;
    uint64_t refused = server_->Refused(k.reason);
    for (int n = 0; n < k.calls_each; ++n)
      for (RawPeer* p : peers) p->Send(bytes);
    int sent = k.connections * k.calls_each;
    auto refusals = [&] { return int(server_->Refused(k.reason) - refused); };
    ASSERT_TRUE(PumpUntil([&] { return relayed + refusals() >= sent || peers[0]->disconnected; }));
    Settle();
    EXPECT_GE(relayed, 1);
    EXPECT_LE(relayed, k.most_relayed);
    EXPECT_EQ(peers[0]->disconnected, k.dropped);
    if (!k.dropped) {
      EXPECT_GE(refusals(), sent - k.most_relayed);
    }
  }
  // Small calls cost little: a pair from other addresses plays on.
  ExpectHonestServed("HONEST");
}

}  // namespace carrom
