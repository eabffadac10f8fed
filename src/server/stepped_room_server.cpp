/*
 * Steps a room server by hand, on a clock that only Pump advances.
 */
#include "server/stepped_room_server.h"

namespace carrom {

RoomServerConfig SteppedRoomServer::Loopback() {
  RoomServerConfig cfg;
  cfg.bind_address = "127.0.0.1";
  cfg.port = 0;
  cfg.log_level = LogLevel::Error;
  return cfg;
}

RoomServerConfig SteppedRoomServer::WithClock(RoomServerConfig config, const int64_t* now) {
  // The lambda keeps a pointer to the owner's now_, so that object must not move.
  config.clock_us = [now] { return *now; };
  return config;
}

SteppedRoomServer::SteppedRoomServer(RoomServerConfig config) : server_(WithClock(std::move(config), &now_)) {}

void SteppedRoomServer::Pump(int64_t nowUs) {
  // After Pump(500), Pump(300) still runs a pass, at 500.
  if (nowUs > now_) now_ = nowUs;
  server_.RunOnce(0);
}

}  // namespace carrom
