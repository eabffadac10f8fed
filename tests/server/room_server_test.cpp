#include "server/room_server.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "server_harness.h"

namespace carrom {

namespace {
// Base options shared by the tests. The one property is also named as a lobby property; tests
// count on that single key, or copy the options and change a field.
NetRoomOptions TwoPlayers() {
  NetRoomOptions o;
  o.max_players = 2;
  o.properties = {{"level", NetValue(1)}};
  o.lobby_properties = {"level"};
  return o;
}
}  // namespace

using RoomServerTest = ServerTest;

TEST_F(RoomServerTest, CreateJoinAndJoinOrCreate) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  TestClient& c = Connect("Cid");
  Create(a, "ROOM1", TwoPlayers());
  EXPECT_TRUE(a.Has("created_room"));
  EXPECT_EQ(a.Actor(), 1);
  EXPECT_TRUE(a.net.IsMasterClient());
  Join(b, "ROOM1");
  EXPECT_FALSE(b.Has("created_room"));
  EXPECT_EQ(b.Actor(), 2);
  EXPECT_EQ(b.net.Room()->master, 1);
  EXPECT_EQ(b.net.Room()->options.properties.at("level"), NetValue(1));
  // Ann hears of the join by her own event, which may come later than Bob's entry, so her list is
  // read only after it.
  ASSERT_TRUE(PumpUntil([&] { return a.Has("entered 2"); }));
  ASSERT_EQ(a.net.Players().size(), 2u);
  EXPECT_EQ(a.net.Player(2)->nickname, "Bob");
  EXPECT_EQ(b.net.Player(1)->nickname, "Ann");

  // Join-or-create makes the room when missing, joins it when present.
  ASSERT_TRUE(c.net.JoinOrCreateRoom("ROOM2", TwoPlayers()));
  ASSERT_TRUE(PumpUntil([&] { return c.net.InRoom(); }));
  EXPECT_TRUE(c.Has("created_room"));
  ASSERT_TRUE(b.net.LeaveRoom());
  // Both are awaited, so the next join starts from ConnectedToMaster and not in the middle of
  // leaving.
  ASSERT_TRUE(PumpUntil([&] { return b.Has("left_room") && b.net.State() == NetState::ConnectedToMaster; }));
  ASSERT_TRUE(b.net.JoinOrCreateRoom("ROOM2", TwoPlayers()));
  ASSERT_TRUE(PumpUntil([&] { return b.net.InRoom(); }));
  EXPECT_EQ(b.net.Room()->name, "ROOM2");
  EXPECT_EQ(b.Count("created_room"), 0);
  EXPECT_TRUE(PumpUntil([&] { return a.Has("left 2"); }));
}

TEST_F(RoomServerTest, RefusedJoinsCarryTheirCodeAndMessage) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  TestClient& c = Connect("Cid");
  Create(a, "FULL", TwoPlayers());
  Join(b, "FULL");
  NetRoomOptions closed = TwoPlayers();
  closed.is_open = false;
  TestClient& d = Connect("Dee");
  Create(d, "SHUT", closed);

  struct Case {
    const char* what;
    std::function<bool()> request;
    NetErrorCode code;
    const char* message;
    const char* event;
  } cases[] = {
      {"full room", [&] { return c.net.JoinRoom("FULL"); }, NetErrorCode::RoomFull, "Room full", "join_failed"},
      {"closed room", [&] { return c.net.JoinRoom("SHUT"); }, NetErrorCode::RoomClosed, "Room closed", "join_failed"},
      {"unknown name", [&] { return c.net.JoinRoom("NOPE"); }, NetErrorCode::RoomNotFound, "Room does not exist",
       "join_failed"},
      {"existing name", [&] { return c.net.CreateRoom("FULL", TwoPlayers()); }, NetErrorCode::RoomExists,
       "A room with that name already exists", "create_failed"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.events.clear();
    ASSERT_TRUE(k.request());
    ASSERT_TRUE(PumpUntil([&] { return !c.events.empty(); }));
    EXPECT_EQ(c.events[0], std::string(k.event) + " " + std::to_string(int(k.code)));
    EXPECT_EQ(c.fail_message, k.message);
    EXPECT_EQ(c.net.State(), NetState::ConnectedToMaster);
    EXPECT_FALSE(c.net.InRoom());
  }
  EXPECT_EQ(server_->Refused("room_full"), 1u);
  EXPECT_EQ(server_->Refused("room_closed"), 1u);
}

