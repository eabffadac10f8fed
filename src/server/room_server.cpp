#include "server/room_server.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <unordered_map>

#include "platform/net/net_protocol.h"
#include "server/http_endpoint.h"

namespace carrom {

namespace {

constexpr int32_t kMaxViewsPerEntity = 64;
constexpr int32_t kMaxActor = INT32_MAX / kNetViewBlock - 1;
constexpr int64_t kSweepIntervalUs = 20000;
constexpr int64_t kLobbyPushIntervalUs = 100000;
constexpr size_t kMaxListedRooms = 200;

const char* const kRefusalReasons[] = {"malformed", "flood", "not_member", "not_owner", "not_master", "too_large",
                                       "join_limit", "room_full", "room_closed", "room_not_found", "room_exists",
                                       "rejoin_refused", "bad_request", "server_full"};
enum Refusal {
  kMalformed, kFlood, kNotMember, kNotOwner, kNotMaster, kTooLarge, kJoinLimit, kRoomFull, kRoomClosed,
  kRoomNotFound, kRoomExists, kRejoinRefused, kBadRequest, kServerFullRefusal, kRefusalCount
};

struct Bucket {
  double tokens = 0;
  int64_t last_us = 0;
  void Refill(int64_t now, double rate, double cap) {
    tokens = std::min(cap, tokens + double(now - last_us) * rate / 1e6);
    last_us = now;
  }
};

struct Room;

struct Conn {
  ENetPeer* peer = nullptr;
  uint32_t address = 0;
  std::string label;  // address:port for logs
  std::string nickname;
  std::string version;
  bool hello = false;
  bool in_lobby = false;
  Room* room = nullptr;
  int32_t actor = 0;
  Bucket flood;
  Bucket joins;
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
  int64_t empty_since_us = -1;
  bool CacheFull(size_t events, size_t bytes, size_t adding) const {
    size_t total = adding;
    for (const CachedEvent& e : cache) total += e.bytes.size();
    return cache.size() >= events || total > bytes;
  }
  size_t active = 0;
};

std::string NewToken() {
  static thread_local std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 8; ++i) {
    uint32_t r = rd();
    for (int j = 0; j < 4; ++j) t += hex[(r >> (j * 8)) & 15], t += hex[(r >> (j * 8 + 4)) & 15];
  }
  return t;
}

std::string PeerLabel(const ENetAddress& a) {
  char buf[64];
  in_addr ia{a.host};
  inet_ntop(AF_INET, &ia, buf, sizeof buf);
  return std::string(buf) + ":" + std::to_string(a.port);
}

}  // namespace

struct RoomServer::Impl {
  RoomServerConfig cfg;
  ENetHost* host = nullptr;
  HttpEndpoint http;
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  std::atomic<bool> stop{false};
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
  std::set<Conn*> lobby;
  std::unordered_map<uint32_t, Bucket> address_joins;
  bool lobby_dirty = false;
  std::map<std::string, std::string> list_cache;  // encoded room list per version, until a change
  void LobbyChanged() {
    lobby_dirty = true;
    list_cache.clear();
  }
  int64_t last_lobby_push = 0;
  int64_t last_sweep = 0;
  size_t connections = 0;
  // Counters read by the metrics thread.
  std::atomic<uint64_t> msgs_in{0}, msgs_out{0}, bytes_in{0}, bytes_out{0};
  std::array<std::atomic<uint64_t>, kRefusalCount> refused{};
  std::atomic<uint64_t> g_rooms{0}, g_players{0}, g_conns{0};

