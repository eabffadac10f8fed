/*
 * Runs the client side of the room service: the connection, lobby and room membership, properties,
 * remote calls, networked instances and state streams. Requests are encoded by Send into an
 * outgoing queue and return without waiting. Service polls the link and passes decoded messages to
 * Handle, which updates the local copy of the room and then raises callbacks through Emit. Service
 * also drives time-outs, time requests and sending, so it has to be called regularly. state_
 * decides which requests are accepted, and Impl holds the link, queues, views and instances that
 * the methods share.
 */
#include "platform/net/net_client.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "platform/log.h"
#include "platform/net/net_link.h"
#include "platform/net/net_protocol.h"

namespace carrom {

namespace {

// Also the size of the id gap that DoInstantiate looks for first, since it must pick ids before it
// knows the number of views.
constexpr int32_t kMaxViewsPerEntity = 64;
constexpr int kTimeSamples = 8;

// A WebSocket link has no keep-alive of its own that a browser can send: while connected, the
// client asks the time often enough that silence this long means the connection is gone.
constexpr uint32_t kWebSocketLostAfterMs = 30000;

int64_t NowUs(std::chrono::steady_clock::time_point epoch) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch).count();
}

// Merges a change set: a nil value deletes its key, and keys not mentioned stay. {a: 1, b: 2}
// changed by {a: nil, c: 3} becomes {b: 2, c: 3}.
void ApplyProps(NetProps& target, const NetProps& changed) {
  for (const auto& [k, v] : changed) {
    if (v.IsNil()) target.erase(k);
    else target[k] = v;
  }
}

}  // namespace

// An entry of the view table. DestroyInstance compares root before erasing, so a view added by
// RegisterView, with root 0, is not removed along with an instance.
struct NetClient::PendingView {
  NetView view;
  int32_t root = 0;  // first view of its instance, 0 for a scene view
};

struct NetClient::Impl {
  std::unique_ptr<NetLink> link;
  NetAddress address;  // where the link leads
  int64_t link_opened_us = 0;
  int64_t last_heard_us = 0;  // from the server, over a WebSocket link
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  std::function<int64_t()> clock_us;  // replaces the steady clock when set
  int64_t Now() const { return clock_us ? clock_us() : NowUs(epoch); }
  struct Receiver {
    int id;
    NetCallbacks cb;
  };
  std::vector<Receiver> receivers;
  // Ids count upwards and are not reused, so a stale id passed to RemoveCallbacks removes nothing.
  int next_receiver = 1;
  NetFactory factory;
  std::map<int32_t, PendingView> views;
  // The map's ascending order matters: AllocateViews finds free gaps by walking it from low to
  // high.
  std::map<int32_t, NetInstantiation> instances;  // by first view id
  struct Outgoing {
    std::string bytes;
    bool reliable;
  };
  std::vector<Outgoing> outgoing;
  std::deque<std::function<void()>> local_events;  // raised outside Service(), delivered by it
  int64_t last_send_us = 0;
  int64_t last_serialize_us = 0;
  int64_t next_time_request_us = 0;
  int time_requests_sent = 0;
  struct TimeSample {
    // Both are in microseconds; offset is what must be added to the local clock to get the
    // server's.
    int64_t rtt;
    int64_t offset;
  };
  std::deque<TimeSample> time_samples;
  int64_t server_offset_us = 0;
  bool has_time = false;
  struct Seat {
    int32_t actor;
    std::string token;
  };
  // Filled by EnterRoom with the actor number and token that RejoinRoom has to send back.
  std::map<std::string, Seat> seats;  // rooms this client may rejoin
  // The room a lost connection dropped this client from: its networked entities stay built
  // until the client rejoins it (they carry on) or enters another room (they go).
  std::string lost_room;
  int32_t lost_actor = 0;
  uint32_t lost_after_ms = 0;
  bool closing = false;
  NetMsg pending_op = NetMsg::Hello;  // the create or join awaiting its answer
  int64_t pending_since_us = 0;
  // Answers come in the order of the requests: those to requests given up on are skipped,
  // and a room joined that way is left without a word to the game.
  int answers_to_skip = 0;
  int left_rooms_to_skip = 0;
  // Kept whole because the new node knows nothing of it: Handle sends it again after that node's
  // Welcome.
  NetMessage pending_request;  // repeated on the node a redirect names
  int redirects = 0;
  bool redirecting = false;
  uint32_t connect_timeout_ms = 5000;
  std::vector<std::pair<std::string, uint16_t>> fallbacks;  // nodes still to try, in order
  // Network simulation and traffic counts.
  NetSimulator sim;
  struct Delayed {
    int64_t due;
    std::string bytes;
    bool reliable;
  };
  std::deque<Delayed> delayed_out;
  struct DelayedIn {
    int64_t due;
    NetMessage m;
  };
  std::deque<DelayedIn> delayed_in;
  uint64_t bytes_sent = 0;
  uint64_t bytes_received = 0;

  // The delayed messages go with the link, so that traffic of an old connection cannot reach a new
  // one.
  void DestroyLink() {
    link.reset();
    delayed_out.clear();
    delayed_in.clear();
  }
};

void NetStream::Send(const NetValue& v) { values_.push_back(v); }

NetValue NetStream::Receive() {
  // Reading past the end gives a default value and does not advance, so a handler may read more
  // than the sender wrote.
  if (read_ >= values_.size()) return NetValue();
  return values_[read_++];
}

NetClient::NetClient() : impl_(std::make_unique<Impl>()) {}

// Unlike Disconnect, this raises no callback and asks the link not to wait for the server.
NetClient::~NetClient() {
  if (impl_->link) impl_->link->Close(0);
  impl_->DestroyLink();
}

int NetClient::AddCallbacks(NetCallbacks callbacks) {
  int id = impl_->next_receiver++;
  impl_->receivers.push_back({id, std::move(callbacks)});
  return id;
}

void NetClient::RemoveCallbacks(int id) {
  auto& r = impl_->receivers;
  r.erase(std::remove_if(r.begin(), r.end(), [&](const Impl::Receiver& x) { return x.id == id; }), r.end());
}