TEST_F(RoomServerTest, LobbyListsOnlyVisibleOpenRooms) {
  TestClient& watcher = Connect("Watcher");
  ASSERT_TRUE(watcher.net.JoinLobby());
  // Waits for a first list to arrive; an empty `rooms` would otherwise only show that nothing had
  // been received.
  ASSERT_TRUE(PumpUntil([&] { return watcher.net.InLobby() && watcher.room_list_updates > 0; }));
  EXPECT_TRUE(watcher.rooms.empty());

  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  TestClient& c = Connect("Cid");
  NetRoomOptions hidden = TwoPlayers();
  hidden.is_visible = false;
  NetRoomOptions shown = TwoPlayers();
  // Not named in lobby_properties, so the list must leave it out while "level" is shown.
  shown.properties["secret"] = NetValue("not listed");
  Create(a, "HIDDEN", hidden);
  Create(b, "SHOWN", shown);
  Create(c, "LATER", TwoPlayers());
  auto names = [&] {
    std::vector<std::string> n;
    for (const NetRoomInfo& r : watcher.rooms) n.push_back(r.name);
    return n;
  };
  // The list is ordered by name, not by creation: LATER was made after SHOWN but comes first,
  // which puts SHOWN at index 1.
  ASSERT_TRUE(PumpUntil([&] { return names() == std::vector<std::string>{"LATER", "SHOWN"}; })) << names().size();
  const NetRoomInfo& info = watcher.rooms[1];
  EXPECT_EQ(info.player_count, 1);
  EXPECT_EQ(info.max_players, 2);
  EXPECT_EQ(info.properties, (NetProps{{"level", NetValue(1)}}));  // lobby-listed keys only
  // The totals count the hidden room as well, and only players in rooms: four clients are
  // connected, three of them in a room.
  EXPECT_TRUE(PumpUntil([&] { return watcher.stats_rooms == 3 && watcher.stats_players == 3; }));

  // Closing or hiding a room takes it off the list.
  ASSERT_TRUE(c.net.SetRoomOpen(false));
  ASSERT_TRUE(b.net.SetRoomVisible(false));
  EXPECT_TRUE(PumpUntil([&] { return watcher.rooms.empty(); }));
  // A hidden room is still joined by its name, which takes the player out of the lobby.
  Join(watcher, "HIDDEN");
  EXPECT_TRUE(watcher.Has("left_lobby"));
  EXPECT_FALSE(watcher.net.InLobby());
}

TEST_F(RoomServerTest, PropertiesReachEveryMemberWithOnlyTheChangedKeys) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  Create(a, "PROPS", TwoPlayers());
  ASSERT_TRUE(a.net.SetLocalPlayerProperties({{"isready", NetValue(true)}}));
  ASSERT_TRUE(a.net.SetRoomProperties({{"WhiteTeamCount", NetValue(20)}}));
  // Both writes go out in order, so this echo shows that the server has them before Bob joins.
  ASSERT_TRUE(PumpUntil([&] { return a.Has("room_props WhiteTeamCount=20"); }));
  Join(b, "PROPS");
  // Written before the join: already in the records the joiner receives.
  EXPECT_EQ(b.net.Room()->options.properties.at("WhiteTeamCount"), NetValue(20));
  EXPECT_EQ(b.net.Player(1)->properties.at("isready"), NetValue(true));

  a.events.clear();
  b.events.clear();
  ASSERT_TRUE(b.net.SetRoomProperties({{"BlackTeamCount", NetValue(10)}, {"StartTimeStamp", NetValue(12.5)}}));
  ASSERT_TRUE(b.net.SetLocalPlayerProperties({{"PlayerImg", NetValue(3)}}));
  for (TestClient* c : {&a, &b}) {
    // The room write was sent first, so once the player's change has arrived the room's has too
    // and needs no wait of its own.
    ASSERT_TRUE(PumpUntil([&] { return c->Has("player_props 2 PlayerImg=3"); }));
    EXPECT_TRUE(c->Has("room_props BlackTeamCount=10,StartTimeStamp=12.5"));  // the writer included
    EXPECT_EQ(c->net.Room()->options.properties.size(), 4u);  // with "level" and "WhiteTeamCount"
    EXPECT_EQ(c->net.Player(2)->properties.at("PlayerImg"), NetValue(3));
  }
  // A nil value removes the key.
  ASSERT_TRUE(a.net.SetRoomProperties({{"WhiteTeamCount", NetValue()}}));
  ASSERT_TRUE(PumpUntil([&] { return b.Has("room_props WhiteTeamCount=nil"); }));
  EXPECT_EQ(b.net.Room()->options.properties.count("WhiteTeamCount"), 0u);
}

