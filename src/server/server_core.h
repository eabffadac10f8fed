// The room server's request handling, apart from its transport: connections, rooms, the lobby
// and the limits. RoomServer drives it from ENet; the request fuzzer drives it from fake peers.
// Not thread-safe, except for the counters.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/net_protocol.h"
#include "server/limits.h"
#include "server/room_server.h"
#include "server/server_log.h"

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
  kDropCount
};
extern const char* const kDropReasons[kDropCount];
// Rate-limited log lines are kept apart per refusal and per drop reason.
inline size_t LogReason(Refusal r) { return size_t(r); }
inline size_t LogReason(Drop d) { return size_t(kRefusalCount) + size_t(d); }
constexpr size_t kLogReasons = size_t(kRefusalCount) + size_t(kDropCount);

struct Room;

// A room directory shared by the nodes of a fleet. Answers come later, on the loop's thread
// (the directory's Drain()).
class RoomDirectory {
 public:
  // Late: held by a node whose heartbeat is late; it may have died, and a player sent there
  // would wait on it for nothing.
  enum class Where { Here, Elsewhere, Nowhere, Unavailable, Late };
  struct Node {
    std::string id, address;  // address: host:port clients reach it at
    uint64_t load = 0;        // connections and rooms
    uint64_t rooms = 0, players = 0;
    bool draining = false;
  };
  virtual ~RoomDirectory() = default;
  // Where the room `key` lives: Elsewhere with that node's address, Here, or Nowhere.
  virtual void Locate(const std::string& key, std::function<void(Where, std::string address)> done) = 0;
  // Claims `key` for this node if no node holds it: Here when claimed, else as Locate.
  virtual void Claim(const std::string& key, std::function<void(Where, std::string address)> done) = 0;
  virtual void Release(const std::string& key) = 0;
  virtual const std::string& Id() const = 0;
  // The live nodes as last seen, this one included.
  virtual const std::vector<Node>& Nodes() const = 0;
  // Listed rooms of other nodes, per client version, as last seen; bumps when it changes.
  virtual const std::map<std::string, std::vector<NetRoomInfo>>& FleetLists() const = 0;
  virtual uint64_t FleetVersion() const = 0;
  // Bumps each time Nodes() is read anew from the directory.
  virtual uint64_t NodesVersion() const { return 0; }
  // Failed joins of one source address across the fleet, within the directory's window: the
  // count last seen (a fresh one is asked for when it is old), and one more.
  virtual uint64_t FleetMisses(uint32_t address) = 0;
  virtual void CountMiss(uint32_t address) = 0;
  virtual void UncountMiss(uint32_t) {}  // one counted by mistake
  // Rooms created by one source address across the fleet, the same way. A directory that
  // keeps no such count leaves each node's own budget alone.
  virtual uint64_t FleetCreates(uint32_t) { return 0; }
  virtual void CountCreate(uint32_t) {}
};

// Where a new room goes: an index into `nodes`, or -1 for this node. Loads are compared as
// last reported by every node, this one too, so that a burst reaching all nodes at once is
// not sent to whichever node reported before it; `placed` is the load this node has sent to
// each node since those reports, so that one node does not herd its rooms onto another
// either. A draining node places every room elsewhere, while any node takes them.
int PlaceRoom(const std::vector<RoomDirectory::Node>& nodes, const std::string& self, uint64_t own_load,
              const std::map<std::string, uint64_t>& placed, bool draining);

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

// Where the core's messages go.
class ServerTransport {
 public:
  virtual ~ServerTransport() = default;
  // False when the message could not be queued (the transport then owns nothing of it).
  virtual bool Send(Conn& c, const std::string& bytes, bool reliable) = 0;
  // One message to many; returns how many could not be queued.
  virtual size_t Broadcast(const std::vector<Conn*>& to, const std::string& bytes, bool reliable) = 0;
  // Ends the connection; the core hears of it through Close().
  virtual void Disconnect(Conn& c, NetDisconnectCause cause) = 0;
};

// Published for the metrics thread.
struct CoreGauges {
  std::atomic<uint64_t> rooms{0}, players{0}, connections{0};
  std::atomic<uint64_t> waiting_hello{0}, in_lobby{0}, in_room{0}, idle{0};
};