  int64_t Now() const {
    if (cfg.clock_us) return cfg.clock_us();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch).count();
  }

  void LogAt(LogLevel level, const std::string& text) {
    if (int(level) < int(cfg.log_level)) return;
    if (cfg.log_sink) cfg.log_sink(level, "carrom-server: " + text);
    else Log::Write(level, "carrom-server: " + text);
  }

  // --- sending -------------------------------------------------------------------------

  ENetPacket* Packet(const std::string& bytes, bool reliable) {
    return enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  }

  void SendPacket(Conn* c, ENetPacket* p, bool reliable) {
    msgs_out.fetch_add(1, std::memory_order_relaxed);
    bytes_out.fetch_add(p->dataLength, std::memory_order_relaxed);
    enet_peer_send(c->peer, reliable ? kNetChannelReliable : kNetChannelStream, p);
  }

  void SendBytes(Conn* c, const std::string& bytes, bool reliable = true) {
    SendPacket(c, Packet(bytes, reliable), reliable);
  }

  void Send(Conn* c, const NetMessage& m) { SendBytes(c, EncodeMessage(m)); }

  // To every active member but `except`; `last` (if any) gets it after the others.
  void Broadcast(Room& r, const std::string& bytes, Conn* except, bool reliable = true, Conn* last = nullptr) {
    ENetPacket* p = Packet(bytes, reliable);
    for (auto& [a, m] : r.members)
      if (m.active && m.conn && m.conn != except && m.conn != last) SendPacket(m.conn, p, reliable);
    if (last) SendPacket(last, p, reliable);
    if (p->referenceCount == 0) enet_packet_destroy(p);
  }

  void Fail(Conn* c, NetMsg op, NetErrorCode code, const std::string& text, Refusal why, const std::string& name = {}) {
    refused[why].fetch_add(1, std::memory_order_relaxed);
    LogAt(LogLevel::Info, c->label + " refused " + kRefusalReasons[why] + ": " + text);
    NetMessage m;
    m.type = NetMsg::OpFailed;
    m.code = int32_t(op);
    m.flag = int32_t(code);
    m.text = text;
    m.name = name;
    Send(c, m);
  }

  void Drop(Conn* c, NetDisconnectCause cause, Refusal why, const std::string& reason) {
    refused[why].fetch_add(1, std::memory_order_relaxed);
    LogAt(LogLevel::Warning, "dropping " + c->label + ": " + reason);
    DetachFromRoom(c, true);
    enet_peer_disconnect(c->peer, uint32_t(cause));
  }

  // --- rooms ---------------------------------------------------------------------------

  Member* MemberOf(Conn* c) {
    if (!c->room) return nullptr;
    auto it = c->room->members.find(c->actor);
    return it == c->room->members.end() ? nullptr : &it->second;
  }

  NetPlayer Record(const Member& m) { return NetPlayer{m.actor, m.nickname, m.props, m.active, false}; }

  void Publish() {
    size_t players = 0;
    for (auto& [k, r] : rooms) players += r->active;
    g_rooms = rooms.size();
    g_players = players;
    g_conns = connections;
  }

  void SendJoined(Conn* c, Room& r, bool created) {
    Member& me = r.members.at(c->actor);
    NetMessage m;
    m.type = NetMsg::JoinedRoom;
    m.flag = created;
    m.name = r.name;
    m.options = r.options;
    m.code = r.master;
    m.actor = me.actor;
    m.text = me.token;
    for (auto& [a, mem] : r.members) m.players.push_back(Record(mem));
    Send(c, m);
    for (const CachedEvent& e : r.cache) SendBytes(c, e.bytes);
  }

  void LeaveLobby(Conn* c) {
    c->in_lobby = false;
    lobby.erase(c);
  }

  int32_t LowestActive(const Room& r) {
    for (auto& [a, m] : r.members)
      if (m.active) return a;
    return 0;
  }

  void SetMaster(Room& r, int32_t actor) {
    if (r.master == actor) return;
    r.master = actor;
    if (!actor) return;
    NetMessage m;
    m.type = NetMsg::MasterSwitched;
    m.actor = actor;
    Broadcast(r, EncodeMessage(m), nullptr);
  }

  // Takes a connection out of its room: as an inactive player when the room keeps players,
  // otherwise for good.
  void DetachFromRoom(Conn* c, bool keep_if_ttl) {
    Room* r = c->room;
    if (!r) return;
    int32_t actor = c->actor;
    c->room = nullptr;
    c->actor = 0;
    auto it = r->members.find(actor);
    if (it == r->members.end() || it->second.conn != c) return;
    bool keep = keep_if_ttl && r->options.player_ttl_ms != 0;
    if (keep) {
      it->second.active = false;
      it->second.conn = nullptr;
      it->second.inactive_since_us = Now();
      r->active--;
      NetMessage m;
      m.type = NetMsg::PlayerLeft;
      m.actor = actor;
      m.flag = 1;
      Broadcast(*r, EncodeMessage(m), nullptr);
      if (r->master == actor) SetMaster(*r, LowestActive(*r));
      if (r->active == 0) r->master = 0;
      LobbyChanged();
    } else {
      RemoveMember(*r, actor);
    }
  }

  void RemoveMember(Room& r, int32_t actor) {
    auto it = r.members.find(actor);
    if (it == r.members.end()) return;
    if (it->second.active) r.active--;
    r.members.erase(it);
    NetMessage left;
    left.type = NetMsg::PlayerLeft;
    left.actor = actor;
    left.flag = 0;
    Broadcast(r, EncodeMessage(left), nullptr);
    // The leaver's entities and cached calls go with it; room objects stay.
    std::vector<int32_t> gone;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const CachedEvent& e : r.cache)
      if (e.instantiation && e.owner == actor) {
        gone.push_back(e.view);
        ranges.push_back({e.view, e.view + e.view_count});
      }
    auto on_gone_view = [&](int32_t v) {
      for (auto& [lo, hi] : ranges)
        if (v >= lo && v < hi) return true;
      return false;
    };
    std::erase_if(r.cache, [&](const CachedEvent& e) {
      return (e.instantiation && e.owner == actor) || (!e.instantiation && (e.sender == actor || on_gone_view(e.view)));
    });
    if (!gone.empty()) {
      NetMessage d;
      d.type = NetMsg::DestroyEvent;
      d.ids = gone;
      Broadcast(r, EncodeMessage(d), nullptr);
    }
    if (r.master == actor) SetMaster(r, LowestActive(r));
    if (r.active == 0) r.master = 0;
    if (r.members.empty()) r.empty_since_us = Now();
    LobbyChanged();
  }

  void DeleteRoom(Room* r) {
    for (auto& [a, m] : r->members)
      if (m.conn) m.conn->room = nullptr;
    rooms.erase(r->key);
    LobbyChanged();
  }

  bool JoinBudget(Conn* c) {
    int64_t now = Now();
    c->joins.Refill(now, cfg.failed_join_refill_per_second, cfg.failed_joins_per_connection);
    auto [it, fresh] = address_joins.try_emplace(c->address);
    Bucket& a = it->second;
    if (fresh) a = Bucket{cfg.failed_joins_per_address, now};
    a.Refill(now, cfg.failed_join_refill_per_second * cfg.failed_joins_per_address / cfg.failed_joins_per_connection,
             cfg.failed_joins_per_address);
    return c->joins.tokens >= 1 && a.tokens >= 1;
  }

  void ChargeFailedJoin(Conn* c) {
    c->joins.tokens -= 1;
    address_joins[c->address].tokens -= 1;
  }

  void JoinFail(Conn* c, NetMsg op, NetErrorCode code, const std::string& text, Refusal why, const std::string& name = {}) {
    ChargeFailedJoin(c);
    Fail(c, op, code, text, why, name);
  }

  NetRoomOptions Sanitised(NetRoomOptions o) {
    if (o.max_players <= 0 || o.max_players > cfg.max_players_cap) o.max_players = cfg.max_players_cap;
    if (o.player_ttl_ms < -1) o.player_ttl_ms = 0;
    if (o.empty_room_ttl_ms < -1) o.empty_room_ttl_ms = 0;
    if (o.player_ttl_ms == -1 || o.player_ttl_ms > cfg.max_player_ttl_ms) o.player_ttl_ms = cfg.max_player_ttl_ms;
    if (o.empty_room_ttl_ms == -1 || o.empty_room_ttl_ms > cfg.max_empty_room_ttl_ms)
      o.empty_room_ttl_ms = cfg.max_empty_room_ttl_ms;
    std::erase_if(o.properties, [](const auto& kv) { return kv.second.IsNil(); });
    return o;
  }

  Member& AddMember(Room& r, Conn* c) {
    int32_t actor = r.next_actor++;
    Member& m = r.members[actor];
    m.actor = actor;
    m.nickname = c->nickname;
    m.conn = c;
    m.token = NewToken();
    r.active++;
    r.empty_since_us = -1;
    c->room = &r;
    c->actor = actor;
    LeaveLobby(c);
    if (r.master == 0) r.master = actor;
    LobbyChanged();
    return m;
  }

  void CreateRoom(Conn* c, NetMsg op, const std::string& name, const NetRoomOptions& options) {
    if (rooms.size() >= cfg.max_rooms) {
      Fail(c, op, NetErrorCode::ServerFull, "The server holds too many rooms", kServerFullRefusal);
      return;
    }
    NetRoomOptions o = Sanitised(options);
    if (EncodedSize(o.properties) > cfg.max_room_props_bytes) {
      Fail(c, op, NetErrorCode::TooLarge, "Room properties too large", kTooLarge);
      return;
    }
    auto r = std::make_unique<Room>();
    r->key = c->version + '\n' + name;
    r->name = name;
    r->version = c->version;
    r->options = std::move(o);
    Room& room = *r;
    rooms[room.key] = std::move(r);
    AddMember(room, c);
    LogAt(LogLevel::Info, c->label + " created room " + name);
    SendJoined(c, room, true);
  }

  void JoinExisting(Conn* c, NetMsg op, Room& r) {
    if (!r.options.is_open) return JoinFail(c, op, NetErrorCode::RoomClosed, "Room closed", kRoomClosed);
    if (int32_t(r.members.size()) >= r.options.max_players)
      return JoinFail(c, op, NetErrorCode::RoomFull, "Room full", kRoomFull);
    if (r.next_actor > kMaxActor) return JoinFail(c, op, NetErrorCode::RoomFull, "Room full", kRoomFull);
    Member& m = AddMember(r, c);
    NetMessage e;
    e.type = NetMsg::PlayerEntered;
    e.players.push_back(Record(m));
    Broadcast(r, EncodeMessage(e), c);
    SendJoined(c, r, false);
  }

  Room* FindRoom(Conn* c, const std::string& name) {
    auto it = rooms.find(c->version + '\n' + name);
    return it == rooms.end() ? nullptr : it->second.get();
  }

  void HandleJoin(Conn* c, const NetMessage& m) {
    if (c->room) return Fail(c, m.type, NetErrorCode::InvalidRequest, "Already in a room", kBadRequest);
    if (m.name.empty()) return Fail(c, m.type, NetErrorCode::InvalidRequest, "Empty room name", kBadRequest);
    if (!JoinBudget(c))
      return Fail(c, m.type, NetErrorCode::TooManyFailedJoins, "Too many failed joins, try again later", kJoinLimit);
    Room* r = FindRoom(c, m.name);
    switch (m.type) {
      case NetMsg::CreateRoom:
        if (r) return JoinFail(c, m.type, NetErrorCode::RoomExists, "A room with that name already exists", kRoomExists);
        return CreateRoom(c, m.type, m.name, m.options);
      case NetMsg::JoinOrCreate:
        if (!r) return CreateRoom(c, m.type, m.name, m.options);
        return JoinExisting(c, m.type, *r);
      case NetMsg::JoinRoom:
        if (!r) return JoinFail(c, m.type, NetErrorCode::RoomNotFound, "Room does not exist", kRoomNotFound);
        return JoinExisting(c, m.type, *r);
      case NetMsg::Rejoin: {
        Member* found = nullptr;
        if (r) {
          auto it = r->members.find(m.actor);
          if (it != r->members.end() && it->second.token == m.text) found = &it->second;
        }
        if (!found)
          return JoinFail(c, m.type, NetErrorCode::RejoinRefused, "No slot to rejoin in that room", kRejoinRefused,
                          m.name);
        Member& mem = *found;
        if (mem.active && mem.conn) {
          // The old connection has not noticed it is gone yet: this one takes the slot over.
          Conn* old = mem.conn;
          old->room = nullptr;
          old->actor = 0;
          enet_peer_disconnect(old->peer, uint32_t(NetDisconnectCause::Replaced));
        } else {
          r->active++;
        }
        mem.active = true;
        mem.conn = c;
        mem.nickname = c->nickname;
        c->room = r;
        c->actor = mem.actor;
        r->empty_since_us = -1;
        LeaveLobby(c);
        bool needs_master = r->master == 0;
        if (needs_master) r->master = mem.actor;
        NetMessage e;
        e.type = NetMsg::PlayerEntered;
        e.players.push_back(Record(mem));
        Broadcast(*r, EncodeMessage(e), c);
        SendJoined(c, *r, false);
        if (needs_master) {
          NetMessage ms;
          ms.type = NetMsg::MasterSwitched;
          ms.actor = mem.actor;
          Broadcast(*r, EncodeMessage(ms), c);
        }
        LobbyChanged();
        return;
      }
      default: return;
    }
  }

  bool CheckMember(Conn* c, NetMsg op) {
    if (MemberOf(c)) return true;
    Fail(c, op, NetErrorCode::NotAllowed, "Not in a room", kNotMember);
    return false;
  }

  void HandleRoomProps(Conn* c, const NetMessage& m) {
    if (!CheckMember(c, m.type)) return;
    Room& r = *c->room;
    NetProps next = r.options.properties;
    for (const auto& [k, v] : m.props) {
      if (v.IsNil()) next.erase(k);
      else next[k] = v;
    }
    if (EncodedSize(next) > cfg.max_room_props_bytes)
      return Fail(c, m.type, NetErrorCode::TooLarge, "Room properties too large", kTooLarge);
    r.options.properties = std::move(next);
    if (m.flag >= 0) r.options.is_open = m.flag != 0;
    if (m.flag2 >= 0) r.options.is_visible = m.flag2 != 0;
    NetMessage e;
    e.type = NetMsg::RoomPropsEvent;
    e.actor = c->actor;
    e.props = m.props;
    e.flag = m.flag < 0 ? -1 : m.flag != 0;
    e.flag2 = m.flag2 < 0 ? -1 : m.flag2 != 0;
    Broadcast(r, EncodeMessage(e), nullptr);
    LobbyChanged();
  }

  void HandlePlayerProps(Conn* c, const NetMessage& m) {
    if (!CheckMember(c, m.type)) return;
    if (m.actor != c->actor)
      return Fail(c, m.type, NetErrorCode::NotAllowed, "A player may set only its own properties", kNotOwner);
    Member& me = *MemberOf(c);
    NetProps next = me.props;
    for (const auto& [k, v] : m.props) {
      if (v.IsNil()) next.erase(k);
      else next[k] = v;
    }
    if (EncodedSize(next) > cfg.max_player_props_bytes)
      return Fail(c, m.type, NetErrorCode::TooLarge, "Player properties too large", kTooLarge);
    me.props = std::move(next);
    NetMessage e;
    e.type = NetMsg::PlayerPropsEvent;
    e.actor = c->actor;
    e.props = m.props;
    Broadcast(*c->room, EncodeMessage(e), nullptr);
  }

  bool CheckMaster(Conn* c, NetMsg op, const char* what) {
    if (!CheckMember(c, op)) return false;
    if (c->room->master == c->actor) return true;
    Fail(c, op, NetErrorCode::NotAllowed, std::string("Only the master client can ") + what, kNotMaster);
    return false;
  }

  Member* ActiveTarget(Conn* c, NetMsg op, int32_t actor) {
    auto it = c->room->members.find(actor);
    if (it == c->room->members.end() || !it->second.active) {
      Fail(c, op, NetErrorCode::InvalidRequest, "No such active player", kBadRequest);
      return nullptr;
    }
    return &it->second;
  }

  void HandleRpc(Conn* c, const NetMessage& m) {
    if (!CheckMember(c, m.type)) return;
    if (m.code < 0 || m.code > int32_t(NetTarget::AllViaServer) || m.name.empty())
      return Fail(c, m.type, NetErrorCode::InvalidRequest, "Bad remote call", kBadRequest);
    Room& r = *c->room;
    NetMessage e;
    e.type = NetMsg::RpcEvent;
    e.actor = c->actor;
    e.view = m.view;
    e.name = m.name;
    e.time = Now();
    e.args = m.args;
    std::string bytes = EncodeMessage(e);
    if (m.flag) {
      if (r.CacheFull(cfg.max_cached_events, cfg.max_cached_bytes, bytes.size()))
        return Fail(c, m.type, NetErrorCode::TooLarge, "Too many cached events in the room", kTooLarge);
      r.cache.push_back({false, c->actor, 0, m.view, 0, bytes});
    }
    bool echo = NetTarget(m.code) == NetTarget::AllViaServer;
    Broadcast(r, bytes, echo ? nullptr : c, true, echo ? c : nullptr);
  }

  void HandleInstantiate(Conn* c, const NetMessage& m) {
    if (!CheckMember(c, m.type)) return;
    Room& r = *c->room;
    NetInstantiation inst = m.inst;
    bool room_object = inst.owner == 0;
    if (room_object && r.master != c->actor)
      return Fail(c, m.type, NetErrorCode::NotAllowed, "Only the master client can instantiate room objects", kNotMaster);
    if (!room_object && inst.owner != c->actor)
      return Fail(c, m.type, NetErrorCode::NotAllowed, "Entities are instantiated for oneself", kNotOwner);
    int32_t block = room_object ? 0 : c->actor;
    int32_t lo = block * kNetViewBlock + (room_object ? kNetSceneViewLimit : 1);
    int32_t hi = block * kNetViewBlock + kNetViewBlock;
    if (c->actor > kMaxActor || inst.view_count < 1 || inst.view_count > kMaxViewsPerEntity || inst.view_id < lo ||
        inst.view_id > hi - inst.view_count || inst.template_name.empty())
      return Fail(c, m.type, NetErrorCode::InvalidRequest, "Bad view ids", kBadRequest);
    for (const CachedEvent& e : r.cache)
      if (e.instantiation && inst.view_id < e.view + e.view_count && e.view < inst.view_id + inst.view_count)
        return Fail(c, m.type, NetErrorCode::InvalidRequest, "View ids in use", kBadRequest);
    inst.creator = c->actor;
    NetMessage e;
    e.type = NetMsg::InstantiateEvent;
    e.inst = inst;
    e.time = Now();
    std::string bytes = EncodeMessage(e);
    if (r.CacheFull(cfg.max_cached_events, cfg.max_cached_bytes, bytes.size()))
      return Fail(c, m.type, NetErrorCode::TooLarge, "Too many cached events in the room", kTooLarge);
    r.cache.push_back({true, c->actor, inst.owner, inst.view_id, inst.view_count, bytes});
    Broadcast(r, bytes, c);
  }

  void HandleDestroyAll(Conn* c, const NetMessage& m) {
    if (!CheckMember(c, m.type)) return;
    Room& r = *c->room;
    bool master = r.master == c->actor;
    std::vector<int32_t> gone;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const CachedEvent& e : r.cache)
      if (e.instantiation && (master || e.owner == c->actor)) {
        gone.push_back(e.view);
        ranges.push_back({e.view, e.view + e.view_count});
      }
    std::erase_if(r.cache, [&](const CachedEvent& e) {
      if (e.instantiation) return master || e.owner == c->actor;
      for (auto& [lo, hi] : ranges)
        if (e.view >= lo && e.view < hi) return true;
      return false;
    });
    NetMessage d;
    d.type = NetMsg::DestroyEvent;
    d.ids = gone;
    if (!gone.empty()) Broadcast(r, EncodeMessage(d), c);
  }

  void HandleRemoveCached(Conn* c, const NetMessage& m) {
    if (!CheckMember(c, m.type)) return;
    Room& r = *c->room;
    bool master = r.master == c->actor;
    std::erase_if(r.cache, [&](const CachedEvent& e) { return !e.instantiation && (master || e.sender == c->actor); });
  }

  void HandleStream(Conn* c, const NetMessage& m, const uint8_t* data, size_t size) {
    Member* me = MemberOf(c);
    if (!me) return;  // streams race with leaving; not worth an answer
    Room& r = *c->room;
    for (const NetStreamEntry& e : m.streams) {
      bool owner = e.view > 0 && (e.view < kNetViewBlock ? r.master == c->actor : e.view / kNetViewBlock == c->actor);
      if (!owner) {
        refused[kNotOwner].fetch_add(1, std::memory_order_relaxed);
        LogAt(LogLevel::Info, c->label + " streamed view " + std::to_string(e.view) + " it does not own");
        return;
      }
    }
    std::string bytes = StreamEventFromStream(data, size, c->actor);
    if (bytes.empty()) {
      NetMessage ev;
      ev.type = NetMsg::StreamEvent;
      ev.actor = c->actor;
      ev.streams = m.streams;
      bytes = EncodeMessage(ev);
    }
    Broadcast(r, bytes, c, false);
  }

  void Handle(Conn* c, const uint8_t* data, size_t size) {
    msgs_in.fetch_add(1, std::memory_order_relaxed);
    bytes_in.fetch_add(size, std::memory_order_relaxed);
    int64_t now = Now();
    c->flood.Refill(now, cfg.flood_rate_per_second, cfg.flood_burst);
    c->flood.tokens -= 1;
    if (c->flood.tokens < 0) {
      if (c->flood.tokens <= -cfg.flood_burst) return Drop(c, NetDisconnectCause::Flooding, kFlood, "message flood");
      refused[kFlood].fetch_add(1, std::memory_order_relaxed);
      return;
    }
    NetMessage m;
    std::string error;
    if (!DecodeMessage(data, size, m, error)) return Drop(c, NetDisconnectCause::ProtocolError, kMalformed, error);
    if (!c->hello && m.type != NetMsg::Hello)
      return Drop(c, NetDisconnectCause::ProtocolError, kMalformed, "message before hello");
    switch (m.type) {
      case NetMsg::Hello: {
        if (c->hello) return;
        if (m.code != kNetProtocolVersion)
          return Drop(c, NetDisconnectCause::ProtocolError, kMalformed, "protocol " + std::to_string(m.code));
        c->hello = true;
        c->nickname = m.name;
        c->version = m.text;
        NetMessage w;
        w.type = NetMsg::Welcome;
        w.time = Now();
        return Send(c, w);
      }
      case NetMsg::JoinLobby: {
        if (c->room) return Fail(c, m.type, NetErrorCode::InvalidRequest, "Already in a room", kBadRequest);
        c->in_lobby = true;
        lobby.insert(c);
        NetMessage j;
        j.type = NetMsg::JoinedLobby;
        Send(c, j);
        PushLobby({c});
        return;
      }
      case NetMsg::LeaveLobby: {
        if (!c->in_lobby) return;
        LeaveLobby(c);
        NetMessage l;
        l.type = NetMsg::LeftLobby;
        return Send(c, l);
      }
      case NetMsg::CreateRoom: case NetMsg::JoinRoom: case NetMsg::JoinOrCreate: case NetMsg::Rejoin:
        return HandleJoin(c, m);
      case NetMsg::LeaveRoom: {
        if (!CheckMember(c, m.type)) return;
        DetachFromRoom(c, m.flag != 0);
        NetMessage l;
        l.type = NetMsg::LeftRoom;
        return Send(c, l);
      }
      case NetMsg::SetRoomProps: return HandleRoomProps(c, m);
      case NetMsg::SetPlayerProps: return HandlePlayerProps(c, m);
      case NetMsg::SetMaster: {
        if (!CheckMaster(c, m.type, "hand on the master role")) return;
        if (Member* t = ActiveTarget(c, m.type, m.actor)) SetMaster(*c->room, t->actor);
        return;
      }
      case NetMsg::Kick: {
        if (!CheckMaster(c, m.type, "close a connection")) return;
        Member* t = ActiveTarget(c, m.type, m.actor);
        if (!t) return;
        if (t->actor == c->actor)
          return Fail(c, m.type, NetErrorCode::InvalidRequest, "Cannot close one's own connection", kBadRequest);
        Conn* victim = t->conn;
        LogAt(LogLevel::Info, c->label + " closed the connection of actor " + std::to_string(t->actor));
        DetachFromRoom(victim, false);
        enet_peer_disconnect(victim->peer, uint32_t(NetDisconnectCause::Kicked));
        return;
      }
      case NetMsg::Rpc: return HandleRpc(c, m);
      case NetMsg::Instantiate: return HandleInstantiate(c, m);
      case NetMsg::DestroyAll: return HandleDestroyAll(c, m);
      case NetMsg::RemoveCached: return HandleRemoveCached(c, m);
      case NetMsg::Stream: return HandleStream(c, m, data, size);
      case NetMsg::TimeRequest: {
        NetMessage t;
        t.type = NetMsg::TimeReply;
        t.time = m.time;
        t.time2 = Now();
        return Send(c, t);
      }
      default:
        return Drop(c, NetDisconnectCause::ProtocolError, kMalformed,
                    "server message type " + std::to_string(int(m.type)) + " from a client");
    }
  }

  // --- lobby ---------------------------------------------------------------------------

  void PushLobby(std::vector<Conn*> to) {
    if (to.empty()) return;
    size_t players = 0;
    for (auto& [k, r] : rooms) players += r->active;
    NetMessage stats;
    stats.type = NetMsg::LobbyStats;
    stats.code = int32_t(rooms.size());
    stats.flag = int32_t(players);
    std::string stats_bytes = EncodeMessage(stats);
    std::map<std::string, std::string>& lists = list_cache;
    for (Conn* c : to) {
      auto it = lists.find(c->version);
      if (it == lists.end()) {
        NetMessage l;
        l.type = NetMsg::RoomList;
        for (auto& [k, r] : rooms) {
          if (r->version != c->version || !r->options.is_visible || !r->options.is_open || r->members.empty()) continue;
          NetRoomInfo info{r->name, int32_t(r->members.size()), r->options.max_players, r->options.is_open, {}};
          for (const std::string& key : r->options.lobby_properties) {
            auto p = r->options.properties.find(key);
            if (p != r->options.properties.end()) info.properties[key] = p->second;
          }
          l.rooms.push_back(std::move(info));
          if (l.rooms.size() >= kMaxListedRooms) break;
        }
        std::sort(l.rooms.begin(), l.rooms.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        it = lists.emplace(c->version, EncodeMessage(l)).first;
      }
      SendBytes(c, it->second);
      SendBytes(c, stats_bytes);
    }
  }

  void Sweep(int64_t now) {
    std::vector<Room*> dead;
    for (auto& [k, rp] : rooms) {
      Room& r = *rp;
      int64_t ttl_us = int64_t(r.options.player_ttl_ms) * 1000;
      if (r.options.player_ttl_ms >= 0) {
        std::vector<int32_t> expired;
        for (auto& [a, m] : r.members)
          if (!m.active && now - m.inactive_since_us >= ttl_us) expired.push_back(a);
        for (int32_t a : expired) RemoveMember(r, a);
      }
      if (r.members.empty() && r.empty_since_us >= 0 && r.options.empty_room_ttl_ms >= 0 &&
          now - r.empty_since_us >= int64_t(r.options.empty_room_ttl_ms) * 1000)
        dead.push_back(&r);
    }
    for (Room* r : dead) DeleteRoom(r);
    for (auto it = address_joins.begin(); it != address_joins.end();) {
      it->second.Refill(now, cfg.failed_join_refill_per_second, cfg.failed_joins_per_address);
      if (it->second.tokens >= cfg.failed_joins_per_address) it = address_joins.erase(it);
      else ++it;
    }
    if (lobby_dirty && now - last_lobby_push >= kLobbyPushIntervalUs) {
      lobby_dirty = false;
      last_lobby_push = now;
      PushLobby(std::vector<Conn*>(lobby.begin(), lobby.end()));
    }
    Publish();
  }

  void OnConnect(ENetPeer* peer) {
    auto* c = new Conn;
    c->peer = peer;
    c->address = peer->address.host;
    c->label = PeerLabel(peer->address);
    c->flood.tokens = cfg.flood_burst;
    c->flood.last_us = Now();
    c->joins.tokens = cfg.failed_joins_per_connection;
    c->joins.last_us = Now();
    peer->data = c;
    connections++;
    LogAt(LogLevel::Info, "connected " + c->label);
  }

  void OnDisconnect(ENetPeer* peer) {
    auto* c = static_cast<Conn*>(peer->data);
    if (!c) return;
    DetachFromRoom(c, true);
    LeaveLobby(c);
    LogAt(LogLevel::Info, "disconnected " + c->label);
    delete c;
    peer->data = nullptr;
    connections--;
  }

  void RunOnce(int timeout_ms) {
    ENetEvent ev;
    int r = enet_host_service(host, &ev, uint32_t(std::max(0, timeout_ms)));
    int handled = 0;
    while (r > 0) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: OnConnect(ev.peer); break;
        case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(ev.peer); break;
        case ENET_EVENT_TYPE_RECEIVE: {
          auto* c = static_cast<Conn*>(ev.peer->data);
          if (c && ev.peer->state == ENET_PEER_STATE_CONNECTED) Handle(c, ev.packet->data, ev.packet->dataLength);
          enet_packet_destroy(ev.packet);
          break;
        }
        case ENET_EVENT_TYPE_NONE: break;
      }
      if (++handled >= 4096) break;  // let the timers run under a flood
      // Drain what has arrived before touching the socket again, so that replies to one peer
      // share a datagram.
      r = enet_host_check_events(host, &ev);
      if (r == 0) r = enet_host_service(host, &ev, 0);
    }
    int64_t now = Now();
    if (now - last_sweep >= kSweepIntervalUs) {
      last_sweep = now;
      Sweep(now);
    }
    enet_host_flush(host);
  }
};

