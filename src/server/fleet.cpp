// Requests that need the fleet's room directory: rooms of other nodes, names unique across
// the fleet, new rooms placed on the least-loaded node.
#include "server/server_core.h"

namespace carrom {

namespace {
constexpr uint64_t kPlacementMargin = 8;  // a node this much less loaded takes a new room
constexpr uint64_t kRoomLoad = 3;         // what a room sent away moves: itself and its two players
}  // namespace

int PlaceRoom(const std::vector<RoomDirectory::Node>& nodes, const std::string& self, uint64_t own_load,
              const std::map<std::string, uint64_t>& placed, bool draining) {
  uint64_t sent = 0;
  for (const auto& [id, load] : placed) sent += load;
  uint64_t mine = own_load;
  int best = -1;
  uint64_t best_load = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const RoomDirectory::Node& n = nodes[i];
    if (n.id == self) {
      mine = n.load;
      continue;
    }
    if (n.draining) continue;
    auto it = placed.find(n.id);
    uint64_t load = n.load + (it == placed.end() ? 0 : it->second);
    if (best < 0 || load < best_load) best = int(i), best_load = load;
  }
  if (best < 0) return -1;
  mine = mine > sent ? mine - sent : 0;
  return draining || best_load + kPlacementMargin < mine ? best : -1;
}

