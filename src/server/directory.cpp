// The table of rooms: a room is known by its clients' version and its name, unique together.
#include "server/server_core.h"

namespace carrom {

namespace {
std::string Key(const std::string& version, const std::string& name) { return version + '\n' + name; }
}  // namespace

Room* ServerCore::FindRoom(const std::string& version, const std::string& name) {
  auto it = rooms_.find(Key(version, name));
  return it == rooms_.end() ? nullptr : it->second.get();
}

Room& ServerCore::InsertRoom(std::unique_ptr<Room> r) {
  r->key = Key(r->version, r->name);
  Room& room = *r;
  rooms_[room.key] = std::move(r);
  return room;
}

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

}  // namespace carrom