RoomServer::RoomServer(RoomServerConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->cfg = std::move(config);
  static std::once_flag once;
  std::call_once(once, [] {
    enet_initialize();
    std::atexit(enet_deinitialize);
  });
}

RoomServer::~RoomServer() {
  impl_->http.Stop();
  if (impl_->host) {
    for (size_t i = 0; i < impl_->host->peerCount; ++i) {
      ENetPeer* p = &impl_->host->peers[i];
      if (p->data) impl_->OnDisconnect(p);
    }
    enet_host_destroy(impl_->host);
  }
}

bool RoomServer::Start() {
  ENetAddress addr{};
  if (enet_address_set_host_ip(&addr, impl_->cfg.bind_address.c_str()) != 0) {
    impl_->LogAt(LogLevel::Error, "bad bind address " + impl_->cfg.bind_address);
    return false;
  }
  addr.port = impl_->cfg.port;
  impl_->host = enet_host_create(&addr, impl_->cfg.max_peers, kNetChannelCount, 0, 0);
  if (!impl_->host) {
    impl_->LogAt(LogLevel::Error, "cannot bind " + impl_->cfg.bind_address + ":" + std::to_string(impl_->cfg.port));
    return false;
  }
  impl_->host->checksum = enet_crc32;
  impl_->host->maximumPacketSize = kNetMaxMessageBytes;
  impl_->host->maximumWaitingData = 256 * 1024;
  // Thousands of clients at 30 Hz overrun ENet's 256 KiB socket buffers in bursts; the kernel
  // caps this at its own maximum.
  enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
  enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
  if (impl_->cfg.http_port != 0) {
    Impl* im = impl_.get();
    auto handler = [this](const std::string& method, const std::string& path) {
      if (method != "GET") return HttpReply{400, "text/plain; charset=utf-8", "GET only\n"};
      if (path == "/health") return HttpReply{200, "text/plain; charset=utf-8", "ok\n"};
      if (path == "/metrics") return HttpReply{200, "text/plain; version=0.0.4; charset=utf-8", MetricsText()};
      return HttpReply{};
    };
    bool ok = im->http.Start(im->cfg.bind_address, im->cfg.http_port, handler);
    if (!ok) {
      impl_->LogAt(LogLevel::Error, "cannot bind the HTTP port " + std::to_string(impl_->cfg.http_port));
      return false;
    }
  }
  impl_->LogAt(LogLevel::Info, "listening on " + impl_->cfg.bind_address + ":" + std::to_string(Port()));
  return true;
}

