// Whole online matches between two game devices in one process: each device is a world of its
// own with an automatic player, and the two are stepped in lockstep, one frame each with the
// room service pumped after each frame, their network clients on game time. So one seed gives
// one match, as offline. After every turn change both devices' rules must agree, neither may
// have replayed a shot otherwise than the turn holder decided it, and the end must be one
// result seen from both sides, on boards that keep the rules.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demo/auto_player.h"

namespace carrom {

// A room service the two devices reach: its address, and one pass of its loop, run between
// the devices' frames on the same thread and given their game time (microseconds), which its
// limits and times to live should follow as the devices' clients do.
struct LockstepRoomService {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  std::function<void(int64_t gameUs)> pump;
};

struct OnlineMatchCheck {
  uint64_t seed = 1;
  GameMode mode = GameMode::Carrom;
  DemoResult result[2];  // as the room's creator [0] and the joiner [1] each see it
  int turnChanges = 0;   // compared on both devices
  std::vector<std::string> broken;  // the first few, each "turn 12: ..."
  int brokenCount = 0;
  bool finished() const { return result[0].finished() && result[1].finished(); }
  bool ok() const { return finished() && brokenCount == 0; }
  // "seed 4 online Carrom: Win Carrom 9 4 | Loss Carrom 4 9, 31 turn changes"
  std::string Line() const;
};

// Plays one online match of `mode` (the creator's room rules) from both lobbies to its end.
OnlineMatchCheck CheckOnlineMatch(uint64_t seed, GameMode mode, const LockstepRoomService& service);

}  // namespace carrom