TEST_F(RoomServerTest, PlayerCannotWriteAnotherPlayersProperties) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  Create(a, "MINE", TwoPlayers());
  Join(b, "MINE");
  ASSERT_TRUE(b.net.SetPlayerProperties(1, {{"isready", NetValue(false)}}));
  ASSERT_TRUE(PumpUntil([&] { return b.Has("op_failed " + std::to_string(int(NetErrorCode::NotAllowed))); }));
  Settle();
  EXPECT_EQ(a.net.Player(1)->properties.count("isready"), 0u);
  // rfind at position 0 matches a prefix, so a player_props event for any actor or key on either
  // client would fail the test.
  for (TestClient* c : {&a, &b})
    for (const std::string& e : c->events) EXPECT_EQ(e.rfind("player_props", 0), std::string::npos) << e;
  EXPECT_EQ(server_->Refused("not_owner"), 1u);
}

TEST_F(RoomServerTest, MasterPassesToLowestActiveActorOnLeaveAndInactivity) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  TestClient& c = Connect("Cid");
  NetRoomOptions o = TwoPlayers();
  o.max_players = 3;
  // Long enough for actor 1's slot to last through the test; otherwise it would not be there to be
  // passed over in the second handover.
  o.player_ttl_ms = 60000;
  Create(a, "MASTER", o);
  Join(b, "MASTER");
  Join(c, "MASTER");
  // The master turns inactive: actor 2 takes over.
  ASSERT_TRUE(a.net.LeaveRoom(true));
  ASSERT_TRUE(PumpUntil([&] { return c.Has("master 2") && b.Has("master 2"); }));
  EXPECT_TRUE(c.Has("left 1 inactive"));
  EXPECT_TRUE(b.net.IsMasterClient());
  EXPECT_FALSE(c.net.Player(1)->active);
  // The new master leaves for good: actor 3 (the only active one) takes over, not inactive 1.
  ASSERT_TRUE(b.net.LeaveRoom(false));
  ASSERT_TRUE(PumpUntil([&] { return c.Has("master 3"); }));
  // Events are compared whole: "left 2" means gone for good, while a held slot reads "left 1
  // inactive".
  EXPECT_TRUE(c.Has("left 2"));
  EXPECT_EQ(c.net.Player(2), nullptr);
  EXPECT_TRUE(c.net.IsMasterClient());
}

TEST_F(RoomServerTest, OnlyTheMasterKicksOrHandsOnTheRole) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  Create(a, "KICK", TwoPlayers());
  Join(b, "KICK");
  std::string not_allowed = "op_failed " + std::to_string(int(NetErrorCode::NotAllowed));
  ASSERT_TRUE(b.net.CloseConnection(1));
  ASSERT_TRUE(b.net.SetMasterClient(2));
  // Both requests are answered in order, so the message kept from the last failure belongs to
  // SetMasterClient.
  ASSERT_TRUE(PumpUntil([&] { return b.Count(not_allowed) == 2; }));
  EXPECT_EQ(b.fail_message, "Only the master client can hand on the master role");
  Settle();
  EXPECT_TRUE(a.net.InRoom());
  EXPECT_TRUE(a.net.IsMasterClient());
  EXPECT_EQ(server_->Refused("not_master"), 2u);

  ASSERT_TRUE(a.net.SetMasterClient(2));
  ASSERT_TRUE(PumpUntil([&] { return a.Has("master 2") && b.Has("master 2"); }));
  ASSERT_TRUE(b.net.CloseConnection(1));
  ASSERT_TRUE(PumpUntil([&] { return a.cause == NetDisconnectCause::Kicked && b.Has("left 1"); }));
  EXPECT_FALSE(a.net.InRoom());
  EXPECT_EQ(b.net.Players().size(), 1u);
}

