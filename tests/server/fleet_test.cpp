// Nodes sharing a room directory on a real Redis: rooms unique across the fleet, clients sent
// to the node that holds their room, the lobby across nodes, and the faults: a node killed,
// Redis stopped and back, a node drained.
#include "fleet_harness.h"
#include "server/redis_directory.h"

#include <algorithm>
#include <fstream>

namespace carrom {

// Gives each test a Redis of its own, nodes that share it as their directory, and clients to
// connect to them. Nodes from StartNode run on threads inside the test program, where their
// Stats() and Refused() can be read. Nodes from StartProcess are separate processes that can be
// killed, and are observed only through Redis, their clients and their exit status. Clients are
// serviced on the test's own thread, inside PumpUntil.
class FleetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(redis_.Start()) << "redis-server did not start"; }
  void TearDown() override {
    // Clients go first, while their nodes still run. Each node's thread is joined before nodes_ is
    // cleared, because the thread uses the server, and destroying a joinable std::thread ends the
    // program.
    clients_.clear();
    for (auto& n : nodes_) {
      n->server->RequestStop();
      n->thread.join();
    }
    nodes_.clear();
    for (pid_t& p : processes_) Stop(p, SIGKILL);
  }
  // Settings for a node named `id`, on a port the system picks. With a heartbeat every 100 ms and
  // an expiry of 600 ms, entries outlive several missed heartbeats yet vanish quickly enough for a
  // test to wait for. The limits are read here, so a test must set them before it starts its
  // nodes.
  RoomServerConfig NodeConfig(const std::string& id) {
    RoomServerConfig c;
    c.port = 0;
    c.log_level = getenv("NET_LOG") ? LogLevel::Info : LogLevel::Error;
    c.log_sink = [](LogLevel, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    c.fleet.directory = redis_.Url();
    c.fleet.node_id = id;
    c.fleet.heartbeat_ms = 100;
    c.fleet.expiry_ms = 600;
    // The allowance per connection is raised to 100 so that the address's limit is the one
    // reached. A refill of 0.01 per second gives back one attempt in 100 seconds, practically
    // nothing within a test.
    if (miss_limit_) {
      c.failed_joins_per_connection = 100;
      c.failed_joins_per_address = miss_limit_;
      c.failed_join_refill_per_second = 0.01;
    }
    // Same arrangement for created rooms: the connection's allowance is out of the way and the
    // address's share hardly refills.
    if (create_limit_) {
      c.rooms_created_per_connection = 100;
      c.rooms_created_per_address = create_limit_;
      c.room_create_refill_per_second = 0.01;
    }
    return c;
  }
  // A server and the thread inside its Run(). RequestStop() and a join must come before a Node is
  // destroyed.
  struct Node {
    std::unique_ptr<RoomServer> server;
    std::thread thread;
  };
  // Starts the server before its thread, so its ports are known on return. The reference stays
  // valid as nodes_ grows, because the vector moves only the pointers. With `ws_door` the
  // WebSocket door opens on a port of the system's choice.
  RoomServer& StartNode(const std::string& id, bool ws_door = false) {
    auto n = std::make_unique<Node>();
    RoomServerConfig cfg = NodeConfig(id);
    if (ws_door) cfg.ws_port = 0;
    n->server = std::make_unique<RoomServer>(cfg);
    EXPECT_TRUE(n->server->Start());
    // The thread gets the plain server pointer because `n` itself is moved into nodes_ just below.
    RoomServer* s = n->server.get();
    n->thread = std::thread([s] { s->Run(); });
    nodes_.push_back(std::move(n));
    return *s;
  }
  // carrom-server as a process of its own; its UDP port.
  uint16_t StartProcess(const std::string& id, pid_t& pid) {
    uint16_t port = FreeTcpPort();  // a free TCP port is as good a guess for UDP on loopback
    // Nothing here waits for the node to be up; the caller does so by connecting to it or by
    // watching for its key in Redis. The pid goes to the caller and also into processes_, for
    // TearDown.
    pid = Spawn({ServerBinary(), "--port", std::to_string(port), "--directory", redis_.Url(), "--node-id", id,
                 "--heartbeat-ms", "100", "--expiry-ms", "600", "--drain-timeout-ms", "10000", "--log-level",
                 getenv("NET_LOG") ? "info" : "error"});
    processes_.push_back(pid);
    return port;
  }
  // `host`: "ws://127.0.0.1" for a node's WebSocket door.
  TestClient& Connect(uint16_t port, const std::string& nickname, const std::string& host = "127.0.0.1") {
    // The client joins clients_ before it connects, because PumpUntil services only what is in
    // that list. Holding it by pointer keeps earlier references valid when the list grows.
    clients_.push_back(std::make_unique<TestClient>());
    TestClient& c = *clients_.back();
    EXPECT_TRUE(c.net.Connect(host, port, nickname, "1.0"));
    EXPECT_TRUE(PumpUntil([&] { return c.connected; })) << nickname << " did not connect";
    return c;
  }
  // Services every client, then tests `done`, then looks at the clock, so the condition is tried
  // at least once. With a condition that is never true it serves as a pause during which the
  // connections stay alive.
  bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
      for (auto& c : clients_) c->net.Service();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  // Every node sees every other in the directory.
  void AwaitFleet(size_t nodes) {
    // Looks only at nodes inside this program. A node from StartProcess is not in nodes_, so tests
    // that use one wait for its key in Redis instead.
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& n : nodes_)
        if (n->server->Stats().directory_reachable == false) return false;
      return true;
    }));
    (void)nodes;
    PumpUntil([] { return false; }, 0.35);  // three heartbeats
  }
  // Sends one call from `from` to the others in its room and waits for it at `to`. The view is
  // removed before returning because its callback refers to the local `got`.
  bool Relays(TestClient& from, TestClient& to) {
    int got = 0;
    to.net.RegisterView(1, NetView{[&](const std::string&, const NetArray&, const NetCallInfo&) { got++; }, nullptr});
    from.net.Rpc(1, "Ping", NetTarget::Others, {NetValue(1)});
    bool ok = PumpUntil([&] { return got == 1; });
    to.net.UnregisterView(1);
    return ok;
  }

  RedisProcess redis_;
  double miss_limit_ = 0;  // failed joins per address, when set
  double create_limit_ = 0;  // rooms created per address, when set
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<pid_t> processes_;
  std::vector<std::unique_ptr<TestClient>> clients_;
};

