// The WebSocket door: a native WebSocket client beside ENet clients in the same rooms, and the
// faults that only a TCP door has.
#include <poll.h>

#include <cstdlib>
#include <filesystem>

#include "platform/net/net_link.h"
#include "ws_harness.h"

namespace carrom {
namespace {

constexpr int32_t kView = 1;

NetMessage BigCall(size_t bytes) {
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.view = kView;
  rpc.name = "Big";
  rpc.code = int32_t(NetTarget::Others);
  rpc.args = {NetValue(std::string(bytes, 'x'))};
  return rpc;
}

class WsDoorTest : public ServerTest {
 protected:
  RoomServerConfig Config() override {
    RoomServerConfig c = ServerTest::Config();
    c.ws_port = 0;
    c.ws_origins = {"http://play.example.org"};
    c.hello_timeout_ms = 600;
    c.ws_send_queue_bytes = 256 * 1024;
    // Budgets out of the way of the bulk a test sends on purpose.
    c.flood_burst = c.flood_address_burst = 100000;
    c.cost_burst = c.cost_address_burst = 1e12;
    return c;
  }
  bool Pump(const std::function<bool()>& done, double seconds = 5) {
    return PumpUntil([&] {
      for (auto& w : ws_) w->Service();
      return done();
    }, seconds);
  }
  WsClient& Ws(const std::string& origin = "") {
    ws_.push_back(std::make_unique<WsClient>(server_->WsPort(), origin));
    return *ws_.back();
  }
  // A WebSocket client that has said hello and joined `room` (made it, if need be).
  WsClient& WsInRoom(const std::string& room) {
    WsClient& w = Ws();
    EXPECT_TRUE(Pump([&] { return w.established; }));
    w.Send(HelloMessage("browser"));
    EXPECT_TRUE(Pump([&] { return w.Got(NetMsg::Welcome) != nullptr; }));
    NetMessage join;
    join.type = NetMsg::JoinOrCreate;
    join.name = room;
    w.Send(join);
    EXPECT_TRUE(Pump([&] { return w.Got(NetMsg::JoinedRoom) != nullptr; }));
    return w;
  }
  void TearDown() override {
    ws_.clear();
    ServerTest::TearDown();
  }
  std::vector<std::unique_ptr<WsClient>> ws_;
};

TEST_F(WsDoorTest, WebSocketAndEnetClientsShareARoom) {
  TestClient& desk = Connect("desk");
  std::vector<std::string> calls;
  desk.net.RegisterView(kView, NetView{[&](const std::string& method, const NetArray& args, const NetCallInfo& info) {
                                         calls.push_back(method + " " + ToString(NetValue(args)) + " from " +
                                                         std::to_string(info.sender));
                                       },
                                       {}});
  Create(desk, "mixed");
  WsClient& web = WsInRoom("mixed");
  ASSERT_TRUE(Pump([&] { return desk.Has("entered 2"); }));

  // A call and a property each way.
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.view = kView;
  rpc.name = "ChangeTurnForReal";
  rpc.code = int32_t(NetTarget::Others);
  rpc.args = {NetValue(1)};
  web.Send(rpc);
  NetMessage props;
  props.type = NetMsg::SetRoomProps;
  props.props = {{"WhiteTeamCount", NetValue(3)}};
  web.Send(props);
  ASSERT_TRUE(desk.net.Rpc(kView, "GameoverRPC", NetTarget::Others, {NetValue(2)}));
  ASSERT_TRUE(desk.net.SetRoomProperties({{"BlackTeamCount", NetValue(4)}}));
  ASSERT_TRUE(Pump([&] {
    return !calls.empty() && desk.Has("room_props WhiteTeamCount=3") && web.Got(NetMsg::RpcEvent, "GameoverRPC") &&
           web.Got(NetMsg::RoomPropsEvent) && web.received.back().type != NetMsg::JoinedRoom;
  }));
  EXPECT_EQ(calls, std::vector<std::string>{"ChangeTurnForReal [1] from 2"});
  const NetMessage* call = web.Got(NetMsg::RpcEvent, "GameoverRPC");
  EXPECT_EQ(call->actor, 1);
  EXPECT_EQ(ToString(NetValue(call->args)), "[2]");
  EXPECT_TRUE(Pump([&] {
    for (const NetMessage& m : web.received)
      if (m.type == NetMsg::RoomPropsEvent && PropsText(m.props) == "BlackTeamCount=4") return true;
    return false;
  }));

  // /metrics tells the doors apart; the WebSocket client leaving is a player leaving.
  std::string metrics = server_->MetricsText();
  EXPECT_NE(metrics.find("carrom_connections_by_transport{transport=\"enet\"} 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("carrom_connections_by_transport{transport=\"websocket\"} 1\n"), std::string::npos);
  ws_.clear();
  EXPECT_TRUE(Pump([&] { return desk.Has("left 2") || desk.Has("left 2 inactive"); }));
  EXPECT_TRUE(desk.net.InRoom());
}

TEST_F(WsDoorTest, HandshakeFromAnOriginNotAllowedIsRefused) {
  struct Case {
    std::string origin;
    bool let_in;
  } cases[] = {{"play.example.org", true}, {"PLAY.EXAMPLE.ORG", true}, {"", true},
               {"evil.example.org", false}, {"play.example.org.evil.example", false}, {"play.example.org:8080", false}};
  uint64_t refused = 0;
  for (const Case& c : cases) {
    WsClient& w = Ws(c.origin);
    ASSERT_TRUE(Pump([&] { return w.established || w.closed; })) << c.origin;
    EXPECT_EQ(w.established, c.let_in) << c.origin;
    refused += !c.let_in;
    EXPECT_EQ(server_->Dropped("ws_origin"), refused) << c.origin;
  }
}

TEST_F(WsDoorTest, MessageOverTheLimitClosesTheConnection) {
  TestClient& desk = Connect("desk");
  Create(desk, "big");
  int calls = 0;
  desk.net.RegisterView(kView, NetView{[&](const std::string&, const NetArray&, const NetCallInfo&) { calls++; }, {}});
  // One frame over the limit, and frames each under it that add up past it.
  for (size_t parts : {1, 4}) {
    WsClient& web = WsInRoom("big");
    ASSERT_TRUE(Pump([&] { return desk.Count("entered " + std::to_string(web.Got(NetMsg::JoinedRoom)->actor)) == 1; }));
    web.SendBytes(EncodeMessage(BigCall(3000)), 3);  // within it, in parts: relayed
    web.SendBytes(EncodeMessage(BigCall(20000)), parts);
    ASSERT_TRUE(Pump([&] { return web.closed; })) << parts;
    EXPECT_TRUE(Pump([&] { return calls == (parts == 1 ? 1 : 2); })) << parts;
    EXPECT_EQ(web.close_code, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE) << parts;
    EXPECT_EQ(server_->Dropped("ws_too_large"), parts == 1 ? 1u : 2u);
    EXPECT_TRUE(Pump([&] { return desk.Count("left " + std::to_string(web.Got(NetMsg::JoinedRoom)->actor)) +
                                      desk.Count("left " + std::to_string(web.Got(NetMsg::JoinedRoom)->actor) +
                                                 " inactive") == 1; }));
  }
  EXPECT_EQ(server_->Refused("malformed"), 0u);
}

TEST_F(WsDoorTest, ClientThatReadsNothingIsDroppedAndItsRoomGoesOn) {
  WsClient& sender = WsInRoom("pile");
  WsClient& deaf = WsInRoom("pile");
  TestClient& desk = Connect("desk");
  Join(desk, "pile");
  desk.net.RegisterView(kView, NetView{[](const std::string&, const NetArray&, const NetCallInfo&) {}, {}});
  ASSERT_TRUE(Pump([&] { return sender.Got(NetMsg::PlayerEntered) != nullptr; }));
  deaf.StopReading();
  // Far more than the kernel's buffers and the server's queue hold.
  for (int i = 0; i < 8000 && server_->Dropped("ws_send_queue_full") == 0; ++i) {
    sender.Send(BigCall(3000));
    if (i % 50 == 49) Pump([&] { return sender.out.empty(); });
  }
  ASSERT_TRUE(Pump([&] { return server_->Dropped("ws_send_queue_full") == 1; }, 10));
  ASSERT_TRUE(Pump([&] { return desk.Has("left 2") || desk.Has("left 2 inactive"); }));
  // The others play on.
  ASSERT_TRUE(desk.net.SetRoomProperties({{"level", NetValue(2)}}));
  EXPECT_TRUE(Pump([&] {
    for (const NetMessage& m : sender.received)
      if (m.type == NetMsg::RoomPropsEvent && PropsText(m.props) == "level=2") return true;
    return false;
  }));
  EXPECT_FALSE(sender.closed);
}

TEST_F(WsDoorTest, ShutdownSaysSoInTheCloseCode) {
  WsClient& web = WsInRoom("last");
  server_->RequestStop();
  ASSERT_TRUE(Pump([&] { return web.closed; }));
  EXPECT_EQ(web.close_code, 4000 + int(NetDisconnectCause::ServerShutdown));
}

class WsShareTest : public WsDoorTest {
 protected:
  RoomServerConfig Config() override {
    RoomServerConfig c = WsDoorTest::Config();
    c.max_connections_per_address = 2;
    return c;
  }
};

// An address's connections by both doors count against one share.
TEST_F(WsShareTest, BothDoorsCountAgainstOneAddressShare) {
  Connect("desk");
  WsClient& first = Ws();
  ASSERT_TRUE(Pump([&] { return first.established; }));
  WsClient& over = Ws();
  ASSERT_TRUE(Pump([&] { return over.closed; }));
  EXPECT_FALSE(over.established);
  EXPECT_EQ(server_->Dropped("connect_over_address_share"), 1u);
  RawPeer& raw = *raws_.emplace_back(std::make_unique<RawPeer>(Port()));
  PumpFor(0.3);
  EXPECT_FALSE(raw.connected);
  EXPECT_EQ(server_->Dropped("connect_over_address_share"), 2u);
  // A place freed by one door is taken by the other.
  ws_.erase(ws_.begin());
  // The server must see the close before the place is free.
  ASSERT_TRUE(Pump([&] { return server_->Stats().connections == 1; }));
  WsClient& again = Ws();
  EXPECT_TRUE(Pump([&] { return again.established; }));
}

class WsIdleTest : public WsDoorTest {
 protected:
  RoomServerConfig Config() override {
    RoomServerConfig c = WsDoorTest::Config();
    c.ws_ping_after_ms = 1000;
    c.ws_idle_timeout_ms = 2000;
    return c;
  }
};

TEST_F(WsIdleTest, SilentClientIsPingedAndOneThatCannotAnswerIsDropped) {
  WsClient& quiet = WsInRoom("idle");  // sends nothing, but its library answers pings
  WsClient& deaf = WsInRoom("idle");
  deaf.StopReading();
  // The idle time-out is two seconds.
  ASSERT_TRUE(Pump([&] { return quiet.Got(NetMsg::PlayerLeft) != nullptr; }, 6));
  EXPECT_FALSE(quiet.closed);
  EXPECT_TRUE(Pump([&] { return server_->Stats().connections == 1; }));
  EXPECT_EQ(server_->Dropped("ws_idle_timeout"), 1u);
  PumpFor(1.5);
  EXPECT_FALSE(quiet.closed);
}

TEST_F(WsDoorTest, HandshakeThatNeverFinishesTimesOut) {
  // Headers that trickle in, a line at a time, never finishing.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(server_->WsPort());
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(send(fd, head.data(), head.size(), 0), ssize_t(head.size()));
  bool ended = false;
  for (int i = 0; i < 40 && !ended; ++i) {
    std::string line = "X-Slow-" + std::to_string(i) + ": 1\r\n";
    send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    if (poll(&p, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) ended = true;
  }
  close(fd);
  EXPECT_TRUE(ended);
  EXPECT_EQ(server_->Dropped("ws_handshake_timeout"), 1u);
}

// The client library through the door: the game's own NetClient, given a ws:// address.
class WsNetClientTest : public WsDoorTest {
 protected:
  TestClient& ConnectWs(const std::string& nickname) {
    clients_.push_back(std::make_unique<TestClient>());
    TestClient& c = *clients_.back();
    EXPECT_TRUE(c.net.Connect("ws://127.0.0.1:" + std::to_string(server_->WsPort()) + "/", 0, nickname, "1.0"));
    EXPECT_TRUE(PumpUntil([&] { return c.connected; })) << nickname << " did not connect";
    return c;
  }
};

TEST_F(WsNetClientTest, PlaysInOneRoomWithAnEnetClientAndHearsItsKick) {
  TestClient& web = ConnectWs("web");
  TestClient& desk = Connect("desk");
  int streamed = 0;
  std::vector<std::string> web_calls, desk_calls;
  auto view = [](std::vector<std::string>& calls, int* read) {
    return NetView{[&calls](const std::string& method, const NetArray& args, const NetCallInfo&) {
                     calls.push_back(method + " " + ToString(NetValue(args)));
                   },
                   [read](NetStream& s) {
                     if (s.IsWriting()) s.Send(NetValue(7));
                     else if (read && s.Receive() == NetValue(7)) ++*read;
                   }};
  };
  web.net.RegisterView(kView, view(web_calls, nullptr));
  desk.net.RegisterView(kView, view(desk_calls, &streamed));
  Create(web, "mixed");  // the master, so its scene view streams
  Join(desk, "mixed");
  ASSERT_TRUE(PumpUntil([&] { return web.Has("entered 2"); }));
  ASSERT_TRUE(web.net.Rpc(kView, "ChangeTurnForReal", NetTarget::Others, {NetValue(1)}));
  ASSERT_TRUE(desk.net.Rpc(kView, "GameoverRPC", NetTarget::Others, {NetValue(2)}));
  ASSERT_TRUE(web.net.SetLocalPlayerProperties({{"Team", NetValue(1)}}));
  ASSERT_TRUE(desk.net.SetRoomProperties({{"WhiteTeamCount", NetValue(3)}}));
  ASSERT_TRUE(PumpUntil([&] {
    return desk_calls == std::vector<std::string>{"ChangeTurnForReal [1]"} &&
           web_calls == std::vector<std::string>{"GameoverRPC [2]"} && desk.Has("player_props 1 Team=1") &&
           web.Has("room_props WhiteTeamCount=3") && streamed >= 10;
  }));
  EXPECT_GT(web.net.ServerTime(), 0);
  EXPECT_GE(web.net.RoundTripMs(), 0);
  EXPECT_GE(web.net.SocketHandle(), 0);

  // The server's cause comes through the close code.
  ASSERT_TRUE(web.net.SetMasterClient(desk.Actor()));
  ASSERT_TRUE(PumpUntil([&] { return desk.net.IsMasterClient(); }));
  ASSERT_TRUE(desk.net.CloseConnection(web.Actor()));
  ASSERT_TRUE(PumpUntil([&] { return web.cause != NetDisconnectCause::None; }));
  EXPECT_EQ(web.cause, NetDisconnectCause::Kicked);
  ASSERT_TRUE(PumpUntil([&] { return desk.Has("left 1"); }));
}

TEST_F(WsNetClientTest, LeavingAndDisconnectingAreSeenAtOnce) {
  TestClient& web = ConnectWs("web");
  TestClient& desk = Connect("desk");
  Create(desk, "room");
  Join(web, "room");
  ASSERT_TRUE(web.net.LeaveRoom());
  ASSERT_TRUE(PumpUntil([&] { return web.Has("left_room") && desk.Has("left 2"); }));
  Join(web, "room");
  web.net.Disconnect();
  EXPECT_TRUE(PumpUntil([&] { return desk.Has("left 3"); }, 2));
  EXPECT_EQ(web.cause, NetDisconnectCause::ClientDisconnect);
}

// Nothing there, or something that never finishes the handshake: the connect fails in its
// time, and a list of nodes goes on to the next.
TEST_F(WsNetClientTest, ConnectFailsInItsTimeAndMovesOnToTheNextNode) {
  int mute = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(mute, 4), 0);
  socklen_t len = sizeof sa;
  getsockname(mute, reinterpret_cast<sockaddr*>(&sa), &len);
  const std::string silent = "ws://127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  int closed = socket(AF_INET, SOCK_STREAM, 0);  // bound, never listening: refuses
  sa.sin_port = 0;
  ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  getsockname(closed, reinterpret_cast<sockaddr*>(&sa), &len);
  const std::string refusing = "ws://127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  for (const std::string& dead : {silent, refusing}) {
    clients_.push_back(std::make_unique<TestClient>());
    TestClient& c = *clients_.back();
    ASSERT_TRUE(c.net.Connect(dead, 0, "x", "1.0", 500));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return c.cause != NetDisconnectCause::None; }, 3)) << dead;
    EXPECT_EQ(c.cause, NetDisconnectCause::ConnectFailed) << dead;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << dead;

