// Requests that need the fleet's room directory: rooms of other nodes, names unique across
// the fleet, new rooms placed on the least-loaded node.
#include "server/server_core.h"

namespace carrom {

namespace {
constexpr uint64_t kPlacementMargin = 8;  // a node this much less loaded takes a new room
constexpr uint64_t kRoomLoad = 3;         // what a room sent away moves: itself and its two players
constexpr int64_t kLoopWindowUs = 10000000;  // a player sent the same way again within it is a loop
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

std::string FleetRouter::PlaceNew(const Conn& c, uint64_t own_load) {
  if (c.redirected && !draining_) return {};  // loads seen from two nodes may disagree: no ping-pong
  if (directory_->NodesVersion() != placed_version_) {
    placed_version_ = directory_->NodesVersion();
    placed_.clear();  // fresh reports count what was sent before them
  }
  const std::vector<RoomDirectory::Node>& nodes = directory_->Nodes();
  int i = PlaceRoom(nodes, directory_->Id(), own_load, placed_, draining_);
  if (i < 0) return {};
  placed_[nodes[size_t(i)].id] += kRoomLoad;
  const RoomDirectory::Node& n = nodes[size_t(i)];
  return n.ws_address.empty() ? n.address : n.address + '\n' + n.ws_address;
}

bool FleetRouter::Route(const Conn& c, const std::string& room, const std::string& address, int64_t now) {
  std::string key = std::to_string(c.address) + '\n' + c.version + '\n' + room + '\n' + address;
  auto seen = redirects_.find(key);
  if (c.redirected && seen != redirects_.end() && now - seen->second < kLoopWindowUs) return false;
  if (redirects_.size() > 65536) redirects_.clear();  // bounded: a loop shows again at once
  redirects_[key] = now;
  return true;
}

std::string FleetRouter::NodeAt(const std::string& address) const {
  const std::string enet = address.substr(0, address.find('\n'));
  for (const RoomDirectory::Node& n : directory_->Nodes())
    if (n.address == enet && n.id != directory_->Id()) return n.id + " (" + enet + ")";
  return enet;
}

void FleetRouter::Sweep(int64_t now) {
  std::erase_if(redirects_, [&](const auto& r) { return now - r.second >= kLoopWindowUs; });
}

namespace {
// The port of "ws[s]://host[:port][/path]": 80 or 443 when it names none, 0 when it is no such URL.
int WebSocketPort(const std::string& url) {
  const bool tls = url.rfind("wss://", 0) == 0;
  if (!tls && url.rfind("ws://", 0) != 0) return 0;
  std::string hostport = url.substr(tls ? 6 : 5);
  hostport = hostport.substr(0, hostport.find('/'));
  const size_t bracket = hostport.rfind(']'), colon = hostport.rfind(':');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) return tls ? 443 : 80;
  const int port = std::atoi(hostport.c_str() + colon + 1);
  return port > 0 && port <= 65535 ? port : 0;
}
}  // namespace

void ServerCore::Redirect(Conn* c, NetMsg op, const std::string& address, const std::string& name) {
  if (!fleet_.Route(*c, name, address, now_)) {
    // The hop that brought it here cost a failed join: it is given back.
    budgets_.GiveBackFailedJoin(*c);
    log_.Limited(LogReason(kRedirectLoop), "redirect loops", LogLevel::Error,
                 "node " + fleet_.NodeAt(address) + " advertises an address that leads to this node (" +
                     fleet_.Directory()->Id() + "): check its --advertise",
                 now_);
    return Fail(c, op, NetErrorCode::DirectoryUnavailable,
                "The node holding the room cannot be reached: its address is misconfigured", kRedirectLoop);
  }
  // The address of the door the client came in by: a WebSocket client gets the node's URL.
  const size_t newline = address.find('\n');
  NetMessage m;
  m.type = NetMsg::Redirect;
  m.code = int32_t(op);
  if (c->websocket) {
    const std::string url = newline == std::string::npos ? "" : address.substr(newline + 1);
    const int port = WebSocketPort(url);
    if (port <= 0) {
      budgets_.GiveBackFailedJoin(*c);
      return Fail(c, op, NetErrorCode::DirectoryUnavailable,
                  "The node holding the room has no WebSocket door", kRedirectLoop);
    }
    m.text = url;
    m.actor = port;
  } else {
    const std::string enet = address.substr(0, newline);
    size_t colon = enet.rfind(':');
    m.text = enet.substr(0, colon);
    m.actor = colon == std::string::npos ? 0 : std::atoi(enet.c_str() + colon + 1);
  }
  // Where a room is, is what a guesser wants to know: a redirect costs a guess.
  budgets_.ChargeFailedJoin(*c);
  if (log_.Enabled(LogLevel::Info))
    log_.Write(LogLevel::Info, c->label + " sent to " + address + " for room " + std::to_string(int(op)));
  Send(c, m);
}

bool ServerCore::AskDirectory(Conn* c, const NetMessage& m, Room* local) {
  RoomDirectory* directory = fleet_.Directory();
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
  auto claim_and_create = [this, directory, key, id, m, unavailable, late](Conn* c) {
    c->asking = true;
    directory->Claim(key, [this, directory, key, id, m, unavailable, late](RoomDirectory::Where w, std::string address) {
      Conn* c = ConnById(id);
      if (c) c->asking = false;
      bool usable = c && !c->closing && !c->room;
      if (w == RoomDirectory::Where::Here) {
        if (usable && !rooms_.Find(c->version, m.name)) CreateRoom(c, m.type, m.name, m.options);
        if (!usable || !rooms_.Find(c ? c->version : std::string(), m.name)) directory->Release(key);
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
    std::string there = fleet_.PlaceNew(*c, Load());
    if (!there.empty()) {
      Redirect(c, op, there, m.name);
      return true;
    }
    if (fleet_.Draining()) {
      Fail(c, op, NetErrorCode::ServerFull, "This node is closing and no other takes rooms", kServerFullRefusal);
      return true;
    }
    if (!CreateBudget(c, op)) return true;
    if (!RoomTableHasSpace()) return false;  // refused here, as without a directory
    claim_and_create(c);
    return true;
  }
  c->asking = true;
  directory->Locate(key, [this, id, m, unavailable, late, claim_and_create](RoomDirectory::Where w,
                                                                            std::string address) {
    Conn* c = ConnById(id);
    if (!c) return;
    c->asking = false;
    if (c->closing || c->room) return;
    if (w == RoomDirectory::Where::Unavailable) return unavailable(c, m.type);
    if (w == RoomDirectory::Where::Late) return late(c, m.type);
    if (w == RoomDirectory::Where::Elsewhere) return Redirect(c, m.type, address, m.name);
    if (rooms_.Find(c->version, m.name)) return HandleJoin(c, m);  // made here meanwhile
    switch (m.type) {
      case NetMsg::JoinOrCreate: {
        if (fleet_.Draining()) {
          std::string there = fleet_.PlaceNew(*c, Load());
          if (!there.empty()) return Redirect(c, m.type, there, m.name);
        }
        budgets_.ChargeFailedJoin(*c);  // a miss, as without a directory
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
