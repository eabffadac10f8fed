// What a hostile or broken client can send, and that the server keeps serving everyone else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/random.h"
#include "server_harness.h"

namespace carrom {

namespace {

// Sends a live server malformed, random, excessive and misplaced messages, then checks that it
// refuses them and that an ordinary room goes on. The fixture puts two normal clients in the room
// CALM and records the calls that reach the second. Tests misbehave through raw peers, read the
// server's refusal counters to see which check fired, and, except for the shutdown test, call
// ExpectStillServing, which needs both clients still joined.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += char(x);
  return s;
}

// Plain UDP datagrams at the server's port, outside any ENet connection.
void SendDatagrams(uint16_t port, Random& rng, int count) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  for (int i = 0; i < count; ++i) {
    std::string d(size_t(rng.Range(1, 1400)), '\0');
    for (char& c : d) c = char(rng.Range(0, 255));
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  close(fd);
}

}  // namespace

class RoomAbuseTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    a_ = &Connect("Ann");
    b_ = &Connect("Bob");
    Create(*a_, "CALM");
    Join(*b_, "CALM");
    // The view is registered once and stays for the whole test. A call is stored as its name
    // followed by its arguments, as in "Tick[100]".
    b_->net.RegisterView(1, NetView{[this](const std::string& m, const NetArray& args, const NetCallInfo&) {
                                      calls_.push_back(m + ToString(NetValue(args)));
                                    }, nullptr});
  }
  // The calm room still works: calls arrive, in order, and a new room can be made.
  void ExpectStillServing(int round) {
    // Values differ by round: round 1 sends 100 to 109 and round 2 sends 200 to 209. A call
    // arriving late from an earlier round would therefore fail the comparison instead of passing
    // for a new one.
    calls_.clear();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(a_->net.Rpc(1, "Tick", NetTarget::Others, {NetValue(round * 100 + i)}));
    ASSERT_TRUE(PumpUntil([&] { return calls_.size() == 10; })) << "round " << round;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(calls_[i], "Tick[" + std::to_string(round * 100 + i) + "]");
    EXPECT_TRUE(a_->net.InRoom());
    EXPECT_TRUE(b_->net.InRoom());
  }
  TestClient* a_ = nullptr;
  TestClient* b_ = nullptr;
  std::vector<std::string> calls_;
};

