// The client library against a server that answers hello and then only when the test says.
#include <gtest/gtest.h>
#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/net/net_client.h"
#include "platform/net/net_protocol.h"

namespace carrom {

namespace {

// Answers Hello by itself and merely records other messages, which leaves the test to decide when,
// and whether, a request gets its reply.
struct SlowServer {
  ENetHost* host = nullptr;
  ENetPeer* client = nullptr;
  std::vector<NetMessage> requests;
  // Port zero lets the system choose, and Port reads the result from the host. The checksum
  // function has to match the client's, or the two ends would drop each other's packets.
  SlowServer() {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = 0;
    host = enet_host_create(&a, 4, kNetChannelCount, 0, 0);
    host->checksum = enet_crc32;
  }
  ~SlowServer() { enet_host_destroy(host); }
  uint16_t Port() const { return host->address.port; }
  // Needs a connected client, which Service sets. ENet copies the bytes into the packet, so the
  // local string may go out of scope, and the flush sends at once instead of at the next Service.
  void Send(const NetMessage& m) {
    std::string b = EncodeMessage(m);
    enet_peer_send(client, kNetChannelReliable, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
  void Service() {
    ENetEvent ev;
    // A zero time-out makes this take the waiting events and return, so client and server can
    // share one thread.
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) client = ev.peer;
      if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      NetMessage m;
      std::string error;
      if (DecodeMessage(ev.packet->data, ev.packet->dataLength, m, error)) requests.push_back(m);
      enet_packet_destroy(ev.packet);
      if (m.type == NetMsg::Hello) {
        NetMessage w;
        w.type = NetMsg::Welcome;
        Send(w);
      }
    }
  }
  int Count(NetMsg type) const {
    return int(std::count_if(requests.begin(), requests.end(), [&](const NetMessage& m) { return m.type == type; }));
  }
};

// Builds the server's reply for a client that is actor 1 and alone in the room.
NetMessage Joined(const std::string& name) {
  NetMessage j;
  j.type = NetMsg::JoinedRoom;
  j.name = name;
  j.code = 1;
  j.actor = 1;
  j.text = "token";
  j.players.push_back(NetPlayer{1, "me", {}, true, false});
  return j;
}

}  // namespace

TEST(NetClientTimeout, UnansweredJoinFailsOnceAndALateAnswerIsLeftQuietly) {
  NetClient client;  // first: it sets ENet up
  SlowServer server;
  std::vector<std::string> events;
  NetCallbacks cb;
  cb.connected_to_master = [&] { events.push_back("connected"); };
  cb.joined_room = [&] { events.push_back("joined"); };
  cb.left_room = [&] { events.push_back("left"); };
  cb.join_room_failed = [&](int32_t code, const std::string&) { events.push_back("join_failed " + std::to_string(code)); };
  cb.create_room_failed = [&](int32_t code, const std::string&) { events.push_back("create_failed " + std::to_string(code)); };
  client.AddCallbacks(cb);
  // 200 ms keeps the unanswered requests short and well inside the 3 s that pump allows.
  client.SetOperationTimeout(200);
  // Serves both ends in turn until the condition holds, and returns false if time runs out first.
  auto pump = [&](const std::function<bool()>& done, double seconds = 3) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      client.Service();
      server.Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "me", "1.0"));
  ASSERT_TRUE(pump([&] { return client.State() == NetState::ConnectedToMaster; }));

  const std::string no_answer = std::to_string(int(NetErrorCode::NoAnswer));
  // Nothing replies to this, so the return to ConnectedToMaster comes from the operation time-out.
  ASSERT_TRUE(client.CreateRoom("SLOW1", {}));
  ASSERT_TRUE(pump([&] { return client.State() == NetState::ConnectedToMaster; }));
  ASSERT_TRUE(client.JoinRoom("SLOW2"));
  ASSERT_TRUE(pump([&] { return client.State() == NetState::ConnectedToMaster; }));
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "create_failed " + no_answer, "join_failed " + no_answer}));

  // The answers come at last, in order: a failure, then a room this client no longer wants.
  NetMessage failed;
  // This belongs to the SLOW1 request that was already reported as failed, so it must not raise a
  // second create_failed.
  failed.type = NetMsg::OpFailed;
  failed.code = int32_t(NetMsg::CreateRoom);
  failed.flag = int32_t(NetErrorCode::RoomExists);
  server.Send(failed);
  server.Send(Joined("SLOW2"));
  // The client answers the unwanted room by asking to leave it, without telling the callbacks that
  // it had joined.
  ASSERT_TRUE(pump([&] { return server.Count(NetMsg::LeaveRoom) == 1; }));
  NetMessage left;
  left.type = NetMsg::LeftRoom;
  server.Send(left);
  // A request that is answered in time goes through as ever.
  ASSERT_TRUE(client.JoinRoom("FAST"));
  // The count is 2 because the join for SLOW2 was recorded too.
  ASSERT_TRUE(pump([&] { return server.Count(NetMsg::JoinRoom) == 2; }));
  server.Send(Joined("FAST"));
  ASSERT_TRUE(pump([&] { return client.InRoom(); }));
  EXPECT_EQ(client.Room()->name, "FAST");
  // One "joined", for FAST, and no "left": the late visit to SLOW2 stayed hidden from the
  // callbacks.
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "create_failed " + no_answer, "join_failed " + no_answer,
                                              "joined"}));
}

}  // namespace carrom
