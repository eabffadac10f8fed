// libFuzzer target: the room server's request handling. Several fake peers from a few
// addresses send requests built from the input, connect, leave and wait, with or without a
// fleet directory that answers when the input says; after every step the server's rooms,
// members, shares and caches must agree with each other and with the directory, and
// everything it sends must fit one message and decode.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/server_core.h"

using namespace carrom;

namespace {

// Aborts instead of using assert, so a broken rule ends the run as a crash libFuzzer reports, even
// in a build with NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Stands in for the network. Sent bytes are checked and dropped; a disconnect is only noted,
// because it is asked for from inside a call of the core, and closing there would re-enter it. The
// fuzz loop does the closing once that call has returned.
struct Transport : ServerTransport {
  std::vector<Conn*> closing;
  bool Send(Conn&, const std::string& bytes, bool) override {
    Check(bytes.size() <= kNetMaxMessageBytes);
    NetMessage m;
    std::string error;
    Check(DecodeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m, error,
                        kNetMaxServerMessageBytes));
    return true;
  }
  // Goes through Send so that every copy gets the same checks. The result counts failed sends, and
  // here none fail.
  size_t Broadcast(const std::vector<Conn*>& to, const std::string& bytes, bool reliable) override {
    for (Conn* c : to) Send(*c, bytes, reliable);
    return 0;
  }
  void Disconnect(Conn& c, NetDisconnectCause) override { closing.push_back(&c); }
};

// A directory of two nodes, this one and "other", that answers when the input says so.
struct FakeDirectory : RoomDirectory {
  std::map<std::string, std::string> held;  // key -> node id
  // Questions wait here until the loop picks case 10. Each closure reads held when it runs, not
  // when it was asked, so a name can change hands between question and answer, as it can between
  // real nodes.
  std::vector<std::function<void()>> answers;
  std::vector<Node> nodes = {{"me", "127.0.0.1:1", 0, 0, 0, false, ""}, {"other", "127.0.0.1:2", 0, 0, 0, false, ""}};
  std::map<std::string, std::vector<NetRoomInfo>> lists;
  std::string id = "me";
  void Locate(const std::string& key, std::function<void(Where, std::string)> done) override {
    answers.push_back([this, key, done] {
      auto it = held.find(key);
      if (it == held.end()) return done(Where::Nowhere, "");
      if (it->second == "me") return done(Where::Here, "");
      done(Where::Elsewhere, "127.0.0.1:2");
    });
  }
  // A free name is taken for this node and answered Here. A name already held by "me" gives
  // Nowhere, and one held by "other" gives Elsewhere, so a second claim of the same key cannot
  // also get Here until the name is released.
  void Claim(const std::string& key, std::function<void(Where, std::string)> done) override {
    answers.push_back([this, key, done] {
      auto [it, fresh] = held.try_emplace(key, "me");
      if (fresh) return done(Where::Here, "");
      done(it->second == "me" ? Where::Nowhere : Where::Elsewhere, "127.0.0.1:2");
    });
  }
  // Drops the name only if this node holds it. A release that comes after the other node took the
  // name must leave that entry alone.
  void Release(const std::string& key) override {
    auto it = held.find(key);
    if (it != held.end() && it->second == "me") held.erase(it);
  }
  const std::string& Id() const override { return id; }
  const std::vector<Node>& Nodes() const override { return nodes; }
  const std::map<std::string, std::vector<NetRoomInfo>>& FleetLists() const override { return lists; }
  uint64_t FleetVersion() const override { return 0; }
  std::map<uint32_t, uint64_t> misses;
  // Asking about an address with no misses yet adds it with a count of zero.
  uint64_t FleetMisses(uint32_t address) override { return misses[address]; }
  void CountMiss(uint32_t address) override { misses[address]++; }
};

// The pools are small so that independent requests often hit the same room or property. The empty
// string stays last: case 10 draws from the first three names only.
const char* const kNames[] = {"A", "B", "C", ""};
const char* const kKeys[] = {"a", "b", "c", "level"};
const int32_t kViews[] = {0, 1, 99, 100, 999, 1000, 1001, 2001, 3001, 4001, -1};

