// Remote calls, networked entities and streams between clients of one room.
#include "server_harness.h"

namespace carrom {

namespace {

// Plays the game's part: builds an "entity" per instantiation with a fixed number of views per
// template, and records calls and stream values per view.
struct World {
  // Grows by one for each factory call on this device, the instantiating client's own included,
  // and shrinks only when a test clears it. Its size counts entities ever built here, not those
  // still alive.
  std::vector<NetInstantiation> spawned;
  std::vector<std::string> calls;                 // "view method args sender"
  std::map<int32_t, std::vector<NetArray>> read;  // stream values read, per view
  std::map<int32_t, int> written;                 // serialisation passes written, per view
  Vec3 striker_pos{1, 2, 0};

  // The callbacks hold a pointer to this World and a copy of the id, so the World must stay in
  // place as long as a client can run them.
  NetView View(int32_t id) {
    NetView v;
    // Wrapping the arguments in one NetValue prints them as a list: view 1001 called with no
    // arguments by actor 1 gives "1001 ResetStriker [] 1".
    v.on_call = [this, id](const std::string& method, const NetArray& args, const NetCallInfo& info) {
      calls.push_back(std::to_string(id) + " " + method + " " + ToString(NetValue(args)) + " " +
                      std::to_string(info.sender));
    };
    // One callback serves both directions. An entry in `written` appears only on a writing pass,
    // so a missing key shows that this device never wrote the view.
    v.on_serialize = [this, id](NetStream& s) {
      if (s.IsWriting()) {
        written[id]++;
        s.Send(NetValue(int32_t(1)));  // a TeamColor
        s.Send(NetValue(striker_pos));
      } else {
        NetArray got;
        while (s.Remaining()) got.push_back(s.Receive());
        read[id].push_back(got);
      }
    };
    return v;
  }
  void Attach(NetClient& net) {
    net.SetFactory([this](const NetInstantiation& inst) {
      spawned.push_back(inst);
      int n = inst.template_name == "PuckParentOnline" ? 3 : 1;  // the set and two pieces
      std::vector<NetView> views;
      // Ids run on from the instantiation's first one: three views from 100 are 100, 101 and 102,
      // which is how a call to `pucks + 2` finds the last piece.
      for (int i = 0; i < n; ++i) views.push_back(View(inst.view_id + i));
      return views;
    });
  }
  bool Called(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

// Registered by hand under the same id on each of the three clients, without an instantiation, and
// below the ids that room objects take.
constexpr int32_t kCoordinatorView = 1;

}  // namespace

// Three connected clients, of which only the first is in the room when a test starts. The others
// join inside the tests, so each test decides what happened before a join. Four places leave one
// for a raw peer.
class RoomCallsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    for (int i = 0; i < 3; ++i) {
      TestClient& c = Connect("P" + std::to_string(i + 1));
      // Factory and scene view go in before any room is entered, because a join can deliver cached
      // instantiations and calls straight away.
      worlds_[i].Attach(c.net);
      c.net.RegisterView(kCoordinatorView, worlds_[i].View(kCoordinatorView));
      p_[i] = &c;
    }
    NetRoomOptions o;
    o.max_players = 4;
    Create(*p_[0], "CALLS", o);
  }
  TestClient* p_[3] = {};
  World worlds_[3];
};

TEST_F(RoomCallsTest, CallsKeepTheSendersOrderAndTheEchoComesLast) {
  Join(*p_[1], "CALLS");
  Join(*p_[2], "CALLS");
  ASSERT_TRUE(PumpUntil([&] { return p_[0]->Has("entered 3"); }));
  NetClient& a = p_[0]->net;
  ASSERT_TRUE(a.Rpc(kCoordinatorView, "ChangeTurnForReal", NetTarget::All, {NetValue(1)}));
  ASSERT_TRUE(a.Rpc(kCoordinatorView, "GameoverRPC", NetTarget::Others, {NetValue(2)}));
  ASSERT_TRUE(a.Rpc(kCoordinatorView, "StartGameAll", NetTarget::AllViaServer, {}));
  ASSERT_TRUE(a.Rpc(kCoordinatorView, "UpdatePucksActive", NetTarget::All, {NetValue(NetArray{true, false})}));
  // The sender runs calls to all at once, in the call itself.
  EXPECT_EQ(worlds_[0].calls, (std::vector<std::string>{"1 ChangeTurnForReal [1] 1", "1 UpdatePucksActive [[true, false]] 1"}));
  // The sender ends with three: two run locally plus the echo of StartGameAll, as GameoverRPC goes
  // to the others only. The receivers get all four.
  ASSERT_TRUE(PumpUntil([&] { return worlds_[0].calls.size() == 3 && worlds_[2].calls.size() == 4; }));
  EXPECT_EQ(worlds_[0].calls[2], "1 StartGameAll [] 1");  // only on the server's echo
  std::vector<std::string> others = {"1 ChangeTurnForReal [1] 1", "1 GameoverRPC [2] 1", "1 StartGameAll [] 1",
                                     "1 UpdatePucksActive [[true, false]] 1"};
  ASSERT_TRUE(PumpUntil([&] { return worlds_[1].calls.size() == 4; }));
  EXPECT_EQ(worlds_[1].calls, others);
  EXPECT_EQ(worlds_[2].calls, others);

  // Two senders interleaving many calls: each receiver sees each sender's calls in order.
  for (World& w : worlds_) w.calls.clear();
  // Forty A calls go to everybody and forty B calls to all but client 2. Clients 1 and 3 therefore
  // expect 80 each; client 2 gets only the A calls and is left out.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(p_[0]->net.Rpc(kCoordinatorView, "A", NetTarget::AllViaServer, {NetValue(i)}));
    ASSERT_TRUE(p_[1]->net.Rpc(kCoordinatorView, "B", NetTarget::Others, {NetValue(i)}));
    if (i % 8 == 0) PumpFor(0.01);
  }
  ASSERT_TRUE(PumpUntil([&] { return worlds_[2].calls.size() == 80 && worlds_[0].calls.size() == 80; }));
  for (World* w : {&worlds_[0], &worlds_[2]}) {
    int next_a = 0, next_b = 0;
    for (const std::string& c : w->calls) {
      // The prefix test (rfind at position 0) picks the sender's own counter. Any mixture of A and
      // B passes, but a lost, repeated or swapped call breaks its sender's count.
      if (c.rfind("1 A ", 0) == 0) EXPECT_EQ(c, "1 A [" + std::to_string(next_a++) + "] 1");
      else EXPECT_EQ(c, "1 B [" + std::to_string(next_b++) + "] 2");
    }
  }
}

