// The table of rooms: a room is known by its clients' version and its name, unique together.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "server/core_state.h"
#include "server/room_server.h"

namespace carrom {

class RoomTable {
 public:
  using Map = std::unordered_map<std::string, std::unique_ptr<Room>>;
  RoomTable(const RoomServerConfig& cfg, const int64_t& now) : cfg_(cfg), now_(now) {}

  Room* Find(const std::string& version, const std::string& name) const;
  Room& Insert(std::unique_ptr<Room> r);  // keyed, and waiting for a second player from now
  void Erase(const Room& r);
  bool Full() const { return rooms_.size() >= cfg_.max_rooms; }
  // The room that has waited longest for a second player, once it has waited long enough to
  // give way to a new one; null if none has.
  Room* Reclaimable() const;

  size_t Size() const { return rooms_.size(); }
  bool Empty() const { return rooms_.empty(); }
  const Map& All() const { return rooms_; }

 private:
  const RoomServerConfig& cfg_;
  const int64_t& now_;
  Map rooms_;
};

}  // namespace carrom