// Builds a value of any kind, with strings and arrays long enough to press on the size and count
// limits. It ends on exhausted input too: the provider then returns the low end of the range,
// which is case 0, a plain integer.
NetValue Value(FuzzedDataProvider& in, int depth = 0) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return NetValue(in.ConsumeIntegral<int32_t>());
    case 1: return NetValue(in.ConsumeBool());
    case 2: return NetValue(in.ConsumeFloatingPoint<double>());
    case 3: return NetValue(std::string(in.ConsumeIntegralInRange<size_t>(0, 4096), 's'));
    case 4: {
      // Bounds the recursion: arrays can start at depths 0, 1 and 2, so at most three are nested,
      // and the fourth level is an empty value.
      if (depth >= 3) return NetValue();
      NetArray a(in.ConsumeIntegralInRange<size_t>(0, 300), NetValue(int32_t(1)));
      // Only the first element may nest; the rest stay the integer 1, so a long array costs little
      // input.
      if (!a.empty()) a[0] = Value(in, depth + 1);
      return NetValue(std::move(a));
    }
    default: return NetValue();
  }
}

NetProps Props(FuzzedDataProvider& in) {
  NetProps p;
  // The same key can be drawn twice and then overwrites, so three rounds may leave fewer than
  // three properties.
  for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) p[kKeys[in.ConsumeIntegralInRange(0, 3)]] = Value(in);
  return p;
}

// Fills the fields whatever the type, so a handler also meets values that its kind of request has
// no use for. The order of the Consume calls decides how an input is read: moving one changes what
// saved inputs mean.
NetMessage Request(FuzzedDataProvider& in) {
  static const NetMsg kTypes[] = {NetMsg::Hello, NetMsg::JoinLobby, NetMsg::LeaveLobby, NetMsg::CreateRoom,
                                  NetMsg::JoinRoom, NetMsg::JoinOrCreate, NetMsg::Rejoin, NetMsg::LeaveRoom,
                                  NetMsg::SetRoomProps, NetMsg::SetPlayerProps, NetMsg::SetMaster, NetMsg::Kick,
                                  NetMsg::Rpc, NetMsg::Instantiate, NetMsg::DestroyAll, NetMsg::RemoveCached,
                                  NetMsg::Stream, NetMsg::TimeRequest};
  NetMessage m;
  m.type = kTypes[in.ConsumeIntegralInRange<size_t>(0, std::size(kTypes) - 1)];
  m.name = kNames[in.ConsumeIntegralInRange(0, 3)];
  m.text = in.ConsumeBool() ? "1.0" : "2.0";
  // A built Hello carries the right protocol version, so peers are not stopped at the greeting for
  // that. Other versions can still arrive through the raw bytes of case 3.
  m.code = m.type == NetMsg::Hello ? kNetProtocolVersion : in.ConsumeIntegralInRange(-1, 3);
  m.actor = in.ConsumeIntegralInRange(0, 5);
  m.view = kViews[in.ConsumeIntegralInRange<size_t>(0, std::size(kViews) - 1)];
  m.flag = in.ConsumeIntegralInRange(-1, 1);
  m.flag2 = in.ConsumeIntegralInRange(-1, 1);
  m.time = in.ConsumeIntegral<int32_t>();
  m.props = Props(in);
  for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) m.args.push_back(Value(in));
  m.options.max_players = in.ConsumeIntegralInRange(0, 3);
  m.options.is_open = in.ConsumeBool();
  m.options.is_visible = in.ConsumeBool();
  // The range takes in negative lifetimes as well as zero, since a client may send any number.
  m.options.player_ttl_ms = in.ConsumeIntegralInRange(-2, 2000);
  m.options.empty_room_ttl_ms = in.ConsumeIntegralInRange(-2, 2000);
  m.options.properties = Props(in);
  if (in.ConsumeBool()) m.options.lobby_properties = {kKeys[in.ConsumeIntegralInRange(0, 3)]};
  m.inst.template_name = in.ConsumeBool() ? "T" : "";
  m.inst.view_id = kViews[in.ConsumeIntegralInRange<size_t>(0, std::size(kViews) - 1)];
  m.inst.view_count = in.ConsumeIntegralInRange(0, 3);
  m.inst.owner = in.ConsumeIntegralInRange(0, 3);
  for (int n = in.ConsumeIntegralInRange(0, 2); n > 0; --n)
    m.streams.push_back({kViews[in.ConsumeIntegralInRange<size_t>(0, std::size(kViews) - 1)], {Value(in)}});
  return m;
}