class ServerCore {
 public:
  ServerCore(const RoomServerConfig& cfg, ServerTransport& transport, ServerLog& log);
  ~ServerCore();
  ServerCore(const ServerCore&) = delete;
  ServerCore& operator=(const ServerCore&) = delete;

  void SetNow(int64_t now_us) { now_ = now_us; }
  // Rooms are then unique across the fleet, and requests for rooms of other nodes redirected.
  void SetDirectory(RoomDirectory* d) { directory_ = d; }
  // No new rooms here: creates go to other nodes, or fail.
  void SetDraining(bool on) { draining_ = on; }
  // What this node tells the directory: its load and, per version, its listed rooms.
  uint64_t Load() const { return conns_.size() + rooms_.size(); }
  std::map<std::string, std::string> EncodedLists();
  int64_t Now() const { return now_; }

  Conn* Open(void* link, uint32_t address, std::string label);
  void Close(Conn* c);  // after the transport lost it
  void Receive(Conn* c, const uint8_t* data, size_t size);
  void Handle(Conn* c, const NetMessage& m, const uint8_t* data, size_t size);  // a decoded request
  void Sweep();  // time-outs, expiries, lobby pushes; every few tens of milliseconds
  // Up to `n` connections out of any room that `eligible` allows, the longest idle first,
  // closed at once (the transport has let go of them already).
  std::vector<Conn*> Idlest(size_t n, const std::function<bool(const Conn*)>& eligible);
  void Evict(Conn* c);  // one of those: counted and closed
  void Clear();  // every room and connection goes (shutdown)

  size_t Connections() const { return conns_.size(); }
  const std::unordered_map<std::string, std::unique_ptr<Room>>& Rooms() const { return rooms_; }
  const std::set<Conn*>& AllConns() const { return conns_; }
  const AddressState* Address(uint32_t address) const;
  const RangeState* Range(uint32_t address) const;  // of the range `address` is in
  // Encoded size of the joined-room message a joiner of `r` would get (its own record included).
  size_t JoinedSize(const Room& r) const;
  size_t MaxSend() const { return cfg_.max_message_bytes; }

  std::array<std::atomic<uint64_t>, kRefusalCount> refused{};
  std::array<std::atomic<uint64_t>, kDropCount> dropped{};
  std::atomic<uint64_t> msgs_in{0}, msgs_out{0}, bytes_in{0}, bytes_out{0};
  std::atomic<uint64_t> lobby_lists_built{0}, lobby_lists_sent{0};
  CoreGauges gauges;

 private:
  // requests.cpp: dispatch, hello, failure answers, drops
  void Fail(Conn* c, NetMsg op, NetErrorCode code, const std::string& text, Refusal why, const std::string& name = {});
  void DropConn(Conn* c, NetDisconnectCause cause, Refusal why, const std::string& reason);
  bool Send(Conn* c, const NetMessage& m);
  bool SendBytes(Conn* c, const std::string& bytes, bool reliable = true);
  void Broadcast(Room& r, const std::string& bytes, Conn* except, bool reliable = true, Conn* last = nullptr);
  void Refuse(Conn* c, Refusal why, const std::string& text);  // counts and logs, rate-limited
  void Publish();

  // limits.cpp
  AddressState& AddressOf(uint32_t address);
  RangeState& RangeStateOf(uint32_t address);
  bool FloodBudget(Conn* c);  // false: drop the message (the connection may be dropped)
  // Before decoding: false while the connection or address is in debt; a message refused
  // still costs its bytes, so that one sending on regardless goes deeper and is dropped.
  bool CostBudget(Conn* c, size_t bytes);
  void ChargeCost(Conn* c, double cost);
  bool JoinBudget(Conn* c);
  void ChargeFailedJoin(Conn* c);
  bool CreateBudget(Conn* c, NetMsg op);  // answers the refusal itself
  void ChargeCreate(Conn* c, Room& r);
  void ReleaseCreatorShare(Room& r);
  void SweepAddresses();
  bool PropsWithinLimits(const NetProps& props, size_t max_bytes, size_t max_values) const;

  // directory.cpp: the table of rooms by version and name
  Room* FindRoom(const std::string& version, const std::string& name);
  Room& InsertRoom(std::unique_ptr<Room> r);
  void DeleteRoom(Room* r);
  // Whether a new room fits, after reclaiming one that waited long enough if the table is full.
  bool RoomTableHasSpace();