    TestClient& next = *clients_.emplace_back(std::make_unique<TestClient>());
    ASSERT_TRUE(next.net.Connect({{dead, 0}, {"ws://127.0.0.1", server_->WsPort()}}, "y", "1.0", 500));
    EXPECT_TRUE(PumpUntil([&] { return next.connected; }, 3)) << dead;
  }
  close(mute);
  close(closed);
}

// wss: the server's certificate, trusted here through OpenSSL's SSL_CERT_FILE, and refused
// where it is not trusted.
class WssNetClientTest : public WsNetClientTest {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "carrom-wss-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir_ + "/key.pem -out " + dir_ +
                            "/cert.pem -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 1 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no openssl to make a certificate";
    WsNetClientTest::SetUp();
  }
  void TearDown() override {
    unsetenv("SSL_CERT_FILE");
    if (server_) WsNetClientTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  RoomServerConfig Config() override {
    RoomServerConfig c = WsNetClientTest::Config();
    c.ws_cert = dir_ + "/cert.pem";
    c.ws_key = dir_ + "/key.pem";
    return c;
  }
  std::string dir_;
};

TEST_F(WssNetClientTest, ConnectsToATrustedCertificateOnlyAndPlays) {
  const std::string url = "wss://127.0.0.1:" + std::to_string(server_->WsPort());
  TestClient& untrusting = *clients_.emplace_back(std::make_unique<TestClient>());
  ASSERT_TRUE(untrusting.net.Connect(url, 0, "x", "1.0", 2000));
  ASSERT_TRUE(PumpUntil([&] { return untrusting.cause != NetDisconnectCause::None; }, 4));
  EXPECT_EQ(untrusting.cause, NetDisconnectCause::ConnectFailed);

  setenv("SSL_CERT_FILE", (dir_ + "/cert.pem").c_str(), 1);
  TestClient& web = *clients_.emplace_back(std::make_unique<TestClient>());
  ASSERT_TRUE(web.net.Connect(url, 0, "web", "1.0", 2000));
  ASSERT_TRUE(PumpUntil([&] { return web.connected; }, 4)) << "no wss connection";
  TestClient& desk = Connect("desk");
  Create(desk, "TLS");
  Join(web, "TLS");
  ASSERT_TRUE(web.net.SetRoomProperties({{"WhiteTeamCount", NetValue(1)}}));
  EXPECT_TRUE(PumpUntil([&] { return desk.Has("room_props WhiteTeamCount=1"); }));
}