TEST_F(FleetTest, RoomCreatedThroughOneNodeIsJoinedThroughAnother) {
  RoomServer& a = StartNode("a");
  RoomServer& b = StartNode("b");
  AwaitFleet(2);
  TestClient& ann = Connect(a.Port(), "Ann");
  TestClient& bob = Connect(b.Port(), "Bob");
  NetRoomOptions o;
  // Two places, so Ann and Bob fill the room and Cid's later attempt has to fail.
  o.max_players = 2;
  ASSERT_TRUE(ann.net.CreateRoom("CROSS", o));
  ASSERT_TRUE(PumpUntil([&] { return ann.net.InRoom(); }));
  ASSERT_TRUE(bob.net.JoinLobby());
  ASSERT_TRUE(PumpUntil([&] { return bob.net.InLobby(); }));
  ASSERT_TRUE(bob.net.JoinRoom("CROSS"));
  ASSERT_TRUE(PumpUntil([&] { return bob.net.InRoom(); }));
  // One join as the game sees it: no second connection, no disconnect; out of the lobby first.
  EXPECT_EQ(bob.events, (std::vector<std::string>{"connected", "joined_lobby", "left_lobby", "joined_room"}));
  EXPECT_FALSE(bob.net.InLobby());
  EXPECT_EQ(bob.net.Players().size(), 2u);
  // Bob came in through b but plays on a, where the room lives: a counts both players and b holds
  // no room.
  EXPECT_TRUE(PumpUntil([&] { return a.Stats().players == 2u; }, 1));
  EXPECT_TRUE(PumpUntil([&] { return b.Stats().rooms == 0u; }, 1));
  EXPECT_TRUE(Relays(bob, ann));
  EXPECT_TRUE(Relays(ann, bob));
  // A join-or-create of it through the other node finds it too, and the room is full.
  TestClient& cid = Connect(b.Port(), "Cid");
  ASSERT_TRUE(cid.net.JoinOrCreateRoom("CROSS", o));
  ASSERT_TRUE(PumpUntil([&] { return cid.fail_code != 0; }));
  EXPECT_EQ(cid.fail_code, int32_t(NetErrorCode::RoomFull));
  // The failed join-or-create must not have made a second CROSS on node b.
  EXPECT_TRUE(PumpUntil([&] { return b.Stats().rooms == 0u; }, 1));
}

// A redirect names the door the client came in by: a WebSocket client goes to the other node's
// WebSocket door, an ENet client to its ENet port; a node with no WebSocket door is named to
// no WebSocket client.
TEST_F(FleetTest, ARedirectNamesTheDoorTheClientCameInBy) {
  // a and b have both doors, c only its ENet port. CROSS is created on a and reached from b by
  // either door; NOWEB is created on c, where a WebSocket client cannot follow.
  RoomServer& a = StartNode("a", true);
  RoomServer& b = StartNode("b", true);
  StartNode("c");
  AwaitFleet(3);
  TestClient& ann = Connect(a.Port(), "Ann");
  ASSERT_TRUE(ann.net.CreateRoom("CROSS", {}));
  ASSERT_TRUE(PumpUntil([&] { return ann.net.InRoom(); }));
  TestClient& web = Connect(b.WsPort(), "Web", "ws://127.0.0.1");
  ASSERT_TRUE(web.net.JoinRoom("CROSS"));
  ASSERT_TRUE(PumpUntil([&] { return web.net.InRoom(); }));
  EXPECT_EQ(web.events, (std::vector<std::string>{"connected", "joined_room"}));
  TestClient& bob = Connect(b.Port(), "Bob");
  ASSERT_TRUE(bob.net.JoinRoom("CROSS"));
  ASSERT_TRUE(PumpUntil([&] { return bob.net.InRoom(); }));
  // Ann and Bob over ENet and Web over WebSocket make three players in one room on node a.
  EXPECT_TRUE(PumpUntil([&] { return a.Stats().players == 3u && ann.net.Players().size() == 3u; }, 1));
  EXPECT_TRUE(Relays(web, ann));
  EXPECT_TRUE(Relays(bob, web));

  // nodes_ keeps the order of starting, so index 2 is node c.
  TestClient& cid = Connect(nodes_[2]->server->Port(), "Cid");
  ASSERT_TRUE(cid.net.CreateRoom("NOWEB", {}));
  ASSERT_TRUE(PumpUntil([&] { return cid.net.InRoom(); }));
  TestClient& late = Connect(b.WsPort(), "Late", "ws://127.0.0.1");
  ASSERT_TRUE(late.net.JoinRoom("NOWEB"));
  ASSERT_TRUE(PumpUntil([&] { return late.fail_code != 0; }));
  EXPECT_EQ(late.fail_code, int32_t(NetErrorCode::DirectoryUnavailable));
  EXPECT_EQ(late.fail_message, "The node holding the room has no WebSocket door");
  // The refusal concerns the join alone, and the client keeps its connection to node b.
  EXPECT_TRUE(late.net.IsConnected());
}