TEST_F(RoomCallsTest, CallArgumentsKeepTheirTypes) {
  Join(*p_[1], "CALLS");
  NetArray args = {NetValue(Vec2{0.5f, -2}), NetValue(7.25f), NetValue(1234.5678901234), NetValue(NetActor{2}),
                   NetValue(NetArray{Vec3{1, 2, 3}, Vec3{-4, 5.5f, 0}}), NetValue("text"), NetValue(false)};
  std::vector<NetArray> got;
  NetView v;
  v.on_call = [&](const std::string&, const NetArray& a, const NetCallInfo&) { got.push_back(a); };
  p_[1]->net.RegisterView(7, v);
  ASSERT_TRUE(p_[0]->net.Rpc(7, "Shoot", NetTarget::Others, args));
  ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got[0], args);
  ASSERT_NE(got[0][2].Get<double>(), nullptr);  // a 64-bit real stays one
  ASSERT_NE(got[0][1].Get<float>(), nullptr);
  EXPECT_EQ(p_[1]->net.Player(got[0][3].Get<NetActor>()->actor)->nickname, "P2");
}

TEST_F(RoomCallsTest, LateJoinerGetsCachedCallsAndEntitiesUntilRemoved) {
  NetClient& a = p_[0]->net;
  // Player entities take ids from their creator's block, so actor 1 gets 1 * 1000 + 1 = 1001 and
  // actor 2 would get 2001.
  int32_t striker = a.Instantiate("PlayerStriker", {0, -3.4375f, 0}, {}, 0, {NetValue(5)});
  int32_t pucks = a.InstantiateRoomObject("PuckParentOnline", {}, {});
  EXPECT_EQ(striker, 1 * kNetViewBlock + 1);
  EXPECT_EQ(pucks, kNetSceneViewLimit);
  ASSERT_EQ(worlds_[0].spawned.size(), 2u);  // built at once on the instantiating device
  // The last argument asks for the call to be cached. ResetStriker and SpawnPenalty reach the late
  // joiner; ColliderON, sent with false, must not.
  ASSERT_TRUE(a.Rpc(striker, "ResetStriker", NetTarget::Others, {}, true));
  ASSERT_TRUE(a.Rpc(pucks + 2, "SpawnPenalty", NetTarget::All, {NetValue(0), NetValue(true)}, true));
  ASSERT_TRUE(a.Rpc(striker, "ColliderON", NetTarget::Others, {}, false));
  // If a join overtook these messages, ColliderON would reach the joiner as a live call and spoil
  // the count.
  a.SendOutgoingCommands();
  Settle();  // all of it at the server before anyone joins

  Join(*p_[1], "CALLS");
  ASSERT_TRUE(PumpUntil([&] { return worlds_[1].calls.size() == 2; })) << ::testing::PrintToString(worlds_[1].calls);
  World& b = worlds_[1];
  ASSERT_EQ(b.spawned.size(), 2u);
  EXPECT_EQ(b.spawned[0].template_name, "PlayerStriker");
  EXPECT_EQ(b.spawned[0].owner, 1);
  EXPECT_EQ(b.spawned[0].data, (NetArray{NetValue(5)}));
  EXPECT_EQ(b.spawned[0].position, (Vec3{0, -3.4375f, 0}));
  EXPECT_EQ(b.spawned[1].owner, 0);  // a room object
  EXPECT_EQ(b.spawned[1].view_count, 3);
  EXPECT_EQ(b.calls, (std::vector<std::string>{"1001 ResetStriker [] 1", "102 SpawnPenalty [0, true] 1"}));
  EXPECT_FALSE(p_[1]->net.IsMine(striker));
  // A room object has owner 0, and the master client counts it as its own.
  EXPECT_TRUE(a.IsMine(pucks + 1));

  // Removing the cached calls keeps the entities for the next joiner.
  ASSERT_TRUE(a.RemoveCachedEvents());
  PumpFor(0.05);
  Join(*p_[2], "CALLS");
  ASSERT_TRUE(PumpUntil([&] { return worlds_[2].spawned.size() == 2; }));
  Settle();
  EXPECT_TRUE(worlds_[2].calls.empty());

  // Destroy-all takes every entity away on every device, and from the cache.
  ASSERT_TRUE(a.DestroyAll());
  EXPECT_TRUE(p_[0]->Has("destroyed 1001"));
  for (int i = 1; i < 3; ++i)
    ASSERT_TRUE(PumpUntil([&] { return p_[i]->Has("destroyed 1001") && p_[i]->Has("destroyed 100"); }));
  // Only a new join replays the cache, so client 3 leaves and comes back with an empty record.
  ASSERT_TRUE(p_[2]->net.LeaveRoom());
  ASSERT_TRUE(PumpUntil([&] { return p_[2]->net.State() == NetState::ConnectedToMaster; }));
  worlds_[2].spawned.clear();
  Join(*p_[2], "CALLS");
  Settle();
  EXPECT_TRUE(worlds_[2].spawned.empty());
  // The ids come free again.
  EXPECT_EQ(a.InstantiateRoomObject("PuckParentOnline", {}, {}), kNetSceneViewLimit);
}

