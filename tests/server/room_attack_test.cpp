// Attacks from one address (127.0.0.1), each while an honest pair from other loopback addresses
// connects, creates a room, joins it and has its calls relayed. Every attack is bounded in time
// and in count.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "attack_harness.h"
#include "ws_harness.h"

namespace carrom {

// --- connection slots ----------------------------------------------------------------------

TEST_F(AttackTest, HalfOpenFloodFromOneSocketHoldsOnlyItsShare) {
  AttackHost attack(Port(), 64);
  // Atomic because the flood thread adds to it while the test thread reads it; the peak below is
  // touched by the test thread alone.
  std::atomic<uint64_t> requests{0};
  uint64_t most_half_open = 0;
  // Connection requests never answered, with fresh ids: each would take a slot of its own.
  Attacker flood([&] {
    // A reset frees the local slot without a word to the server, which goes on holding its half of
    // the handshake.
    for (size_t i = 0; i < attack.host->peerCount; ++i) enet_peer_reset(&attack.host->peers[i]);
    for (size_t i = 0; i < attack.host->peerCount; ++i) attack.Connect();
    // Flushing sends but does not receive, so the server's answers are never read and no handshake
    // completes.
    enet_host_flush(attack.host);
    requests += attack.host->peerCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  // The peak is sampled inside the condition, which runs at every turn of the pump. Each step adds
  // 64 requests, so the 32nd brings the total to 2048 and ends the wait.
  PumpUntil([&] {
    most_half_open = std::max(most_half_open, server_->Stats().half_open);
    return requests > 2000;
  });
  // The flood is still running here; it is stopped only afterwards.
  ExpectHonestServed("HONEST");
  flood.Stop();
  EXPECT_GT(server_->Dropped("connect_over_address_share"), 1000u);
  EXPECT_GT(most_half_open, 0u);
  EXPECT_LE(most_half_open, 8u);
}

TEST_F(AttackTest, SilentConnectionsAreDroppedAfterTheHelloTimeout) {
  AttackHost attack(Port(), 32);
  Attacker silent([&] {
    // Keep every slot connected (or trying), and never say hello.
    for (size_t i = 0; i < attack.host->peerCount; ++i)
      if (attack.host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) attack.Connect();
    ENetEvent ev;
    // Servicing completes the handshakes, unlike the flood of half-open requests, so these
    // connections reach the stage where a hello is due. The wait of up to 5 ms also paces the
    // loop.
    while (enet_host_service(attack.host, &ev, 5) > 0)
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
  });
  ASSERT_TRUE(PumpUntil([&] { return server_->Dropped("hello_timeout") >= 8; }, 6));
  EXPECT_LE(server_->Stats().waiting_hello, 8u);
  ExpectHonestServed("HONEST");
}

// The core's rules, reached by either door: every client of a test, raw ones too, comes in by
// the door named.
class DoorAttackTest : public AttackTest, public ::testing::WithParamInterface<bool> {
 protected:
  void Tune(RoomServerConfig& c) override {
    ws_ = GetParam();
    if (ws_) c.ws_port = 0;
  }
  RawClient& DoorRaw(const std::string& room = "") {
    if (!ws_) return Raw(room);
    door_raws_.push_back(std::make_unique<WsRawClient>(server_->WsPort(), ""));
    return Ready(*door_raws_.back(), room);
  }
  // Every one of the `n` connected clients came in by the door named, none by the other.
  void ExpectAllCameBy(size_t n) {
    std::string metrics = server_->MetricsText();
    auto line = [](const std::string& door, size_t k) {
      return "carrom_connections_by_transport{transport=\"" + door + "\"} " + std::to_string(k) + "\n";
    };
    EXPECT_NE(metrics.find(line("enet", ws_ ? 0 : n)), std::string::npos) << metrics;
    EXPECT_NE(metrics.find(line("websocket", ws_ ? n : 0)), std::string::npos) << metrics;
  }
};
const auto DoorName = [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "WebSocket" : "Enet"; };
INSTANTIATE_TEST_SUITE_P(BothDoors, DoorAttackTest, ::testing::Values(false, true), DoorName);

// --- what the server accepts fits what it can send -----------------------------------------

class LobbyFloodTest : public DoorAttackTest {
  void Tune(RoomServerConfig& c) override {
    DoorAttackTest::Tune(c);
    c.max_connections_per_address = 64;
    c.rooms_created_per_address = c.live_rooms_per_address = 64;
  }
};
INSTANTIATE_TEST_SUITE_P(BothDoors, LobbyFloodTest, ::testing::Values(false, true), DoorName);

TEST_P(LobbyFloodTest, RoomListIsCutToOneMessage) {
  // Forty listed rooms, each showing 1.5 KB in the lobby: several times what one message holds.
  for (int i = 0; i < 40; ++i) {
    RawClient& r = DoorRaw();
    NetMessage c;
    c.type = NetMsg::CreateRoom;
    c.name = "BIG" + std::to_string(100 + i);
    c.options.properties = {{"blob", NetValue(std::string(1500, char('a' + i % 26)))}};
    c.options.lobby_properties = {"blob"};
    r.Send(c);
  }
  ASSERT_TRUE(PumpUntil([&] { return server_->Stats().rooms == 40; }));
  TestClient& watcher = Connect("Watcher", "1.0", "127.0.0.4");
  ASSERT_TRUE(watcher.net.JoinLobby());
  ASSERT_TRUE(PumpUntil([&] { return watcher.room_list_updates > 0; }));
  EXPECT_GT(watcher.rooms.size(), 4u);
  EXPECT_LT(watcher.rooms.size(), 40u);
  EXPECT_EQ(watcher.rooms.front().name, "BIG100");  // the first by name
  EXPECT_EQ(server_->Dropped("send_failed"), 0u);
  ExpectAllCameBy(41);
  ExpectHonestServed("HONEST");
}

TEST_P(DoorAttackTest, RoomStateStaysSendableToAJoiner) {
  NetRoomOptions o;
  o.max_players = 16;
  TestClient& owner = Connect("Owner", "1.0", "127.0.0.5");
  Create(owner, "HEAVY", o);
  // Room properties of 18 KB, and player properties of 2 KB each from six members.
  std::string chunk(3000, 'p');
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(owner.net.SetRoomProperties({{"k" + std::to_string(i), NetValue(chunk)}}));
  for (int i = 0; i < 6; ++i) {
    RawClient& r = DoorRaw("HEAVY");
    NetMessage p;
    p.type = NetMsg::SetPlayerProps;
    for (const NetMessage& m : r.Received())
      if (m.type == NetMsg::JoinedRoom) p.actor = m.actor;
    p.props = {{"pad", NetValue(std::string(1900, 'q'))}};
    r.Send(p);
  }
  ASSERT_TRUE(PumpUntil([&] { return server_->Refused("too_large") >= 3; }));
  Settle();
  TestClient& joiner = Connect("Joiner", "1.0", "127.0.0.6");
  Join(joiner, "HEAVY");  // would wait for ever if its joined-room message could not be sent
  EXPECT_EQ(joiner.net.Room()->options.properties, owner.net.Room()->options.properties);
  EXPECT_EQ(server_->Dropped("send_failed"), 0u);
  ExpectAllCameBy(8);
}

TEST_P(DoorAttackTest, CallAtTheLimitIsRefusedRatherThanLost) {
  TestClient& host = Connect("Host", "1.0", "127.0.0.5");
  Create(host, "EDGE");
  int relayed = 0;
  host.net.RegisterView(1, NetView{[&](const std::string&, const NetArray&, const NetCallInfo&) { relayed++; }, nullptr});
  RawClient& r = DoorRaw("EDGE");
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.view = 1;
  rpc.name = "Edge";
  rpc.code = int32_t(NetTarget::Others);
  FillTo(rpc, kNetMaxMessageBytes - 1);  // decodes, but the relayed event would not fit
  std::string bytes = EncodeMessage(rpc);
  ASSERT_EQ(bytes.size(), kNetMaxMessageBytes - 1);
  r.SendBytes(bytes);
  ASSERT_TRUE(PumpUntil([&] { return r.Got(NetMsg::OpFailed) || relayed > 0; }));
  ASSERT_TRUE(r.Got(NetMsg::OpFailed));
  EXPECT_EQ(r.Received().back().flag, int32_t(NetErrorCode::TooLarge));
  // A call the client library lets through is relayed whole.
  TestClient& guest = Connect("Guest", "1.0", "127.0.0.6");
  Join(guest, "EDGE");
  FillTo(rpc, kNetMaxMessageBytes - kNetEnvelopeBytes + 1);
  EXPECT_FALSE(guest.net.Rpc(1, "Edge", NetTarget::Others, rpc.args));  // with the client's own overhead
  rpc.args.back() = NetValue(std::string(rpc.args.back().Get<std::string>()->size() - 20, 'e'));
  ASSERT_TRUE(guest.net.Rpc(1, "Edge", NetTarget::Others, rpc.args));
  ASSERT_TRUE(PumpUntil([&] { return relayed == 1; })) << ::testing::PrintToString(guest.events);
  EXPECT_EQ(server_->Dropped("send_failed"), 0u);
  ExpectAllCameBy(3);
}

// --- guessing and creating -----------------------------------------------------------------

TEST_P(DoorAttackTest, JoinOrCreateCannotWalkIntoPrivateRooms) {
  TestClient& owner = Connect("Owner", "1.0", "127.0.0.2");
  NetRoomOptions priv;
  priv.max_players = 2;
  priv.is_visible = false;
  Create(owner, "K7Q2", priv);
  TestClient& guesser = Connect("Guesser");
  bool breached = false;
  for (int i = 0; i < 60 && !breached; ++i) {
    std::string name = i == 40 ? "K7Q2" : "G" + std::to_string(1000 + i);
    size_t before = guesser.events.size();
    ASSERT_TRUE(guesser.net.JoinOrCreateRoom(name, priv));
    ASSERT_TRUE(PumpUntil([&] { return guesser.events.size() > before && guesser.net.State() != NetState::Joining; }));
    if (guesser.net.InRoom()) {
      breached = guesser.net.Room()->name == "K7Q2";
      ASSERT_TRUE(guesser.net.LeaveRoom());
      ASSERT_TRUE(PumpUntil([&] { return guesser.net.State() == NetState::ConnectedToMaster; }));
    }
  }
  EXPECT_FALSE(breached);
  EXPECT_GT(server_->Refused("join_limit"), 0u);
  TestClient& guest = Connect("Guest", "1.0", "127.0.0.3");
  Join(guest, "K7Q2");
  ExpectAllCameBy(3);
}

TEST_F(AttackTest, RoomCreationIsLimitedPerAddress) {
  // Builds the same configuration again to read the limits that the server runs with.
  RoomServerConfig cfg = Config();
  NetRoomOptions lasting;
  lasting.empty_room_ttl_ms = 60000;  // each room outlives its creator's stay
  std::vector<TestClient*> attackers;
  // Six connections stay below the share of 8, so it is the creation limit that is tested.
  for (int i = 0; i < 6; ++i) attackers.push_back(&Connect("Filler" + std::to_string(i)));
  int next = 0, created = 0;
  PumpUntil([&] {
    for (TestClient* a : attackers) {
      // `next` counts attempts and goes up even when a creation is refused, so no name is used
      // twice.
      if (a->net.State() == NetState::ConnectedToMaster) a->net.CreateRoom("F" + std::to_string(next++), lasting);
      if (a->net.InRoom()) {
        created++;
        a->net.LeaveRoom();
      }
    }
    return next > 300;
  }, 4);
  EXPECT_LE(server_->Stats().rooms, size_t(cfg.rooms_created_per_address) + 1);  // one refill at most
  EXPECT_LE(created, int(cfg.rooms_created_per_address) + 1);
  EXPECT_GT(server_->Refused("create_limit"), 100u);
  ExpectHonestServed("HONEST");
}

// --- message floods ------------------------------------------------------------------------

class AddressFloodTest : public AttackTest {
  // Leaves room for the 32 connections of the test, so they are judged by their messages and not
  // by their number.
  void Tune(RoomServerConfig& c) override { c.max_connections_per_address = 40; }
};

TEST_F(AddressFloodTest, ManyConnectionsUnderTheirOwnBudgetShareTheAddressBudget) {
  AttackHost attack(Port(), 32);
  // These requests are only queued; the first service call on the flood thread sends them. From
  // then on that thread alone uses the host, since ENet does not lock it.
  for (int i = 0; i < 32; ++i) attack.Connect();
  NetMessage t;
  t.type = NetMsg::TimeRequest;
  std::atomic<int> ready{0};
  // Each connection at 250 messages a second, under its own budget of 300; 8000 a second in all.
  Attacker flood([&] {
    ENetEvent ev;
    while (enet_host_service(attack.host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        attack.Send(ev.peer, Hello());
        ready++;
      }
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    for (size_t i = 0; i < attack.host->peerCount; ++i)
      if (attack.host->peers[i].state == ENET_PEER_STATE_CONNECTED) attack.Send(&attack.host->peers[i], t, false);
    enet_host_flush(attack.host);
    // This sleep sets the pace: 4 ms makes at most 250 rounds a second. The step's own work can
    // only lower that, so no connection passes its own budget.
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  });
  ASSERT_TRUE(PumpUntil([&] { return ready == 32; }));
  PumpFor(1.0);
  ExpectHonestServed("HONEST");
  EXPECT_GT(server_->Refused("address_flood"), 1000u);
  // Together with the line above, this shows that the shared budget refused the messages while no
  // single connection exceeded its own.
  EXPECT_EQ(server_->Refused("flood"), 0u);
}

// Standard error on a pipe nobody reads: every line the server writes would block.
class StuckLogTest : public AttackTest {
 protected:
  void Tune(RoomServerConfig& c) override {
    // Closing the read end in TearDown makes later writes raise SIGPIPE, which would end the test
    // program; ignored, they return an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    // Non-blocking while the pipe is filled, so the loop ends on a failed write instead of hanging
    // on a full pipe.
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    while (write(fds_[1], "x", 1) == 1) {  // full before the server says a word
    }
    // Blocking again, so the sink's first write gets stuck.
    fcntl(fds_[1], F_SETFL, 0);
    c.log_level = LogLevel::Info;
    // A queue this short overflows almost at once, which the dropped-line counter then shows.
    c.log_queue_lines = 4;
    // Puts the flood limits out of reach, so all 5000 messages are refused for lack of membership
    // and none as a flood.
    c.flood_burst = c.flood_address_burst = 1e6;
    c.flood_rate_per_second = c.flood_address_rate_per_second = 1e6;
    c.log_sink = [this](LogLevel, const std::string& text) {
      // Counted before the write, so a line that then blocks is included.
      if (text.find("refused not_member") != std::string::npos) {
        std::lock_guard<std::mutex> l(mu_);
        refusal_lines_++;
      }
      std::string line = text + "\n";
      if (write(fds_[1], line.data(), line.size()) < 0) return;
    };
  }
  void TearDown() override {
    released_ = true;
    close(fds_[0]);  // the blocked write fails now, and every one after it
    // The server stops before the write end is closed, because its sink may use that descriptor
    // until then.
    AttackTest::TearDown();
    close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
  std::atomic<bool> released_{false};
  std::mutex mu_;
  int refusal_lines_ = 0;
};

TEST_F(StuckLogTest, RefusalsNeverStallTheLoop) {
  RawPeer& outsider = Raw();
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.view = 1;
  rpc.name = "Tick";
  std::string bytes = EncodeMessage(rpc);
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 250; ++i) outsider.Send(bytes);
    PumpFor(0.05);
  }
  // Twenty rounds of 250 calls: the exact total shows that each was judged although the log was
  // stuck.
  ASSERT_TRUE(PumpUntil([&] { return server_->Refused("not_member") == 5000; }));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ExpectHonestServed("HONEST");
  EXPECT_GT(server_->Dropped("log_line"), 0u);
  std::lock_guard<std::mutex> l(mu_);
  // Allows five lines a second with two seconds to spare: a run of 1.5 seconds gives 5 * 3.5, cut
  // to 17. The lock is needed because the sink can still be counting on another thread.
  EXPECT_LE(refusal_lines_, int(5 * (seconds + 2)));
}

}  // namespace carrom