TEST_F(RoomServerTest, InactivePlayerRejoinsWithinItsTimeToLiveAndIsRemovedAfter) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  NetRoomOptions o = TwoPlayers();
  // Runs in real time, so everything from the leave to the rejoin, the refused join included, has
  // to fit into 400 ms.
  o.player_ttl_ms = 400;
  Create(a, "TTL", o);
  Join(b, "TTL");
  ASSERT_TRUE(b.net.SetLocalPlayerProperties({{"PlayerActive", NetValue(true)}}));
  ASSERT_TRUE(PumpUntil([&] { return a.Has("player_props 2 PlayerActive=true"); }));

  ASSERT_TRUE(b.net.LeaveRoom(true));
  ASSERT_TRUE(PumpUntil([&] { return a.Has("left 2 inactive") && b.net.State() == NetState::ConnectedToMaster; }));
  EXPECT_FALSE(a.net.Player(2)->active);
  // Players() leaves the inactive member out, while Player(2) still finds it.
  EXPECT_EQ(a.net.Players().size(), 1u);
  // The slot counts against the room's size while it waits.
  TestClient& c = Connect("Cid");
  ASSERT_TRUE(c.net.JoinRoom("TTL"));
  ASSERT_TRUE(PumpUntil([&] { return c.Has("join_failed " + std::to_string(int(NetErrorCode::RoomFull))); }));

  ASSERT_TRUE(b.net.RejoinRoom("TTL"));
  ASSERT_TRUE(PumpUntil([&] { return b.net.InRoom() && a.Has("entered 2"); }));
  EXPECT_EQ(b.Actor(), 2);
  EXPECT_EQ(b.net.LocalPlayer()->properties.at("PlayerActive"), NetValue(true));  // kept its properties
  EXPECT_TRUE(a.net.Player(2)->active);

  // A dropped connection also leaves an inactive slot; past the time to live it is gone.
  b.net.Disconnect();
  // The second of its kind: the first came from LeaveRoom(true) above, and the list was not
  // cleared since.
  ASSERT_TRUE(PumpUntil([&] { return a.Count("left 2 inactive") == 2; }));
  ASSERT_TRUE(PumpUntil([&] { return a.Has("left 2"); }, 3));
  EXPECT_EQ(a.net.Player(2), nullptr);
  ASSERT_TRUE(b.net.Connect("127.0.0.1", Port(), "Bob", "1.0"));
  ASSERT_TRUE(PumpUntil([&] { return b.connected; }));
  // Cleared after reconnecting, so the first event is the answer to the rejoin. The client still
  // sends the request; it is the server that refuses.
  b.events.clear();
  ASSERT_TRUE(b.net.RejoinRoom("TTL"));
  ASSERT_TRUE(PumpUntil([&] { return !b.events.empty(); }));
  EXPECT_EQ(b.events[0], "join_failed " + std::to_string(int(NetErrorCode::RejoinRefused)));
}

TEST_F(RoomServerTest, RejoinNeedsTheSlotsOwnToken) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  NetRoomOptions o = TwoPlayers();
  o.player_ttl_ms = 60000;
  Create(a, "SEAT", o);
  Join(b, "SEAT");
  ASSERT_TRUE(b.net.LeaveRoom(true));
  ASSERT_TRUE(PumpUntil([&] { return a.Has("left 2 inactive"); }));
  // Another client that never held the seat has no token for it.
  TestClient& m = Connect("Mallory");
  // False already at the call: without a token no request goes out, and the state stays as it was.
  EXPECT_FALSE(m.net.RejoinRoom("SEAT"));
  EXPECT_EQ(m.net.State(), NetState::ConnectedToMaster);
}

TEST_F(RoomServerTest, FailedJoinsAreLimitedPerConnection) {
  TestClient& a = Connect("Guesser");
  int limit = int(RoomServerConfig{}.failed_joins_per_connection);
  std::string not_found = "join_failed " + std::to_string(int(NetErrorCode::RoomNotFound));
  std::string limited = "join_failed " + std::to_string(int(NetErrorCode::TooManyFailedJoins));
  for (int i = 0; i < limit + 3; ++i) {
    ASSERT_TRUE(a.net.JoinRoom("GUESS" + std::to_string(i)));
    ASSERT_TRUE(PumpUntil([&] { return int(a.events.size()) == i + 2; }));  // "connected" + one per try
  }
  EXPECT_EQ(a.Count(not_found), limit);
  EXPECT_EQ(a.Count(limited), 3);
  EXPECT_EQ(server_->Refused("join_limit"), 3u);
  // Even a room that exists is out of reach until the budget refills.
  TestClient& b = Connect("Owner");
  Create(b, "REAL", TwoPlayers());
  // The budget is checked before the room, so an existing name gets the same code as a wrong one.
  ASSERT_TRUE(a.net.JoinRoom("REAL"));
  ASSERT_TRUE(PumpUntil([&] { return a.Count(limited) == 4; }));
  EXPECT_FALSE(a.net.InRoom());
}

