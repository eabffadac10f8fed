// Budgets: messages, failed joins and room creations, per connection and per source address.
#include "server/server_core.h"

namespace carrom {

AddressState& ServerCore::AddressOf(uint32_t address) {
  auto [it, fresh] = addresses_.try_emplace(address);
  if (fresh) {
    it->second.flood = Bucket::Full(cfg_.flood_address_burst, now_);
    it->second.joins = Bucket::Full(cfg_.failed_joins_per_address, now_);
    it->second.creates = Bucket::Full(cfg_.rooms_created_per_address, now_);
    it->second.cost = Bucket::Full(cfg_.cost_address_burst, now_);
  }
  return it->second;
}

RangeState& ServerCore::RangeStateOf(uint32_t address) {
  auto [it, fresh] = ranges_.try_emplace(RangeOf(address));
  if (fresh) it->second.creates = Bucket::Full(cfg_.rooms_created_per_range, now_);
  return it->second;
}

bool ServerCore::CostBudget(Conn* c, size_t bytes) {
  AddressState& a = AddressOf(c->address);
  c->cost.Refill(now_, cfg_.cost_rate_per_second, cfg_.cost_burst);
  a.cost.Refill(now_, cfg_.cost_address_rate_per_second, cfg_.cost_address_burst);
  if (c->cost.tokens <= 0) {
    c->cost.tokens -= double(bytes);
    if (c->cost.tokens <= -cfg_.cost_burst) {
      DropConn(c, NetDisconnectCause::Flooding, kCost, "costly messages");
      return false;
    }
    Refuse(c, kCost, "message dropped undecoded: over its cost budget");
    return false;
  }
  if (a.cost.tokens <= 0) {
    c->cost.tokens -= double(bytes);
    Refuse(c, kAddressCost, "message dropped undecoded: its address is over its cost budget");
    return false;
  }
  return true;
}

void ServerCore::ChargeCost(Conn* c, double cost) {
  c->cost.tokens -= cost;
  AddressOf(c->address).cost.tokens -= cost;
}

bool ServerCore::FloodBudget(Conn* c) {
  AddressState& a = AddressOf(c->address);
  c->flood.Refill(now_, cfg_.flood_rate_per_second, cfg_.flood_burst);
  a.flood.Refill(now_, cfg_.flood_address_rate_per_second, cfg_.flood_address_burst);
  c->flood.tokens -= 1;
  if (c->flood.tokens < 0) {
    if (c->flood.tokens <= -cfg_.flood_burst) {
      DropConn(c, NetDisconnectCause::Flooding, kFlood, "message flood");
      return false;
    }
    refused[kFlood].fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // The address pays only for what its connections' own budgets let through; once it is far
  // over, the connections that keep sending go.
  a.flood.tokens -= 1;
  if (a.flood.tokens < 0) {
    if (a.flood.tokens <= -cfg_.flood_address_burst) {
      a.flood.tokens = -cfg_.flood_address_burst / 2;
      DropConn(c, NetDisconnectCause::Flooding, kAddressFlood, "message flood from its address");
      return false;
    }
    refused[kAddressFlood].fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return true;
}

bool ServerCore::JoinBudget(Conn* c) {
  AddressState& a = AddressOf(c->address);
  c->joins.Refill(now_, cfg_.failed_join_refill_per_second, cfg_.failed_joins_per_connection);
  a.joins.Refill(now_, cfg_.failed_join_refill_per_second, cfg_.failed_joins_per_address);
  if (directory_ && double(directory_->FleetMisses(c->address)) >= cfg_.failed_joins_per_address) return false;
  return c->joins.Has() && a.joins.Has();
}

void ServerCore::ChargeFailedJoin(Conn* c) {
  c->joins.tokens -= 1;
  AddressOf(c->address).joins.tokens -= 1;
  if (directory_) directory_->CountMiss(c->address);  // the address's share holds on every node
}

bool ServerCore::CreateBudget(Conn* c, NetMsg op) {
  AddressState& a = AddressOf(c->address);
  c->creates.Refill(now_, cfg_.room_create_refill_per_second, cfg_.rooms_created_per_connection);
  a.creates.Refill(now_, cfg_.room_create_refill_per_second, cfg_.rooms_created_per_address);
  RangeState& g = RangeStateOf(c->address);
  g.creates.Refill(now_, cfg_.range_create_refill_per_second, cfg_.rooms_created_per_range);
  if (c->live_rooms >= cfg_.live_rooms_per_connection || a.live_rooms >= cfg_.live_rooms_per_address) {
    Fail(c, op, NetErrorCode::ServerFull, "Too many rooms of yours are open, try again later", kCreateLimit);
    return false;
  }
  if (g.live_rooms >= cfg_.live_rooms_per_range || !g.creates.Has()) {
    Fail(c, op, NetErrorCode::ServerFull, "Too many rooms made from your network, try again later",
         kRangeCreateLimit);
    return false;
  }
  // The address's share holds on every node, not once per node it reaches.
  bool fleet_spent = directory_ && double(directory_->FleetCreates(c->address)) >= cfg_.rooms_created_per_address;
  if (!c->creates.Has() || !a.creates.Has() || fleet_spent) {
    Fail(c, op, NetErrorCode::ServerFull, "Too many rooms created, try again later", kCreateLimit);
    return false;
  }
  return true;
}

void ServerCore::ChargeCreate(Conn* c, Room& r) {
  AddressState& a = AddressOf(c->address);
  c->creates.tokens -= 1;
  a.creates.tokens -= 1;
  c->live_rooms++;
  a.live_rooms++;
  RangeState& g = RangeStateOf(c->address);
  g.creates.tokens -= 1;
  g.live_rooms++;
  if (directory_) directory_->CountCreate(c->address);
  r.creator = c;
  r.creator_address = c->address;
}

void ServerCore::ReleaseCreatorShare(Room& r) {
  if (r.creator) r.creator->live_rooms--;
  auto it = addresses_.find(r.creator_address);
  if (it != addresses_.end() && it->second.live_rooms) it->second.live_rooms--;
  auto g = ranges_.find(RangeOf(r.creator_address));
  if (g != ranges_.end() && g->second.live_rooms) g->second.live_rooms--;
  r.creator = nullptr;
}

void ServerCore::SweepAddresses() {
  // An address with nothing open and every budget full again is forgotten.
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    AddressState& a = it->second;
    a.flood.Refill(now_, cfg_.flood_address_rate_per_second, cfg_.flood_address_burst);
    a.joins.Refill(now_, cfg_.failed_join_refill_per_second, cfg_.failed_joins_per_address);
    a.creates.Refill(now_, cfg_.room_create_refill_per_second, cfg_.rooms_created_per_address);
    a.cost.Refill(now_, cfg_.cost_address_rate_per_second, cfg_.cost_address_burst);
    bool rested = a.flood.tokens >= cfg_.flood_address_burst && a.joins.tokens >= cfg_.failed_joins_per_address &&
                  a.creates.tokens >= cfg_.rooms_created_per_address && a.cost.tokens >= cfg_.cost_address_burst;
    if (a.connections == 0 && a.live_rooms == 0 && rested) it = addresses_.erase(it);
    else ++it;
  }
  for (auto it = ranges_.begin(); it != ranges_.end();) {
    it->second.creates.Refill(now_, cfg_.range_create_refill_per_second, cfg_.rooms_created_per_range);
    if (it->second.live_rooms == 0 && it->second.creates.tokens >= cfg_.rooms_created_per_range)
      it = ranges_.erase(it);
    else ++it;
  }
}

namespace {
size_t CountValue(const NetValue& v) {
  const NetArray* a = v.Get<NetArray>();
  if (!a) return 1;
  size_t n = 1;
  for (const NetValue& e : *a) n += CountValue(e);
  return n;
}
}  // namespace

size_t CountValues(const NetProps& props) {
  size_t n = 0;
  for (const auto& [k, v] : props) n += 1 + CountValue(v);
  return n;
}

size_t CountValues(const NetMessage& m) {
  size_t n = CountValues(m.props) + CountValues(m.options.properties) + m.ids.size();
  for (const NetValue& v : m.args) n += CountValue(v);
  for (const NetStreamEntry& e : m.streams)
    for (const NetValue& v : e.values) n += CountValue(v);
  for (const NetPlayer& p : m.players) n += CountValues(p.properties);
  return n;
}

bool ServerCore::PropsWithinLimits(const NetProps& props, size_t max_bytes, size_t max_values) const {
  return CountValues(props) <= max_values && EncodedSize(props) <= max_bytes;
}

}  // namespace carrom