  // fleet.cpp: requests that need the directory
  bool AskDirectory(Conn* c, const NetMessage& m, Room* local);  // true: it answers later
  // Sends `c` to the node at `address` for the room `name`; unless `c` came here by a redirect
  // and was sent to that node for that room from here before: the node's advertised address
  // leads back here, and the player is told so at no cost.
  void Redirect(Conn* c, NetMsg op, const std::string& address, const std::string& name);
  std::string PlaceNew(const Conn* c);  // address of a less loaded node for a new room; empty: here
  Conn* ConnById(uint64_t id);

  // rooms.cpp
  Member* MemberOf(Conn* c);
  NetPlayer Record(const Member& m) const;
  void HandleJoin(Conn* c, const NetMessage& m);
  void JoinFail(Conn* c, NetMsg op, NetErrorCode code, const std::string& text, Refusal why,
                const std::string& name = {});
  NetRoomOptions Sanitised(NetRoomOptions o) const;
  void CreateRoom(Conn* c, NetMsg op, const std::string& name, const NetRoomOptions& options);
  void JoinExisting(Conn* c, NetMsg op, Room& r);
  void Rejoin(Conn* c, const NetMessage& m, Room* r);
  bool FitsJoiner(Conn* c, NetMsg op, const Room& r);
  Member& AddMember(Room& r, Conn* c);
  void SendJoined(Conn* c, Room& r, bool created);
  void DetachFromRoom(Conn* c, bool keep_if_ttl);
  void RemoveMember(Room& r, int32_t actor);
  int32_t LowestActive(const Room& r) const;
  void SetMaster(Room& r, int32_t actor);
  bool CheckMember(Conn* c, NetMsg op);
  bool CheckMaster(Conn* c, NetMsg op, const char* what);
  Member* ActiveTarget(Conn* c, NetMsg op, int32_t actor);
  void HandleRoomProps(Conn* c, const NetMessage& m);
  void HandlePlayerProps(Conn* c, const NetMessage& m);
  void HandleKick(Conn* c, const NetMessage& m);
  void HandleRpc(Conn* c, const NetMessage& m);
  void HandleInstantiate(Conn* c, const NetMessage& m);
  void HandleDestroyAll(Conn* c);
  void HandleRemoveCached(Conn* c);
  void HandleStream(Conn* c, const NetMessage& m, const uint8_t* data, size_t size);
  void EraseCache(Room& r, const std::function<bool(const CachedEvent&)>& gone);
  void SweepRooms();

  // lobby.cpp
  void JoinLobby(Conn* c);
  void LeaveLobby(Conn* c);
  void Relist(Room& r);  // after anything that may change what the lobby shows of it
  void Unlist(Room& r);
  const std::string& ListFor(const std::string& version);
  void PushLobby();
  void Totals(int32_t& rooms, int32_t& players) const;  // the whole fleet's, with a directory

  RoomDirectory* directory_ = nullptr;
  bool draining_ = false;
  std::map<std::string, uint64_t> placed_;  // load sent to each node since its last report
  std::unordered_map<std::string, int64_t> redirects_;  // source address, room, node address: when
  uint64_t placed_version_ = 0;
  uint64_t next_conn_id_ = 1;
  std::unordered_map<uint64_t, Conn*> by_id_;
  uint64_t fleet_seen_ = 0;
  const RoomServerConfig& cfg_;
  ServerTransport& transport_;
  ServerLog& log_;
  int64_t now_ = 0;
  std::set<Conn*> conns_;
  std::set<Conn*> waiting_hello_;
  std::unordered_map<uint32_t, AddressState> addresses_;
  std::unordered_map<uint32_t, RangeState> ranges_;
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
  // The lobby: who is in it, and the encoded list per client version, built on demand.
  std::set<Conn*> lobby_;
  std::map<std::string, std::string> lists_;
  std::set<std::string> dirty_versions_;
  int32_t pushed_rooms_ = -1, pushed_players_ = -1;
  int64_t last_list_push_ = 0, last_stats_push_ = 0;
  size_t players_ = 0;
  std::vector<Conn*> targets_;  // scratch for broadcasts
};

// Number of values in a table: keys, values and the elements of arrays, for the memory bound.
size_t CountValues(const NetProps& props);
// Values a decoded message carries, for what it costs.
size_t CountValues(const NetMessage& m);

}  // namespace carrom
