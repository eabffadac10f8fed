// The core's front door: connections open and close, requests are budgeted, decoded and sent on.

#include "server/server_core.h"

namespace carrom {

// Admits connections, meters and decodes what they send, and routes each message to the lobby, the
// rooms or a direct reply. Receive applies the budgets and decodes, then Handle dispatches by type
// and accepts nothing but Hello first. A connection leaves in two steps: DropConn or Sweep marks
// it closing and asks the transport to disconnect, and Close later removes and frees it. Closing
// connections stay in conns_ but neither send nor receive. Time is read from now_, which must be
// set before calling in. The two name tables are indexed by the same values as the refused and
// dropped counters, so their order is fixed.
const char* const kRefusalReasons[kRefusalCount] = {
    "malformed",    "flood",          "not_member",     "not_owner",   "not_master", "too_large",
    "join_limit",   "room_full",      "room_closed",    "room_not_found", "room_exists", "rejoin_refused",
    "bad_request",  "server_full",    "create_limit",   "address_flood", "directory_unavailable",
    "cost",         "address_cost",   "range_create_limit", "redirect_loop", "node_late"};
const char* const kDropReasons[kDropCount] = {"connect_over_address_share", "connect_over_range_share",
                                              "half_open_share", "half_open_timeout", "hello_timeout",
                                              "send_failed", "node_full", "lobby_idle_timeout", "evicted_idle", "room_reclaimed",
                                              "log_line", "ws_handshake_timeout", "ws_origin", "ws_too_large",
                                              "ws_send_queue_full", "ws_idle_timeout"};

// The lobby gets a callback into SendBytes, so that its lists pass the same size check, closing
// check and counters as every other message.
ServerCore::ServerCore(const RoomServerConfig& cfg, ServerTransport& transport, ServerLog& log)
    : cfg_(cfg),
      transport_(transport),
      log_(log),
      budgets_(cfg, now_),
      rooms_(cfg, now_),
      lobby_(cfg, now_, players_, rooms_, fleet_, [this](Conn* c, const std::string& bytes) { return SendBytes(c, bytes); }) {}

ServerCore::~ServerCore() { Clear(); }

void ServerCore::Clear() {
  // Close erases from conns_, so the loop needs a copy to walk.
  std::vector<Conn*> all(conns_.begin(), conns_.end());
  for (Conn* c : all) Close(c);
  while (!rooms_.Empty()) DeleteRoom(rooms_.All().begin()->second.get());
  Publish();
}

// The returned Conn belongs to the core until Close deletes it; the transport only keeps the
// pointer.
Conn* ServerCore::Open(void* link, uint32_t address, std::string label) {
  auto* c = new Conn;
  c->id = next_conn_id_++;
  by_id_[c->id] = c;
  c->link = link;
  c->address = address;
  c->label = std::move(label);
  // Both clocks start now: opened_us feeds the hello time-out, active_us the idle one.
  c->opened_us = c->active_us = now_;
  budgets_.Opened(*c);
  conns_.insert(c);
  waiting_hello_.insert(c);
  if (log_.Enabled(LogLevel::Info)) log_.Write(LogLevel::Info, "connected " + c->label);
  return c;
}

// Safe to repeat: the erase looks at the pointer value alone, so a connection already closed is
// turned away before anything is read through it.
void ServerCore::Close(Conn* c) {
  if (!conns_.erase(c)) return;
  by_id_.erase(c->id);
  // After DropConn this is a second detach for the same connection, so it has to accept one that
  // is already out of its room.
  DetachFromRoom(c, true);
  lobby_.Leave(c);
  waiting_hello_.erase(c);
  // Rooms point at their creator directly. Each is checked, not just the one c sits in, or a
  // pointer would dangle after the delete.
  for (auto& [k, r] : rooms_.All())
    if (r->creator == c) r->creator = nullptr;
  budgets_.Closed(*c);
  if (log_.Enabled(LogLevel::Info)) log_.Write(LogLevel::Info, "disconnected " + c->label);
  delete c;
}

// Counts every refusal, but builds the log text only when Info is on. The connection stays open.
void ServerCore::Refuse(Conn* c, Refusal why, const std::string& text) {
  refused[why].fetch_add(1, std::memory_order_relaxed);
  if (log_.Enabled(LogLevel::Info))
    log_.Limited(LogReason(why), kRefusalReasons[why], LogLevel::Info, c->label + " refused " + kRefusalReasons[why] + ": " + text,
                 now_);
}

bool ServerCore::SendBytes(Conn* c, const std::string& bytes, bool reliable) {
  // A closing connection is skipped quietly: it does not count as a failed send.
  if (c->closing) return false;
  // The size test comes first, so an oversized message never reaches the transport.
  if (bytes.size() > cfg_.max_message_bytes || !transport_.Send(*c, bytes, reliable)) {
    dropped[kDropSendFailed].fetch_add(1, std::memory_order_relaxed);
    log_.Limited(LogReason(kDropSendFailed), "send failures", LogLevel::Warning,
                 "message of " + std::to_string(bytes.size()) + " bytes to " + c->label + " not sent", now_);
    return false;
  }
  msgs_out.fetch_add(1, std::memory_order_relaxed);
  bytes_out.fetch_add(bytes.size(), std::memory_order_relaxed);
  return true;
}

bool ServerCore::Send(Conn* c, const NetMessage& m) { return SendBytes(c, EncodeMessage(m)); }

// Sends one encoded message to the room's active members. `except` is left out; `last` is pulled
// out of its place and appended at the end, whether or not it is an active member.
void ServerCore::Broadcast(Room& r, const std::string& bytes, Conn* except, bool reliable, Conn* last) {
  targets_.clear();
  for (auto& [a, m] : r.members)
    if (m.active && m.conn && m.conn != except && m.conn != last && !m.conn->closing) targets_.push_back(m.conn);
  if (last && !last->closing) targets_.push_back(last);
  if (targets_.empty()) return;
  // An oversized message fails for all targets without a send.
  size_t failed = bytes.size() > cfg_.max_message_bytes ? targets_.size()
                                                         : transport_.Broadcast(targets_, bytes, reliable);
  // With 5 targets, 1 failure and 200 bytes, msgs_out grows by 4 and bytes_out by 800.
  size_t sent = targets_.size() - failed;
  msgs_out.fetch_add(sent, std::memory_order_relaxed);
  bytes_out.fetch_add(sent * bytes.size(), std::memory_order_relaxed);
  if (failed) {
    dropped[kDropSendFailed].fetch_add(failed, std::memory_order_relaxed);
    log_.Limited(LogReason(kDropSendFailed), "send failures", LogLevel::Warning,
                 "message of " + std::to_string(bytes.size()) + " bytes to room " + r.name + " not sent to " +
                     std::to_string(failed),
                 now_);
  }
}

// Refuses a request and tells the client: code carries the request that failed, flag the error.
void ServerCore::Fail(Conn* c, NetMsg op, NetErrorCode code, const std::string& text, Refusal why,
                      const std::string& name) {
  Refuse(c, why, text);
  NetMessage m;
  m.type = NetMsg::OpFailed;
  m.code = int32_t(op);
  m.flag = int32_t(code);
  m.text = text;
  m.name = name;
  Send(c, m);
}

// Leaves the room and lobby before closing is set, so anything those steps send to c still passes
// SendBytes. The Conn is not freed here; that waits for Close.
void ServerCore::DropConn(Conn* c, NetDisconnectCause cause, Refusal why, const std::string& reason) {
  if (c->closing) return;
  refused[why].fetch_add(1, std::memory_order_relaxed);
  log_.Limited(LogReason(why), kRefusalReasons[why], LogLevel::Warning, "dropping " + c->label + ": " + reason, now_);
  DetachFromRoom(c, true);
  lobby_.Leave(c);
  c->closing = true;
  transport_.Disconnect(*c, cause);
}

// Turns a budget verdict into action and returns true only for a pass. A refusal without text is
// counted but not logged, and the client is told nothing in either case.
bool ServerCore::Obeys(Conn* c, Verdict v) {
  switch (v.kind) {
    case Verdict::kPass: return true;
    case Verdict::kDrop: DropConn(c, NetDisconnectCause::Flooding, v.why, v.text); return false;
    case Verdict::kRefuse:
      if (v.text) Refuse(c, v.why, v.text);
      else refused[v.why].fetch_add(1, std::memory_order_relaxed);
      return false;
  }
  return false;
}

bool ServerCore::CreateBudget(Conn* c, NetMsg op) {
  Verdict v = budgets_.Create(*c);
  if (v) return true;
  Fail(c, op, NetErrorCode::ServerFull, v.text, v.why);
  return false;
}

// Ids come from a counter and are not handed out again, so a stale id gives null, not a newer
// connection.
Conn* ServerCore::ConnById(uint64_t id) {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

void ServerCore::Receive(Conn* c, const uint8_t* data, size_t size) {
  if (c->closing) return;
  // Counted before the budgets, so the inbound totals include messages that are then refused.
  msgs_in.fetch_add(1, std::memory_order_relaxed);
  bytes_in.fetch_add(size, std::memory_order_relaxed);
  // Both checks need only the size, so an over-budget sender is stopped before decoding costs
  // anything.
  if (!Obeys(c, budgets_.Flood(*c)) || !Obeys(c, budgets_.Cost(*c, size))) return;
  NetMessage m;
  std::string error;
  bool ok = DecodeMessage(data, size, m, error);
  // Charged after decoding, when the number of values is known: 200 bytes holding 10 values cost
  // 200 + 10 * kValueCost. If decoding fails the size stands in for the count, giving 200 + 200 *
  // kValueCost.
  budgets_.Charge(*c, double(size) + kValueCost * double(ok ? CountValues(m) : size));
  if (!ok) return DropConn(c, NetDisconnectCause::ProtocolError, kMalformed, error);
  Handle(c, m, data, size);
}

// The raw bytes come along with the decoded message for HandleStream, the one handler that takes
// them.
void ServerCore::Handle(Conn* c, const NetMessage& m, const uint8_t* data, size_t size) {
  if (c->closing) return;
  if (!c->hello && m.type != NetMsg::Hello)
    return DropConn(c, NetDisconnectCause::ProtocolError, kMalformed, "message before hello");
  switch (m.type) {
    case NetMsg::Hello: {
      // A repeated hello is ignored, so name and version stay as first given.
      if (c->hello) return;
      if (m.code != kNetProtocolVersion)
        return DropConn(c, NetDisconnectCause::ProtocolError, kMalformed, "protocol " + std::to_string(m.code));
      c->hello = true;
      c->active_us = now_;
      c->redirected = m.flag != 0;
      // From here the hello time-out no longer applies and the idle time-out does.
      waiting_hello_.erase(c);
      c->nickname = m.name;
      c->version = m.text;
      NetMessage w;
      w.type = NetMsg::Welcome;
      w.time = now_;
      Send(c, w);
      return;
    }
    case NetMsg::JoinLobby:
      c->active_us = now_;
      if (c->room) return Fail(c, m.type, NetErrorCode::InvalidRequest, "Already in a room", kBadRequest);
      return lobby_.Enter(c);
    case NetMsg::LeaveLobby: {
      if (!c->in_lobby) return;
      lobby_.Leave(c);
      NetMessage l;
      l.type = NetMsg::LeftLobby;
      Send(c, l);
      return;
    }
    case NetMsg::CreateRoom: case NetMsg::JoinRoom: case NetMsg::JoinOrCreate: case NetMsg::Rejoin:
      // Lobby and join requests renew active_us; a TimeRequest does not, so pinging alone does not
      // hold a slot.
      c->active_us = now_;
      return HandleJoin(c, m);
    case NetMsg::LeaveRoom: {
      if (!CheckMember(c, m.type)) return;
      DetachFromRoom(c, m.flag != 0);
      NetMessage l;
      l.type = NetMsg::LeftRoom;
      Send(c, l);
      return;
    }
    case NetMsg::SetRoomProps: return HandleRoomProps(c, m);
    case NetMsg::SetPlayerProps: return HandlePlayerProps(c, m);
    case NetMsg::SetMaster: {
      if (!CheckMaster(c, m.type, "hand on the master role")) return;
      if (Member* t = ActiveTarget(c, m.type, m.actor)) SetMaster(*c->room, t->actor);
      return;
    }
    case NetMsg::Kick: return HandleKick(c, m);
    case NetMsg::Rpc: return HandleRpc(c, m);
    case NetMsg::Instantiate: return HandleInstantiate(c, m);
    case NetMsg::DestroyAll: return HandleDestroyAll(c);
    case NetMsg::RemoveCached: return HandleRemoveCached(c);
    case NetMsg::Stream: return HandleStream(c, m, data, size);
    case NetMsg::TimeRequest: {
      NetMessage t;
      t.type = NetMsg::TimeReply;
      // Echoes the client's own stamp beside the server clock, so the client can work out both
      // round trip and offset.
      t.time = m.time;
      t.time2 = now_;
      Send(c, t);
      return;
    }
    // Types that only the server sends, such as Welcome, end up here and cost the client its
    // connection.
    default:
      return DropConn(c, NetDisconnectCause::ProtocolError, kMalformed,
                      "server message type " + std::to_string(int(m.type)) + " from a client");
  }
}

void ServerCore::Sweep() {
  // A connection that never says hello holds a slot for nothing.
  std::vector<Conn*> silent;
  // Gathered first and dropped afterwards, because the second loop erases from the set walked
  // here. The limit is widened to 64 bits before it becomes microseconds: 3,600,000 ms gives
  // 3,600,000,000, too much for a 32-bit int.
  for (Conn* c : waiting_hello_)
    if (!c->closing && now_ - c->opened_us >= int64_t(cfg_.hello_timeout_ms) * 1000) silent.push_back(c);
  for (Conn* c : silent) {
    dropped[kDropHelloTimeout].fetch_add(1, std::memory_order_relaxed);
    log_.Limited(LogReason(kDropHelloTimeout), "hello time-outs", LogLevel::Info,
                 "dropping " + c->label + ": no hello", now_);
    waiting_hello_.erase(c);
    c->closing = true;
    transport_.Disconnect(*c, NetDisconnectCause::ProtocolError);
  }
  // Out of any room and asking for nothing: a slot held for nothing too.
  std::vector<Conn*> idle;
  int64_t idle_us = int64_t(cfg_.lobby_idle_timeout_ms) * 1000;
  // Being in a room or having a request outstanding keeps renewing active_us, so the idle time
  // starts at about the moment that ends.
  for (Conn* c : conns_)
    if (c->room || c->asking) c->active_us = now_;
    else if (c->hello && !c->closing && now_ - c->active_us >= idle_us) idle.push_back(c);
  for (Conn* c : idle) {
    dropped[kDropLobbyIdle].fetch_add(1, std::memory_order_relaxed);
    log_.Limited(LogReason(kDropLobbyIdle), "lobby time-outs", LogLevel::Info,
                 "dropping " + c->label + ": idle out of any room", now_);
    lobby_.Leave(c);
    c->closing = true;
    transport_.Disconnect(*c, NetDisconnectCause::Timeout);
  }
  fleet_.Sweep(now_);
  SweepRooms();
  budgets_.Sweep();
  lobby_.Push();
  // Comes last, so the gauges show the state after this sweep's changes.
  Publish();
}

// Returns at most n eligible connections, longest idle first.
std::vector<Conn*> ServerCore::Idlest(size_t n, const std::function<bool(const Conn*)>& eligible) {
  std::vector<Conn*> out;
  for (Conn* c : conns_)
    if (!c->room && !c->asking && !c->closing && eligible(c)) out.push_back(c);
  auto older = [](const Conn* a, const Conn* b) { return a->active_us < b->active_us; };
  if (out.size() > n) {
    // Moves the n oldest to the front unsorted, so only those need sorting. Stamps 50, 10, 40, 20
    // with n = 2 leave 10 and 20.
    std::nth_element(out.begin(), out.begin() + long(n), out.end(), older);
    out.resize(n);
  }
  std::sort(out.begin(), out.end(), older);
  return out;
}

// Frees c at once, without going through closing. The caller must save the link beforehand and
// disconnect it itself.
void ServerCore::Evict(Conn* c) {
  dropped[kDropEvicted].fetch_add(1, std::memory_order_relaxed);
  log_.Limited(LogReason(kDropEvicted), "evictions", LogLevel::Info,
               "dropping " + c->label + ": idle, and its slot is wanted", now_);
  Close(c);
}

void ServerCore::Publish() {
  uint64_t lobby = 0, in_room = 0, waiting = 0, idle = 0;
  // The tests run in order and each connection lands in one class, so the four counts add up to
  // conns_.size().
  for (Conn* c : conns_) {
    if (!c->hello) waiting++;
    else if (c->room) in_room++;
    else if (c->in_lobby) lobby++;
    else idle++;
  }
  gauges.rooms = rooms_.Size();
  gauges.players = players_;
  gauges.connections = conns_.size();
  gauges.waiting_hello = waiting;
  gauges.in_lobby = lobby;
  gauges.in_room = in_room;
  gauges.idle = idle;
}

}  // namespace carrom
