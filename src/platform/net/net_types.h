// Records and codes of the room service shared by the client and carrom-server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/net_value.h"

namespace carrom {

// Failure codes of room operations, with the message the server sends alongside.
enum class NetErrorCode : int32_t {
  InvalidRequest = -6,
  NotAllowed = -2,        // sender may not do this (not master, not owner, not member)
  TooLarge = -5,          // payload or property table over its limit
  RoomExists = 32766,
  RoomFull = 32765,
  RoomClosed = 32764,
  RoomNotFound = 32758,
  RejoinRefused = 32748,  // no inactive slot with that token, or its time to live ran out
  TooManyFailedJoins = 32743,
  ServerFull = 32762,
  NoAnswer = -7,          // the client gave up waiting for the server's answer
  DirectoryUnavailable = -8,  // the fleet's room directory cannot be reached now
};

enum class NetDisconnectCause : int32_t {
  None = 0,
  ClientDisconnect,   // this client called Disconnect()
  ConnectFailed,      // nothing answered
  Timeout,            // the connection was lost
  ServerShutdown,
  Kicked,             // the master client closed this connection
  ProtocolError,      // the server could not decode a message of ours
  Flooding,           // too many messages
  ServerFull,
  Replaced,           // a rejoin of the same player took this slot over
};
const char* NetDisconnectCauseName(NetDisconnectCause cause);

enum class NetTarget : int32_t { All = 0, Others = 1, AllViaServer = 2 };

// Room settings given at creation. Time to live -1 = forever.
struct NetRoomOptions {
  int32_t max_players = 0;  // 0 = the server's cap
  bool is_open = true;
  bool is_visible = true;
  int32_t player_ttl_ms = 0;      // how long a dropped or inactive player keeps its slot
  int32_t empty_room_ttl_ms = 0;  // how long a room with nobody in it lives on
  NetProps properties;
  std::vector<std::string> lobby_properties;  // keys shown in room-list records
};

struct NetPlayer {
  int32_t actor = 0;
  std::string nickname;
  NetProps properties;
  bool active = true;
  bool is_local = false;
};

// One entry of the lobby's room list.
struct NetRoomInfo {
  std::string name;
  int32_t player_count = 0;
  int32_t max_players = 0;
  bool is_open = true;
  NetProps properties;  // the lobby-listed keys only
};

// A networked entity as every device sees it.
struct NetInstantiation {
  std::string template_name;
  Vec3 position;
  Vec3 rotation;  // Euler angles in degrees
  int32_t group = 0;
  NetArray data;
  int32_t view_id = 0;     // first view of the entity; its views are view_id .. view_id + view_count - 1
  int32_t view_count = 1;
  int32_t owner = 0;       // actor number, 0 = the room (the master client acts for it)
  int32_t creator = 0;
};

// Scene views (registered by the game at fixed ids) use 1..kNetSceneViewLimit-1; room objects
// take the rest of block 0; a player's views lie in actor * kNetViewBlock + 1 ...
constexpr int32_t kNetViewBlock = 1000;
constexpr int32_t kNetSceneViewLimit = 100;

}  // namespace carrom
