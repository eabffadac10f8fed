// The lobby: who is in it, the list of visible rooms per client version, built on demand, and
// the statistics pushed to it.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "server/core_state.h"
#include "server/fleet_router.h"
#include "server/room_table.h"

namespace carrom {

class Lobby {
 public:
  using SendFn = std::function<bool(Conn*, const std::string&)>;
  // `players`: this node's active players, as the core last counted them.
  Lobby(const RoomServerConfig& cfg, const int64_t& now, const size_t& players, const RoomTable& rooms,
        const FleetRouter& fleet, SendFn send)
      : cfg_(cfg), now_(now), players_(players), rooms_(rooms), fleet_(fleet), send_(std::move(send)) {}

  void Enter(Conn* c);  // with the list and the statistics
  void Leave(Conn* c);
  void Relist(Room& r);  // after anything that may change what the lobby shows of it
  void Unlist(Room& r);
  void Push();  // changed lists and statistics
  // The whole fleet's rooms and players, with a directory.
  void Totals(int32_t& rooms, int32_t& players) const;
  // This node's listed rooms per version, for the directory.
  std::map<std::string, std::string> EncodedLists() const;

  std::atomic<uint64_t> lists_built{0}, lists_sent{0};

 private:
  const std::string& ListFor(const std::string& version);
  const RoomServerConfig& cfg_;
  const int64_t& now_;
  const size_t& players_;
  const RoomTable& rooms_;
  const FleetRouter& fleet_;
  SendFn send_;
  std::set<Conn*> in_;
  std::map<std::string, std::string> lists_;
  std::set<std::string> dirty_versions_;
  uint64_t fleet_seen_ = 0;
  int32_t pushed_rooms_ = -1, pushed_players_ = -1;
  int64_t last_list_push_ = 0, last_stats_push_ = 0;
};

}  // namespace carrom
