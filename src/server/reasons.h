// Why the room server refused a request or let something go: the reasons /metrics counts.
#pragma once
#include <cstddef>

namespace carrom {

// Requests refused (answered, or their connection dropped), by reason.
enum Refusal {
  kMalformed, kFlood, kNotMember, kNotOwner, kNotMaster, kTooLarge, kJoinLimit, kRoomFull, kRoomClosed,
  kRoomNotFound, kRoomExists, kRejoinRefused, kBadRequest, kServerFullRefusal, kCreateLimit, kAddressFlood,
  kDirectory, kCost, kAddressCost, kRangeCreateLimit, kRedirectLoop, kNodeLate, kRefusalCount
};
extern const char* const kRefusalReasons[kRefusalCount];

// What the server let go of without an answer, by reason.
enum Drop {
  kDropConnectOverShare,  // connection request from an address holding its share of slots
  kDropConnectOverRange,  // the same for its address range
  kDropHalfOpenShare,     // connection request while the node's half-open share is taken
  kDropHalfOpen,          // handshake never completed
  kDropHelloTimeout,      // connected, said nothing
  kDropSendFailed,        // the transport refused a message
  kDropNodeFull,          // connection request to a host with no slot left
  kDropLobbyIdle,         // out of any room, asked for nothing
  kDropEvicted,           // idlest out of any room, when a new connection needed its slot
  kDropRoomReclaimed,     // a room that waited longest for a second player, for a new one
  kDropLogLine,           // log line that could not be written at once
  kDropWsHandshakeTimeout,  // WebSocket handshake not completed in time
  kDropWsOrigin,            // WebSocket handshake from an origin not allowed
  kDropWsTooLarge,          // WebSocket message over the limit, or not binary
  kDropWsSendQueue,         // WebSocket client that read too little of what it was sent
  kDropWsIdleTimeout,       // WebSocket client silent, a ping unanswered, until the idle time-out
  kDropCount
};
extern const char* const kDropReasons[kDropCount];
// Rate-limited log lines are kept apart per refusal and per drop reason.
inline size_t LogReason(Refusal r) { return size_t(r); }
inline size_t LogReason(Drop d) { return size_t(kRefusalCount) + size_t(d); }
constexpr size_t kLogReasons = size_t(kRefusalCount) + size_t(kDropCount);

}  // namespace carrom