TEST(NetAddressTest, WebSocketAddressesAreReadWithTheirPortAndPath) {
  struct Case {
    const char* host;
    uint16_t port;
    bool ok, ws, tls;
    const char* label;
  } cases[] = {
      {"127.0.0.1", 5055, true, false, false, "127.0.0.1:5055"},
      {"ws://127.0.0.1:8080", 5055, true, true, false, "ws://127.0.0.1:8080/"},
      {"ws://play.example.org", 0, true, true, false, "ws://play.example.org:80/"},
      {"wss://play.example.org/room", 0, true, true, true, "wss://play.example.org:443/room"},
      {"wss://[::1]:9000/a/b", 0, true, true, true, "wss://[::1]:9000/a/b"},
      {"ws://host:0", 0, false, false, false, ""},
      {"ws://host:99999", 0, false, false, false, ""},
      {"ws://host:12x", 0, false, false, false, ""},
      {"ws://:8080", 0, false, false, false, ""},
      {"ws://[::1", 0, false, false, false, ""},
      {"127.0.0.1", 0, false, false, false, ""},
  };
  for (const Case& c : cases) {
    NetAddress a;
    std::string error;
    ASSERT_EQ(ParseNetAddress(c.host, c.port, a, error), c.ok) << c.host << " " << error;
    if (!c.ok) continue;
    EXPECT_EQ(a.websocket, c.ws) << c.host;
    EXPECT_EQ(a.tls, c.tls) << c.host;
    EXPECT_EQ(a.Label(), c.label) << c.host;
  }
  // A redirect keeps the kind of door the client came in by, unless it names another.
  NetAddress from;
  std::string error;
  ASSERT_TRUE(ParseNetAddress("wss://a.example.org/room", 0, from, error));
  EXPECT_EQ(from.Moved("b.example.org", 7001).Label(), "wss://b.example.org:7001/room");
  EXPECT_EQ(from.Moved("ws://c.example.org:7002/x", 7002).Label(), "ws://c.example.org:7002/x");
  ASSERT_TRUE(ParseNetAddress("10.0.0.1", 5055, from, error));
  EXPECT_EQ(from.Moved("10.0.0.2", 5056).Label(), "10.0.0.2:5056");
}

}  // namespace
}  // namespace carrom