// Recounts from the rooms what the core keeps as running totals and compares the two. It must run
// between calls of the core, when no change is half made.
void CheckState(const ServerCore& core, const RoomServerConfig& cfg) {
  std::map<uint32_t, size_t> shares, range_shares;
  for (const auto& [key, rp] : core.Rooms()) {
    const Room& r = *rp;
    // Inactive members count too: a player who may come back still fills a place.
    Check(int32_t(r.members.size()) <= r.options.max_players);
    size_t active = 0, cached = 0;
    for (const auto& [actor, m] : r.members) {
      Check(m.actor == actor);
      if (m.active) {
        active++;
        // The link must hold both ways: the member points to its connection, and the connection
        // names this room and actor. An inactive member has no connection.
        Check(m.conn && m.conn->room == &r && m.conn->actor == actor);
      } else {
        Check(!m.conn);
      }
      Check(EncodedSize(m.props) <= cfg.max_player_props_bytes && CountValues(m.props) <= cfg.max_player_values);
    }
    Check(active == r.active);
    // Together with the next line: a room has a master exactly when it has an active member, and
    // that master is itself active. With every member inactive, master must be 0.
    Check(r.master == 0 || (r.members.count(r.master) && r.members.at(r.master).active));
    Check(active == 0 || r.master != 0);
    for (const CachedEvent& e : r.cache) cached += e.bytes.size();
    Check(cached == r.cache_bytes && cached <= cfg.max_cached_bytes && r.cache.size() <= cfg.max_cached_events);
    Check(EncodedSize(r.options.properties) <= cfg.max_room_props_bytes);
    Check(CountValues(r.options.properties) <= cfg.max_room_values);
    Check(core.JoinedSize(r) <= cfg.max_message_bytes);
    shares[r.creator_address]++;
    range_shares[RangeOf(r.creator_address)]++;
  }
  for (const auto& [address, n] : shares) {
    // The range total is compared for each address in it. If one address has 3 rooms and its
    // neighbour 2, both look up the same range and must find 5, which is just within the limit of
    // 5 set below.
    const RangeState* g = core.Limits().Range(address);
    Check(g && g->live_rooms == range_shares[RangeOf(address)] && g->live_rooms <= cfg.live_rooms_per_range);
  }
  for (const auto& [address, n] : shares) {
    const AddressState* a = core.Limits().Address(address);
    Check(a && a->live_rooms == n && n <= cfg.live_rooms_per_address);
  }
  for (const Conn* c : core.AllConns()) {
    // The other direction of the member check, starting from the connections. A missing actor
    // makes at() throw, which ends the run just as a failed Check does.
    if (c->room) Check(core.Rooms().count(c->room->key) && c->room->members.at(c->actor).conn == c);
    // A budget goes into debt by its burst and one message at most: then the connection goes.
    Check(c->cost.tokens > -cfg.cost_burst - double(kNetMaxMessageBytes) * (1 + kValueCost));
  }
  Check(core.Rooms().size() <= cfg.max_rooms);
}

}  // namespace

