// The room server's request handling, apart from its transport: it keeps the connections and
// dispatches their requests to the rooms, and each concern owns its data: the budgets, the room
// table, the lobby and the fleet router. RoomServer drives it from ENet; the request fuzzer
// drives it from fake peers. Not thread-safe, except for the counters.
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
#include "server/core_state.h"
#include "server/fleet_router.h"
#include "server/limits.h"
#include "server/lobby.h"
#include "server/reasons.h"
#include "server/room_server.h"
#include "server/room_table.h"
#include "server/server_log.h"

namespace carrom {

struct Room;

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
  void SetDirectory(RoomDirectory* d) {
    fleet_.SetDirectory(d);
    budgets_.SetDirectory(d);
  }
  // No new rooms here: creates go to other nodes, or fail.
  void SetDraining(bool on) { fleet_.SetDraining(on); }
  // What this node tells the directory: its load and, per version, its listed rooms.
  uint64_t Load() const { return conns_.size() + rooms_.Size(); }
  std::map<std::string, std::string> EncodedLists() const { return lobby_.EncodedLists(); }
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
  const RoomTable::Map& Rooms() const { return rooms_.All(); }
  const std::set<Conn*>& AllConns() const { return conns_; }
  const Budgets& Limits() const { return budgets_; }
  const Lobby& LobbyState() const { return lobby_; }
  // Encoded size of the joined-room message a joiner of `r` would get (its own record included).
  size_t JoinedSize(const Room& r) const;
  size_t MaxSend() const { return cfg_.max_message_bytes; }

  std::array<std::atomic<uint64_t>, kRefusalCount> refused{};
  std::array<std::atomic<uint64_t>, kDropCount> dropped{};
  std::atomic<uint64_t> msgs_in{0}, msgs_out{0}, bytes_in{0}, bytes_out{0};
  CoreGauges gauges;

 private:
  // requests.cpp: dispatch, hello, failure answers, drops
  void Fail(Conn* c, NetMsg op, NetErrorCode code, const std::string& text, Refusal why, const std::string& name = {});
  void DropConn(Conn* c, NetDisconnectCause cause, Refusal why, const std::string& reason);
  bool Send(Conn* c, const NetMessage& m);
  bool SendBytes(Conn* c, const std::string& bytes, bool reliable = true);
  void Broadcast(Room& r, const std::string& bytes, Conn* except, bool reliable = true, Conn* last = nullptr);
  void Refuse(Conn* c, Refusal why, const std::string& text);  // counts and logs, rate-limited
  // A budget's refusal: false when the message goes no further.
  bool Obeys(Conn* c, Verdict v);
  bool CreateBudget(Conn* c, NetMsg op);  // answers the refusal itself
  void Publish();
  Conn* ConnById(uint64_t id);

  // fleet.cpp: requests that need the directory
  bool AskDirectory(Conn* c, const NetMessage& m, Room* local);  // true: it answers later
  // Sends `c` to the node at `address` for the room `name`, unless that leads back here: the
  // player is then told so at no cost.
  void Redirect(Conn* c, NetMsg op, const std::string& address, const std::string& name);

  // rooms.cpp
  Member* MemberOf(Conn* c);
  NetPlayer Record(const Member& m) const;
  void HandleJoin(Conn* c, const NetMessage& m);
  void JoinFail(Conn* c, NetMsg op, NetErrorCode code, const std::string& text, Refusal why,
                const std::string& name = {});
  NetRoomOptions Sanitised(NetRoomOptions o) const;
  void CreateRoom(Conn* c, NetMsg op, const std::string& name, const NetRoomOptions& options);
  // Whether a new room fits, after reclaiming one that waited long enough if the table is full.
  bool RoomTableHasSpace();
  void DeleteRoom(Room* r);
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

  const RoomServerConfig& cfg_;
  ServerTransport& transport_;
  ServerLog& log_;
  int64_t now_ = 0;
  size_t players_ = 0;  // active, as the last sweep counted them
  Budgets budgets_;
  FleetRouter fleet_;
  RoomTable rooms_;
  Lobby lobby_;
  uint64_t next_conn_id_ = 1;
  std::unordered_map<uint64_t, Conn*> by_id_;
  std::set<Conn*> conns_;
  std::set<Conn*> waiting_hello_;
  std::vector<Conn*> targets_;  // scratch for broadcasts
};

// Number of values in a table: keys, values and the elements of arrays, for the memory bound.
size_t CountValues(const NetProps& props);
// Values a decoded message carries, for what it costs.
size_t CountValues(const NetMessage& m);
bool PropsWithinLimits(const NetProps& props, size_t max_bytes, size_t max_values);

}  // namespace carrom
