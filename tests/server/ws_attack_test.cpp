// The attacks of the ENet door, sent through the WebSocket door: each ends with the same
// outcome and count, said in the close code, while two honest browser players from other
// addresses go on playing through the same door.
#include "ws_harness.h"

namespace carrom {
namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += char(x);
  return s;
}

int CloseCode(NetDisconnectCause cause) { return 4000 + int(cause); }

class WsAttackTest : public ServerTest {
 protected:
  RoomServerConfig Config() override {
    RoomServerConfig c = ServerTest::Config();
    c.ws_port = 0;
    c.max_connections_per_address = 16;
    c.hello_timeout_ms = 500;
    return c;
  }
  void SetUp() override {
    ServerTest::SetUp();
    // The honest players: browsers on two other hosts, in a private room of their own.
    honest_ = &ConnectWs("Honest", "127.0.0.2");
    friend_ = &ConnectWs("Friend", "127.0.0.3");
    NetRoomOptions o;
    o.max_players = 2;
    o.is_visible = false;
    Create(*honest_, "CALM", o);
    Join(*friend_, "CALM");
    friend_->net.RegisterView(1, NetView{[this](const std::string&, const NetArray& args, const NetCallInfo&) {
                                           got_.push_back(args.at(0).Or<int32_t>(-1));
                                         }, nullptr});
  }
  void TearDown() override {
    ws_.clear();
    ServerTest::TearDown();
  }
  TestClient& ConnectWs(const std::string& nickname, const std::string& from) {
    clients_.push_back(std::make_unique<TestClient>());
    TestClient& c = *clients_.back();
    c.net.SetBindAddress(from);
    EXPECT_TRUE(c.net.Connect("ws://127.0.0.1", server_->WsPort(), nickname, "1.0"));
    EXPECT_TRUE(PumpUntil([&] { return c.connected; })) << nickname << " did not connect";
    return c;
  }
  bool Pump(const std::function<bool()>& done, double seconds = 5) {
    return PumpUntil([&] {
      for (auto& w : ws_) w->Service();
      return done();
    }, seconds);
  }
  // An attacker's connection from 127.0.0.1 that has said hello (and joined `room`, if given).
  WsClient& Attacker(const std::string& room = "", bool hello = true) {
    ws_.push_back(std::make_unique<WsClient>(server_->WsPort()));
    WsClient& w = *ws_.back();
    EXPECT_TRUE(Pump([&] { return w.established; }));
    if (hello) {
      w.Send(HelloMessage("raw"));
      EXPECT_TRUE(Pump([&] { return w.Got(NetMsg::Welcome) != nullptr; }));
    }
    if (!room.empty()) {
      NetMessage j;
      j.type = NetMsg::JoinOrCreate;
      j.name = room;
      w.Send(j);
      EXPECT_TRUE(Pump([&] { return w.Got(NetMsg::JoinedRoom) != nullptr; }));
    }
    return w;
  }
  // The honest room still works: calls arrive in order, and both are still in it.
  void ExpectHonestServed(int round) {
    got_.clear();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(honest_->net.Rpc(1, "Ping", NetTarget::Others, {NetValue(round * 100 + i)}));
    ASSERT_TRUE(Pump([&] { return got_.size() == 10; })) << "round " << round;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got_[size_t(i)], round * 100 + i);
    EXPECT_TRUE(honest_->net.InRoom());
    EXPECT_TRUE(friend_->net.InRoom());
  }
  TestClient* honest_ = nullptr;
  TestClient* friend_ = nullptr;
  std::vector<int32_t> got_;
  std::vector<std::unique_ptr<WsClient>> ws_;
};

TEST_F(WsAttackTest, MalformedMessagesCloseOnlyTheirConnection) {
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.view = 1;
  rpc.name = "Tick";
  rpc.args = {NetValue(Vec3{1, 2, 3}), NetValue("x")};
  const std::string rpc_bytes = EncodeMessage(rpc);
  NetMessage welcome;
  welcome.type = NetMsg::Welcome;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated call", rpc_bytes.substr(0, rpc_bytes.size() - 3)},
      {"call with a trailing byte", rpc_bytes + '\x01'},
      {"not an array", Bytes({0x2a})},
      {"unknown type", Bytes({0x91, 0x7f})},
      {"server message from a client", EncodeMessage(welcome)},
      {"array claiming four billion elements", Bytes({0xdd, 0xff, 0xff, 0xff, 0xff, 0x00})},
      {"nested far too deep", std::string(200, '\x91') + '\x01'},
      {"an empty message", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WsClient& w = Attacker("CALM2");
    w.out.emplace_back(std::string(LWS_PRE, '\0') + k.bytes, LWS_WRITE_BINARY);
    ASSERT_TRUE(Pump([&] { return w.closed; }));
    EXPECT_EQ(w.close_code, CloseCode(NetDisconnectCause::ProtocolError));
  }
  EXPECT_EQ(server_->Refused("malformed"), std::size(cases));
  // Anything but hello first.
  WsClient& early = Attacker("", false);
  NetMessage join;
  join.type = NetMsg::JoinRoom;
  join.name = "CALM";
  early.Send(join);
  ASSERT_TRUE(Pump([&] { return early.closed; }));
  ExpectHonestServed(1);
}

