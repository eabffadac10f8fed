// A room server run by its caller, on the caller's thread and clock: each Pump is one pass of
// its loop at the time given. Worlds stepped in lockstep in one process meet through it.
#pragma once
#include <cstdint>

#include "server/room_server.h"

namespace carrom {

class SteppedRoomServer {
 public:
  // On a free loopback port unless `config` says otherwise; its clock is replaced by Pump's.
  explicit SteppedRoomServer(RoomServerConfig config = Loopback());
  bool Start() { return server_.Start(); }
  uint16_t Port() const { return server_.Port(); }
  void Pump(int64_t nowUs);  // microseconds, never going back
  RoomServer& server() { return server_; }

  static RoomServerConfig Loopback();

 private:
  static RoomServerConfig WithClock(RoomServerConfig config, const int64_t* now);
  int64_t now_ = 0;
  RoomServer server_;
};

}  // namespace carrom