class AddressLimitTest : public ServerTest {
  RoomServerConfig Config() override {
    RoomServerConfig c = ServerTest::Config();
    // Three connections with three tries each stay under 4 apiece, but their 9 tries exceed the
    // address's 6. A refill of 0.01 a second gives back one in 100 seconds, so none returns during
    // the test.
    c.failed_joins_per_connection = 4;
    c.failed_joins_per_address = 6;
    c.failed_join_refill_per_second = 0.01;
    return c;
  }
};

TEST_F(AddressLimitTest, FreshConnectionsFromOneAddressShareTheBudget) {
  int failures = 0;
  for (int k = 0; k < 3; ++k) {
    TestClient& c = Connect("Guesser" + std::to_string(k));
    for (int i = 0; i < 3; ++i) {
      size_t before = c.events.size();
      ASSERT_TRUE(c.net.JoinRoom("X" + std::to_string(k * 10 + i)));
      ASSERT_TRUE(PumpUntil([&] { return c.events.size() > before; }));
      // fail_code is that of the latest answer, so this counts the tries that were really looked
      // up: three each for the first two clients, none for the third.
      if (c.fail_code == int32_t(NetErrorCode::RoomNotFound)) failures++;
    }
  }
  EXPECT_EQ(failures, 6);  // the address's budget, although no connection reached its own
  EXPECT_EQ(server_->Refused("join_limit"), 3u);
}

TEST_F(RoomServerTest, ServerTimeAgreesAcrossClients) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  PumpFor(0.4);  // a few time samples each
  // Both are read without a pump in between, so their difference is that of the two estimates, not
  // of time passing.
  double ta = a.net.ServerTime();
  double tb = b.net.ServerTime();
  EXPECT_GT(ta, 0);
  EXPECT_NEAR(ta, tb, 0.005);
}

TEST_F(RoomServerTest, EmptyRoomIsGoneAfterItsTimeToLive) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  NetRoomOptions o = TwoPlayers();
  o.empty_room_ttl_ms = 0;
  Create(a, "GONE", o);
  ASSERT_TRUE(a.net.LeaveRoom());
  ASSERT_TRUE(PumpUntil([&] { return a.net.State() == NetState::ConnectedToMaster; }));
  // The client may be out before the room is gone. Creating it again at once could meet the old
  // one and fail with RoomExists.
  ASSERT_TRUE(PumpUntil([&] { return server_->Stats().rooms == 0; }));
  ASSERT_TRUE(b.net.CreateRoom("GONE", o));  // the name is free again
  EXPECT_TRUE(PumpUntil([&] { return b.net.InRoom(); }));
}

// UDP sockets bound to `port` on this machine, from the kernel's table.
int SocketsOnPort(uint16_t port) {
  // Linux only: without this file nothing is read and the count is 0.
  std::ifstream in("/proc/net/udp");
  std::string line;
  std::getline(in, line);  // the heading
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string slot, local;
    f >> slot >> local;
    unsigned p = 0;
    // The field is hexadecimal, address before the colon and port after it. %*x skips the address
    // without counting it, so 1 means that the port was read; an ending of 1F90 is port 8080.
    if (std::sscanf(local.c_str(), "%*x:%x", &p) == 1 && p == port) n++;
  }
  return n;
}

// Past one ENet host's 4095 peers the server listens through two sockets on one port; the
// param is its pacing (0: none).
class SharedPortTest : public ServerTest, public ::testing::WithParamInterface<int> {
  RoomServerConfig Config() override {
    RoomServerConfig c = ServerTest::Config();
    // One more than a single host takes, the smallest number that needs a second socket.
    c.max_peers = 4096;
    // Six rooms of two players use this up exactly, so the next client is the first one over.
    c.max_connections_per_address = 12;
    c.batch_us = GetParam();
    return c;
  }
};