// Builds a fresh server for each input, so a crash can be repeated from its input alone. Each turn
// of the loop takes one step, closes what the core asked to end, then checks the state.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  RoomServerConfig cfg;
  // The limits are set low so that a short input with six peers can run into them.
  cfg.max_players_cap = 4;
  cfg.max_rooms = 6;
  cfg.live_rooms_per_address = 4;
  cfg.live_rooms_per_range = 5;
  cfg.rooms_created_per_range = 8;
  cfg.reclaim_waiting_after_ms = 1000;
  cfg.lobby_idle_timeout_ms = 2000;
  cfg.cost_burst = 20000;
  cfg.cost_rate_per_second = 5000;
  cfg.cost_address_burst = 40000;
  cfg.cost_address_rate_per_second = 10000;
  cfg.log_level = LogLevel::Error;
  // Two addresses of one range and one of another.
  const uint32_t addresses[] = {htonl(0x0a000001), htonl(0x0a000002), htonl(0x0a000101)};
  Transport transport;
  ServerLog log(LogLevel::Error, [](LogLevel, const std::string&) {}, 16, 5, kLogReasons);
  FakeDirectory directory;  // outlives the core, which releases its rooms' names as it goes
  auto core = std::make_unique<ServerCore>(cfg, transport, log);
  bool fleet = in.ConsumeBool();
  if (fleet) core->SetDirectory(&directory);
  int64_t now = 1000000;
  core->SetNow(now);
  std::vector<Conn*> peers;
  while (in.remaining_bytes() > 0) {
    // Cases 4 to 9 fall to the default, so half of the twelve choices are well-formed requests.
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 10: {  // the directory answers, or a room of the other node appears or goes
        if (!directory.answers.empty()) {
          // The queue is moved out before it is run, because an answer may make the core ask
          // again, and that push would invalidate the loop's iterators. New questions wait for the
          // next case 10.
          auto ready = std::move(directory.answers);
          directory.answers.clear();
          for (auto& a : ready) a();
        }
        std::string key = std::string(in.ConsumeBool() ? "1.0" : "2.0") + '\n' + kNames[in.ConsumeIntegralInRange(0, 2)];
        // The other node can take only a free name and give up only its own; a name held by "me"
        // stays as it is.
        if (in.ConsumeBool()) directory.held.try_emplace(key, "other");
        else if (directory.held.count(key) && directory.held[key] == "other") directory.held.erase(key);
        directory.nodes[1].load = in.ConsumeIntegralInRange<uint64_t>(0, 20);
        directory.nodes[1].draining = in.ConsumeBool();
        core->SetDraining(in.ConsumeBool());
        break;
      }
      case 11: {  // a new connection wants a slot: the idlest out of any room make way
        size_t n = in.ConsumeIntegralInRange<size_t>(0, 2);
        for (Conn* c : core->Idlest(n, [](const Conn*) { return true; })) {
          // Forgotten here before the core evicts it, so no later step can pick the connection.
          peers.erase(std::find(peers.begin(), peers.end(), c));
          core->Evict(c);
        }
        break;
      }
      case 0:
        if (peers.size() < 6) peers.push_back(core->Open(nullptr, addresses[in.ConsumeIntegralInRange(0, 2)], "fuzz"));
        break;
      case 1:
        if (!peers.empty()) {
          size_t i = in.ConsumeIntegralInRange<size_t>(0, peers.size() - 1);
          core->Close(peers[i]);
          peers.erase(peers.begin() + long(i));
        }
        break;
      case 2:
        // Time only moves forward, and the core is told before Sweep so that expiry is judged by
        // the new time.
        now += in.ConsumeIntegralInRange<int64_t>(0, 3000000);
        core->SetNow(now);
        core->Sweep();
        break;
      case 3: {
        if (peers.empty()) break;
        Conn* c = peers[in.ConsumeIntegralInRange<size_t>(0, peers.size() - 1)];
        std::string raw = in.ConsumeRandomLengthString(512);
        core->Receive(c, reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
        break;
      }
      default: {
        if (peers.empty()) break;
        Conn* c = peers[in.ConsumeIntegralInRange<size_t>(0, peers.size() - 1)];
        std::string bytes = EncodeMessage(Request(in));
        core->Receive(c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        break;
      }
    }
    // What the transport was told to end, it ends, as ENet reports it later.
    for (Conn* c : transport.closing) {
      // Looked up first, since a connection may be listed twice or have left peers during this
      // same step.
      auto it = std::find(peers.begin(), peers.end(), c);
      if (it != peers.end()) {
        core->Close(c);
        peers.erase(it);
      }
    }
    transport.closing.clear();
    // Comes after the closings, so connections the core has given up on are not judged as live
    // ones.
    CheckState(*core, cfg);
    if (fleet) {
      // Every room here holds its name in the directory; nothing waits when nothing is asked.
      for (const auto& [key, r] : core->Rooms()) Check(directory.held.count(key) && directory.held[key] == "me");
      // While an answer is still queued a connection may rightly be asking, so this holds only
      // with an empty queue.
      if (directory.answers.empty())
        for (const Conn* c : core->AllConns()) Check(!c->asking);
    }
  }
  return 0;
}