uint16_t RoomServer::Port() const { return impl_->host ? impl_->host->address.port : 0; }
uint16_t RoomServer::HttpPort() const { return impl_->http.Port(); }
void RoomServer::RunOnce(int timeout_ms) { impl_->RunOnce(timeout_ms); }

void RoomServer::Run() {
  while (!impl_->stop.load(std::memory_order_relaxed)) impl_->RunOnce(5);
  Shutdown();
}

void RoomServer::RequestStop() { impl_->stop.store(true); }

void RoomServer::Shutdown() {
  if (!impl_->host) return;
  impl_->LogAt(LogLevel::Info, "shutting down");
  ENetHost* h = impl_->host;
  size_t live = 0;
  for (size_t i = 0; i < h->peerCount; ++i) {
    ENetPeer* p = &h->peers[i];
    if (p->state == ENET_PEER_STATE_CONNECTED) {
      enet_peer_disconnect(p, uint32_t(NetDisconnectCause::ServerShutdown));
      live++;
    }
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(live ? 1000 : 0);
  ENetEvent ev;
  while (impl_->connections > 0 && std::chrono::steady_clock::now() < deadline) {
    if (enet_host_service(h, &ev, 10) <= 0) continue;
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) impl_->OnDisconnect(ev.peer);
    if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    if (ev.type == ENET_EVENT_TYPE_CONNECT) enet_peer_disconnect_now(ev.peer, uint32_t(NetDisconnectCause::ServerShutdown));
  }
  for (size_t i = 0; i < h->peerCount; ++i) {
    ENetPeer* p = &h->peers[i];
    if (p->data) impl_->OnDisconnect(p);
  }
  impl_->rooms.clear();
  impl_->Publish();
  impl_->http.Stop();
  enet_host_destroy(h);
  impl_->host = nullptr;
}

