/*
 * Keeps the rooms in one map whose key joins version and name, stamps each inserted room with its
 * waiting time, and picks the one that has waited longest when a full table needs a slot.
 */
#include "server/room_table.h"

namespace carrom {

namespace {
std::string Key(const std::string& version, const std::string& name) { return version + '\n' + name; }
}  // namespace

Room* RoomTable::Find(const std::string& version, const std::string& name) const {
  auto it = rooms_.find(Key(version, name));
  return it == rooms_.end() ? nullptr : it->second.get();
}

Room& RoomTable::Insert(std::unique_ptr<Room> r) {
  r->key = Key(r->version, r->name);
  r->waiting_since_us = now_;
  Room& room = *r;
  rooms_[room.key] = std::move(r);
  return room;
}

void RoomTable::Erase(const Room& r) { rooms_.erase(r.key); }

Room* RoomTable::Reclaimable() const {
  Room* oldest = nullptr;
  for (auto& [k, r] : rooms_)
    if (r->waiting_since_us >= 0 && (!oldest || r->waiting_since_us < oldest->waiting_since_us)) oldest = r.get();
  // The limit is in milliseconds and now_ in microseconds: 30000 becomes 30,000,000.
  if (!oldest || now_ - oldest->waiting_since_us < int64_t(cfg_.reclaim_waiting_after_ms) * 1000) return nullptr;
  return oldest;
}

}  // namespace carrom
