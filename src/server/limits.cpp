// Budgets: messages, their cost, failed joins and room creations, per connection, per source
// address and per address range.
#include "server/server_core.h"

namespace carrom {

// A new entry starts with full buckets, which is why Sweep() can forget a rested address without
// changing what it may spend.
AddressState& Budgets::AddressOf(uint32_t address) {
  auto [it, fresh] = addresses_.try_emplace(address);
  if (fresh) {
    it->second.flood = Bucket::Full(cfg_.flood_address_burst, now_);
    it->second.joins = Bucket::Full(cfg_.failed_joins_per_address, now_);
    it->second.creates = Bucket::Full(cfg_.rooms_created_per_address, now_);
    it->second.cost = Bucket::Full(cfg_.cost_address_burst, now_);
  }
  return it->second;
}

RangeState& Budgets::RangeStateOf(uint32_t address) {
  auto [it, fresh] = ranges_.try_emplace(RangeOf(address));
  if (fresh) it->second.creates = Bucket::Full(cfg_.rooms_created_per_range, now_);
  return it->second;
}

// Needs exactly one Closed() later: the connection count is what keeps Sweep() from erasing the
// address meanwhile.
void Budgets::Opened(Conn& c) {
  c.cost = Bucket::Full(cfg_.cost_burst, now_);
  c.flood = Bucket::Full(cfg_.flood_burst, now_);
  c.joins = Bucket::Full(cfg_.failed_joins_per_connection, now_);
  c.creates = Bucket::Full(cfg_.rooms_created_per_connection, now_);
  AddressOf(c.address).connections++;
  if (directory_) {  // fetched by the time it asks for a room
    directory_->FleetMisses(c.address);
    directory_->FleetCreates(c.address);
  }
}

void Budgets::Closed(const Conn& c) { AddressOf(c.address).connections--; }

// Only checks; a message that passes is paid for through Charge(). Any balance above zero lets a
// message of any size through, and the debt it leaves holds back the next ones. With a burst of
// 100 and a balance of 0, messages of 40 bytes take it to -40 and -80, both refused, then to -120,
// which drops the connection (refill aside).
Verdict Budgets::Cost(Conn& c, size_t bytes) {
  AddressState& a = AddressOf(c.address);
  c.cost.Refill(now_, cfg_.cost_rate_per_second, cfg_.cost_burst);
  a.cost.Refill(now_, cfg_.cost_address_rate_per_second, cfg_.cost_address_burst);
  if (c.cost.tokens <= 0) {
    c.cost.tokens -= double(bytes);
    if (c.cost.tokens <= -cfg_.cost_burst) return {Verdict::kDrop, kCost, "costly messages"};
    return {Verdict::kRefuse, kCost, "message dropped undecoded: over its cost budget"};
  }
  if (a.cost.tokens <= 0) {
    // The connection pays, not the address: the address can recover by refill, while a connection
    // that keeps sending sinks into its own debt.
    c.cost.tokens -= double(bytes);
    return {Verdict::kRefuse, kAddressCost, "message dropped undecoded: its address is over its cost budget"};
  }
  return {};
}

// May take both balances below zero; Cost() then refuses until refill brings them above it again.
void Budgets::Charge(Conn& c, double cost) {
  c.cost.tokens -= cost;
  AddressOf(c.address).cost.tokens -= cost;
}

// Each message costs one token, refused or not. With a burst of 20, a full bucket passes 20
// messages at once, refuses from the 21st and drops the connection at the 40th, when the balance
// reaches -20.
Verdict Budgets::Flood(Conn& c) {
  AddressState& a = AddressOf(c.address);
  c.flood.Refill(now_, cfg_.flood_rate_per_second, cfg_.flood_burst);
  a.flood.Refill(now_, cfg_.flood_address_rate_per_second, cfg_.flood_address_burst);
  c.flood.tokens -= 1;
  if (c.flood.tokens < 0) {
    if (c.flood.tokens <= -cfg_.flood_burst) return {Verdict::kDrop, kFlood, "message flood"};
    return {Verdict::kRefuse, kFlood};
  }
  // The address pays only for what its connections' own budgets let through; once it is far
  // over, the connections that keep sending go.
  a.flood.tokens -= 1;
  if (a.flood.tokens < 0) {
    if (a.flood.tokens <= -cfg_.flood_address_burst) {
      // Half the debt is forgiven, or the very next message from another connection of this
      // address would drop that one too. With a burst of 100 the balance goes from -100 to -50, so
      // some 50 more messages are refused before the next drop.
      a.flood.tokens = -cfg_.flood_address_burst / 2;
      return {Verdict::kDrop, kAddressFlood, "message flood from its address"};
    }
    return {Verdict::kRefuse, kAddressFlood};
  }
  return {};
}

// Takes no token; ChargeFailedJoin() does that once a join has failed. The fleet's count can
// refuse even when this node's buckets still have tokens.
bool Budgets::MayJoin(Conn& c) {
  AddressState& a = AddressOf(c.address);
  c.joins.Refill(now_, cfg_.failed_join_refill_per_second, cfg_.failed_joins_per_connection);
  a.joins.Refill(now_, cfg_.failed_join_refill_per_second, cfg_.failed_joins_per_address);
  if (directory_ && double(directory_->FleetMisses(c.address)) >= cfg_.failed_joins_per_address) return false;
  return c.joins.Has() && a.joins.Has();
}

void Budgets::ChargeFailedJoin(Conn& c) {
  c.joins.tokens -= 1;
  AddressOf(c.address).joins.tokens -= 1;
  if (directory_) directory_->CountMiss(c.address);  // the address's share holds on every node
}

// Undoes the address's and the fleet's part of ChargeFailedJoin(); the connection's own token
// stays spent. The cap keeps the address from gaining more than a full budget.
void Budgets::GiveBackFailedJoin(const Conn& c) {
  AddressState& a = AddressOf(c.address);
  a.joins.tokens = std::min(cfg_.failed_joins_per_address, a.joins.tokens + 1);
  if (directory_) directory_->UncountMiss(c.address);
}

// Checks without charging; ChargeCreate() follows once a room is made. Two kinds of limit apply:
// live rooms, which fall again through ReleaseCreator(), and creation tokens, which come back only
// with time.
Verdict Budgets::Create(Conn& c) {
  AddressState& a = AddressOf(c.address);
  c.creates.Refill(now_, cfg_.room_create_refill_per_second, cfg_.rooms_created_per_connection);
  a.creates.Refill(now_, cfg_.room_create_refill_per_second, cfg_.rooms_created_per_address);
  RangeState& g = RangeStateOf(c.address);
  g.creates.Refill(now_, cfg_.range_create_refill_per_second, cfg_.rooms_created_per_range);
  if (c.live_rooms >= cfg_.live_rooms_per_connection || a.live_rooms >= cfg_.live_rooms_per_address)
    return {Verdict::kRefuse, kCreateLimit, "Too many rooms of yours are open, try again later"};
  // Tested before the creation tokens of the connection and address, so when both are spent the
  // answer names the range.
  if (g.live_rooms >= cfg_.live_rooms_per_range || !g.creates.Has())
    return {Verdict::kRefuse, kRangeCreateLimit, "Too many rooms made from your network, try again later"};
  // The address's share holds on every node, not once per node it reaches.
  bool fleet_spent = directory_ && double(directory_->FleetCreates(c.address)) >= cfg_.rooms_created_per_address;
  if (!c.creates.Has() || !a.creates.Has() || fleet_spent)
    return {Verdict::kRefuse, kCreateLimit, "Too many rooms created, try again later"};
  return {};
}

// Notes the connection and its address on the room, so that ReleaseCreator() can find whom to
// credit.
void Budgets::ChargeCreate(Conn& c, Room& r) {
  AddressState& a = AddressOf(c.address);
  c.creates.tokens -= 1;
  a.creates.tokens -= 1;
  c.live_rooms++;
  a.live_rooms++;
  RangeState& g = RangeStateOf(c.address);
  g.creates.tokens -= 1;
  g.live_rooms++;
  if (directory_) directory_->CountCreate(c.address);
  r.creator = &c;
  r.creator_address = c.address;
}

// Gives back the live-room counts but not the creation tokens. The address is read from the room,
// so its share and the range's are released even when `creator` is null. Call it once per charged
// room: a second call would lower those two counts again.
void Budgets::ReleaseCreator(Room& r) {
  if (r.creator) r.creator->live_rooms--;
  // Looked up with find() so that releasing a room never creates an entry.
  auto it = addresses_.find(r.creator_address);
  if (it != addresses_.end() && it->second.live_rooms) it->second.live_rooms--;
  auto g = ranges_.find(RangeOf(r.creator_address));
  if (g != ranges_.end() && g->second.live_rooms) g->second.live_rooms--;
  r.creator = nullptr;
}

void Budgets::Sweep() {
  // An address with nothing open and every budget full again is forgotten.
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    AddressState& a = it->second;
    // Buckets refill only when touched, so a quiet address would look spent forever if it were not
    // refilled before the test.
    a.flood.Refill(now_, cfg_.flood_address_rate_per_second, cfg_.flood_address_burst);
    a.joins.Refill(now_, cfg_.failed_join_refill_per_second, cfg_.failed_joins_per_address);
    a.creates.Refill(now_, cfg_.room_create_refill_per_second, cfg_.rooms_created_per_address);
    a.cost.Refill(now_, cfg_.cost_address_rate_per_second, cfg_.cost_address_burst);
    bool rested = a.flood.tokens >= cfg_.flood_address_burst && a.joins.tokens >= cfg_.failed_joins_per_address &&
                  a.creates.tokens >= cfg_.rooms_created_per_address && a.cost.tokens >= cfg_.cost_address_burst;
    if (a.connections == 0 && a.live_rooms == 0 && rested) it = addresses_.erase(it);
    else ++it;
  }
  // A range keeps no connection count; live rooms and its creation bucket alone decide.
  for (auto it = ranges_.begin(); it != ranges_.end();) {
    it->second.creates.Refill(now_, cfg_.range_create_refill_per_second, cfg_.rooms_created_per_range);
    if (it->second.live_rooms == 0 && it->second.creates.tokens >= cfg_.rooms_created_per_range)
      it = ranges_.erase(it);
    else ++it;
  }
}