TEST_F(FleetTest, ClientTriesTheNodesOfItsListInTurn) {
  RoomServer& b = StartNode("b");
  clients_.push_back(std::make_unique<TestClient>());
  TestClient& c = *clients_.back();
  uint16_t nothing = FreeTcpPort();  // no node there
  ASSERT_TRUE(c.net.Connect({{"127.0.0.1", nothing}, {"127.0.0.1", b.Port()}}, "Ann", "1.0", 300));
  ASSERT_TRUE(PumpUntil([&] { return c.connected; }));
  // The address where nobody answers leaves no trace in the events: the game sees a single connect
  // and no disconnect.
  EXPECT_EQ(c.events, (std::vector<std::string>{"connected"}));
  ASSERT_TRUE(c.net.CreateRoom("LISTED", {}));
  ASSERT_TRUE(PumpUntil([&] { return c.net.InRoom(); }));
  EXPECT_TRUE(PumpUntil([&] { return b.Stats().rooms == 1u; }, 1));
}

TEST_F(FleetTest, NamesAreUniqueAcrossNodesUnderConcurrentCreates) {
  std::vector<RoomServer*> nodes = {&StartNode("a"), &StartNode("b"), &StartNode("c")};
  AwaitFleet(3);
  std::vector<TestClient*> cs;
  // Client i sits on node i, so the three creates of a round reach the directory through three
  // different nodes.
  for (int i = 0; i < 3; ++i) cs.push_back(&Connect(nodes[size_t(i)]->Port(), "P" + std::to_string(i)));
  for (int round = 0; round < 4; ++round) {
    std::string name = "SAME" + std::to_string(round);
    // All three requests are issued before any client is pumped, which lets them compete. Clearing
    // the events keeps the counts below to this round.
    for (TestClient* c : cs) {
      c->events.clear();
      ASSERT_TRUE(c->net.CreateRoom(name, {}));
    }
    // A client leaves the Joining state on success and on failure alike, so this waits for all
    // three answers.
    ASSERT_TRUE(PumpUntil([&] {
      for (TestClient* c : cs)
        if (c->net.State() == NetState::Joining) return false;
      return true;
    }));
    int created = 0, refused = 0;
    for (TestClient* c : cs) {
      created += c->Count("created_room");
      refused += c->Count("create_failed " + std::to_string(int(NetErrorCode::RoomExists)));
    }
    // Three answers a round: one room created and two refused because the name exists. Two
    // successes would mean that two nodes each held a room of the same name.
    EXPECT_EQ(created, 1) << name;
    EXPECT_EQ(refused, 2) << name;
    // The winner has to be out of its room and ready again before it can take part in the next
    // round.
    for (TestClient* c : cs)
      if (c->net.InRoom()) {
        c->net.LeaveRoom();
        ASSERT_TRUE(PumpUntil([&] { return c->net.State() == NetState::ConnectedToMaster; }));
      }
  }
}

TEST_F(FleetTest, LobbyListsRoomsOfEveryNode) {
  RoomServer& a = StartNode("a");
  RoomServer& b = StartNode("b");
  AwaitFleet(2);
  NetRoomOptions o;
  o.properties = {{"level", NetValue(3)}};
  // Names the room property that the lobby listing carries, which the watcher reads back below.
  o.lobby_properties = {"level"};
  TestClient& ann = Connect(a.Port(), "Ann");
  TestClient& bob = Connect(b.Port(), "Bob");
  ASSERT_TRUE(ann.net.CreateRoom("ONA", o));
  ASSERT_TRUE(bob.net.CreateRoom("ONB", o));
  ASSERT_TRUE(PumpUntil([&] { return ann.net.InRoom() && bob.net.InRoom(); }));
  TestClient& watcher = Connect(b.Port(), "Watcher");
  ASSERT_TRUE(watcher.net.JoinLobby());
  // The watcher is on node b, so ONA, its level and its share of the totals come from the other
  // node.
  ASSERT_TRUE(PumpUntil([&] { return watcher.rooms.size() == 2 && watcher.stats_rooms == 2; }));
  EXPECT_EQ(watcher.rooms[0].name, "ONA");
  EXPECT_EQ(watcher.rooms[0].properties.at("level"), NetValue(3));
  // Ann and Bob only; the watcher in the lobby is not counted as a player.
  EXPECT_EQ(watcher.stats_players, 2);
  // And it follows a room of the other node going away.
  ASSERT_TRUE(ann.net.LeaveRoom());
  ASSERT_TRUE(PumpUntil([&] { return watcher.rooms.size() == 1; }));
  EXPECT_EQ(watcher.rooms[0].name, "ONB");
}

