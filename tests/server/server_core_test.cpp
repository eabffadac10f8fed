// The request handling's budgets, memory and lobby, on a clock the test moves.
#include <malloc.h>

#include "core_harness.h"

namespace carrom {

TEST_F(CoreTest, FailedJoinsRefillAtTheConfiguredRateForConnectionAndAddress) {
  cfg_.failed_joins_per_connection = 3;
  cfg_.failed_joins_per_address = 4;
  cfg_.failed_join_refill_per_second = 1;
  Start();
  Conn* a = Peer(1);
  Conn* b = Peer(1);
  auto miss = [&](Conn* c, const std::string& name) {
    Join(c, NetMsg::JoinRoom, name);
    return LastJoinAnswer(c);
  };
  const int32_t kNotFound = int32_t(NetErrorCode::RoomNotFound), kLimited = int32_t(NetErrorCode::TooManyFailedJoins);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(miss(a, "A" + std::to_string(i)), kNotFound);
  EXPECT_EQ(miss(a, "A9"), kLimited);     // the connection's own burst
  EXPECT_EQ(miss(b, "B0"), kNotFound);    // the address's fourth
  EXPECT_EQ(miss(b, "B1"), kLimited);     // the address's burst
  Advance(1.5);                           // one token back in every bucket, no more
  EXPECT_EQ(miss(b, "B2"), kNotFound);
  EXPECT_EQ(miss(b, "B3"), kLimited);
  EXPECT_EQ(miss(a, "A10"), kLimited);    // its own bucket refilled, the address's is spent
  Advance(3.2);
  EXPECT_EQ(miss(a, "A11"), kNotFound);
}

TEST_F(CoreTest, ConnectionsOutOfAnyRoomThatAskForNothingAreDropped) {
  cfg_.lobby_idle_timeout_ms = 2000;
  Start();
  Conn* silent = Peer(1);
  Conn* asking = Peer(2);
  Conn* playing = Peer(3);
  Conn* left = Peer(4);
  Join(playing, NetMsg::CreateRoom, "PLAY");
  Join(left, NetMsg::CreateRoom, "LEFT");
  Advance(1.5);
  Join(asking, NetMsg::JoinRoom, "NONE");  // a request, even a failed one
  Leave(left);                              // its time out of a room starts now
  Advance(1.0);
  auto dropped = [&](const Conn* c) {
    return std::any_of(t_.closed.begin(), t_.closed.end(), [&](const auto& d) { return d.first == c; });
  };
  EXPECT_TRUE(dropped(silent));
  EXPECT_FALSE(dropped(asking));
  EXPECT_FALSE(dropped(left));
  Advance(1.2);
  EXPECT_TRUE(dropped(asking));
  EXPECT_TRUE(dropped(left));
  Advance(10);
  EXPECT_FALSE(dropped(playing));
  EXPECT_EQ(core_->dropped[kDropLobbyIdle], 3u);
}

TEST_F(CoreTest, AFullRoomTableReclaimsTheRoomThatWaitedLongestForASecondPlayer) {
  cfg_.max_rooms = 3;
  cfg_.reclaim_waiting_after_ms = 1000;
  Start();
  NetRoomOptions lasting;
  lasting.empty_room_ttl_ms = 60000;
  Conn* waiter = Peer(1);
  Conn* leaver = Peer(2);
  Conn* pair[2] = {Peer(3), Peer(4)};
  Join(leaver, NetMsg::CreateRoom, "EMPTY", lasting);
  Leave(leaver);  // empty first: it has waited longest
  Advance(0.5);
  Join(waiter, NetMsg::CreateRoom, "ALONE");
  Join(pair[0], NetMsg::CreateRoom, "PAIR");
  Join(pair[1], NetMsg::JoinRoom, "PAIR");
  Conn* late = Peer(5);
  const int32_t kFull = int32_t(NetErrorCode::ServerFull);
  Join(late, NetMsg::CreateRoom, "NEW1");
  EXPECT_EQ(LastJoinAnswer(late), kFull);  // no room has waited long enough
  EXPECT_NE(t_.Last(late, NetMsg::OpFailed)->text.find("full"), std::string::npos);
  Advance(1.0);
  Join(late, NetMsg::CreateRoom, "NEW1");
  EXPECT_EQ(LastJoinAnswer(late), 0);
  EXPECT_FALSE(core_->Rooms().count("1.0\nEMPTY"));
  Conn* later = Peer(6);
  Join(later, NetMsg::CreateRoom, "NEW2");
  EXPECT_EQ(LastJoinAnswer(later), 0);
  EXPECT_FALSE(core_->Rooms().count("1.0\nALONE"));
  EXPECT_EQ(t_.Count(waiter, NetMsg::LeftRoom), 1);  // told it is out
  EXPECT_EQ(waiter->room, nullptr);
  Conn* last = Peer(7);
  Join(last, NetMsg::CreateRoom, "NEW3");  // NEW1 and NEW2 are young, PAIR has its two
  EXPECT_EQ(LastJoinAnswer(last), kFull);
  EXPECT_TRUE(core_->Rooms().count("1.0\nPAIR"));
  EXPECT_EQ(core_->dropped[kDropRoomReclaimed], 2u);
}

TEST_F(CoreTest, RoomsFromOneAddressRangeAreLimitedTogether) {
  cfg_.live_rooms_per_range = 3;
  cfg_.rooms_created_per_range = 5;
  cfg_.range_create_refill_per_second = 0.1;
  Start();
  NetRoomOptions lasting;
  lasting.empty_room_ttl_ms = 60000;
  int next = 0;
  // Every room from another address of one /24; the next /24 is apart.
  auto create = [&](const char* address, NetRoomOptions o) {
    Conn* c = Peer(inet_addr(address));
    Join(c, NetMsg::CreateRoom, "R" + std::to_string(next++), o);
    int32_t answer = LastJoinAnswer(c);
    Leave(c);
    Advance(0.02);  // a room left empty with no time to live goes at the next sweep
    return answer;
  };
  const int32_t kFull = int32_t(NetErrorCode::ServerFull);
  for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) EXPECT_EQ(create(a, lasting), 0) << a;
  EXPECT_EQ(create("10.0.0.4", lasting), kFull);  // three live rooms
  EXPECT_EQ(create("10.0.1.4", lasting), 0);
  EXPECT_EQ(core_->refused[kRangeCreateLimit], 1u);
  Advance(61);  // the rooms are gone, and the burst of five is whole again
  for (int i = 0; i < 5; ++i) EXPECT_EQ(create(i % 2 ? "10.0.0.20" : "10.0.0.21", {}), 0) << i;
  EXPECT_EQ(create("10.0.0.22", {}), kFull);
  EXPECT_EQ(core_->refused[kRangeCreateLimit], 2u);
}