TEST_F(RoomCallsTest, LeaverTakesItsEntitiesAndCachedCallsWithIt) {
  Join(*p_[1], "CALLS");
  int32_t striker = p_[1]->net.Instantiate("PlayerStriker", {}, {});
  ASSERT_TRUE(p_[1]->net.Rpc(striker, "ResetStriker", NetTarget::Others, {}, true));
  // Seeing the call at client 1 shows that the server had handled it, and so could have cached it,
  // before the leave.
  ASSERT_TRUE(PumpUntil([&] { return worlds_[0].calls.size() == 1; }));
  ASSERT_TRUE(p_[1]->net.LeaveRoom());
  ASSERT_TRUE(PumpUntil([&] { return p_[0]->Has("destroyed 2001"); }));
  Join(*p_[2], "CALLS");
  Settle();
  EXPECT_TRUE(worlds_[2].spawned.empty());
  EXPECT_TRUE(worlds_[2].calls.empty());
}

TEST_F(RoomCallsTest, DestroyAllFromANonMasterTakesOnlyItsOwn) {
  int32_t pucks = p_[0]->net.InstantiateRoomObject("PuckParentOnline", {}, {});
  Join(*p_[1], "CALLS");
  ASSERT_TRUE(PumpUntil([&] { return worlds_[1].spawned.size() == 1; }));
  int32_t striker = p_[1]->net.Instantiate("PlayerStriker", {}, {});
  ASSERT_TRUE(PumpUntil([&] { return worlds_[0].spawned.size() == 2; }));
  ASSERT_TRUE(p_[1]->net.DestroyAll());
  EXPECT_TRUE(p_[1]->Has("destroyed " + std::to_string(striker)));
  ASSERT_TRUE(PumpUntil([&] { return p_[0]->Has("destroyed " + std::to_string(striker)); }));
  // Waits out a destroy of the pucks that should never come; both devices must still hold them.
  Settle();
  EXPECT_FALSE(p_[0]->Has("destroyed " + std::to_string(pucks)));
  EXPECT_FALSE(p_[1]->Has("destroyed " + std::to_string(pucks)));
}