TEST_P(SharedPortTest, ClientsOnEitherSocketPlayTogetherAndShareTheAddressLimit) {
  // With one socket the rest could pass as well and would prove nothing about sharing.
  ASSERT_EQ(SocketsOnPort(Port()), 2);
  // Twelve clients: the kernel spreads them over both sockets by their source ports, so some
  // of the six rooms have a player on each.
  std::vector<int32_t> got[6];
  for (int r = 0; r < 6; ++r) {
    TestClient& a = Connect("A" + std::to_string(r));
    TestClient& b = Connect("B" + std::to_string(r));
    NetRoomOptions o;
    o.max_players = 2;
    Create(a, "PAIR" + std::to_string(r), o);
    Join(b, "PAIR" + std::to_string(r));
    // `r` is copied because the callback runs after its loop has ended; `got` must outlive the
    // pumping below. The second callback stays null, as this view only takes calls.
    b.net.RegisterView(1, NetView{[&got, r](const std::string&, const NetArray& args, const NetCallInfo&) {
                                    got[r].push_back(args.at(0).Or<int32_t>(-1));
                                  }, nullptr});
  }
  // Clients were added in pairs, A before B, so index 2 * r is the creator of room r: 0, 2, 4 and
  // so on.
  for (int r = 0; r < 6; ++r)
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(clients_[size_t(2 * r)]->net.Rpc(1, "Ping", NetTarget::Others, {NetValue(i)}));
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(std::begin(got), std::end(got), [](const auto& g) { return g.size() == 3; });
  }));
  for (const auto& g : got) EXPECT_EQ(g, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(server_->Stats().players, 12u);

  // The address holds its twelve across both sockets: a thirteenth is not let in, wherever
  // the kernel sends it, while another address still is.
  clients_.push_back(std::make_unique<TestClient>());
  TestClient& over = *clients_.back();
  // Connect returning true only means that the attempt has begun. A refusal shows as no
  // connection, so the test waits a fixed time instead of for an event.
  ASSERT_TRUE(over.net.Connect("127.0.0.1", Port(), "Over", "1.0"));
  PumpFor(0.5);
  EXPECT_FALSE(over.connected);
  // At least one, since ENet repeats a connect request that gets no answer.
  EXPECT_GE(server_->Dropped("connect_over_address_share"), 1u);
  TestClient& other = Connect("Other", "1.0", "127.0.0.2");
  EXPECT_TRUE(other.connected);
}

// Runs the test once with batch_us at 0, no pacing, and once at 250, so both settings meet the two
// sockets.
INSTANTIATE_TEST_SUITE_P(Pacing, SharedPortTest, ::testing::Values(0, 250));

// ENet is shown only a host's slots up to the highest one taken and a spare (here 32 of 256):
// a burst past the spare still gets in, and the last connections left in high slots, after
// the rest went, are still heard.
class SlotSpareTest : public ServerTest {
  RoomServerConfig Config() override {
    RoomServerConfig c = ServerTest::Config();
    c.max_peers = 256;
    c.max_connections_per_address = 256;
    c.max_connections_per_range = 256;
    c.half_open_share = 1;
    return c;
  }
};

TEST_F(SlotSpareTest, ABurstPastTheSpareGetsInAndTheLastInHighSlotsAreStillHeard) {
  for (int i = 0; i < 100; ++i) raws_.push_back(std::make_unique<RawPeer>(Port()));
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(raws_.begin(), raws_.end(), [](const auto& r) { return r->connected; });
  })) << server_->Stats().connections << " of 100 connected";
  for (int i = 0; i < 90; ++i) enet_peer_disconnect_now(raws_[size_t(i)]->peer, 0);
  raws_.erase(raws_.begin(), raws_.begin() + 90);
  ASSERT_TRUE(PumpUntil([&] { return server_->Stats().connections == 10; }));
  PumpFor(0.2);  // several recounts of the slots
  const NetMessage hello = HelloMessage("");
  for (auto& r : raws_) r->Send(hello);
  EXPECT_TRUE(PumpUntil([&] {
    return std::all_of(raws_.begin(), raws_.end(), [](const auto& r) { return r->Got(NetMsg::Welcome); });
  }));
}

}  // namespace carrom