TEST_F(CoreTest, ARoomCountsTowardItsCreatorWhileItLives) {
  cfg_.live_rooms_per_connection = 2;
  cfg_.live_rooms_per_address = 3;
  Start();
  NetRoomOptions lasting;
  lasting.empty_room_ttl_ms = 1000;
  Conn* a = Peer(1);
  Conn* b = Peer(1);
  const int32_t kFull = int32_t(NetErrorCode::ServerFull);
  struct Step {
    Conn* who;
    const char* room;
    int32_t answer;
  } steps[] = {{a, "A1", 0}, {a, "A2", 0}, {a, "A3", kFull}, {b, "B1", 0}, {b, "B2", kFull}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.room);
    Join(s.who, NetMsg::CreateRoom, s.room, lasting);
    EXPECT_EQ(LastJoinAnswer(s.who), s.answer);
    if (s.answer == 0) Leave(s.who);
  }
  EXPECT_EQ(core_->Rooms().size(), 3u);
  Advance(1.2);  // the empty rooms end, and their shares with them
  EXPECT_EQ(core_->Rooms().size(), 0u);
  Join(b, NetMsg::CreateRoom, "B2", lasting);
  EXPECT_EQ(LastJoinAnswer(b), 0);
  EXPECT_EQ(core_->Limits().Address(1)->live_rooms, 1u);
}

TEST_F(CoreTest, FullRoomMemoryIsASmallMultipleOfItsByteLimits) {
  Start();
  t_.keep = false;
  // The cheapest values there are, one byte each on the wire, as many as the limits let in.
  auto fill = [&](Conn* c, bool room, int32_t actor) {
    for (int k = 0; k < 64; ++k) {
      NetMessage m;
      m.type = room ? NetMsg::SetRoomProps : NetMsg::SetPlayerProps;
      m.actor = actor;
      m.flag = m.flag2 = -1;
      m.props = {{"k" + std::to_string(k), NetValue(NetArray(100, NetValue(int32_t(1))))}};
      Request(c, m);
    }
  };
  const int kRooms = 40;
  struct mallinfo2 before = mallinfo2();
  for (int r = 0; r < kRooms; ++r) {
    for (int p = 0; p < cfg_.max_players_cap; ++p) {
      Conn* c = Peer(uint32_t(100 + r * 32 + p));
      Join(c, p == 0 ? NetMsg::CreateRoom : NetMsg::JoinRoom, "R" + std::to_string(r));
      if (p == 0) fill(c, true, 0);
      fill(c, false, c->actor);
    }
  }
  struct mallinfo2 after = mallinfo2();
  if (after.uordblks == 0) GTEST_SKIP() << "this allocator reports no heap figures (a sanitizer's)";
  double per_room = double(after.uordblks - before.uordblks) / kRooms;
  double byte_limits = double(cfg_.max_room_props_bytes + size_t(cfg_.max_players_cap) * cfg_.max_player_props_bytes);
  std::printf("memory per full room: %.0f bytes, %.1f times its byte limits of %.0f\n", per_room,
              per_room / byte_limits, byte_limits);
  const Room& room = *core_->Rooms().begin()->second;
  EXPECT_EQ(int32_t(room.members.size()), cfg_.max_players_cap);
  EXPECT_GE(CountValues(room.options.properties), cfg_.max_room_values - 101);  // filled up to the bound
  EXPECT_LE(per_room, 8 * byte_limits);
}

