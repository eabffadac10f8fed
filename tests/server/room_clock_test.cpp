// The server's times to live on a clock the test moves: nothing here waits for them in real time.
#include <atomic>

#include "server_harness.h"

namespace carrom {
namespace {

class RoomClockTest : public ServerTest {
 protected:
  RoomServerConfig Config() override {
    RoomServerConfig c = ServerTest::Config();
    c.clock_us = [this] { return now_us.load(); };
    return c;
  }
  // Moves the clock and gives the server a moment to sweep (it sweeps on its own loop).
  void Advance(int64_t ms) { now_us += ms * 1000; }
  std::atomic<int64_t> now_us{1'000'000};
};

TEST_F(RoomClockTest, AnInactiveSlotLastsItsTimeToLiveOnTheServersClock) {
  TestClient& a = Connect("Ann");
  TestClient& b = Connect("Bob");
  NetRoomOptions o;
  o.max_players = 2;
  o.player_ttl_ms = 60'000;
  Create(a, "TTL", o);
  Join(b, "TTL");
  b.net.Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return a.Has("left 2 inactive"); }));
  Advance(59'000);
  // Still held: a third player finds the room full, which is an answer that arrives.
  TestClient& c = Connect("Cid");
  ASSERT_TRUE(c.net.JoinRoom("TTL"));
  ASSERT_TRUE(PumpUntil([&] { return !c.events.empty() && c.events.back().rfind("join_failed", 0) == 0; }));
  EXPECT_EQ(c.fail_code, int32_t(NetErrorCode::RoomFull));
  EXPECT_FALSE(a.Has("left 2"));
  Advance(2'000);
  EXPECT_TRUE(PumpUntil([&] { return a.Has("left 2"); }));
  EXPECT_NE(a.net.Player(1), nullptr);
  EXPECT_EQ(a.net.Player(2), nullptr);
}

TEST_F(RoomClockTest, AnEmptyRoomGoesWhenItsTimeToLiveRunsOut) {
  TestClient& a = Connect("Ann");
  TestClient& watcher = Connect("Wes");
  ASSERT_TRUE(watcher.net.JoinLobby());
  NetRoomOptions o;
  o.empty_room_ttl_ms = 10'000;
  Create(a, "EMPTY", o);
  auto listed = [&] {
    return std::any_of(watcher.rooms.begin(), watcher.rooms.end(), [](const NetRoomInfo& r) { return r.name == "EMPTY"; });
  };
  ASSERT_TRUE(PumpUntil(listed));
  ASSERT_TRUE(a.net.LeaveRoom(false));
  ASSERT_TRUE(PumpUntil([&] { return a.net.State() == NetState::ConnectedToMaster; }));
  Advance(9'000);
  // Inside its time to live the room is still there to join.
  ASSERT_TRUE(a.net.JoinRoom("EMPTY"));
  ASSERT_TRUE(PumpUntil([&] { return a.net.InRoom(); }));
  ASSERT_TRUE(a.net.LeaveRoom(false));
  ASSERT_TRUE(PumpUntil([&] { return a.net.State() == NetState::ConnectedToMaster; }));
  const int updates = watcher.room_list_updates;
  Advance(11'000);
  // The lobby hears of it when the sweep removes it.
  EXPECT_TRUE(PumpUntil([&] { return watcher.room_list_updates > updates && !listed(); }));
}

}  // namespace
}  // namespace carrom