void NetClient::SetFactory(NetFactory factory) { impl_->factory = std::move(factory); }

void NetClient::Emit(const std::function<void(const NetCallbacks&)>& call) {
  // A receiver may add or remove receivers while being called: walk a copy.
  std::vector<Impl::Receiver> copy = impl_->receivers;
  // A receiver removed during this round is still called in it, so what its callbacks capture must
  // outlive the round.
  for (const auto& r : copy) call(r.cb);
}

void NetClient::SetNickname(const std::string& nickname) { nickname_ = nickname.substr(0, kNetMaxNicknameLength); }

// True means the link is opening, not that the service has answered; the outcome comes later
// through Service. On false no attempt is running and no callback follows.
bool NetClient::Connect(const std::string& host, uint16_t port, const std::string& nickname,
                        const std::string& version, uint32_t timeout_ms) {
  if (state_ != NetState::Disconnected) return false;
  SetNickname(nickname);
  version_ = version.substr(0, kNetMaxNameLength);
  // A Disconnect in the middle of a redirect leaves this set. Cleared here, or the new hello would
  // claim to be a redirected one.
  impl_->redirecting = false;
  impl_->connect_timeout_ms = timeout_ms;
  impl_->fallbacks.clear();
  NetAddress to;
  std::string error;
  if (!ParseNetAddress(host, port, to, error)) {
    Log::Warning("Room service: " + error);
    return false;
  }
  return Open(to);
}

bool NetClient::Connect(const std::vector<std::pair<std::string, uint16_t>>& nodes, const std::string& nickname,
                        const std::string& version, uint32_t timeout_ms) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!Connect(nodes[i].first, nodes[i].second, nickname, version, timeout_ms)) continue;
    // Stored after the call because the single-node Connect clears the list. With nodes A, B and C
    // where A cannot be opened, B is used and C stays as the fallback.
    impl_->fallbacks.assign(nodes.begin() + long(i) + 1, nodes.end());
    return true;
  }
  return false;
}

// Replaces the current link and resets what belonged to the old connection: queued messages, clock
// samples, which may not hold for another server, and the counts of answers still owed. The room
// and the redirecting flag are left to the caller.
bool NetClient::Open(const NetAddress& to) {
  impl_->DestroyLink();
  impl_->link = to.websocket ? OpenWebSocketLink(to, bind_address_)
                             : OpenEnetLink(to, bind_address_, impl_->connect_timeout_ms, impl_->lost_after_ms);
  if (!impl_->link) return false;
  impl_->address = to;
  impl_->link_opened_us = impl_->last_heard_us = impl_->Now();
  state_ = NetState::Connecting;
  impl_->outgoing.clear();
  impl_->time_samples.clear();
  impl_->has_time = false;
  impl_->time_requests_sent = 0;
  impl_->next_time_request_us = 0;
  impl_->answers_to_skip = impl_->left_rooms_to_skip = 0;
  return true;
}

// Another node holds the room: connect there and ask again, with nothing said to the game but
// the answer.
void NetClient::FollowRedirect(const NetMessage& m) {
  // In a redirect, code holds the operation, text the host and actor the port.
  NetMsg op = NetMsg(m.code);
  // Ignores a redirect that does not match the request in progress, such as one that comes after
  // the time-out.
  if (state_ != NetState::Joining || op != impl_->pending_request.type) return;
  // Three hops are followed and the fourth fails, which ends a loop between nodes that point at
  // each other. The port is checked here because it is narrowed to 16 bits below.
  if (++impl_->redirects > 3 || m.text.empty() || m.actor <= 0 || m.actor > 65535) {
    state_ = NetState::ConnectedToMaster;
    FailOperation(op, int32_t(NetErrorCode::InvalidRequest), "Sent round the room service's nodes");
    return;
  }
  const NetAddress to = impl_->address.Moved(m.text, uint16_t(m.actor));
  Log::Info("Room service: the room is on " + to.Label());
  if (impl_->link) impl_->link->Close(0);
  // Changing nodes also leaves the old node's lobby. The game hears of it after Open succeeds; if
  // Open fails, it gets the disconnect instead.
  bool was_in_lobby = in_lobby_;
  in_lobby_ = false;
  impl_->redirecting = true;
  if (!Open(to)) {
    impl_->redirecting = false;
    DropConnection(NetDisconnectCause::ConnectFailed);
    return;
  }
  if (was_in_lobby) Emit([](const NetCallbacks& c) { if (c.left_lobby) c.left_lobby(); });
}

// Joining, join-or-create and rejoining share join_room_failed; a plain create has its own
// callback.
void NetClient::FailOperation(NetMsg op, int32_t code, const std::string& text) {
  Emit([&](const NetCallbacks& c) {
    if (op == NetMsg::CreateRoom) { if (c.create_room_failed) c.create_room_failed(code, text); }
    else if (c.join_room_failed) c.join_room_failed(code, text);
  });
}

void NetClient::Disconnect() {
  if (state_ == NetState::Disconnected) return;
  SendOutgoingCommands();
  // With simulation on, the call above merely moves messages into delayed_out. Passing true sends
  // them now, whatever delay they still have.
  TransmitDue(true);
  // What is still queued (a last leave of the room) goes out before the goodbye, which
  // waits a moment at most for the server's answer.
  if (impl_->link) impl_->link->Close(200);
  impl_->DestroyLink();
  // Queued rather than raised here, so the game hears it from its next Service call. Service runs
  // local events before it checks for a link, so the event arrives although the link is gone.
  impl_->local_events.push_back([this] { Emit([](const NetCallbacks& c) { if (c.disconnected) c.disconnected(NetDisconnectCause::ClientDisconnect); }); });
  // Otherwise entering the same room later under the same actor number would pass for a rejoin in
  // EnterRoom.
  impl_->lost_room.clear();
  ClearRoom();
  state_ = NetState::Disconnected;
  in_lobby_ = false;
}

