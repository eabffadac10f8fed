#include "demo/online_match_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/stepped_room_server.h"

namespace carrom {
namespace {

OnlineMatchCheck Play(uint64_t seed, GameMode mode) {
  SteppedRoomServer server;
  if (!server.Start()) return {};
  return CheckOnlineMatch(seed, mode, {"127.0.0.1", server.Port(), [&](int64_t us) { server.Pump(us); }});
}

// Two game worlds in this process, each a device with its own automatic player, meet in a room
// and play to the end; the check compares the devices' rules after every turn change.
TEST(OnlineMatchCheck, TwoDevicesPlayWholeMatchesOfBothModesToOneResult) {
  for (GameMode mode : {GameMode::Carrom, GameMode::FreeStyle}) {
    std::vector<std::string> plays;  // what happened, after "seed N online MODE:"
    for (uint64_t seed : {1, 2}) {
      const OnlineMatchCheck c = Play(seed, mode);
      SCOPED_TRACE(c.Line());
      EXPECT_TRUE(c.ok());
      EXPECT_GT(c.turnChanges, 4);
      EXPECT_NE(c.result[0].state, c.result[1].state);
      plays.push_back(c.Line().substr(c.Line().find(':')));
    }
    // Lockstep on game time: a seed plays the same match again, and another seed another one.
    const OnlineMatchCheck again = Play(2, mode);
    EXPECT_EQ(again.Line().substr(again.Line().find(':')), plays[1]);
    EXPECT_NE(plays[0], plays[1]);
  }
}

}  // namespace
}  // namespace carrom