Conn* ServerCore::ConnById(uint64_t id) {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

std::string ServerCore::PlaceNew(const Conn* c) {
  if (c->redirected && !draining_) return {};  // loads seen from two nodes may disagree: no ping-pong
  if (directory_->NodesVersion() != placed_version_) {
    placed_version_ = directory_->NodesVersion();
    placed_.clear();  // fresh reports count what was sent before them
  }
  const std::vector<RoomDirectory::Node>& nodes = directory_->Nodes();
  int i = PlaceRoom(nodes, directory_->Id(), Load(), placed_, draining_);
  if (i < 0) return {};
  placed_[nodes[size_t(i)].id] += kRoomLoad;
  return nodes[size_t(i)].address;
}

void ServerCore::Redirect(Conn* c, NetMsg op, const std::string& address, const std::string& name) {
  constexpr int64_t kLoopWindowUs = 10000000;
  std::string key = std::to_string(c->address) + '\n' + c->version + '\n' + name + '\n' + address;
  auto seen = redirects_.find(key);
  if (c->redirected && seen != redirects_.end() && now_ - seen->second < kLoopWindowUs) {
    // The hop that brought it here cost a failed join: it is given back.
    AddressState& a = AddressOf(c->address);
    a.joins.tokens = std::min(cfg_.failed_joins_per_address, a.joins.tokens + 1);
    directory_->UncountMiss(c->address);
    std::string node = address;
    for (const RoomDirectory::Node& n : directory_->Nodes())
      if (n.address == address && n.id != directory_->Id()) node = n.id + " (" + address + ")";
    log_.Limited(LogReason(kRedirectLoop), "redirect loops", LogLevel::Error,
                 "node " + node + " advertises an address that leads to this node (" + directory_->Id() +
                     "): check its --advertise",
                 now_);
    return Fail(c, op, NetErrorCode::DirectoryUnavailable,
                "The node holding the room cannot be reached: its address is misconfigured", kRedirectLoop);
  }
  if (redirects_.size() > 65536) redirects_.clear();  // bounded: a loop shows again at once
  redirects_[key] = now_;
  size_t colon = address.rfind(':');
  NetMessage m;
  m.type = NetMsg::Redirect;
  m.code = int32_t(op);
  m.text = address.substr(0, colon);
  m.actor = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
  // Where a room is, is what a guesser wants to know: a redirect costs a guess.
  ChargeFailedJoin(c);
  if (log_.Enabled(LogLevel::Info))
    log_.Write(LogLevel::Info, c->label + " sent to " + address + " for room " + std::to_string(int(op)));
  Send(c, m);
}

std::map<std::string, std::string> ServerCore::EncodedLists() {
  std::map<std::string, NetMessage> by_version;
  for (auto& [k, r] : rooms_) {
    if (!r->listed) continue;
    NetMessage& l = by_version[r->version];
    l.type = NetMsg::RoomList;
    l.rooms.push_back(r->entry);
  }
  std::map<std::string, std::string> out;
  for (auto& [v, l] : by_version) {
    if (l.rooms.size() > 200) l.rooms.resize(200);
    out[v] = EncodeMessage(l);
  }
  return out;
}

bool ServerCore::AskDirectory(Conn* c, const NetMessage& m, Room* local) {
  NetMsg op = m.type;
  if (local && op != NetMsg::CreateRoom) return false;  // joins of rooms here need no one else
  if (local) return false;                               // a create of a taken name: refused here
  std::string key = c->version + '\n' + m.name;
  uint64_t id = c->id;
  auto unavailable = [this](Conn* c, NetMsg op) {
    Fail(c, op, NetErrorCode::DirectoryUnavailable, "The room directory cannot be reached, try again later",
         kDirectory);
  };
  auto late = [this](Conn* c, NetMsg op) {
    Fail(c, op, NetErrorCode::DirectoryUnavailable, "The node holding the room is not answering, try again later",
         kNodeLate);
  };
  // Claims the name, then makes the room here.
  auto claim_and_create = [this, key, id, m, unavailable, late](Conn* c) {
    c->asking = true;
    directory_->Claim(key, [this, key, id, m, unavailable, late](RoomDirectory::Where w, std::string address) {
      Conn* c = ConnById(id);
      if (c) c->asking = false;
      bool usable = c && !c->closing && !c->room;
      if (w == RoomDirectory::Where::Here) {
        if (usable && !FindRoom(c->version, m.name)) CreateRoom(c, m.type, m.name, m.options);
        if (!usable || !FindRoom(c ? c->version : std::string(), m.name)) directory_->Release(key);
        return;
      }
      if (!usable) return;
      if (w == RoomDirectory::Where::Unavailable) return unavailable(c, m.type);
      if (w == RoomDirectory::Where::Late) return late(c, m.type);
      if (m.type == NetMsg::JoinOrCreate && w == RoomDirectory::Where::Elsewhere)
        return Redirect(c, m.type, address, m.name);
      JoinFail(c, m.type, NetErrorCode::RoomExists, "A room with that name already exists", kRoomExists);
    });
  };
  if (op == NetMsg::CreateRoom) {
    std::string there = PlaceNew(c);
    if (!there.empty()) {
      Redirect(c, op, there, m.name);
      return true;
    }
    if (draining_) {
      Fail(c, op, NetErrorCode::ServerFull, "This node is closing and no other takes rooms", kServerFullRefusal);
      return true;
    }
    if (!CreateBudget(c, op)) return true;
    if (!RoomTableHasSpace()) return false;  // refused here, as without a directory
    claim_and_create(c);
    return true;
  }
  c->asking = true;
  directory_->Locate(key, [this, id, m, unavailable, late, claim_and_create](RoomDirectory::Where w,
                                                                            std::string address) {
    Conn* c = ConnById(id);
    if (!c) return;
    c->asking = false;
    if (c->closing || c->room) return;
    if (w == RoomDirectory::Where::Unavailable) return unavailable(c, m.type);
    if (w == RoomDirectory::Where::Late) return late(c, m.type);
    if (w == RoomDirectory::Where::Elsewhere) return Redirect(c, m.type, address, m.name);
    if (FindRoom(c->version, m.name)) return HandleJoin(c, m);  // made here meanwhile
    switch (m.type) {
      case NetMsg::JoinOrCreate: {
        if (draining_) {
          std::string there = PlaceNew(c);
          if (!there.empty()) return Redirect(c, m.type, there, m.name);
        }
        ChargeFailedJoin(c);  // a miss, as without a directory
        if (!CreateBudget(c, m.type)) return;
        return claim_and_create(c);
      }
      case NetMsg::JoinRoom:
        return JoinFail(c, m.type, NetErrorCode::RoomNotFound, "Room does not exist", kRoomNotFound);
      default:
        return JoinFail(c, m.type, NetErrorCode::RejoinRefused, "No slot to rejoin in that room", kRejoinRefused,
                        m.name);
    }
  });
  return true;
}

}  // namespace carrom