TEST_F(RoomCallsTest, StreamsRunFromTheOwnerOnly) {
  Join(*p_[1], "CALLS");
  int32_t striker = p_[1]->net.Instantiate("PlayerStriker", {}, {});
  ASSERT_TRUE(PumpUntil([&] { return worlds_[0].spawned.size() == 1; }));
  worlds_[1].striker_pos = {2.5f, -3.4375f, 0};
  ASSERT_TRUE(PumpUntil([&] { return worlds_[0].read[striker].size() >= 5; }));
  // Only the newest pass is compared, since earlier ones may have gone out with the old
  // striker_pos.
  EXPECT_EQ(worlds_[0].read[striker].back(), (NetArray{NetValue(1), NetValue(Vec3{2.5f, -3.4375f, 0})}));
  EXPECT_EQ(worlds_[0].written.count(striker), 0u);  // the copy never writes
  EXPECT_EQ(worlds_[1].read.count(striker), 0u);
  // The scene view is the room's: the master writes it.
  EXPECT_GT(worlds_[0].written[kCoordinatorView], 0);
  EXPECT_EQ(worlds_[1].written.count(kCoordinatorView), 0u);
  EXPECT_FALSE(worlds_[1].read[kCoordinatorView].empty());

  // A member that does not own the view is not relayed, whatever it sends.
  RawPeer& raw = Raw("CALLS");
  NetMessage forged;
  forged.type = NetMsg::Stream;
  // The 0 stands where World's views write 1, so any forged pass that got through is recognisable
  // by its first element.
  forged.streams = {{striker, {NetValue(0), NetValue(Vec3{9, 9, 9})}}};
  for (int i = 0; i < 5; ++i) raw.Send(EncodeMessage(forged), false);
  PumpFor(0.2);
  for (const NetArray& v : worlds_[0].read[striker]) EXPECT_NE(v[0], NetValue(0));
  EXPECT_GE(server_->Refused("not_owner"), 5u);
  EXPECT_FALSE(raw.disconnected);
}

