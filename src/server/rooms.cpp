// Rooms: joining and leaving, properties, remote calls, networked entities and streams.
#include <random>

#include "server/server_core.h"

namespace carrom {

namespace {

constexpr int32_t kMaxViewsPerEntity = 64;
// The highest actor whose view ids still fit in an int32. HandleInstantiate computes (actor + 1) *
// kNetViewBlock as the end of a player's range; at this actor that is at most INT32_MAX.
constexpr int32_t kMaxActor = INT32_MAX / kNetViewBlock - 1;

// Eight 32-bit draws give 64 hex digits, the length JoinedSize assumes for a token, so change both
// together. Digits come out lowest first: a draw of 0x12345678 is written "87654321".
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

// Works on a copy, so that callers can check the result against the limits before they replace the
// live table. A nil value deletes its key, and does nothing if the key is absent.
NetProps Applied(const NetProps& base, const NetProps& changed) {
  NetProps next = base;
  for (const auto& [k, v] : changed) {
    if (v.IsNil()) next.erase(k);
    else next[k] = v;
  }
  return next;
}

}  // namespace

Member* ServerCore::MemberOf(Conn* c) {
  if (!c->room) return nullptr;
  auto it = c->room->members.find(c->actor);
  return it == c->room->members.end() ? nullptr : &it->second;
}

// The token is left out: records go to other players, and the token is what Rejoin accepts as
// proof of a slot.
NetPlayer ServerCore::Record(const Member& m) const { return NetPlayer{m.actor, m.nickname, m.props, m.active, false}; }

size_t ServerCore::JoinedSize(const Room& r) const {
  NetMessage m;
  m.type = NetMsg::JoinedRoom;
  m.flag = 1;
  m.name = r.name;
  m.options = r.options;
  m.code = INT32_MAX;
  m.actor = INT32_MAX;
  m.text = std::string(64, 'f');
  for (auto& [a, mem] : r.members) m.players.push_back(Record(mem));
  // The joiner's own record: the longest nickname, no properties yet.
  m.players.push_back(NetPlayer{INT32_MAX, std::string(kNetMaxNicknameLength, 'n'), {}, true, false});
  return EncodeMessage(m).size();
}

// For refusals that count as a failed try and use up the budget that HandleJoin checks. Those that
// do not, such as a room too large to send, call Fail directly.
void ServerCore::JoinFail(Conn* c, NetMsg op, NetErrorCode code, const std::string& text, Refusal why,
                          const std::string& name) {
  budgets_.ChargeFailedJoin(*c);
  Fail(c, op, code, text, why, name);
}

// A client's options are brought within the server's limits before a room uses them. With the
// default caps, a player_ttl_ms of -5 becomes 0, while -1 (forever) and 7,200,000 both become
// 3,600,000.
NetRoomOptions ServerCore::Sanitised(NetRoomOptions o) const {
  if (o.max_players <= 0 || o.max_players > cfg_.max_players_cap) o.max_players = cfg_.max_players_cap;
  if (o.player_ttl_ms < -1) o.player_ttl_ms = 0;
  if (o.empty_room_ttl_ms < -1) o.empty_room_ttl_ms = 0;
  if (o.player_ttl_ms == -1 || o.player_ttl_ms > cfg_.max_player_ttl_ms) o.player_ttl_ms = cfg_.max_player_ttl_ms;
  if (o.empty_room_ttl_ms == -1 || o.empty_room_ttl_ms > cfg_.max_empty_room_ttl_ms)
    o.empty_room_ttl_ms = cfg_.max_empty_room_ttl_ms;
  // Nil means "delete this key" in a property change, so it has no place in a stored table.
  std::erase_if(o.properties, [](const auto& kv) { return kv.second.IsNil(); });
  return o;
}

Member& ServerCore::AddMember(Room& r, Conn* c) {
  // Numbers only go up within a room and are not reused after a leave, so view ids made from an
  // old actor number cannot fall to a newcomer.
  int32_t actor = r.next_actor++;
  Member& m = r.members[actor];
  m.actor = actor;
  m.nickname = c->nickname;
  m.conn = c;
  m.token = NewToken();
  r.active++;
  r.empty_since_us = -1;
  // Inactive members count here: a room whose second player has lost its connection is not up for
  // reclaiming while that slot is kept.
  if (r.members.size() >= 2) r.waiting_since_us = -1;
  c->room = &r;
  c->actor = actor;
  lobby_.Leave(c);
  // Master 0 means that nobody holds the role, as in a new room or one whose members are all
  // inactive.
  if (r.master == 0) r.master = actor;
  lobby_.Relist(r);
  return m;
}

// The connection must already be a member, as its own record and token are read from the room. The
// token goes out only here, to its holder.
void ServerCore::SendJoined(Conn* c, Room& r, bool created) {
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
  // The cache is replayed oldest first, after the room itself, so an entity is created before the
  // calls made on it. The bytes were encoded when the event happened and still carry that time.
  for (const CachedEvent& e : r.cache) SendBytes(c, e.bytes);
}

// The joined-room message is bounded by what the room accepts, so this holds unless the limits
// were set against each other; the joiner then hears why rather than waiting for ever.
bool ServerCore::FitsJoiner(Conn* c, NetMsg op, const Room& r) {
  if (JoinedSize(r) <= cfg_.max_message_bytes) return true;
  Fail(c, op, NetErrorCode::TooLarge, "The room's state is too large to send", kTooLarge);
  return false;
}

// Makes room by removing at most one waiting room, and returns false if none has waited long
// enough.
bool ServerCore::RoomTableHasSpace() {
  if (!rooms_.Full()) return true;
  Room* oldest = rooms_.Reclaimable();
  if (!oldest) return false;
  dropped[kDropRoomReclaimed].fetch_add(1, std::memory_order_relaxed);
  log_.Limited(LogReason(kDropRoomReclaimed), "reclaimed rooms", LogLevel::Info,
               "room " + oldest->name + " reclaimed: it waited longest for a second player", now_);
  // The connections are gathered first because DeleteRoom destroys the member table. They hear of
  // it afterwards, when they are already out of the room.
  std::vector<Conn*> told;
  for (auto& [a, m] : oldest->members)
    if (m.active && m.conn) told.push_back(m.conn);
  DeleteRoom(oldest);
  NetMessage left;
  left.type = NetMsg::LeftRoom;
  for (Conn* c : told) Send(c, left);
  return true;
}

// Connections outlive the room, so their pointers to it are cleared first. The lobby, the budgets
// and the directory all read the room, so Erase, which frees it, has to come last.
void ServerCore::DeleteRoom(Room* r) {
  for (auto& [a, m] : r->members)
    if (m.conn) {
      m.conn->room = nullptr;
      m.conn->actor = 0;
    }
  lobby_.Unlist(*r);
  budgets_.ReleaseCreator(*r);
  if (RoomDirectory* d = fleet_.Directory()) d->Release(r->key);
  rooms_.Erase(*r);
}

void ServerCore::CreateRoom(Conn* c, NetMsg op, const std::string& name, const NetRoomOptions& options) {
  // The budget first: a create refused anyway reclaims nothing.
  if (!CreateBudget(c, op)) return;
  if (!RoomTableHasSpace())
    return Fail(c, op, NetErrorCode::ServerFull, "This server is full: no room can be made now, try again later",
                kServerFullRefusal);
  auto r = std::make_unique<Room>();
  r->name = name;
  r->version = c->version;
  r->options = Sanitised(options);
  if (!PropsWithinLimits(r->options.properties, cfg_.max_room_props_bytes, cfg_.max_room_values))
    return Fail(c, op, NetErrorCode::TooLarge, "Room properties too large", kTooLarge);
  // Both size checks come before Insert, so a refused room needs no undoing in the table, the
  // lobby or the budgets.
  if (!FitsJoiner(c, op, *r)) return;
  Room& room = rooms_.Insert(std::move(r));
  // Charged only once the room exists; DeleteRoom gives the creator's share back through
  // ReleaseCreator.
  budgets_.ChargeCreate(*c, room);
  AddMember(room, c);
  if (log_.Enabled(LogLevel::Info)) log_.Write(LogLevel::Info, c->label + " created room " + name);
  SendJoined(c, room, true);
}

// Every refusal comes before AddMember, so a failed join leaves the room as it was.
void ServerCore::JoinExisting(Conn* c, NetMsg op, Room& r) {
  if (!r.options.is_open) return JoinFail(c, op, NetErrorCode::RoomClosed, "Room closed", kRoomClosed);
  // Inactive members hold their slots: with max_players 4, two connected and two inactive players
  // make a full room.
  if (int32_t(r.members.size()) >= r.options.max_players)
    return JoinFail(c, op, NetErrorCode::RoomFull, "Room full", kRoomFull);
  // A long-lived room can run out of actor numbers whose view ids fit in an int32; it then takes
  // no new players, though Rejoin still works.
  if (r.next_actor > kMaxActor) return JoinFail(c, op, NetErrorCode::RoomFull, "Room full", kRoomFull);
  if (!FitsJoiner(c, op, r)) return;
  Member& m = AddMember(r, c);
  NetMessage e;
  e.type = NetMsg::PlayerEntered;
  e.players.push_back(Record(m));
  // The newcomer is skipped here and learns of itself from the joined-room message.
  Broadcast(r, EncodeMessage(e), c);
  SendJoined(c, r, false);
}

void ServerCore::HandleJoin(Conn* c, const NetMessage& m) {
  if (c->room) return Fail(c, m.type, NetErrorCode::InvalidRequest, "Already in a room", kBadRequest);
  if (m.name.empty()) return Fail(c, m.type, NetErrorCode::InvalidRequest, "Empty room name", kBadRequest);
  if (c->asking) return Fail(c, m.type, NetErrorCode::InvalidRequest, "A room request is under way", kBadRequest);
  // Checked before the lookup, so a connection out of budget gets the same answer whether the room
  // exists or not.
  if (!budgets_.MayJoin(*c))
    return Fail(c, m.type, NetErrorCode::TooManyFailedJoins, "Too many failed joins, try again later", kJoinLimit);
  Room* r = rooms_.Find(c->version, m.name);
  // When this returns true the request has been taken over and nothing more may be done with it
  // here; otherwise the local table decides.
  if (fleet_.Directory() && AskDirectory(c, m, r)) return;
  switch (m.type) {
    case NetMsg::CreateRoom:
      if (r) return JoinFail(c, m.type, NetErrorCode::RoomExists, "A room with that name already exists", kRoomExists);
      return CreateRoom(c, m.type, m.name, m.options);
    case NetMsg::JoinOrCreate:
      if (r) return JoinExisting(c, m.type, *r);
      // A name with no room behind it is a miss, whether the guesser then makes the room or not:
      // otherwise join-or-create and leave would try names for free.
      budgets_.ChargeFailedJoin(*c);
      return CreateRoom(c, m.type, m.name, m.options);
    case NetMsg::JoinRoom:
      if (!r) return JoinFail(c, m.type, NetErrorCode::RoomNotFound, "Room does not exist", kRoomNotFound);
      return JoinExisting(c, m.type, *r);
    case NetMsg::Rejoin: return Rejoin(c, m, r);
    default: return;
  }
}

// Gives a kept slot back to whoever shows its actor number and token. The open flag and the player
// limit are not consulted, since the slot is already counted among the members. The token stays
// the same, so it serves for a later rejoin too.
void ServerCore::Rejoin(Conn* c, const NetMessage& m, Room* r) {
  Member* found = nullptr;
  if (r) {
    auto it = r->members.find(m.actor);
    if (it != r->members.end() && it->second.token == m.text) found = &it->second;
  }
  // An unknown room, actor or token gets one and the same answer, so the caller cannot tell which
  // was wrong.
  if (!found)
    return JoinFail(c, m.type, NetErrorCode::RejoinRefused, "No slot to rejoin in that room", kRejoinRefused, m.name);
  if (!FitsJoiner(c, m.type, *r)) return;
  Member& mem = *found;
  if (mem.active && mem.conn) {
    // The old connection has not noticed it is gone yet: this one takes the slot over.
    Conn* old = mem.conn;
    // With its room cleared, DetachFromRoom returns at once for the old connection and cannot mark
    // the slot inactive under its new holder. The active count stays as it is: the slot was active
    // and remains so.
    old->room = nullptr;
    old->actor = 0;
    old->closing = true;
    transport_.Disconnect(*old, NetDisconnectCause::Replaced);
  } else {
    r->active++;
  }
  mem.active = true;
  mem.conn = c;
  mem.nickname = c->nickname;
  c->room = r;
  c->actor = mem.actor;
  r->empty_since_us = -1;
  lobby_.Leave(c);
  // Read before the master is set: the switch is announced only if the role was vacant, and only
  // after the joined-room message, which already names the master to the rejoiner.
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
  lobby_.Relist(*r);
}

// Stops at the first active member, so the result is the lowest number only as long as the members
// iterate in ascending order. 0 means that none is active.
int32_t ServerCore::LowestActive(const Room& r) const {
  for (auto& [a, m] : r.members)
    if (m.active) return a;
  return 0;
}

// Giving the role to 0 leaves it vacant without an announcement; the next player to join or rejoin
// takes it.
void ServerCore::SetMaster(Room& r, int32_t actor) {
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
void ServerCore::DetachFromRoom(Conn* c, bool keep_if_ttl) {
  Room* r = c->room;
  if (!r) return;
  int32_t actor = c->actor;
  // Cleared before the checks below, so the connection ends up outside any room on every path.
  c->room = nullptr;
  c->actor = 0;
  auto it = r->members.find(actor);
  // The slot may belong to another connection by now; then it is not this one's to give up.
  if (it == r->members.end() || it->second.conn != c) return;
  bool keep = keep_if_ttl && r->options.player_ttl_ms != 0;
  if (!keep) return RemoveMember(*r, actor);
  // A kept player stays in the member table, and its entities and cached calls stay in the cache.
  // Only SweepRooms, once the time to live is over, removes them through RemoveMember.
  it->second.active = false;
  it->second.conn = nullptr;
  it->second.inactive_since_us = now_;
  r->active--;
  NetMessage m;
  m.type = NetMsg::PlayerLeft;
  m.actor = actor;
  // 1 says that the slot is kept and the player may return; RemoveMember sends 0 for a final
  // departure.
  m.flag = 1;
  Broadcast(*r, EncodeMessage(m), nullptr);
  // The leaver is already marked inactive, so LowestActive cannot choose it again.
  if (r->master == actor) SetMaster(*r, LowestActive(*r));
  if (r->active == 0) r->master = 0;
  lobby_.Relist(*r);
}

// The byte total is recounted from what is left, so it matches the cache however many events the
// predicate removes. The cache limits in HandleRpc and HandleInstantiate rely on that total.
void ServerCore::EraseCache(Room& r, const std::function<bool(const CachedEvent&)>& gone) {
  std::erase_if(r.cache, gone);
  r.cache_bytes = 0;
  for (const CachedEvent& e : r.cache) r.cache_bytes += e.bytes.size();
}

// Removes a player for good, whether it left, was kicked or ran out of time while inactive. An
// unknown actor is ignored.
void ServerCore::RemoveMember(Room& r, int32_t actor) {
  auto it = r.members.find(actor);
  if (it == r.members.end()) return;
  // An inactive member was already taken off the count by DetachFromRoom.
  if (it->second.active) r.active--;
  if (it->second.conn) {
    it->second.conn->room = nullptr;
    it->second.conn->actor = 0;
  }
  r.members.erase(it);
  NetMessage left;
  left.type = NetMsg::PlayerLeft;
  left.actor = actor;
  left.flag = 0;
  Broadcast(r, EncodeMessage(left), nullptr);
  // The leaver's entities and cached calls go with it; room objects stay.
  std::vector<int32_t> gone;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  // Room objects have owner 0, so they do not match even when the leaver created them. The ranges
  // exclude their end: view 5 with a count of 3 covers 5, 6 and 7.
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
  // Calls go if the leaver sent them, or if they target one of its views whoever sent them: a
  // later joiner would otherwise be sent a call on an entity it was never told about.
  EraseCache(r, [&](const CachedEvent& e) {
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
  if (r.members.empty()) r.empty_since_us = now_;
  // A wait already running is not restarted. Going from two members to one starts it; going from
  // one to none keeps the earlier time.
  if (r.members.size() < 2 && r.waiting_since_us < 0) r.waiting_since_us = now_;
  lobby_.Relist(r);
}

// Answers the client itself on failure, so callers simply return.
bool ServerCore::CheckMember(Conn* c, NetMsg op) {
  if (MemberOf(c)) return true;
  Fail(c, op, NetErrorCode::NotAllowed, "Not in a room", kNotMember);
  return false;
}

bool ServerCore::CheckMaster(Conn* c, NetMsg op, const char* what) {
  if (!CheckMember(c, op)) return false;
  if (c->room->master == c->actor) return true;
  Fail(c, op, NetErrorCode::NotAllowed, std::string("Only the master client can ") + what, kNotMaster);
  return false;
}

// Reads the caller's room unchecked: call it only after CheckMember or CheckMaster has passed.
Member* ServerCore::ActiveTarget(Conn* c, NetMsg op, int32_t actor) {
  auto it = c->room->members.find(actor);
  if (it == c->room->members.end() || !it->second.active) {
    Fail(c, op, NetErrorCode::InvalidRequest, "No such active player", kBadRequest);
    return nullptr;
  }
  return &it->second;
}

// Clients are sent the change, not the whole table, with the nil values that delete keys. The
// table, the event and the joined-room message must all fit before anything is kept.
void ServerCore::HandleRoomProps(Conn* c, const NetMessage& m) {
  if (!CheckMember(c, m.type)) return;
  Room& r = *c->room;
  NetProps next = Applied(r.options.properties, m.props);
  if (!PropsWithinLimits(next, cfg_.max_room_props_bytes, cfg_.max_room_values))
    return Fail(c, m.type, NetErrorCode::TooLarge, "Room properties too large", kTooLarge);
  NetMessage e;
  e.type = NetMsg::RoomPropsEvent;
  e.actor = c->actor;
  e.props = m.props;
  // Negative means "leave as it is", and other values shrink to 0 or 1: -3 is sent as -1, and 7 as
  // 1.
  e.flag = m.flag < 0 ? -1 : m.flag != 0;
  e.flag2 = m.flag2 < 0 ? -1 : m.flag2 != 0;
  std::string bytes = EncodeMessage(e);
  // The new table goes in first so that JoinedSize measures the room as it would become; next then
  // holds the old one, and a second swap restores it. The open and visible flags change only after
  // this check.
  std::swap(r.options.properties, next);
  if (bytes.size() > cfg_.max_message_bytes || JoinedSize(r) > cfg_.max_message_bytes) {
    std::swap(r.options.properties, next);
    return Fail(c, m.type, NetErrorCode::TooLarge, "Room state would be too large to send", kTooLarge);
  }
  if (m.flag >= 0) r.options.is_open = m.flag != 0;
  if (m.flag2 >= 0) r.options.is_visible = m.flag2 != 0;
  Broadcast(r, bytes, nullptr);
  lobby_.Relist(r);
}

void ServerCore::HandlePlayerProps(Conn* c, const NetMessage& m) {
  if (!CheckMember(c, m.type)) return;
  if (m.actor != c->actor)
    return Fail(c, m.type, NetErrorCode::NotAllowed, "A player may set only its own properties", kNotOwner);
  Member& me = *MemberOf(c);
  NetProps next = Applied(me.props, m.props);
  if (!PropsWithinLimits(next, cfg_.max_player_props_bytes, cfg_.max_player_values))
    return Fail(c, m.type, NetErrorCode::TooLarge, "Player properties too large", kTooLarge);
  NetMessage e;
  e.type = NetMsg::PlayerPropsEvent;
  e.actor = c->actor;
  e.props = m.props;
  std::string bytes = EncodeMessage(e);
  // Swapped in for measuring and back out on failure, as for room properties.
  std::swap(me.props, next);
  if (bytes.size() > cfg_.max_message_bytes || JoinedSize(*c->room) > cfg_.max_message_bytes) {
    std::swap(me.props, next);
    return Fail(c, m.type, NetErrorCode::TooLarge, "Room state would be too large to send", kTooLarge);
  }
  Broadcast(*c->room, bytes, nullptr);
}

void ServerCore::HandleKick(Conn* c, const NetMessage& m) {
  if (!CheckMaster(c, m.type, "close a connection")) return;
  Member* t = ActiveTarget(c, m.type, m.actor);
  if (!t) return;
  if (t->actor == c->actor)
    return Fail(c, m.type, NetErrorCode::InvalidRequest, "Cannot close one's own connection", kBadRequest);
  // An active member has a connection, since the two are set and cleared together. It is fetched
  // now, and the log line written, because DetachFromRoom destroys the member t points to.
  Conn* victim = t->conn;
  if (log_.Enabled(LogLevel::Info))
    log_.Write(LogLevel::Info, c->label + " closed the connection of actor " + std::to_string(t->actor));
  // Without keeping the slot, whatever the room's time to live: the token dies with it, so the
  // kicked player cannot rejoin by it.
  DetachFromRoom(victim, false);
  victim->closing = true;
  transport_.Disconnect(*victim, NetDisconnectCause::Kicked);
}

void ServerCore::HandleRpc(Conn* c, const NetMessage& m) {
  if (!CheckMember(c, m.type)) return;
  // The range is checked before the code is cast to NetTarget below.
  if (m.code < 0 || m.code > int32_t(NetTarget::AllViaServer) || m.name.empty())
    return Fail(c, m.type, NetErrorCode::InvalidRequest, "Bad remote call", kBadRequest);
  Room& r = *c->room;
  NetMessage e;
  e.type = NetMsg::RpcEvent;
  e.actor = c->actor;
  e.view = m.view;
  e.name = m.name;
  e.time = now_;
  e.args = m.args;
  std::string bytes = EncodeMessage(e);
  if (bytes.size() > cfg_.max_message_bytes)
    return Fail(c, m.type, NetErrorCode::TooLarge, "Remote call too large to relay", kTooLarge);
  // A call to be cached that finds no space is refused outright, not relayed uncached, so present
  // and later players see the same calls. With 262,000 of 262,144 bytes used, an event of 144
  // bytes still fits and one of 145 does not.
  if (m.flag) {
    if (r.cache.size() >= cfg_.max_cached_events || r.cache_bytes + bytes.size() > cfg_.max_cached_bytes)
      return Fail(c, m.type, NetErrorCode::TooLarge, "Too many cached events in the room", kTooLarge);
    r.cache.push_back({false, c->actor, 0, m.view, 0, bytes});
    r.cache_bytes += bytes.size();
  }
  // Only AllViaServer sends the call back to its sender; for other targets the sender is skipped.
  bool echo = NetTarget(m.code) == NetTarget::AllViaServer;
  Broadcast(r, bytes, echo ? nullptr : c, true, echo ? c : nullptr);
}

void ServerCore::HandleInstantiate(Conn* c, const NetMessage& m) {
  if (!CheckMember(c, m.type)) return;
  Room& r = *c->room;
  NetInstantiation inst = m.inst;
  bool room_object = inst.owner == 0;
  if (room_object && r.master != c->actor)
    return Fail(c, m.type, NetErrorCode::NotAllowed, "Only the master client can instantiate room objects", kNotMaster);
  if (!room_object && inst.owner != c->actor)
    return Fail(c, m.type, NetErrorCode::NotAllowed, "Entities are instantiated for oneself", kNotOwner);
  // View ids are split into blocks by actor, with block 0 for the scene and room objects. If a
  // block were 1000 ids, actor 3 would have 3001 to 3999, and an entity with two views could start
  // at 3998 at the latest.
  int32_t block = room_object ? 0 : c->actor;
  int32_t lo = block * kNetViewBlock + (room_object ? kNetSceneViewLimit : 1);
  int32_t hi = block * kNetViewBlock + kNetViewBlock;
  // The count is checked before it is subtracted from hi. Adding it to the client's view_id
  // instead could overflow for an id near INT32_MAX.
  if (c->actor > kMaxActor || inst.view_count < 1 || inst.view_count > kMaxViewsPerEntity || inst.view_id < lo ||
      inst.view_id > hi - inst.view_count || inst.template_name.empty())
    return Fail(c, m.type, NetErrorCode::InvalidRequest, "Bad view ids", kBadRequest);
  // Two ranges overlap when each starts before the other ends. With 5 to 7 taken, a new range from
  // 7 is refused and one from 8 is accepted. The cache can answer this because every accepted
  // instantiation is put in it.
  for (const CachedEvent& e : r.cache)
    if (e.instantiation && inst.view_id < e.view + e.view_count && e.view < inst.view_id + inst.view_count)
      return Fail(c, m.type, NetErrorCode::InvalidRequest, "View ids in use", kBadRequest);
  // Overwrites whatever creator the client sent.
  inst.creator = c->actor;
  NetMessage e;
  e.type = NetMsg::InstantiateEvent;
  e.inst = inst;
  e.time = now_;
  std::string bytes = EncodeMessage(e);
  if (bytes.size() > cfg_.max_message_bytes)
    return Fail(c, m.type, NetErrorCode::TooLarge, "Instantiation too large to relay", kTooLarge);
  if (r.cache.size() >= cfg_.max_cached_events || r.cache_bytes + bytes.size() > cfg_.max_cached_bytes)
    return Fail(c, m.type, NetErrorCode::TooLarge, "Too many cached events in the room", kTooLarge);
  r.cache.push_back({true, c->actor, inst.owner, inst.view_id, inst.view_count, bytes});
  r.cache_bytes += bytes.size();
  Broadcast(r, bytes, c);
}

// The master clears every entity, other players' and room objects included; anyone else clears
// only its own. Unlike in RemoveMember, calls the sender made on surviving views are kept.
void ServerCore::HandleDestroyAll(Conn* c) {
  if (!CheckMember(c, NetMsg::DestroyAll)) return;
  Room& r = *c->room;
  bool master = r.master == c->actor;
  std::vector<int32_t> gone;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (const CachedEvent& e : r.cache)
    if (e.instantiation && (master || e.owner == c->actor)) {
      gone.push_back(e.view);
      ranges.push_back({e.view, e.view + e.view_count});
    }
  EraseCache(r, [&](const CachedEvent& e) {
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

// Drops cached calls but not instantiations, and tells no one: it only changes what later joiners
// are sent.
void ServerCore::HandleRemoveCached(Conn* c) {
  if (!CheckMember(c, NetMsg::RemoveCached)) return;
  Room& r = *c->room;
  bool master = r.master == c->actor;
  EraseCache(r, [&](const CachedEvent& e) { return !e.instantiation && (master || e.sender == c->actor); });
}

void ServerCore::HandleStream(Conn* c, const NetMessage& m, const uint8_t* data, size_t size) {
  Member* me = MemberOf(c);
  if (!me) return;  // streams race with leaving; not worth an answer
  Room& r = *c->room;
  for (const NetStreamEntry& e : m.streams) {
    // Ownership follows from the number alone, without a cache lookup: ids in block 0 belong to
    // the master, others to the actor whose block they fall in. One foreign view refuses the whole
    // message.
    bool owner = e.view > 0 && (e.view < kNetViewBlock ? r.master == c->actor : e.view / kNetViewBlock == c->actor);
    if (!owner) return Refuse(c, kNotOwner, "streamed view " + std::to_string(e.view) + " it does not own");
  }
  // The event is built from the received bytes when they are at hand; if that yields nothing, it
  // is encoded afresh from the decoded entries.
  std::string bytes = data ? StreamEventFromStream(data, size, c->actor) : std::string();
  if (bytes.empty()) {
    NetMessage ev;
    ev.type = NetMsg::StreamEvent;
    ev.actor = c->actor;
    ev.streams = m.streams;
    bytes = EncodeMessage(ev);
  }
  if (bytes.size() > cfg_.max_message_bytes) return Refuse(c, kTooLarge, "stream too large to relay");
  Broadcast(r, bytes, c, false);
}

// Expires inactive players, then empty rooms. The two times add up: with 60 s for players and 300
// s for empty rooms, a room goes about 360 s after its last player lost its connection.
void ServerCore::SweepRooms() {
  std::vector<Room*> dead;
  size_t players = 0;
  for (auto& [k, rp] : rooms_.All()) {
    Room& r = *rp;
    // Multiplied in 64 bits: an hour is 3,600,000,000 microseconds, more than an int32 holds.
    int64_t ttl_us = int64_t(r.options.player_ttl_ms) * 1000;
    if (r.options.player_ttl_ms >= 0) {
      // Collected first, because RemoveMember erases from the map being walked; dead rooms are put
      // aside for the same reason.
      std::vector<int32_t> expired;
      for (auto& [a, m] : r.members)
        if (!m.active && now_ - m.inactive_since_us >= ttl_us) expired.push_back(a);
      for (int32_t a : expired) RemoveMember(r, a);
    }
    // RemoveMember may have emptied the room just above; with an empty-room time of 0 it then goes
    // in this same pass.
    if (r.members.empty() && r.empty_since_us >= 0 && r.options.empty_room_ttl_ms >= 0 &&
        now_ - r.empty_since_us >= int64_t(r.options.empty_room_ttl_ms) * 1000)
      dead.push_back(&r);
    players += r.active;
  }
  for (Room* r : dead) DeleteRoom(r);
  players_ = players;
}

}  // namespace carrom