// Null means the range has no entry: it never created a room or was forgotten since. Looking does
// not add one, and the tokens are as of the last refill.
const RangeState* Budgets::Range(uint32_t address) const {
  auto it = ranges_.find(RangeOf(address));
  return it == ranges_.end() ? nullptr : &it->second;
}

const AddressState* Budgets::Address(uint32_t address) const {
  auto it = addresses_.find(address);
  return it == addresses_.end() ? nullptr : &it->second;
}

namespace {
// An array counts as one value plus its elements, nested ones too: [1, [2, 3]] gives 1 + 1 + 3 =
// 5.
size_t CountValue(const NetValue& v) {
  const NetArray* a = v.Get<NetArray>();
  if (!a) return 1;
  size_t n = 1;
  for (const NetValue& e : *a) n += CountValue(e);
  return n;
}
}  // namespace

// Each key counts as well as its value, so {a: 1, b: [2, 3]} gives 2 + 4 = 6.
size_t CountValues(const NetProps& props) {
  size_t n = 0;
  for (const auto& [k, v] : props) n += 1 + CountValue(v);
  return n;
}

// Sums the parts of a message that can repeat or nest; its single fields add nothing.
size_t CountValues(const NetMessage& m) {
  size_t n = CountValues(m.props) + CountValues(m.options.properties) + m.ids.size();
  for (const NetValue& v : m.args) n += CountValue(v);
  for (const NetStreamEntry& e : m.streams)
    for (const NetValue& v : e.values) n += CountValue(v);
  for (const NetPlayer& p : m.players) n += CountValues(p.properties);
  return n;
}

// Both limits are inclusive. The count goes first, so properties with too many values are refused
// without working out their encoded size.
bool PropsWithinLimits(const NetProps& props, size_t max_bytes, size_t max_values) {
  return CountValues(props) <= max_values && EncodedSize(props) <= max_bytes;
}

}  // namespace carrom