TEST_F(FleetTest, KilledNodeLeavesTheDirectoryAndNewRoomsGoElsewhere) {
  RoomServer& a = StartNode("a");
  // The node runs as a process of its own because SIGKILL cannot hit just one of the nodes sharing
  // this program.
  pid_t doomed = -1;
  uint16_t port = StartProcess("doomed", doomed);
  TestClient& kim = Connect(port, "Kim");
  ASSERT_TRUE(kim.net.CreateRoom("GONE", {}));
  ASSERT_TRUE(PumpUntil([&] { return kim.net.InRoom(); }));
  // The key must have been seen once; otherwise its absence later could mean that the node never
  // registered.
  ASSERT_TRUE(PumpUntil([&] { return redis_.Exists("carrom:node:doomed"); }));
  // SIGKILL leaves the node no chance to tidy up, so only the expiry can remove its entries.
  kill(doomed, SIGKILL);
  ASSERT_GE(WaitExit(doomed, 5), 0);
  // Its entries expire (600 ms here) and nobody else's room is touched.
  ASSERT_TRUE(PumpUntil([&] { return !redis_.Exists("carrom:node:doomed"); }, 3));
  TestClient& ann = Connect(a.Port(), "Ann");
  ASSERT_TRUE(ann.net.JoinRoom("GONE"));
  ASSERT_TRUE(PumpUntil([&] { return ann.fail_code != 0; }));
  // With the entries gone the room counts as not found, rather than as held by a node that cannot
  // be reached.
  EXPECT_EQ(ann.fail_code, int32_t(NetErrorCode::RoomNotFound));
  ASSERT_TRUE(ann.net.CreateRoom("GONE", {}));  // the name is free again, on a live node
  ASSERT_TRUE(PumpUntil([&] { return ann.net.InRoom(); }));
  EXPECT_TRUE(PumpUntil([&] { return a.Stats().rooms == 1u; }, 1));
}

TEST_F(FleetTest, NoRedirectToANodeWhoseHeartbeatIsLate) {
  RoomServer& a = StartNode("a");
  pid_t doomed = -1;
  uint16_t port = StartProcess("doomed", doomed);
  TestClient& kim = Connect(port, "Kim");
  ASSERT_TRUE(kim.net.CreateRoom("GONE", {}));
  ASSERT_TRUE(PumpUntil([&] { return kim.net.InRoom(); }));
  ASSERT_TRUE(PumpUntil([&] { return redis_.Exists("carrom:node:doomed"); }));
  kill(doomed, SIGKILL);
  ASSERT_GE(WaitExit(doomed, 5), 0);
  PumpUntil([] { return false; }, 0.3);  // three heartbeats missed; its entries last 600 ms
  // The test needs this window: the node is already late, but its entry still stands. Once the
  // entry had expired, the join would fail with RoomNotFound, as in the test above.
  ASSERT_TRUE(redis_.Exists("carrom:node:doomed"));
  TestClient& ann = Connect(a.Port(), "Ann");
  ASSERT_TRUE(ann.net.JoinRoom("GONE"));
  ASSERT_TRUE(PumpUntil([&] { return ann.fail_code != 0; }));
  EXPECT_EQ(ann.fail_code, int32_t(NetErrorCode::DirectoryUnavailable)) << ann.fail_message;
  // The refusal was decided on node a from the late heartbeat, and Ann was not sent to the dead
  // node.
  EXPECT_EQ(a.Refused("node_late"), 1u);
  EXPECT_TRUE(ann.net.InLobby() || ann.net.State() == NetState::ConnectedToMaster);  // still on node a
}