// Handles a connection that ended without Disconnect. If it ended during a redirect, the game
// first hears that its request failed and then that it is disconnected.
void NetClient::DropConnection(NetDisconnectCause cause) {
  if (impl_->redirecting) {  // the node it was sent to did not answer
    impl_->redirecting = false;
    FailOperation(impl_->pending_request.type, int32_t(NetErrorCode::NoAnswer), "The room's node did not answer");
  }
  impl_->DestroyLink();
  // Only a kick ends the slot for good; after any other loss the player may come back.
  const bool keep = in_room_ && cause != NetDisconnectCause::Kicked;
  // Saved before ClearRoom wipes room_ and actor_; EnterRoom compares both to recognise the
  // return.
  if (keep) {
    impl_->lost_room = room_.name;
    impl_->lost_actor = actor_;
  }
  ClearRoom(keep);
  state_ = NetState::Disconnected;
  in_lobby_ = false;
  Emit([&](const NetCallbacks& c) { if (c.disconnected) c.disconnected(cause); });
}

// True means the message is valid and queued; SendOutgoingCommands hands it to the link later.
bool NetClient::Send(const NetMessage& m, bool reliable) {
  std::string bytes = EncodeMessage(m);
  // The server drops a connection that sends what it cannot decode: check against its limits.
  NetMessage check;
  std::string error;
  if (bytes.size() > kNetMaxMessageBytes - kNetEnvelopeBytes) error = "message too large";
  else DecodeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), check, error);
  if (!error.empty()) {
    Log::Warning("Room service: message not sent, it is over the limits: " + error);
    return false;
  }
  impl_->outgoing.push_back({std::move(bytes), reliable});
  return true;
}

void NetClient::SendOutgoingCommands() {
  if (!impl_->link || !IsConnected()) return;
  // In simulation a message is either dropped or given a due time in delayed_out. Its bytes are
  // counted when TransmitDue sends it, so dropped messages do not count.
  if (impl_->sim.enabled()) {
    const int64_t now = impl_->Now();
    for (auto& o : impl_->outgoing)
      if (!impl_->sim.Drop(o.reliable))
        impl_->delayed_out.push_back({impl_->sim.DueUs(now, o.reliable, true), std::move(o.bytes), o.reliable});
    impl_->outgoing.clear();
    impl_->last_send_us = now;
    TransmitDue(false);
    return;
  }
  for (auto& o : impl_->outgoing) {
    impl_->bytes_sent += o.bytes.size();
    if (!impl_->link->Send(o.bytes, o.reliable)) Log::Warning("Room service: a message could not be queued");
  }
  impl_->outgoing.clear();
  impl_->link->Flush();
  impl_->last_send_us = impl_->Now();
}

void NetClient::TransmitDue(bool all) {
  if (!impl_->link) {
    impl_->delayed_out.clear();
    return;
  }
  const int64_t now = impl_->Now();
  bool sent = false;
  // Each channel keeps its order; the two channels' packets may pass each other.
  for (auto it = impl_->delayed_out.begin(); it != impl_->delayed_out.end();) {
    // Goes on past a message that is not due, since due times are not sorted across the channels:
    // a reliable message due at 500 must not hold back a stream message due at 200.
    if (!all && it->due > now) {
      ++it;
      continue;
    }
    impl_->bytes_sent += it->bytes.size();
    impl_->link->Send(it->bytes, it->reliable);
    it = impl_->delayed_out.erase(it);
    sent = true;
  }
  if (sent) impl_->link->Flush();
}

void NetClient::DeliverDue() {
  const int64_t now = impl_->Now();
  // Stops at the first message that is not due, unlike TransmitDue, so messages are handled in
  // arrival order. Handle may lose the link, hence the check in each round.
  while (!impl_->delayed_in.empty() && impl_->delayed_in.front().due <= now && impl_->link) {
    // Taken out of the queue before Handle runs, because dropping the link clears the queue.
    NetMessage m = std::move(impl_->delayed_in.front().m);
    impl_->delayed_in.pop_front();
    Handle(m);
  }
}

void NetClient::SetNetworkSimulation(const NetSimulation& sim, uint64_t seed) {
  impl_->sim.Set(sim, seed);
  if (!sim.enabled()) {
    TransmitDue(true);
    DeliverDue();
  }
}

uint64_t NetClient::BytesSent() const { return impl_->bytes_sent; }
uint64_t NetClient::BytesReceived() const { return impl_->bytes_received; }

// An ENet link takes this value when it is opened, so a change applies from the next one; a
// WebSocket link is checked against the current value in Service. Zero selects the default.
void NetClient::SetLostAfter(uint32_t ms) { impl_->lost_after_ms = ms; }

// Send times, deadlines and the server offset are all measured on this clock. Set it before
// connecting, or stored times from the old clock are compared with the new one.
void NetClient::SetClock(std::function<int64_t()> now_us) { impl_->clock_us = std::move(now_us); }

int NetClient::SocketHandle() const { return impl_->link ? impl_->link->Socket() : -1; }

