// A room server on an ephemeral loopback port and clients that record what they hear.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/net_client.h"
#include "platform/net/net_protocol.h"
#include "server/room_server.h"

namespace carrom {

// One HTTP/1.0 GET on loopback: the whole answer, or "" when nothing listens.
// The first message of every connection.
inline NetMessage HelloMessage(const std::string& name, const std::string& version = "1.0") {
  NetMessage m;
  m.type = NetMsg::Hello;
  m.name = name;
  m.text = version;
  m.code = kNetProtocolVersion;
  return m;
}

inline std::string HttpGet(uint16_t port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return "";
  }
  std::string req = "GET " + path + " HTTP/1.0\r\n\r\n";
  send(fd, req.data(), req.size(), 0);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, size_t(n));
  close(fd);
  return out;
}

// The comma goes in front of an entry once the text is no longer empty, so two entries read
// "a=1,b=2". An empty set gives an empty string, which leaves the event "room_props " with its
// trailing space.
inline std::string PropsText(const NetProps& p) {
  std::string s;
  for (const auto& [k, v] : p) s += (s.empty() ? "" : ",") + k + "=" + ToString(v);
  return s;
}

// The callbacks capture `this`, so the object has to stay at one address for as long as `net` can
// call back. The fixture holds each client through a unique_ptr for that reason.
struct TestClient {
  NetClient net;
  // In callback order, one string per event with its details after a space, such as "left 2
  // inactive". Lobby statistics and room lists go to their own fields instead.
  std::vector<std::string> events;
  std::vector<NetRoomInfo> rooms;
  // Counts deliveries, so a test can tell a list sent again unchanged from no list at all.
  int room_list_updates = 0;
  // -1 until the first statistics arrive, which keeps a reported zero distinguishable.
  int32_t stats_rooms = -1, stats_players = -1;
  int32_t fail_code = 0;
  std::string fail_message;
  NetDisconnectCause cause = NetDisconnectCause::None;
  bool connected = false;

  explicit TestClient() {
    NetCallbacks cb;
    cb.connected_to_master = [this] { connected = true; events.push_back("connected"); };
    cb.joined_lobby = [this] { events.push_back("joined_lobby"); };
    cb.left_lobby = [this] { events.push_back("left_lobby"); };
    cb.lobby_statistics = [this](int32_t r, int32_t p) { stats_rooms = r, stats_players = p; };
    cb.room_list_updated = [this](const std::vector<NetRoomInfo>& r) { rooms = r; room_list_updates++; };
    cb.created_room = [this] { events.push_back("created_room"); };
    cb.joined_room = [this] { events.push_back("joined_room"); };
    cb.left_room = [this] { events.push_back("left_room"); };
    cb.create_room_failed = [this](int32_t code, const std::string& m) { Failed("create_failed", code, m); };
    cb.join_room_failed = [this](int32_t code, const std::string& m) { Failed("join_failed", code, m); };
    cb.operation_failed = [this](int32_t code, const std::string& m) { Failed("op_failed", code, m); };
    cb.disconnected = [this](NetDisconnectCause c) {
      cause = c;
      connected = false;
      events.push_back(std::string("disconnected ") + NetDisconnectCauseName(c));
    };
    cb.player_entered = [this](const NetPlayer& p) { events.push_back("entered " + std::to_string(p.actor)); };
    cb.player_left = [this](const NetPlayer& p, bool inactive) {
      // The suffix makes a different string, so Has("left 2") does not match a player who left as
      // inactive.
      events.push_back("left " + std::to_string(p.actor) + (inactive ? " inactive" : ""));
    };
    cb.room_properties_updated = [this](const NetProps& c) { events.push_back("room_props " + PropsText(c)); };
    cb.player_properties_updated = [this](const NetPlayer& p, const NetProps& c) {
      events.push_back("player_props " + std::to_string(p.actor) + " " + PropsText(c));
    };
    cb.master_client_switched = [this](const NetPlayer& p) { events.push_back("master " + std::to_string(p.actor)); };
    cb.destroyed = [this](const NetInstantiation& i) { events.push_back("destroyed " + std::to_string(i.view_id)); };
    net.AddCallbacks(cb);
  }
  // The create, join and operation failures share these fields and the latest one wins; the event
  // keeps them apart, as in "join_failed 5". The message text is not part of the event.
  void Failed(const char* what, int32_t code, const std::string& m) {
    fail_code = code;
    fail_message = m;
    events.push_back(std::string(what) + " " + std::to_string(code));
  }
  // Matches the whole string against everything heard since construction, so an event from an
  // earlier step of the test also satisfies it.
  bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  int Count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }
  int32_t Actor() const { return net.LocalActor(); }
};

// A raw client of either door: sends whatever bytes a test gives it and keeps what it hears.
struct RawClient {
  virtual ~RawClient() = default;
  virtual bool Open() const = 0;  // the transport's connection is up
  virtual void SendBytes(const std::string& bytes) = 0;
  virtual void Service() = 0;
  virtual const std::vector<NetMessage>& Received() const = 0;
  void Send(const NetMessage& m) { SendBytes(EncodeMessage(m)); }
  bool Got(NetMsg type) const {
    const auto& r = Received();
    return std::any_of(r.begin(), r.end(), [&](const NetMessage& m) { return m.type == type; });
  }
};