TEST_F(FleetTest, RedisStoppedAndBack) {
  RoomServer& a = StartNode("a");
  RoomServer& b = StartNode("b");
  AwaitFleet(2);
  TestClient& ann = Connect(a.Port(), "Ann");
  TestClient& bob = Connect(b.Port(), "Bob");
  ASSERT_TRUE(ann.net.CreateRoom("KEEP", {}));
  ASSERT_TRUE(PumpUntil([&] { return ann.net.InRoom(); }));
  ASSERT_TRUE(bob.net.JoinRoom("KEEP"));
  ASSERT_TRUE(PumpUntil([&] { return bob.net.InRoom(); }));

  redis_.Kill();
  // Connecting still works without Redis; what fails is a new room, since node b cannot find out
  // whether another node holds the name.
  TestClient& cid = Connect(b.Port(), "Cid");
  ASSERT_TRUE(cid.net.CreateRoom("NEW", {}));
  ASSERT_TRUE(PumpUntil([&] { return cid.fail_code != 0; }));
  EXPECT_EQ(cid.fail_code, int32_t(NetErrorCode::DirectoryUnavailable));
  EXPECT_FALSE(cid.fail_message.empty());
  EXPECT_TRUE(PumpUntil([&] { return !b.Stats().directory_reachable; }, 2));
  EXPECT_GE(b.Refused("directory_unavailable"), 1u);
  EXPECT_TRUE(Relays(ann, bob));  // the running room goes on
  EXPECT_TRUE(Relays(bob, ann));

  ASSERT_TRUE(redis_.Start());  // empty: every node puts back what it holds
  ASSERT_TRUE(PumpUntil([&] { return redis_.Exists("carrom:node:a") && redis_.Exists("carrom:node:b"); }));
  // The key joins the clients' version "1.0" and the room name with a newline. Seeing it again
  // shows that node a has put back a room that went on running throughout.
  ASSERT_TRUE(PumpUntil([&] { return redis_.Exists("carrom:room:1.0\nKEEP"); }));
  cid.fail_code = 0;
  ASSERT_TRUE(cid.net.CreateRoom("NEW", {}));
  ASSERT_TRUE(PumpUntil([&] { return cid.net.InRoom(); }));
  TestClient& dee = Connect(b.Port(), "Dee");
  ASSERT_TRUE(dee.net.JoinRoom("KEEP"));  // found on a again, through b
  ASSERT_TRUE(PumpUntil([&] { return dee.net.InRoom(); }));
  // Ann, Bob and Dee are in KEEP on node a, while Cid's room is a separate one.
  EXPECT_TRUE(PumpUntil([&] { return a.Stats().players == 3u; }, 1));
}

TEST_F(FleetTest, DrainedNodeTakesNoNewRoomsAndLeavesWhenItsRoomsEnd) {
  RoomServer& a = StartNode("a");
  pid_t drained = -1;
  uint16_t port = StartProcess("drained", drained);
  TestClient& kim = Connect(port, "Kim");
  ASSERT_TRUE(kim.net.CreateRoom("LAST", {}));
  ASSERT_TRUE(PumpUntil([&] { return kim.net.InRoom(); }));
  ASSERT_TRUE(PumpUntil([&] { return redis_.Exists("carrom:node:drained"); }));
  PumpUntil([] { return false; }, 0.3);  // it has seen node a
  // SIGTERM asks the node to drain, unlike the SIGKILL used above: it goes on serving the room it
  // has but takes no new one.
  kill(drained, SIGTERM);
  PumpUntil([] { return false; }, 0.3);
  // A new room asked of it goes to the live node.
  TestClient& lee = Connect(port, "Lee");
  ASSERT_TRUE(lee.net.CreateRoom("FRESH", {}));
  ASSERT_TRUE(PumpUntil([&] { return lee.net.InRoom(); }));
  EXPECT_TRUE(PumpUntil([&] { return a.Stats().rooms == 1u; }, 1));
  EXPECT_TRUE(kim.net.InRoom());  // its own room runs on
  // -1 means that the process has not ended yet: Kim's room keeps it alive.
  EXPECT_EQ(WaitExit(drained, 0.2), -1);
  ASSERT_TRUE(kim.net.LeaveRoom());
  // The node ends as its last room does: the leave's answer and the node's goodbye may come in
  // one service call, so the leave is read from the events, not from a state seen in passing.
  ASSERT_TRUE(PumpUntil([&] { return std::find(kim.events.begin(), kim.events.end(), "left_room") != kim.events.end(); }));
  // The five seconds allowed here are well under the drain timeout of 10,000 ms given at the
  // start, so the node is expected to leave because its last room ended. Status 0 is a normal
  // exit.
  EXPECT_EQ(WaitExit(drained, 5), 0);
  // The process has ended and its status has been collected, so TearDown must not signal that pid
  // again.
  processes_.clear();
  // Checked right after the exit, so the node has to take its own entry out rather than leave it
  // to expire.
  EXPECT_FALSE(redis_.Exists("carrom:node:drained"));
}

}  // namespace carrom