TEST_F(WsAttackTest, FloodIsThrottledThenDropped) {
  WsClient& w = Attacker("NOISE");
  NetMessage t;
  t.type = NetMsg::TimeRequest;
  const size_t burst = size_t(RoomServerConfig{}.flood_burst);
  for (size_t i = 0; i < burst * 3; ++i) w.Send(t);
  ASSERT_TRUE(Pump([&] { return w.closed; }));
  // What it sent and the server never read makes the server's kernel reset the connection,
  // which may overtake the close frame; when the frame arrives, it names the cause.
  if (w.close_code != 0) {
    EXPECT_EQ(w.close_code, CloseCode(NetDisconnectCause::Flooding));
  }
  EXPECT_GT(server_->Refused("flood"), burst / 2);
  const size_t replies = size_t(std::count_if(w.received.begin(), w.received.end(),
                                              [](const NetMessage& m) { return m.type == NetMsg::TimeReply; }));
  EXPECT_LE(replies, burst + 100);  // the excess was never answered
  ExpectHonestServed(1);
}

TEST_F(WsAttackTest, OnlyMembersReachARoom) {
  WsClient& outsider = Attacker();  // said hello, joined nothing
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.view = 1;
  rpc.name = "Ping";
  rpc.code = int32_t(NetTarget::Others);
  rpc.args = {NetValue(-5)};
  NetMessage props;
  props.type = NetMsg::SetRoomProps;
  props.props = {{"level", NetValue(0)}};
  props.flag = props.flag2 = -1;
  NetMessage kick;
  kick.type = NetMsg::Kick;
  kick.actor = 1;
  for (const NetMessage* m : {&rpc, &props, &kick}) outsider.Send(*m);
  ASSERT_TRUE(Pump([&] { return server_->Refused("not_member") == 3; }));
  Settle();
  EXPECT_TRUE(got_.empty());
  EXPECT_EQ(honest_->Count("room_props level=0"), 0);
  ExpectHonestServed(1);
}

TEST_F(WsAttackTest, RoomCreationIsLimitedPerAddress) {
  const RoomServerConfig cfg = Config();
  std::vector<WsClient*> attackers;
  for (int i = 0; i < 6; ++i) attackers.push_back(&Attacker());
  NetRoomOptions lasting;
  lasting.empty_room_ttl_ms = 60000;  // each room outlives its creator's stay
  NetMessage create, leave;
  create.type = NetMsg::CreateRoom;
  create.options = lasting;
  leave.type = NetMsg::LeaveRoom;
  int next = 0;
  Pump([&] {
    for (WsClient* a : attackers) {
      if (a->closed) continue;
      create.name = "F" + std::to_string(next++);
      a->Send(create);
      a->Send(leave);
    }
    return next > 300;
  }, 4);
  Pump([] { return false; }, 0.3);
  EXPECT_LE(server_->Stats().rooms, size_t(cfg.rooms_created_per_address) + 1 + 1);  // one refill, and CALM
  EXPECT_GT(server_->Refused("create_limit"), 100u);
  ExpectHonestServed(1);
}

// Many connections of one address, each under its own budget: together they share the
// address's, whichever door they use.
TEST_F(WsAttackTest, ManyConnectionsUnderTheirOwnBudgetShareTheAddressBudget) {
  const RoomServerConfig cfg = Config();
  std::vector<WsClient*> flood;
  for (int i = 0; i < 14; ++i) flood.push_back(&Attacker());
  TestClient& desk = Connect("desk");  // by ENet, from the same address
  NetMessage t;
  t.type = NetMsg::TimeRequest;
  const std::string bytes = EncodeMessage(t);
  // 250 messages a second each, under the 300 of one connection: 3500 a second in all, over
  // twice the address's 1500.
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  size_t sent = 0;
  Pump([&] {
    for (; std::chrono::steady_clock::now() >= next; next += std::chrono::milliseconds(4))
      for (WsClient* w : flood)
        if (!w->closed) w->SendBytes(bytes), ++sent;
    return false;
  }, 2.5);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double allowed = cfg.flood_address_burst + cfg.flood_address_rate_per_second * seconds;
  Pump([] { return false; }, 0.2);
  EXPECT_GE(double(server_->Refused("address_flood")), double(sent) - allowed - 200) << sent << " sent";
  EXPECT_GT(server_->Refused("address_flood"), 500u);
  EXPECT_EQ(server_->Refused("flood"), 0u);
  EXPECT_TRUE(desk.net.IsConnected());
  ExpectHonestServed(1);
}

}  // namespace
}  // namespace carrom