// A bare ENet connection that sends whatever bytes a test gives it.
struct RawPeer : RawClient {
  ENetHost* host = nullptr;
  // Belongs to `host` and is released with it.
  ENetPeer* peer = nullptr;
  bool connected = false;
  bool disconnected = false;
  uint32_t cause = 0;
  std::vector<NetMessage> received;

  explicit RawPeer(uint16_t port, const std::string& from = "") {
    ENetAddress bind{};
    if (!from.empty()) enet_address_set_host_ip(&bind, from.c_str());
    host = enet_host_create(from.empty() ? nullptr : &bind, 1, kNetChannelCount, 0, 0);
    host->checksum = enet_crc32;
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer = enet_host_connect(host, &a, kNetChannelCount, kNetProtocolVersion);
  }
  ~RawPeer() override { enet_host_destroy(host); }
  bool Open() const override { return connected; }
  void SendBytes(const std::string& bytes) override { Send(bytes); }
  const std::vector<NetMessage>& Received() const override { return received; }
  void Send(const std::string& bytes, bool reliable = true) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    enet_peer_send(peer, reliable ? kNetChannelReliable : kNetChannelStream, p);
    enet_host_flush(host);
  }
  using RawClient::Send;
  void Service() override {
    ENetEvent ev;
    while (!disconnected && enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        disconnected = true;
        cause = ev.data;
      }
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        NetMessage m;
        std::string error;
        if (DecodeMessage(ev.packet->data, ev.packet->dataLength, m, error, kNetMaxServerMessageBytes))
          received.push_back(m);
        enet_packet_destroy(ev.packet);
      }
    }
  }
};

class ServerTest : public ::testing::Test {
 protected:
  virtual RoomServerConfig Config() {
    RoomServerConfig c;
    c.port = 0;
    c.log_level = getenv("NET_LOG") ? LogLevel::Info : LogLevel::Error;
    c.log_sink = [](LogLevel, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    return c;
  }
  void SetUp() override {
    server_ = std::make_unique<RoomServer>(Config());
    ASSERT_TRUE(server_->Start());
    ASSERT_NE(server_->Port(), 0);
    thread_ = std::thread([this] { server_->Run(); });
  }
  void TearDown() override {
    clients_.clear();
    raws_.clear();
    door_raws_.clear();
    server_->RequestStop();
    if (thread_.joinable()) thread_.join();
  }
  uint16_t Port() const { return server_->Port(); }

  // Services every client until `done` holds; false after `seconds`.
  bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
      for (auto& c : clients_) c->net.Service();
      for (auto& r : raws_) r->Service();
      for (auto& r : door_raws_) r->Service();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  void PumpFor(double seconds) { PumpUntil([] { return false; }, seconds); }

  // `from`: the loopback address the client sends from (127.0.0.2 and up stand for other hosts).
  TestClient& Connect(const std::string& nickname, const std::string& version = "1.0", const std::string& from = "") {
    clients_.push_back(std::make_unique<TestClient>());
    TestClient& c = *clients_.back();
    c.net.SetBindAddress(from);
    EXPECT_TRUE(ws_ ? c.net.Connect("ws://127.0.0.1", server_->WsPort(), nickname, version)
                    : c.net.Connect("127.0.0.1", Port(), nickname, version));
    EXPECT_TRUE(PumpUntil([&] { return c.connected; })) << nickname << " did not connect";
    return c;
  }
  bool ws_ = false;  // Connect() goes through the WebSocket door (the config must open it)
  // Creates a room (or joins it) and waits until the client is inside.
  void Create(TestClient& c, const std::string& name, NetRoomOptions o = {}) {
    ASSERT_TRUE(c.net.CreateRoom(name, o));
    ASSERT_TRUE(PumpUntil([&] { return c.net.InRoom(); })) << "create " << name;
  }
  void Join(TestClient& c, const std::string& name) {
    ASSERT_TRUE(c.net.JoinRoom(name));
    ASSERT_TRUE(PumpUntil([&] { return c.net.InRoom(); })) << "join " << name;
  }
  // Lets every message in flight arrive: a marker call echoed by the server to the last client.
  void Settle() { PumpFor(0.15); }

  std::unique_ptr<RoomServer> server_;
  std::thread thread_;
  // A raw connection that has said hello (and joined `room`, when given).
  RawPeer& Raw(const std::string& room = "", bool hello = true, const std::string& from = "") {
    raws_.push_back(std::make_unique<RawPeer>(Port(), from));
    return Ready(*raws_.back(), room, hello);
  }
  // Waits until `r` is up, then has it say hello (and join `room`, when given).
  template <class Raw>
  Raw& Ready(Raw& r, const std::string& room = "", bool hello = true) {
    EXPECT_TRUE(PumpUntil([&] { return r.Open(); }));
    if (hello) {
      r.Send(HelloMessage("raw"));
      EXPECT_TRUE(PumpUntil([&] { return r.Got(NetMsg::Welcome); }));
    }
    if (!room.empty()) {
      NetMessage j;
      j.type = NetMsg::JoinRoom;
      j.name = room;
      r.Send(j);
      EXPECT_TRUE(PumpUntil([&] { return r.Got(NetMsg::JoinedRoom); }));
    }
    return r;
  }

  std::vector<std::unique_ptr<TestClient>> clients_;
  std::vector<std::unique_ptr<RawPeer>> raws_;
  std::vector<std::unique_ptr<RawClient>> door_raws_;  // raw clients of other doors
};

}  // namespace carrom