RoomServerStats RoomServer::Stats() const {
  RoomServerStats s;
  s.rooms = impl_->g_rooms;
  s.players = impl_->g_players;
  s.connections = impl_->g_conns;
  s.messages_in = impl_->msgs_in;
  s.messages_out = impl_->msgs_out;
  s.bytes_in = impl_->bytes_in;
  s.bytes_out = impl_->bytes_out;
  for (auto& r : impl_->refused) s.refused_total += r;
  return s;
}

uint64_t RoomServer::Refused(const std::string& reason) const {
  for (int i = 0; i < kRefusalCount; ++i)
    if (reason == kRefusalReasons[i]) return impl_->refused[i];
  return 0;
}

std::string RoomServer::MetricsText() const {
  RoomServerStats s = Stats();
  std::string o;
  auto line = [&](const char* name, const char* type, const char* help, uint64_t v) {
    o += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " +
         std::to_string(v) + "\n";
  };
  line("carrom_rooms", "gauge", "Rooms open on the server.", s.rooms);
  line("carrom_players", "gauge", "Active players in rooms.", s.players);
  line("carrom_connections", "gauge", "Connected clients.", s.connections);
  line("carrom_messages_in_total", "counter", "Messages received from clients.", s.messages_in);
  line("carrom_messages_out_total", "counter", "Messages sent to clients.", s.messages_out);
  line("carrom_bytes_in_total", "counter", "Message bytes received from clients.", s.bytes_in);
  line("carrom_bytes_out_total", "counter", "Message bytes sent to clients.", s.bytes_out);
  o += "# HELP carrom_refused_total Requests refused or dropped, by reason.\n# TYPE carrom_refused_total counter\n";
  for (int i = 0; i < kRefusalCount; ++i)
    o += std::string("carrom_refused_total{reason=\"") + kRefusalReasons[i] + "\"} " +
         std::to_string(impl_->refused[i].load()) + "\n";
  return o;
}

}  // namespace carrom