// One round goes through local events, incoming messages, the silence check, simulated delays, the
// request time-out, the time request and then sending. Callbacks run inside it and may disconnect,
// which is why the link is tested again several times.
void NetClient::Service() {
  while (!impl_->local_events.empty()) {
    auto ev = std::move(impl_->local_events.front());
    // Removed before it runs, so an event that calls Service again is not delivered twice.
    impl_->local_events.pop_front();
    ev();
  }
  if (!impl_->link) return;
  NetLinkEvent ev;
  while (impl_->link && impl_->link->Poll(ev)) {
    switch (ev.kind) {
      case NetLinkEvent::Kind::Connected: {
        NetMessage hello;
        hello.type = NetMsg::Hello;
        hello.name = nickname_;
        hello.text = version_;
        hello.code = kNetProtocolVersion;
        hello.flag = impl_->redirecting;  // the node then keeps a new room rather than send it on
        // Goes straight to the link, past the outgoing queue and the simulation; normal sending
        // waits until IsConnected().
        impl_->link->Send(EncodeMessage(hello), true);
        impl_->link->Flush();
        break;
      }
      case NetLinkEvent::Kind::Closed:
        // The link polled here is gone after this call, perhaps replaced by one to a fallback
        // node, so the round ends.
        Lost(ev.cause);
        return;
      case NetLinkEvent::Kind::Message: {
        NetMessage m;
        std::string error;
        impl_->bytes_received += ev.bytes.size();
        impl_->last_heard_us = impl_->Now();
        bool ok = DecodeMessage(reinterpret_cast<const uint8_t*>(ev.bytes.data()), ev.bytes.size(), m, error,
                                kNetMaxServerMessageBytes);
        if (!ok) {
          Log::Error("Room service: undecodable message from the server: " + error);
          break;
        }
        if (impl_->sim.enabled()) {
          if (!impl_->sim.Drop(ev.reliable))
            impl_->delayed_in.push_back({impl_->sim.DueUs(impl_->Now(), ev.reliable, false), std::move(m)});
          break;
        }
        Handle(m);
        break;
      }
    }
  }
  if (impl_->link && impl_->link->IsWebSocket()) {
    // ENet keeps its own time-outs; a WebSocket link is watched here.
    const int64_t quiet_us = impl_->Now() - impl_->last_heard_us;
    // Connecting lasts until the Welcome arrives, so the connect limit covers the hello exchange
    // too. Limits are in milliseconds and the clock in microseconds: 5000 becomes 5,000,000.
    if (state_ == NetState::Connecting ? quiet_us >= int64_t(impl_->connect_timeout_ms) * 1000
                                       : quiet_us >= int64_t(WebSocketLostAfterMs()) * 1000) {
      impl_->link->Close(0);
      Lost(0);
      return;
    }
  }
  if (impl_->link && impl_->sim.enabled()) {
    DeliverDue();
    TransmitDue(false);
  }
  if (!impl_->link || !IsConnected()) return;
  int64_t now = impl_->Now();
  if (state_ == NetState::Joining && operation_timeout_ms_ > 0 &&
      now - impl_->pending_since_us >= int64_t(operation_timeout_ms_) * 1000) {
    NetMsg op = impl_->pending_op;
    state_ = NetState::ConnectedToMaster;
    // The server may still answer the abandoned request. Counting that answer as owed lets Handle
    // discard it instead of taking it for the answer to a later request.
    impl_->answers_to_skip++;
    Log::Warning("Room service: no answer to a room request");
    FailOperation(op, int32_t(NetErrorCode::NoAnswer), "No answer from the room service");
    // The failure callback may have disconnected, and the steps below use the link.
    if (!impl_->link || !IsConnected()) return;
  }
  if (now >= impl_->next_time_request_us) {
    NetMessage t;
    t.type = NetMsg::TimeRequest;
    t.time = now;
    Send(t);
    // A burst at first for a quick estimate, then a slow refresh.
    int64_t refresh_us = 2000000;
    // Keeps replies coming well inside the silence limit: a limit of 3000 ms gives one request per
    // second, while the default of 30000 ms leaves the refresh at two seconds.
    if (impl_->link->IsWebSocket()) refresh_us = std::min<int64_t>(refresh_us, WebSocketLostAfterMs() * 1000 / 3);
    // The first five requests are each followed by another after 30 ms; from the sixth on the slow
    // refresh applies.
    impl_->next_time_request_us = now + (++impl_->time_requests_sent < 6 ? 30000 : refresh_us);
    SendOutgoingCommands();
    now = impl_->Now();
  }
  // A rate of 20 allows a send after 50,000 microseconds; a rate of 0 sends on each Service call.
  // For the serialization rate below, 0 means no passes at all.
  bool send_due = send_rate_ <= 0 || now - impl_->last_send_us >= 1000000 / send_rate_;
  if (in_room_ && serialization_rate_ > 0 && now - impl_->last_serialize_us >= 1000000 / serialization_rate_) {
    impl_->last_serialize_us = now;
    // A pass leaves at once when the send rate keeps up with it, rather than waiting for a
    // send tick of its own phase.
    if (SerializePass() && send_rate_ >= serialization_rate_) send_due = true;
  }
  if (!impl_->outgoing.empty() && send_due) SendOutgoingCommands();
}

uint32_t NetClient::WebSocketLostAfterMs() const {
  return impl_->lost_after_ms > 0 ? impl_->lost_after_ms : kWebSocketLostAfterMs;
}

void NetClient::Lost(uint32_t data) {
  // Zero means the server gave no reason: a failed connect if the Welcome had not arrived yet,
  // otherwise a time-out. Other values are the cause itself.
  NetDisconnectCause cause = state_ == NetState::Connecting && data == 0 ? NetDisconnectCause::ConnectFailed
                             : data == 0                                 ? NetDisconnectCause::Timeout
                                                                         : NetDisconnectCause(data);
  // Limited to a connect without an answer. A refusal carries a code and is reported, and a
  // redirect target that fails must end the pending request rather than lead to an unrelated node.
  if (cause == NetDisconnectCause::ConnectFailed && !impl_->redirecting && !impl_->fallbacks.empty()) {
    auto [next_host, next_port] = impl_->fallbacks.front();  // the next node of the list
    impl_->fallbacks.erase(impl_->fallbacks.begin());
    NetAddress next;
    std::string error;
    if (ParseNetAddress(next_host, next_port, next, error) && Open(next)) return;
  }
  DropConnection(cause);
}

// Gathers the values of the views this client owns into one unreliable message, so a lost pass is
// not repeated. Views that write nothing are left out; if none writes, nothing is sent and the
// result is false.
bool NetClient::SerializePass() {
  NetMessage m;
  m.type = NetMsg::Stream;
  for (auto& [id, v] : impl_->views) {
    if (!v.view.on_serialize || !IsMine(id)) continue;
    NetStream s(true);
    v.view.on_serialize(s);
    if (!s.Values().empty()) m.streams.push_back({id, s.Values()});
  }
  return !m.streams.empty() && Send(m, false);
}

