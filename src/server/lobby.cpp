// The lobby: the list of visible rooms and the statistics, pushed to the clients in it.
// A list goes out only when an entry it shows changed, built once per client version.
#include <algorithm>

#include "server/lobby.h"

namespace carrom {

namespace {

constexpr size_t kMaxListedRooms = 200;
constexpr int64_t kListPushIntervalUs = 100000;
constexpr int64_t kStatsPushIntervalUs = 1000000;

// Decides whether a change is worth a new list: a field left out here could change without clients
// being told.
bool SameEntry(const NetRoomInfo& a, const NetRoomInfo& b) {
  return a.name == b.name && a.player_count == b.player_count && a.max_players == b.max_players &&
         a.is_open == b.is_open && a.properties == b.properties;
}

}  // namespace

// Rebuilds the room's entry from its present state, so it has to run after whatever changed that.
// Only properties named in `lobby_properties` and actually set are shown.
void Lobby::Relist(Room& r) {
  bool listed = r.options.is_visible && r.options.is_open && !r.members.empty();
  NetRoomInfo entry;
  if (listed) {
    entry = NetRoomInfo{r.name, int32_t(r.members.size()), r.options.max_players, r.options.is_open, {}};
    for (const std::string& key : r.options.lobby_properties) {
      auto p = r.options.properties.find(key);
      if (p != r.options.properties.end()) entry.properties[key] = p->second;
    }
  }
  // A room that stays unlisted is no change, whatever else about it moved.
  if (listed == r.listed && (!listed || SameEntry(entry, r.entry))) return;
  r.listed = listed;
  r.entry = std::move(entry);
  // The cached list is stale now; the next Push() that is due builds and sends a new one.
  lists_.erase(r.version);
  dirty_versions_.insert(r.version);
}

void Lobby::Unlist(Room& r) {
  if (!r.listed) return;
  r.listed = false;
  lists_.erase(r.version);
  dirty_versions_.insert(r.version);
}

// Returns the cached bytes or builds them, so clients of one version share one encoding. The
// reference points into the cache.
const std::string& Lobby::ListFor(const std::string& version) {
  auto it = lists_.find(version);
  if (it != lists_.end()) return it->second;
  NetMessage l;
  l.type = NetMsg::RoomList;
  for (auto& [k, r] : rooms_.All())
    if (r->listed && r->version == version) l.rooms.push_back(r->entry);
  if (const RoomDirectory* d = fleet_.Directory()) {
    auto fleet = d->FleetLists().find(version);
    if (fleet != d->FleetLists().end())
      for (const NetRoomInfo& e : fleet->second)
        if (!rooms_.Find(version, e.name)) l.rooms.push_back(e);
  }
  // Sorted before any cut, so which rooms remain does not depend on the order of the maps.
  std::sort(l.rooms.begin(), l.rooms.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  if (l.rooms.size() > kMaxListedRooms) l.rooms.resize(kMaxListedRooms);
  std::string bytes = EncodeMessage(l);
  // Cut to what one message carries: the first rooms by name.
  while (bytes.size() > cfg_.max_message_bytes && !l.rooms.empty()) {
    // Shrinks in proportion to the excess, and by at least one room so that the loop ends: 200
    // rooms in 40000 bytes against a limit of 30000 leave 150.
    size_t keep = std::min(l.rooms.size() - 1, l.rooms.size() * cfg_.max_message_bytes / bytes.size());
    l.rooms.resize(keep);
    bytes = EncodeMessage(l);
  }
  lists_built.fetch_add(1, std::memory_order_relaxed);
  return lists_.emplace(version, std::move(bytes)).first->second;
}

// This node's own counts are current, so its entry among the nodes is skipped rather than counted
// twice.
void Lobby::Totals(int32_t& rooms, int32_t& players) const {
  rooms = int32_t(rooms_.Size());
  players = int32_t(players_);
  if (const RoomDirectory* d = fleet_.Directory())
    for (const RoomDirectory::Node& n : d->Nodes())
      if (n.id != d->Id()) rooms += int32_t(n.rooms), players += int32_t(n.players);
}

// Sends list and totals at once, so a newcomer need not wait for a change. `in_` keeps the bare
// pointer: Leave() must run before the connection goes away.
void Lobby::Enter(Conn* c) {
  c->in_lobby = true;
  in_.insert(c);
  NetMessage j;
  j.type = NetMsg::JoinedLobby;
  send_(c, EncodeMessage(j));
  if (send_(c, ListFor(c->version))) lists_sent.fetch_add(1, std::memory_order_relaxed);
  NetMessage stats;
  stats.type = NetMsg::LobbyStats;
  Totals(stats.code, stats.flag);
  send_(c, EncodeMessage(stats));
}

void Lobby::Leave(Conn* c) {
  c->in_lobby = false;
  in_.erase(c);
}

void Lobby::Push() {
  const RoomDirectory* d = fleet_.Directory();
  if (d && d->FleetVersion() != fleet_seen_) {
    fleet_seen_ = d->FleetVersion();
    // The fleet's version does not tell which client version changed, so every cached list goes.
    lists_.clear();
    for (Conn* c : in_) dirty_versions_.insert(c->version);
  }
  // Changes within the interval gather in `dirty_versions_` and go out together.
  if (!dirty_versions_.empty() && now_ - last_list_push_ >= kListPushIntervalUs) {
    last_list_push_ = now_;
    for (Conn* c : in_)
      if (dirty_versions_.count(c->version) && send_(c, ListFor(c->version)))
        lists_sent.fetch_add(1, std::memory_order_relaxed);
    // Versions with nobody in the lobby are cleared too; their lists are built when someone
    // enters.
    dirty_versions_.clear();
  }
  int32_t rooms = 0, players = 0;
  Totals(rooms, players);
  // Compared with what was last pushed, so a change held back by the interval still goes out
  // later.
  if ((rooms != pushed_rooms_ || players != pushed_players_) && now_ - last_stats_push_ >= kStatsPushIntervalUs) {
    last_stats_push_ = now_;
    pushed_rooms_ = rooms;
    pushed_players_ = players;
    NetMessage stats;
    stats.type = NetMsg::LobbyStats;
    stats.code = rooms;
    stats.flag = players;
    std::string bytes = EncodeMessage(stats);
    for (Conn* c : in_) send_(c, bytes);
  }
}

// Covers this node's rooms only and bypasses the cache; a version with no listed room gets no
// entry.
std::map<std::string, std::string> Lobby::EncodedLists() const {
  std::map<std::string, NetMessage> by_version;
  for (auto& [k, r] : rooms_.All()) {
    if (!r->listed) continue;
    NetMessage& l = by_version[r->version];
    l.type = NetMsg::RoomList;
    l.rooms.push_back(r->entry);
  }
  std::map<std::string, std::string> out;
  for (auto& [v, l] : by_version) {
    if (l.rooms.size() > kMaxListedRooms) l.rooms.resize(kMaxListedRooms);
    out[v] = EncodeMessage(l);
  }
  return out;
}

}  // namespace carrom
