// The wire messages between NetClient and carrom-server: msgpack arrays whose first element is
// the message type. Shared by both ends; not part of the game's API.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/net_types.h"

namespace carrom {

constexpr int32_t kNetProtocolVersion = 1;
constexpr uint8_t kNetChannelReliable = 0;  // operations, properties, calls: reliable, ordered
constexpr uint8_t kNetChannelStream = 1;    // serialised streams: unreliable, sequenced
constexpr uint8_t kNetChannelCount = 2;

// Decoding limits: anything beyond them is a malformed message.
constexpr size_t kNetMaxMessageBytes = 16 * 1024;        // from a client
constexpr size_t kNetMaxServerMessageBytes = 1024 * 1024; // from the server (room state, lists)
// What the server adds to a request it relays (sender, server time): a client keeps its
// messages this much under the limit, so that the relayed event still fits one.
constexpr size_t kNetEnvelopeBytes = 64;
constexpr size_t kNetMaxNameLength = 64;      // room, method, template names, keys, tokens
constexpr size_t kNetMaxNicknameLength = 32;
constexpr size_t kNetMaxStringLength = 4096;  // a string value
constexpr size_t kNetMaxProps = 256;          // keys in one property table
constexpr int kNetMaxValueDepth = 4;          // arrays inside arrays

enum class NetMsg : uint8_t {
  // client -> server
  Hello = 1,           // nickname, version, protocol[, sent here by a redirect]
  JoinLobby = 2,
  LeaveLobby = 3,
  CreateRoom = 4,      // name, options
  JoinRoom = 5,        // name
  JoinOrCreate = 6,    // name, options
  Rejoin = 7,          // name, actor, token
  LeaveRoom = 8,       // become inactive
  SetRoomProps = 9,    // props, open, visible (-1 = unchanged)
  SetPlayerProps = 10, // actor, props
  SetMaster = 11,      // actor
  Kick = 12,           // actor
  Rpc = 13,            // view, method, target, cached, args
  Instantiate = 14,    // instantiation
  DestroyAll = 15,
  RemoveCached = 16,
  Stream = 17,         // [[view, values]...]
  TimeRequest = 18,    // client time
  // server -> client
  Welcome = 64,          // server time
  JoinedLobby = 65,
  LeftLobby = 66,
  LobbyStats = 67,       // rooms, players
  RoomList = 68,         // [room info...]
  JoinedRoom = 69,       // created, name, options, master, actor, token, players
  OpFailed = 70,         // op, code, message
  LeftRoom = 71,
  PlayerEntered = 72,    // player
  PlayerLeft = 73,       // actor, inactive
  RoomPropsEvent = 74,   // writer, props, open, visible
  PlayerPropsEvent = 75, // actor, props
  MasterSwitched = 76,   // actor
  RpcEvent = 77,         // sender, view, method, time, args
  InstantiateEvent = 78, // instantiation, time
  DestroyEvent = 79,     // [first view ids]
  StreamEvent = 80,      // sender, [[view, values]...]
  TimeReply = 81,        // client time, server time
  Redirect = 82,         // op, host, port: ask that node instead
};

struct NetStreamEntry {
  int32_t view = 0;
  NetArray values;
};

// One decoded message; each type uses the fields its line above names.
struct NetMessage {
  NetMsg type = NetMsg::Hello;
  std::string name;  // room name, nickname, method
  std::string text;  // version, failure message, rejoin token
  int32_t actor = 0;
  int32_t view = 0;
  int32_t code = 0;  // protocol, failure code, target, op, master, rooms
  int32_t flag = 0;  // created, inactive, cached, open; players in lobby stats
  int32_t flag2 = -1;  // visible
  int64_t time = 0;   // microseconds
  int64_t time2 = 0;
  NetProps props;
  NetArray args;
  NetRoomOptions options;
  NetInstantiation inst;
  std::vector<NetPlayer> players;
  std::vector<NetRoomInfo> rooms;
  std::vector<NetStreamEntry> streams;
  std::vector<int32_t> ids;
};

std::string EncodeMessage(const NetMessage& m);
// False (with a reason) for anything that is not a well-formed message within the limits.
bool DecodeMessage(const uint8_t* data, size_t size, NetMessage& out, std::string& error,
                   size_t max_bytes = kNetMaxMessageBytes);

// Stream relay without re-encoding: turns a client's Stream message into the StreamEvent that
// other members receive. Empty when `data` is not in the canonical form EncodeMessage makes.
std::string StreamEventFromStream(const uint8_t* data, size_t size, int32_t sender);

// Encoded size of a property table, for the server's size limits.
size_t EncodedSize(const NetProps& props);

}  // namespace carrom