void NetClient::Handle(const NetMessage& m) {
  switch (m.type) {
    case NetMsg::Welcome:
      state_ = NetState::ConnectedToMaster;
      if (impl_->redirecting) {
        impl_->redirecting = false;
        // StartOperation sets the hop count back to 0, so it is saved and restored around the
        // call. Without that the limit in FollowRedirect would never be reached.
        NetMessage again = impl_->pending_request;
        int redirects = impl_->redirects;
        if (!StartOperation(again)) FailOperation(again.type, int32_t(NetErrorCode::InvalidRequest), "Not sent");
        impl_->redirects = redirects;
        break;
      }
      Emit([](const NetCallbacks& c) { if (c.connected_to_master) c.connected_to_master(); });
      break;
    case NetMsg::Redirect: FollowRedirect(m); break;
    case NetMsg::TimeReply: {
      int64_t now = impl_->Now();
      // m.time is this client's own send time echoed back, so the two clocks need not agree. Sent
      // at 1000 and answered at 1200 with server time 5000, the trip is 200 and the offset 5000 +
      // 100 - 1200 = 3900.
      int64_t rtt = now - m.time;
      // A clock replaced between request and reply can make the trip negative; such a sample says
      // nothing.
      if (rtt < 0) break;
      impl_->time_samples.push_back({rtt, m.time2 + rtt / 2 - now});
      if (impl_->time_samples.size() > kTimeSamples) impl_->time_samples.pop_front();
      // The fastest round trip bounds the error best.
      auto best = std::min_element(impl_->time_samples.begin(), impl_->time_samples.end(),
                                   [](const auto& a, const auto& b) { return a.rtt < b.rtt; });
      impl_->server_offset_us = best->offset;
      impl_->has_time = true;
      break;
    }
    case NetMsg::JoinedLobby:
      in_lobby_ = true;
      Emit([](const NetCallbacks& c) { if (c.joined_lobby) c.joined_lobby(); });
      break;
    case NetMsg::LeftLobby:
      in_lobby_ = false;
      Emit([](const NetCallbacks& c) { if (c.left_lobby) c.left_lobby(); });
      break;
    case NetMsg::LobbyStats:
      Emit([&](const NetCallbacks& c) { if (c.lobby_statistics) c.lobby_statistics(m.code, m.flag); });
      break;
    case NetMsg::RoomList:
      room_list_ = m.rooms;
      Emit([&](const NetCallbacks& c) { if (c.room_list_updated) c.room_list_updated(room_list_); });
      break;
    case NetMsg::JoinedRoom:
      // The game was already told that this request failed, so the client leaves the room again.
      // The answer to that leave is counted as well, and LeftRoom or OpFailed below swallows it.
      if (impl_->answers_to_skip > 0) {
        impl_->answers_to_skip--;
        NetMessage leave;
        leave.type = NetMsg::LeaveRoom;
        leave.flag = 0;
        if (Send(leave)) impl_->left_rooms_to_skip++;
        break;
      }
      EnterRoom(m);
      break;
    case NetMsg::OpFailed: {
      NetMsg op = NetMsg(m.code);
      bool join = op == NetMsg::JoinRoom || op == NetMsg::JoinOrCreate || op == NetMsg::Rejoin;
      if ((join || op == NetMsg::CreateRoom) && impl_->answers_to_skip > 0) {
        impl_->answers_to_skip--;
        break;
      }
      if (op == NetMsg::LeaveRoom && impl_->left_rooms_to_skip > 0) {
        impl_->left_rooms_to_skip--;
        break;
      }
      // Set before the callbacks, so a handler can start its next room request right away.
      if ((join || op == NetMsg::CreateRoom) && state_ == NetState::Joining) state_ = NetState::ConnectedToMaster;
      // The seat was refused for good, so forgetting it makes a further RejoinRoom fail locally.
      if (op == NetMsg::Rejoin && m.flag == int32_t(NetErrorCode::RejoinRefused)) impl_->seats.erase(m.name);
      Emit([&](const NetCallbacks& c) {
        if (op == NetMsg::CreateRoom) { if (c.create_room_failed) c.create_room_failed(m.flag, m.text); }
        else if (join) { if (c.join_room_failed) c.join_room_failed(m.flag, m.text); }
        else if (c.operation_failed) c.operation_failed(m.flag, m.text);
      });
      break;
    }
    case NetMsg::LeftRoom:
      // While in a room, the answer belongs to the player's own LeaveRoom and must not be
      // swallowed.
      if (impl_->left_rooms_to_skip > 0 && !in_room_) {
        impl_->left_rooms_to_skip--;
        break;
      }
      ClearRoom();
      state_ = NetState::ConnectedToMaster;
      Emit([](const NetCallbacks& c) { if (c.left_room) c.left_room(); });
      // Leaving ends in the same state as a fresh Welcome, so the game gets the same callback and
      // can ask for a room from there.
      Emit([](const NetCallbacks& c) { if (c.connected_to_master) c.connected_to_master(); });
      break;
    case NetMsg::PlayerEntered: {
      if (!in_room_ || m.players.empty()) break;
      NetPlayer p = m.players[0];
      p.is_local = p.actor == actor_;
      // Replaces the entry if one was kept for this actor while inactive.
      room_.players[p.actor] = p;
      Emit([&](const NetCallbacks& c) { if (c.player_entered) c.player_entered(p); });
      break;
    }
    case NetMsg::PlayerLeft: {
      auto it = room_.players.find(m.actor);
      if (!in_room_ || it == room_.players.end()) break;
      NetPlayer p = it->second;
      bool inactive = m.flag != 0;
      // An inactive player stays in the table: Player() still finds the entry, while Players()
      // leaves it out.
      if (inactive) it->second.active = p.active = false;
      else room_.players.erase(it);
      Emit([&](const NetCallbacks& c) { if (c.player_left) c.player_left(p, inactive); });
      break;
    }
    case NetMsg::RoomPropsEvent:
      if (!in_room_) break;
      ApplyProps(room_.options.properties, m.props);
      // A negative flag means no change and 0 or 1 is the new value; the room setters below send
      // -1 in the same sense.
      if (m.flag >= 0) room_.options.is_open = m.flag != 0;
      if (m.flag2 >= 0) room_.options.is_visible = m.flag2 != 0;
      if (!m.props.empty())
        Emit([&](const NetCallbacks& c) { if (c.room_properties_updated) c.room_properties_updated(m.props); });
      break;
    case NetMsg::PlayerPropsEvent: {
      auto it = room_.players.find(m.actor);
      if (!in_room_ || it == room_.players.end()) break;
      ApplyProps(it->second.properties, m.props);
      NetPlayer p = it->second;
      Emit([&](const NetCallbacks& c) { if (c.player_properties_updated) c.player_properties_updated(p, m.props); });
      break;
    }
    case NetMsg::MasterSwitched: {
      if (!in_room_) break;
      room_.master = m.actor;
      const NetPlayer* mp = Player(m.actor);
      // If the new master is not in the player table, the callback gets a record with the number
      // and an empty name.
      NetPlayer p = mp ? *mp : NetPlayer{m.actor, "", {}, true, m.actor == actor_};
      Emit([&](const NetCallbacks& c) { if (c.master_client_switched) c.master_client_switched(p); });
      break;
    }
    case NetMsg::RpcEvent: {
      if (!in_room_) break;
      auto it = impl_->views.find(m.view);
      if (it == impl_->views.end() || !it->second.view.on_call) {
        Log::Warning("Room service: remote call " + m.name + " for unknown view " + std::to_string(m.view));
        break;
      }
      NetCallInfo info{m.actor, double(m.time) / 1e6};
      auto call = it->second.view.on_call;  // the handler may unregister its view
      call(m.name, m.args, info);
      break;
    }
    case NetMsg::InstantiateEvent:
      if (in_room_) SpawnInstance(m.inst);
      break;
    case NetMsg::DestroyEvent:
      for (int32_t id : m.ids) DestroyInstance(id);
      break;
    case NetMsg::StreamEvent:
      if (!in_room_) break;
      for (const NetStreamEntry& e : m.streams) {
        auto it = impl_->views.find(e.view);
        // Views owned here are skipped: their state is written by SerializePass, and reading an
        // echo would put back older values.
        if (it == impl_->views.end() || !it->second.view.on_serialize || IsMine(e.view)) continue;
        NetStream s(false, e.values);
        // Copied for the same reason as the call handler above: the view may be unregistered while
        // it runs.
        auto read = it->second.view.on_serialize;
        read(s);
      }
      break;
    default:
      Log::Warning("Room service: unexpected message " + std::to_string(int(m.type)) + " from the server");
      break;
  }
}