namespace carrom {

TEST_F(FleetTest, FailedJoinsOfAnAddressAreCountedAcrossNodes) {
  // Must be set before StartNode, which copies it into the node's settings.
  miss_limit_ = 6;
  RoomServer& a = StartNode("a");
  RoomServer& b = StartNode("b");
  AwaitFleet(2);
  std::string not_found = "join_failed " + std::to_string(int(NetErrorCode::RoomNotFound));
  std::string limited = "join_failed " + std::to_string(int(NetErrorCode::TooManyFailedJoins));
  // Makes `n` joins one at a time, waiting for a new event after each. A failed ASSERT in here
  // leaves only the lambda, not the test.
  auto guess = [&](TestClient& c, int n) {
    for (int i = 0; i < n; ++i) {
      size_t before = c.events.size();
      ASSERT_TRUE(c.net.JoinRoom("NO" + std::to_string(i)));
      ASSERT_TRUE(PumpUntil([&] { return c.events.size() > before; }));
    }
  };
  TestClient& on_a = Connect(a.Port(), "GuesserA");
  guess(on_a, 4);
  EXPECT_EQ(on_a.Count(not_found), 4);
  TestClient& on_b = Connect(b.Port(), "GuesserB");  // the same address, another node
  guess(on_b, 6);
  // Worked through: of the address's share of 6, node a has used 4, which leaves 2 for node b, or
  // 3 if the counts arrive late. Of six more attempts, at most 3 can still be answered "not found"
  // and at least 3 must be refused by the limit.
  EXPECT_LE(on_b.Count(not_found), 3);  // the address's share, one more at most while counts travel
  EXPECT_GE(on_b.Count(limited), 3);
}

TEST_F(FleetTest, RoomsCreatedByAnAddressAreCountedAcrossNodes) {
  create_limit_ = 6;
  RoomServer& a = StartNode("a");
  RoomServer& b = StartNode("b");
  AwaitFleet(2);
  std::string refused = "create_failed " + std::to_string(int(NetErrorCode::ServerFull));
  // Creates and leaves `n` rooms, one after the other.
  auto create = [&](TestClient& c, const std::string& prefix, int n) {
    for (int i = 0; i < n; ++i) {
      size_t before = c.events.size();
      ASSERT_TRUE(c.net.CreateRoom(prefix + std::to_string(i), {}));
      ASSERT_TRUE(PumpUntil([&] { return c.events.size() > before; }));
      // A refused create leaves the client outside any room, so there is nothing to leave before
      // the next attempt.
      if (c.net.InRoom()) {
        ASSERT_TRUE(c.net.LeaveRoom());
        ASSERT_TRUE(PumpUntil([&] { return c.net.State() == NetState::ConnectedToMaster; }));
      }
    }
  };
  TestClient& on_a = Connect(a.Port(), "MakerA");
  create(on_a, "A", 4);
  EXPECT_EQ(on_a.Count("created_room"), 4);
  TestClient& on_b = Connect(b.Port(), "MakerB");  // the same address, another node
  create(on_b, "B", 6);
  // The share is 6 and node a has used 4, so 2 creates must still succeed on node b, and 3 at
  // most. That leaves at least 3 of the 6 attempts refused.
  EXPECT_GE(on_b.Count("created_room"), 2);
  EXPECT_LE(on_b.Count("created_room"), 3);  // the address's share, one more at most while counts travel
  EXPECT_GE(on_b.Count(refused), 3);
  // The client is told ServerFull, while the node's own counter names the limit as the reason.
  EXPECT_GE(b.Refused("create_limit"), 3u);
}

TEST_F(FleetTest, HeartbeatsGoBeforeABacklogOfRequestsAndAFullQueueSaysUnavailable) {
  ServerLog log(LogLevel::Error, [](LogLevel, const std::string&) {}, 64, 5, kLogReasons);
  RedisDirectoryConfig d;
  // A directory client used directly, without a room server around it, so its queue can be filled
  // at will.
  d.port = redis_.Port();
  d.node_id = "busy";
  d.advertise = "127.0.0.1:1";
  d.heartbeat_ms = 100;
  d.ttl_ms = 600;
  // Half of the 4,000 requests made in each round below, so the queue is bound to fill up.
  d.max_queued = 2000;
  RedisDirectory directory(d, log);
  ASSERT_TRUE(PumpUntil([&] { return redis_.Exists("carrom:node:busy"); }));
  // Joins of unknown names from many addresses, more than Redis answers, for two seconds.
  int answered = 0, unavailable = 0, gaps = 0, asked = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    // `asked` runs on across rounds, so every name is new. The callback counts each answer and,
    // separately, those that say Unavailable.
    for (int i = 0; i < 4000; ++i, ++asked)
      directory.Locate("1.0\nGUESS" + std::to_string(asked), [&](RoomDirectory::Where w, std::string) {
        answered++;
        unavailable += w == RoomDirectory::Where::Unavailable;
      });
    directory.Drain();
    // Heartbeats have to get past the waiting requests. If they were held up behind them for more
    // than the 600 ms the key lives, the key would go missing here and count as a gap.
    if (!redis_.Exists("carrom:node:busy")) gaps++;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(gaps, 0);
  EXPECT_GT(unavailable, 0);
  // Every Unavailable answer matches a request the directory shed, so none of them came from a
  // lost connection.
  EXPECT_EQ(directory.Shed(), uint64_t(unavailable));
  // Each request must get its answer in the end, shed or not. The callbacks refer to local
  // counters, so the test also waits for the last of them.
  ASSERT_TRUE(PumpUntil([&] {
    directory.Drain();
    return answered == asked;
  }, 10));
}

TEST_F(FleetTest, AnAdvertisedAddressThatLeadsBackIsANodeFaultAtNoCostToThePlayer) {
  miss_limit_ = 4;
  RoomServer& a = StartNode("a");
  // Node b tells the fleet that it is at a's address.
  RoomServerConfig wrong = NodeConfig("b");
  // The room LOOP lives on b, but the directory gives a's address for it. When Guest asks a for
  // it, the redirect would lead straight back to a.
  wrong.fleet.advertise = "127.0.0.1:" + std::to_string(a.Port());
  auto b = std::make_unique<Node>();
  b->server = std::make_unique<RoomServer>(wrong);
  ASSERT_TRUE(b->server->Start());
  RoomServer* bs = b->server.get();
  b->thread = std::thread([bs] { bs->Run(); });
  nodes_.push_back(std::move(b));
  AwaitFleet(2);
  TestClient& host = Connect(bs->Port(), "Host");
  ASSERT_TRUE(host.net.CreateRoom("LOOP", NetRoomOptions{}));
  ASSERT_TRUE(PumpUntil([&] { return host.net.InRoom(); }));
  TestClient& guest = Connect(a.Port(), "Guest");
  // Twice the address's share of failed joins: none of them is charged.
  for (int i = 0; i < 8; ++i) {
    size_t before = guest.events.size();
    ASSERT_TRUE(guest.net.JoinRoom("LOOP"));
    // An event alone is not enough: the client must also have left Joining before it can ask
    // again.
    ASSERT_TRUE(PumpUntil([&] { return guest.events.size() > before && guest.net.State() != NetState::Joining; }));
    EXPECT_EQ(guest.fail_code, int32_t(NetErrorCode::DirectoryUnavailable)) << i << ": " << guest.fail_message;
  }
  EXPECT_EQ(a.Refused("redirect_loop"), 8u);
  EXPECT_EQ(a.Refused("join_limit"), 0u);
}

TEST_F(FleetTest, ANodeChecksAtStartThatItsAdvertisedAddressReachesIt) {
  RoomServer& good = StartNode("good");
  RoomServerConfig c = NodeConfig("astray");
  c.fleet.advertise = "127.0.0.1:" + std::to_string(FreeTcpPort());  // nobody there
  auto n = std::make_unique<Node>();
  n->server = std::make_unique<RoomServer>(c);
  ASSERT_TRUE(n->server->Start());
  RoomServer* astray = n->server.get();
  n->thread = std::thread([astray] { astray->Run(); });
  nodes_.push_back(std::move(n));
  // Reads the one-digit value behind the metric's name, or gives -1 if the metric is not there. 31
  // is the length of the searched text, with its newline and trailing space.
  auto gauge = [](RoomServer& s) {
    std::string m = s.MetricsText();
    size_t at = m.find("\ncarrom_advertise_reaches_node ");
    return at == std::string::npos ? -1 : m[at + 31] - '0';
  };
  ASSERT_TRUE(PumpUntil([&] { return gauge(good) == 1; }, 2));
  ASSERT_TRUE(PumpUntil([&] { return gauge(*astray) == 0; }, 5));
  // The stray node's failed check must not change what the good node reports about itself.
  EXPECT_EQ(gauge(good), 1);
}

TEST_F(FleetTest, MetricsAskedForDuringShutdownFindTheDirectoryStillThere) {
  RoomServerConfig c = NodeConfig("watched");
  c.http_port = FreeTcpPort();
  // This node is not put in nodes_, so the test has to stop it and join its thread itself.
  RoomServer node(c);
  ASSERT_TRUE(node.Start());
  std::thread loop([&] { node.Run(); });
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  std::vector<std::thread> scrapers;
  for (int i = 0; i < 4; ++i)
    scrapers.emplace_back([&] {
      // An answer without the directory's metric, such as an empty one from a closed endpoint, is
      // not counted.
      while (!stop)
        if (HttpGet(c.http_port, "/metrics").find("carrom_directory_reachable") != std::string::npos) answers++;
    });
  // More than 20 good answers show that the scrapers are well under way before the node is told to
  // stop.
  ASSERT_TRUE(PumpUntil([&] { return answers > 20; }));
  node.RequestStop();  // Shutdown runs while the scrapers keep asking
  loop.join();
  // Set only after Run() has returned, so the requests go on through the whole shutdown.
  stop = true;
  for (auto& t : scrapers) t.join();
  // An empty string means that nobody answers on the port any more.
  EXPECT_EQ(HttpGet(c.http_port, "/metrics"), "");
}

TEST_F(FleetTest, ARedirectCostsAGuess) {
  RoomServer& a = StartNode("a");
  RoomServer& b = StartNode("b");
  AwaitFleet(2);
  TestClient& owner = Connect(a.Port(), "Owner");
  NetRoomOptions hidden;
  hidden.is_visible = false;
  ASSERT_TRUE(owner.net.CreateRoom("HIDE", hidden));
  ASSERT_TRUE(PumpUntil([&] { return owner.net.InRoom(); }));
  // A bare connection to b that asks again and again where the room is, and never goes there.
  RawPeer r(b.Port());
  ASSERT_TRUE(PumpUntil([&] { r.Service(); return r.connected; }));
  r.Send(HelloMessage(""));
  NetMessage join;
  join.type = NetMsg::JoinRoom;
  join.name = "HIDE";
  // Taken from the default settings, which NodeConfig leaves alone as long as miss_limit_ is 0.
  int limit = int(RoomServerConfig{}.failed_joins_per_connection);
  auto count = [&](NetMsg t) {
    return int(std::count_if(r.received.begin(), r.received.end(), [&](const NetMessage& m) { return m.type == t; }));
  };
  for (int i = 0; i < limit + 2; ++i) {
    r.Send(join);
    // The raw peer is not in clients_, so the condition has to service it itself. Each request
    // must bring exactly one answer, a redirect or a failure, before the next one goes out.
    ASSERT_TRUE(PumpUntil([&] {
      r.Service();
      return count(NetMsg::Redirect) + count(NetMsg::OpFailed) == i + 1;
    }));
  }
  // Of limit + 2 requests, the first `limit` are redirected and the last two refused. A redirect
  // reveals where a hidden room is, so it uses up an attempt just as a wrong name does.
  EXPECT_EQ(count(NetMsg::Redirect), limit);
  EXPECT_EQ(r.received.back().flag, int32_t(NetErrorCode::TooManyFailedJoins));
  EXPECT_EQ(b.Refused("join_limit"), 2u);
}

}  // namespace carrom