TEST_F(RoomAbuseTest, MalformedMessagesDropOnlyTheirConnection) {
  NetMessage join;
  join.type = NetMsg::JoinRoom;
  join.name = "CALM";
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.view = 1;
  rpc.name = "Tick";
  rpc.args = {NetValue(Vec3{1, 2, 3}), NetValue("x")};
  // One valid encoding serves two cases: three bytes cut from its end, and one byte added to it.
  std::string rpc_bytes = EncodeMessage(rpc);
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
      {"wrong field type", Bytes({0x92, 0x05, 0x2a})},
      {"array claiming four billion elements", Bytes({0xdd, 0xff, 0xff, 0xff, 0xff, 0x00})},
      {"map claiming four billion pairs", Bytes({0x92, 0x09, 0xdf, 0xff, 0xff, 0xff, 0xff})},
      {"nested far too deep", std::string(200, '\x91') + '\x01'},
      {"bad vector size", Bytes({0x96, 0x0d, 0x01, 0xa1, 'T', 0x00, 0xc2, 0x91, 0xc7, 0x03, 0x02, 1, 2, 3})},
      {"integer out of range", Bytes({0x92, 0x0b, 0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new peer for each case, since the expected outcome is the loss of the connection.
    RawPeer& r = Raw("CALM");
    r.Send(k.bytes);
    ASSERT_TRUE(PumpUntil([&] { return r.disconnected; }));
    EXPECT_EQ(r.cause, uint32_t(NetDisconnectCause::ProtocolError));
  }
  // One refusal per case, read before the early peer below sends anything, so the equality speaks
  // for the table alone.
  EXPECT_EQ(server_->Refused("malformed"), std::size(cases));
  // Anything but hello first.
  RawPeer& early = Raw("", false);
  // This join is well formed and names a real room, so the drop comes from its place in the
  // conversation, not from its bytes.
  early.Send(EncodeMessage(join));
  ASSERT_TRUE(PumpUntil([&] { return early.disconnected; }));
  ExpectStillServing(1);
}

TEST_F(RoomAbuseTest, RandomAndTruncatedPacketsLeaveOtherRoomsServed) {
  // A fixed seed repeats the sequence of draws, but the inner loop stops drawing once its peer is
  // dropped, so timing can still change which packets are sent.
  Random rng(20261223);
  NetMessage props;
  props.type = NetMsg::SetRoomProps;
  props.props = {{"level", NetValue(1)}, {"v", NetValue(NetArray{Vec2{1, 2}, 3.5, "s"})}};
  props.flag = props.flag2 = -1;
  std::string valid = EncodeMessage(props);
  for (int round = 0; round < 4; ++round) {
    SendDatagrams(Port(), rng, 200);  // junk outside ENet: its checksum refuses them
    for (int k = 0; k < 6; ++k) {
      RawPeer& r = Raw(k % 2 ? "CALM" : "");
      for (int i = 0; i < 30 && !r.disconnected; ++i) {
        std::string m;
        if (i % 2) {
          // The cut keeps at least one byte and leaves off at least one, so the message is neither
          // empty nor whole.
          m = valid.substr(0, size_t(rng.Range(1, int(valid.size()) - 1)));  // truncated
        } else {
          m.resize(size_t(rng.Range(1, 300)));
          for (char& c : m) c = char(rng.Range(0, 255));
        }
        r.Send(m, rng.Range(0, 1) == 1);
        r.Service();
      }
    }
    PumpFor(0.05);
    ExpectStillServing(round);
  }
  // Not an exact count: how many packets are judged depends on when each peer is dropped.
  EXPECT_GT(server_->Refused("malformed"), 0u);
  TestClient& c = Connect("Cid");
  Create(c, "AFTER");
}

TEST_F(RoomAbuseTest, FloodIsThrottledThenDropped) {
  RawPeer& r = Raw("CALM");
  NetMessage t;
  t.type = NetMsg::TimeRequest;
  std::string bytes = EncodeMessage(t);
  // Taken from the default configuration, so the amount sent follows a change of the budget.
  size_t burst = size_t(RoomServerConfig{}.flood_burst);
  for (size_t i = 0; i < burst * 3 && !r.disconnected; ++i) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), 0);
    // Sent without the reliable flag, so ENet neither resends these nor makes later ones wait for
    // an acknowledgement.
    enet_peer_send(r.peer, kNetChannelStream, p);
    // Servicing now and then moves queued packets out and lets the loop notice the disconnect.
    if (i % 64 == 0) r.Service();
  }
  ASSERT_TRUE(PumpUntil([&] { return r.disconnected; }));
  EXPECT_EQ(r.cause, uint32_t(NetDisconnectCause::Flooding));
  // Half the burst is a loose floor: unreliable packets may be lost, and the drop can come before
  // all of them are sent.
  EXPECT_GT(server_->Refused("flood"), burst / 2);
  size_t replies = size_t(std::count_if(r.received.begin(), r.received.end(),
                                        [](const NetMessage& m) { return m.type == NetMsg::TimeReply; }));
  EXPECT_LE(replies, burst + 100);  // the excess was never answered
  ExpectStillServing(1);
}

TEST_F(RoomAbuseTest, OnlyMembersReachARoom) {
  RawPeer& outsider = Raw();  // said hello, joined nothing
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.view = 1;
  rpc.name = "Tick";
  rpc.code = int32_t(NetTarget::Others);
  NetMessage props;
  props.type = NetMsg::SetRoomProps;
  props.props = {{"level", NetValue(0)}};
  props.flag = props.flag2 = -1;
  NetMessage kick;
  kick.type = NetMsg::Kick;
  kick.actor = 1;
  for (const NetMessage* m : {&rpc, &props, &kick}) outsider.Send(*m);
  // One refusal for each of the call, the property change and the kick.
  ASSERT_TRUE(PumpUntil([&] { return server_->Refused("not_member") == 3; }));
  // No refusal count is awaited for the stream, so Settle gives any effect time to appear before
  // the checks that nothing reached the room.
  NetMessage stream;
  stream.type = NetMsg::Stream;
  stream.streams = {{1, {NetValue(1)}}};
  outsider.Send(EncodeMessage(stream), false);
  Settle();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(a_->Count("room_props level=0"), 0);
  EXPECT_TRUE(a_->net.InRoom());
  ExpectStillServing(1);
}

TEST_F(RoomAbuseTest, StopTellsEveryClient) {
  server_->RequestStop();
  // Each client learns of the stop over its own connection, so both must be awaited before their
  // causes are compared.
  ASSERT_TRUE(PumpUntil([&] { return !a_->connected && !b_->connected; }));
  EXPECT_EQ(a_->cause, NetDisconnectCause::ServerShutdown);
  EXPECT_EQ(b_->cause, NetDisconnectCause::ServerShutdown);
}

}  // namespace carrom