void NetClient::EnterRoom(const NetMessage& m) {
  bool was_in_lobby = in_lobby_;
  // Both the name and the actor number must match, since another number would mean a new seat. On
  // a rejoin the instances stay, and SpawnInstance ignores those announced again.
  const bool rejoined = !impl_->lost_room.empty() && impl_->lost_room == m.name && impl_->lost_actor == m.actor;
  impl_->lost_room.clear();
  impl_->lost_actor = 0;
  ClearRoom(rejoined);
  in_room_ = true;
  in_lobby_ = false;  // a room is entered from outside the lobby
  state_ = NetState::InRoom;
  actor_ = m.actor;
  room_.name = m.name;
  room_.options = m.options;
  room_.master = m.code;
  for (NetPlayer p : m.players) {
    p.is_local = p.actor == actor_;
    room_.players[p.actor] = p;
  }
  impl_->seats[m.name] = {m.actor, m.text};
  // Callbacks come after the room tables are filled, so handlers can read players and properties
  // at once. The order is left_lobby, created_room, joined_room.
  if (was_in_lobby) Emit([](const NetCallbacks& c) { if (c.left_lobby) c.left_lobby(); });
  if (m.flag) Emit([](const NetCallbacks& c) { if (c.created_room) c.created_room(); });
  Emit([](const NetCallbacks& c) { if (c.joined_room) c.joined_room(); });
}

void NetClient::ClearRoom(bool keep_entities) {
  // Networked entities live only inside the room.
  std::vector<int32_t> roots;
  // Ids are collected first because DestroyInstance erases from the map walked here. The destroyed
  // callbacks still see the old room_ and actor_, which are reset afterwards.
  if (!keep_entities)
    for (const auto& [id, inst] : impl_->instances) roots.push_back(id);
  for (int32_t id : roots) DestroyInstance(id);
  in_room_ = false;
  room_ = NetRoom{};
  actor_ = 0;
}

const NetPlayer* NetClient::LocalPlayer() const { return Player(actor_); }

// The pointer leads into room_.players and dies when the player is removed or the room is cleared,
// so do not keep it across Service calls.
const NetPlayer* NetClient::Player(int32_t actor) const {
  if (!in_room_) return nullptr;
  auto it = room_.players.find(actor);
  return it == room_.players.end() ? nullptr : &it->second;
}

std::vector<const NetPlayer*> NetClient::Players() const {
  std::vector<const NetPlayer*> out;
  if (!in_room_) return out;
  for (const auto& [a, p] : room_.players)
    if (p.active) out.push_back(&p);
  return out;
}

bool NetClient::JoinLobby() {
  if (state_ != NetState::ConnectedToMaster) return false;
  NetMessage m;
  m.type = NetMsg::JoinLobby;
  // in_lobby_ does not change here but when the server's JoinedLobby arrives.
  return Send(m);
}

bool NetClient::LeaveLobby() {
  if (!in_lobby_) return false;
  NetMessage m;
  m.type = NetMsg::LeaveLobby;
  return Send(m);
}

namespace {
bool ValidRoomName(const std::string& name) { return !name.empty() && name.size() <= kNetMaxNameLength; }
}  // namespace

bool NetClient::CreateRoom(const std::string& name, const NetRoomOptions& options) {
  if (state_ != NetState::ConnectedToMaster || !ValidRoomName(name)) return false;
  NetMessage m;
  m.type = NetMsg::CreateRoom;
  m.name = name;
  m.options = options;
  return StartOperation(m);
}

