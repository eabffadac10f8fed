// What the core keeps per connection and per room.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/net/net_protocol.h"
#include "server/limits.h"

namespace carrom {

struct Room;

struct Conn {
  uint64_t id = 0;
  void* link = nullptr;  // the transport's handle
  bool websocket = false;  // came in by the WebSocket door
  bool asking = false;   // a room request waits on the directory
  bool redirected = false;  // sent here by another node: new rooms stay here
  uint32_t address = 0;
  std::string label;  // address:port, for logs
  std::string nickname;
  std::string version;
  bool hello = false;
  bool in_lobby = false;
  bool closing = false;  // told to go; its messages are ignored
  int64_t opened_us = 0;
  int64_t active_us = 0;  // its last room or lobby request, or its last moment in a room
  Room* room = nullptr;
  int32_t actor = 0;
  size_t live_rooms = 0;  // rooms it created that still exist
  Bucket flood, joins, creates, cost;
};

struct Member {
  int32_t actor = 0;
  std::string nickname;
  NetProps props;
  bool active = true;
  Conn* conn = nullptr;
  std::string token;
  int64_t inactive_since_us = 0;
};

struct CachedEvent {
  bool instantiation = false;
  int32_t sender = 0;
  int32_t owner = 0;  // instantiations: owning actor, 0 = the room
  int32_t view = 0;   // rpc: its view; instantiation: first view
  int32_t view_count = 0;
  std::string bytes;
};

struct Room {
  std::string key, name, version;
  NetRoomOptions options;
  std::map<int32_t, Member> members;
  int32_t next_actor = 1;
  int32_t master = 0;
  std::vector<CachedEvent> cache;
  size_t cache_bytes = 0;
  int64_t empty_since_us = -1;
  int64_t waiting_since_us = -1;  // since it last had fewer than two members; -1: it has two
  size_t active = 0;
  // Its creator's share: the connection (while it lives) and the address.
  Conn* creator = nullptr;
  uint32_t creator_address = 0;
  // What the lobby last listed for it.
  bool listed = false;
  NetRoomInfo entry;
};

}  // namespace carrom