TEST_F(CoreTest, LobbyListGoesOutOnlyWhenAListedEntryChanges) {
  Start();
  Conn* owner = Peer(1);
  Conn* hidden_owner = Peer(2);
  NetRoomOptions o;
  o.properties = {{"level", NetValue(1)}, {"score", NetValue(0)}};
  o.lobby_properties = {"level"};
  Join(owner, NetMsg::CreateRoom, "SHOWN", o);
  o.is_visible = false;
  Join(hidden_owner, NetMsg::CreateRoom, "HIDDEN", o);
  Advance(0.2);
  Conn* same[2] = {Peer(3), Peer(4)};
  Conn* other = Peer(5, "2.0");
  NetMessage lobby;
  lobby.type = NetMsg::JoinLobby;
  for (Conn* c : {same[0], same[1], other}) Request(c, lobby);
  Advance(0.5);
  auto lists = [&](const Conn* c) { return t_.Count(c, NetMsg::RoomList); };
  ASSERT_EQ(lists(same[0]), 1);  // on joining the lobby
  uint64_t built = core_->LobbyState().lists_built;

  for (int i = 0; i < 10; ++i) {
    SetRoomProps(owner, {{"score", NetValue(i + 1)}});  // not listed
    SetRoomProps(hidden_owner, {{"level", NetValue(i + 1)}});  // not visible
    Advance(0.15);
  }
  EXPECT_EQ(lists(same[0]), 1);
  EXPECT_EQ(lists(other), 1);
  EXPECT_EQ(core_->LobbyState().lists_built, built);

  SetRoomProps(owner, {{"level", NetValue(7)}});
  Join(Peer(6), NetMsg::JoinRoom, "SHOWN");  // and its player count, in the same push
  Advance(0.3);
  for (Conn* c : same) {
    EXPECT_EQ(lists(c), 2);
    const NetMessage* l = t_.Last(c, NetMsg::RoomList);
    ASSERT_EQ(l->rooms.size(), 1u);
    EXPECT_EQ(l->rooms[0].properties.at("level"), NetValue(7));
    EXPECT_EQ(l->rooms[0].player_count, 2);
  }
  EXPECT_EQ(lists(other), 1);  // another version's list did not change
  EXPECT_EQ(core_->LobbyState().lists_built, built + 1);  // once for both of its clients
}

// New rooms: sent away only from a node that reported clearly more load than another, spread
// over the others as this node sends them, never to a draining node.
TEST(PlaceRoomTest, SpreadsRoomsOfABusyNodeAndLeavesABalancedFleetAlone) {
  using Node = RoomDirectory::Node;
  auto node = [](const std::string& id, uint64_t load, bool draining = false) {
    return Node{id, id + ":1", load, 0, 0, draining, ""};
  };
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    uint64_t own_now;
    bool draining;
    int want;
  } cases[] = {
      // Everyone took the same burst: the reports agree however far this node has grown since.
      {"balanced reports", {node("me", 300), node("b", 298), node("c", 301)}, 3000, false, -1},
      {"another much lighter", {node("me", 300), node("b", 40), node("c", 20)}, 300, false, 2},
      {"within the margin", {node("me", 30), node("b", 25)}, 30, false, -1},
      {"the lighter one drains", {node("me", 300), node("b", 0, true)}, 300, false, -1},
      {"this one drains", {node("me", 0), node("b", 500), node("c", 900)}, 0, true, 1},
      {"alone", {node("me", 900)}, 900, true, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceRoom(c.nodes, "me", c.own_now, {}, c.draining), c.want) << c.what;

  // One busy node among idle ones: what it sends counts against the receivers and itself, so
  // the rooms go round the others and stop once the loads meet.
  std::vector<Node> fleet = {node("me", 1200), node("b", 0), node("c", 0), node("d", 0)};
  std::map<std::string, uint64_t> placed;
  int sent = 0;
  for (int i = 0; i < 1000; ++i) {
    int to = PlaceRoom(fleet, "me", 1200, placed, false);
    if (to < 0) continue;
    placed[fleet[size_t(to)].id] += 3;
    sent++;
  }
  EXPECT_GT(sent, 250);
  EXPECT_LT(sent, 320);  // about three quarters of its 1200 moved, in rooms of 3
  for (const char* id : {"b", "c", "d"}) EXPECT_NEAR(double(placed[id]), 300.0, 12.0) << id;
}

}  // namespace carrom