bool NetClient::JoinRoom(const std::string& name) {
  if (state_ != NetState::ConnectedToMaster || !ValidRoomName(name)) return false;
  NetMessage m;
  m.type = NetMsg::JoinRoom;
  m.name = name;
  return StartOperation(m);
}

bool NetClient::JoinOrCreateRoom(const std::string& name, const NetRoomOptions& options) {
  if (state_ != NetState::ConnectedToMaster || !ValidRoomName(name)) return false;
  NetMessage m;
  m.type = NetMsg::JoinOrCreate;
  m.name = name;
  m.options = options;
  return StartOperation(m);
}

bool NetClient::RejoinRoom(const std::string& name) {
  auto it = impl_->seats.find(name);
  // Works for rooms this client has entered and whose seat it has neither given up nor been
  // refused.
  if (state_ != NetState::ConnectedToMaster || it == impl_->seats.end()) return false;
  NetMessage m;
  m.type = NetMsg::Rejoin;
  m.name = name;
  m.actor = it->second.actor;
  m.text = it->second.token;
  return StartOperation(m);
}

// Shared start of create, join and rejoin. Sending comes first, so a message over the limits
// leaves state_ as it was. Joining then shuts out further room requests until an answer or the
// time-out.
bool NetClient::StartOperation(const NetMessage& m) {
  if (!Send(m)) return false;
  state_ = NetState::Joining;
  impl_->pending_request = m;
  impl_->redirects = 0;
  impl_->pending_op = m.type;
  impl_->pending_since_us = impl_->Now();
  return true;
}

bool NetClient::LeaveRoom(bool become_inactive) {
  if (!in_room_ || state_ != NetState::InRoom) return false;
  // A final leave gives up the seat; an inactive one keeps it for RejoinRoom.
  if (!become_inactive) impl_->seats.erase(room_.name);
  NetMessage m;
  m.type = NetMsg::LeaveRoom;
  m.flag = become_inactive;
  if (!Send(m)) return false;
  // The room data stays readable while Leaving; Handle clears it when LeftRoom arrives.
  state_ = NetState::Leaving;
  return true;
}

// Changes nothing locally: room_ takes the new values when the server's RoomPropsEvent arrives.
// The same holds for the open and visible setters.
bool NetClient::SetRoomProperties(const NetProps& changed) {
  if (!in_room_ || changed.empty()) return false;
  NetMessage m;
  m.type = NetMsg::SetRoomProps;
  m.props = changed;
  m.flag = -1;
  m.flag2 = -1;
  return Send(m);
}

bool NetClient::SetRoomOpen(bool open) {
  if (!in_room_) return false;
  NetMessage m;
  m.type = NetMsg::SetRoomProps;
  m.flag = open;
  m.flag2 = -1;
  return Send(m);
}

bool NetClient::SetRoomVisible(bool visible) {
  if (!in_room_) return false;
  NetMessage m;
  m.type = NetMsg::SetRoomProps;
  m.flag = -1;
  m.flag2 = visible;
  return Send(m);
}

bool NetClient::SetLocalPlayerProperties(const NetProps& changed) { return SetPlayerProperties(actor_, changed); }

bool NetClient::SetPlayerProperties(int32_t actor, const NetProps& changed) {
  if (!in_room_ || changed.empty()) return false;
  NetMessage m;
  m.type = NetMsg::SetPlayerProps;
  m.actor = actor;
  m.props = changed;
  return Send(m);
}

bool NetClient::SetMasterClient(int32_t actor) {
  if (!in_room_) return false;
  NetMessage m;
  m.type = NetMsg::SetMaster;
  m.actor = actor;
  return Send(m);
}

bool NetClient::CloseConnection(int32_t actor) {
  if (!in_room_) return false;
  NetMessage m;
  m.type = NetMsg::Kick;
  m.actor = actor;
  return Send(m);
}

// Replaces an existing entry with this id, and root 0 marks the view as belonging to no instance.
void NetClient::RegisterView(int32_t view_id, NetView view) { impl_->views[view_id] = {std::move(view), 0}; }

void NetClient::UnregisterView(int32_t view_id) { impl_->views.erase(view_id); }

// View ids come in blocks of kNetViewBlock. Block 0 belongs to whoever is master at the moment, so
// it changes hands with MasterSwitched; block 3 belongs to actor 3.
bool NetClient::IsMine(int32_t view_id) const {
  if (!in_room_ || view_id <= 0) return false;
  if (view_id < kNetViewBlock) return IsMasterClient();
  return view_id / kNetViewBlock == actor_;
}

bool NetClient::Rpc(int32_t view_id, const std::string& method, NetTarget target, const NetArray& args, bool cached) {
  if (!in_room_ || method.empty() || method.size() > kNetMaxNameLength) return false;
  NetMessage m;
  m.type = NetMsg::Rpc;
  m.view = view_id;
  m.name = method;
  m.code = int32_t(target);
  m.flag = cached;
  m.args = args;
  if (!Send(m)) return false;
  // For All, the caller's own handler runs here, before Rpc returns. Its time stamp is 0 as long
  // as no time reply has come in.
  if (target == NetTarget::All) {
    auto it = impl_->views.find(view_id);
    if (it != impl_->views.end() && it->second.view.on_call) {
      auto call = it->second.view.on_call;
      call(method, args, NetCallInfo{actor_, ServerTime()});
    }
  }
  return true;
}

int32_t NetClient::AllocateViews(int32_t block, int32_t count) {
  // In block 0, ids below kNetSceneViewLimit are not handed out; other blocks start at offset 1.
  int32_t lo = block * kNetViewBlock + (block == 0 ? kNetSceneViewLimit : 1);
  int32_t hi = block * kNetViewBlock + kNetViewBlock;  // exclusive
  // Lowest gap that fits, so ids come back after destroy-all.
  int32_t start = lo;
  for (const auto& [id, inst] : impl_->instances) {
    if (id + inst.view_count <= lo || id >= hi) continue;
    if (id - start >= count) break;
    // With instances at lo (3 views) and lo + 10, a request for 5 moves start to lo + 3; the next
    // gap is 7 wide, so the loop stops and lo + 3 is returned.
    start = std::max(start, id + inst.view_count);
  }
  // Zero reports that no gap is left; it is no usable id, and IsMine rejects it too.
  return start + count <= hi ? start : 0;
}