TEST_F(RoomCallsTest, ServerChecksInstantiationsAgainstTheSender) {
  Join(*p_[1], "CALLS");
  // NetClient refuses this before sending, so the server's own check is reached through a raw
  // peer.
  EXPECT_EQ(p_[1]->net.InstantiateRoomObject("PuckParentOnline", {}, {}), 0);  // refused here already
  RawPeer& raw = Raw("CALLS");  // actor 3
  struct Case {
    const char* what;
    // Each case breaks one rule. 1500 does lie in actor 1's block, so only the owner is wrong;
    // 3001 with 500 views ends at 3500, inside actor 3's block, so only the number is.
    int32_t owner, view, count;
  } cases[] = {
      {"room object from a non-master", 0, 200, 1},
      {"entity for another player", 1, 1500, 1},
      {"view ids of another player", 3, 1001, 1},
      {"too many views", 3, 3001, 500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    raw.received.clear();
    NetMessage m;
    m.type = NetMsg::Instantiate;
    m.inst.template_name = "PlayerStriker";
    m.inst.owner = k.owner;
    m.inst.view_id = k.view;
    m.inst.view_count = k.count;
    raw.Send(m);
    ASSERT_TRUE(PumpUntil([&] { return raw.Got(NetMsg::OpFailed); }));
  }
  Settle();
  EXPECT_TRUE(worlds_[0].spawned.empty());
}

TEST_F(RoomCallsTest, PropertyTablesHaveASizeLimit) {
  std::string chunk(3000, 'x');
  int refused = 0;
  p_[0]->events.clear();
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(p_[0]->net.SetRoomProperties({{"k" + std::to_string(i), NetValue(chunk)}}));
  ASSERT_TRUE(PumpUntil([&] {
    // Each write is answered by a change event or a refusal, so fourteen events, with a refusal
    // among them, mean that all the answers are in.
    refused = p_[0]->Count("op_failed " + std::to_string(int(NetErrorCode::TooLarge)));
    return refused + p_[0]->Count("room_props") == 14 || (refused > 0 && p_[0]->events.size() == 14);
  }));
  EXPECT_GT(refused, 0);
  EXPECT_LE(EncodedSize(p_[0]->net.Room()->options.properties), RoomServerConfig{}.max_room_props_bytes);
  // A message over the limits never leaves the client.
  EXPECT_FALSE(p_[0]->net.Rpc(kCoordinatorView, "Big", NetTarget::Others, {NetValue(std::string(20000, 'y'))}));
  // The next test sends three strings of 3000 in one call, so 5000 fails on the length of a single
  // string, not on the total.
  EXPECT_FALSE(p_[0]->net.Rpc(kCoordinatorView, "Long", NetTarget::Others, {NetValue(std::string(5000, 'y'))}));
  EXPECT_TRUE(p_[0]->net.InRoom());
}

TEST_F(RoomCallsTest, CachedEventsHaveASizeLimit) {
  std::string chunk(3000, 'c');
  NetArray big = {NetValue(chunk), NetValue(chunk), NetValue(chunk)};
  // Counts only the characters, 9000 a call, so the check against the limit leaves out the
  // encoding's overhead.
  size_t big_size = 3 * chunk.size();
  std::string too_large = "op_failed " + std::to_string(int(NetErrorCode::TooLarge));
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(p_[0]->net.Rpc(kCoordinatorView, "Big", NetTarget::Others, big, true));
    if (i % 4 == 0) PumpFor(0.01);
  }
  ASSERT_TRUE(PumpUntil([&] { return p_[0]->Count(too_large) > 0; }));
  p_[0]->net.SendOutgoingCommands();
  // All forty must be settled before the join: calls still under way would arrive live and be
  // counted as kept.
  Settle();
  Join(*p_[1], "CALLS");
  ASSERT_TRUE(PumpUntil([&] { return !worlds_[1].calls.empty(); }));
  Settle();
  size_t kept = worlds_[1].calls.size();
  EXPECT_EQ(kept + size_t(p_[0]->Count(too_large)), 40u);
  EXPECT_LE(kept * big_size, RoomServerConfig{}.max_cached_bytes);
  EXPECT_TRUE(p_[0]->net.InRoom());
}

TEST_F(RoomCallsTest, EndlessTimesToLiveAreCapped) {
  NetRoomOptions o;
  // -1 asks for no end. The server stores its own maximum instead, and the creator reads that back
  // from the room it entered.
  o.player_ttl_ms = -1;
  o.empty_room_ttl_ms = -1;
  Create(*p_[1], "FOREVER", o);
  EXPECT_EQ(p_[1]->net.Room()->options.player_ttl_ms, RoomServerConfig{}.max_player_ttl_ms);
  EXPECT_EQ(p_[1]->net.Room()->options.empty_room_ttl_ms, RoomServerConfig{}.max_empty_room_ttl_ms);
}

}  // namespace carrom