namespace carrom {

// scripts/fleet, run as an operator would: a node killed is reported and the rest runs on;
// with --restart it comes back; a stop ends every process it started.
TEST(FleetScript, AKilledNodeIsReportedAndTheRestRunsOn) {
  // A machine without redis-server skips the test instead of failing it.
  if (access("/usr/bin/redis-server", X_OK) != 0) GTEST_SKIP() << "no redis-server";
  std::string root = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/"));
  std::string build = ServerBinary().substr(0, ServerBinary().rfind("/src/app/"));
  // Built through ccache's base directory, __FILE__ is relative to the build directory.
  if (!root.empty() && root[0] != '/') root = build + "/" + root;
  std::string out = testing::TempDir() + "fleet-script.out";
  // Two free ports in a row, for the two nodes.
  auto pair = [] {
    // Takes a free port p and tries to bind p + 1 as well, starting over if that fails. The test
    // against 65535 matters because p + 1 would wrap to 0, and binding to port 0 succeeds with
    // some unrelated number.
    for (;;) {
      uint16_t p = FreeTcpPort();
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      sa.sin_port = htons(uint16_t(p + 1));
      bool free = p < 65535 && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
      close(fd);
      if (free) return p;
    }
  };
  uint16_t base = pair(), metrics = pair(), redis = FreeTcpPort();
  // `exec` lets the script take the shell's place, so the pid kept here is the script's own and a
  // signal reaches it directly.
  pid_t script = Spawn({"/bin/bash", "-c",
                        "exec " + root + "/scripts/fleet 2 --build " + build + " --base-port " + std::to_string(base) +
                            " --metrics-port " + std::to_string(metrics) + " --redis-port " + std::to_string(redis) +
                            " --cores none --restart >" + out + " 2>&1"});
  struct Stopper {  // the script and all it started go, however the test ends
    pid_t& pid;
    ~Stopper() { Stop(pid); }
  } stopper{script};
  // Node n serves its health page on the first metrics port plus n.
  auto healthy = [&](int node) { return HttpGet(uint16_t(metrics + node), "/health").find("ok") != std::string::npos; };
  // There are no clients to pump in this test, so a plain poll every 20 ms is enough.
  auto wait = [](const std::function<bool()>& done, double seconds) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
      if (done()) return true;
    return false;
  };
  auto output = [&] {
    std::ifstream f(out);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  ASSERT_TRUE(wait([&] { return healthy(0) && healthy(1); }, 10)) << output();
  std::string text = output();
  size_t at = text.find("node0 on");
  ASSERT_NE(at, std::string::npos) << text;
  // Finds the first "(pid " after node0's line and skips its 5 characters; atoi then reads the
  // digits and stops at whatever follows them.
  pid_t node0 = std::atoi(text.c_str() + text.find("(pid ", at) + 5);
  // A guard for the kill below: pid 0 would signal the test's own process group, and a negative
  // one a group or more.
  ASSERT_GT(node0, 0);
  kill(node0, SIGKILL);
  // The message is matched with the old pid, so a line about the restarted node0 cannot satisfy
  // it.
  ASSERT_TRUE(wait([&] { return output().find("node0 (pid " + std::to_string(node0) + ") ended") != std::string::npos; }, 2))
      << output();
  EXPECT_TRUE(healthy(1));
  // Only a handle on the port the script was given: Start() is not called, and Ping() asks the
  // Redis that the script started.
  RedisProcess directory(redis);
  EXPECT_TRUE(directory.Ping());
  EXPECT_TRUE(wait([&] { return healthy(0); }, 5)) << "not restarted: " << output();
  Stop(script);
  // Stopping the script has to take down both nodes, including the restarted one, and its Redis as
  // well.
  EXPECT_FALSE(healthy(0) || healthy(1)) << output();
  EXPECT_FALSE(directory.Ping());
}

}  // namespace carrom