int32_t NetClient::Instantiate(const std::string& template_name, Vec3 position, Vec3 rotation, int32_t group,
                               const NetArray& data) {
  return DoInstantiate(template_name, position, rotation, group, data, false);
}

int32_t NetClient::InstantiateRoomObject(const std::string& template_name, Vec3 position, Vec3 rotation,
                                         int32_t group, const NetArray& data) {
  return DoInstantiate(template_name, position, rotation, group, data, true);
}

int32_t NetClient::DoInstantiate(const std::string& template_name, Vec3 position, Vec3 rotation, int32_t group,
                                 const NetArray& data, bool room_object) {
  if (!in_room_ || template_name.empty() || template_name.size() > kNetMaxNameLength) return 0;
  if (room_object && !IsMasterClient()) {
    Log::Warning("Room service: only the master client instantiates room objects");
    return 0;
  }
  NetInstantiation inst;
  inst.template_name = template_name;
  inst.position = position;
  inst.rotation = rotation;
  inst.group = group;
  inst.data = data;
  // Owner 0 marks a room object: DestroyAll by a client that is not the master leaves it alone.
  inst.owner = room_object ? 0 : actor_;
  inst.creator = actor_;
  // The factory learns the ids before it builds; the template decides how many it uses.
  inst.view_id = AllocateViews(room_object ? 0 : actor_, kMaxViewsPerEntity);
  if (inst.view_id == 0) inst.view_id = AllocateViews(room_object ? 0 : actor_, 1);
  if (inst.view_id == 0) {
    Log::Warning("Room service: no free view ids for " + template_name);
    return 0;
  }
  std::vector<NetView> views = impl_->factory ? impl_->factory(inst) : std::vector<NetView>{};
  // An instance without views still occupies one id, because that id is its key in instances.
  inst.view_count = std::max<int32_t>(1, int32_t(views.size()));
  int32_t block_end = (inst.view_id / kNetViewBlock + 1) * kNetViewBlock;
  if (inst.view_count > kMaxViewsPerEntity || inst.view_id + inst.view_count > block_end) {
    Log::Warning("Room service: too many views in " + template_name);
    return 0;
  }
  // Recorded before sending, so that a failed Send can be undone by DestroyInstance, whose
  // callback tells the game to drop what the factory built.
  impl_->instances[inst.view_id] = inst;
  for (int32_t i = 0; i < int32_t(views.size()); ++i) impl_->views[inst.view_id + i] = {views[i], inst.view_id};
  NetMessage m;
  m.type = NetMsg::Instantiate;
  m.inst = inst;
  if (!Send(m)) {
    DestroyInstance(inst.view_id);
    return 0;
  }
  return inst.view_id;
}

void NetClient::SpawnInstance(const NetInstantiation& inst) {
  // An instance already present is not built twice, which is what lets entities carry on after a
  // rejoin.
  if (impl_->instances.count(inst.view_id)) return;
  impl_->instances[inst.view_id] = inst;
  std::vector<NetView> views = impl_->factory ? impl_->factory(inst) : std::vector<NetView>{};
  if (!impl_->factory) Log::Warning("Room service: no factory for networked template " + inst.template_name);
  if (!views.empty() && int32_t(views.size()) != inst.view_count)
    Log::Warning("Room service: template " + inst.template_name + " has a different number of views here");
  // The smaller count wins: with three views here and two announced, the third is not registered,
  // as its id may belong to another instance.
  int32_t n = std::min<int32_t>(int32_t(views.size()), inst.view_count);
  for (int32_t i = 0; i < n; ++i) impl_->views[inst.view_id + i] = {views[i], inst.view_id};
}

void NetClient::DestroyInstance(int32_t view_id) {
  auto it = impl_->instances.find(view_id);
  if (it == impl_->instances.end()) return;
  // Copied because the entry is erased next, while the loop and the callback still need it. The
  // callback comes last, so a handler finds the instance and its views already gone.
  NetInstantiation inst = it->second;
  impl_->instances.erase(it);
  for (int32_t i = 0; i < inst.view_count; ++i) {
    auto v = impl_->views.find(inst.view_id + i);
    if (v != impl_->views.end() && v->second.root == inst.view_id) impl_->views.erase(v);
  }
  Emit([&](const NetCallbacks& c) { if (c.destroyed) c.destroyed(inst); });
}

bool NetClient::DestroyAll() {
  if (!in_room_) return false;
  // The master removes all instances, other clients just those they own. The local ones go at
  // once, before the server is told.
  bool master = IsMasterClient();
  std::vector<int32_t> mine;
  for (const auto& [id, inst] : impl_->instances)
    if (master || inst.owner == actor_) mine.push_back(id);
  for (int32_t id : mine) DestroyInstance(id);
  NetMessage m;
  m.type = NetMsg::DestroyAll;
  return Send(m);
}

bool NetClient::RemoveCachedEvents() {
  if (!in_room_) return false;
  NetMessage m;
  m.type = NetMsg::RemoveCached;
  return Send(m);
}

void NetClient::SetSendRate(int per_second) { send_rate_ = std::max(0, per_second); }
void NetClient::SetSerializationRate(int per_second) { serialization_rate_ = std::max(0, per_second); }

double NetClient::ServerTime() const {
  // Returns 0 until the first time reply arrives; afterwards the value is in seconds.
  if (!impl_->has_time) return 0;
  return double(impl_->Now() + impl_->server_offset_us) / 1e6;
}

int NetClient::RoundTripMs() const {
  if (!impl_->link) return 0;
  if (!impl_->link->IsWebSocket()) return impl_->link->RoundTripMs();
  // Over TCP the time requests' round trips are the measure there is.
  return impl_->time_samples.empty() ? 0 : int(impl_->time_samples.back().rtt / 1000);
}

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace carrom
