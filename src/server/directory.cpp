// The table of rooms: a room is known by its clients' version and its name, unique together.
#include "server/server_core.h"

namespace carrom {

namespace {
// The newline keeps the two parts apart: without it, version "1.1" with room "2x" and version
// "1.12" with room "x" would share a key.
std::string Key(const std::string& version, const std::string& name) { return version + '\n' + name; }
}  // namespace

Room* ServerCore::FindRoom(const std::string& version, const std::string& name) {
  auto it = rooms_.find(Key(version, name));
  return it == rooms_.end() ? nullptr : it->second.get();
}

Room& ServerCore::InsertRoom(std::unique_ptr<Room> r) {
  r->key = Key(r->version, r->name);
  r->waiting_since_us = now_;
  // Taken before the move empties r; it stays valid because the table holds the room by pointer.
  Room& room = *r;
  rooms_[room.key] = std::move(r);
  return room;
}

// Connections outlive the room, so their pointers to it are cleared before the erase destroys it.
void ServerCore::DeleteRoom(Room* r) {
  for (auto& [a, m] : r->members)
    if (m.conn) {
      m.conn->room = nullptr;
      m.conn->actor = 0;
    }
  Unlist(*r);
  ReleaseCreatorShare(*r);
  if (directory_) directory_->Release(r->key);
  rooms_.erase(r->key);
}

bool ServerCore::RoomTableHasSpace() {
  if (rooms_.size() < cfg_.max_rooms) return true;
  Room* oldest = nullptr;
  // A room with two members has -1 here and is never picked, however old it is.
  for (auto& [k, r] : rooms_)
    if (r->waiting_since_us >= 0 && (!oldest || r->waiting_since_us < oldest->waiting_since_us)) oldest = r.get();
  if (!oldest || now_ - oldest->waiting_since_us < int64_t(cfg_.reclaim_waiting_after_ms) * 1000) return false;
  dropped[kDropRoomReclaimed].fetch_add(1, std::memory_order_relaxed);
  log_.Limited(LogReason(kDropRoomReclaimed), "reclaimed rooms", LogLevel::Info,
               "room " + oldest->name + " reclaimed: it waited longest for a second player", now_);
  // Gathered before the deletion, which destroys the member list; the messages go out once the
  // connections no longer point at the room.
  std::vector<Conn*> told;
  for (auto& [a, m] : oldest->members)
    if (m.active && m.conn) told.push_back(m.conn);
  DeleteRoom(oldest);
  NetMessage left;
  left.type = NetMsg::LeftRoom;
  for (Conn* c : told) Send(c, left);
  return true;
}

}  // namespace carrom
