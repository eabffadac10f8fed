// Budgets: messages, failed joins and room creations, per connection and per source address.
#include "server/server_core.h"

namespace carrom {

// Looks up the shared state of a source address, creating it on first sight. A new entry gets its
// three buckets filled by hand, because a default Bucket holds no tokens.
AddressState& ServerCore::AddressOf(uint32_t address) {
  auto [it, fresh] = addresses_.try_emplace(address);
  if (fresh) {
    it->second.flood = Bucket::Full(cfg_.flood_address_burst, now_);
    it->second.joins = Bucket::Full(cfg_.failed_joins_per_address, now_);
    it->second.creates = Bucket::Full(cfg_.rooms_created_per_address, now_);
  }
  return it->second;
}

// Charges one message to the connection and then to its address; false means the message must not
// be handled. Tokens may go below zero, and that debt measures how far over the sender is. With a
// burst of 20 and no refill, messages 1 to 20 pass, 21 to 39 are refused, and the 40th reaches -20
// and drops the connection.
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
      // Half of the debt is forgiven with each drop, so the address's other connections are not
      // dropped on their very next message. With a burst of 100 the count goes from -100 to -50,
      // and 50 more charged messages are needed before another drop.
      a.flood.tokens = -cfg_.flood_address_burst / 2;
      DropConn(c, NetDisconnectCause::Flooding, kAddressFlood, "message flood from its address");
      return false;
    }
    refused[kAddressFlood].fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return true;
}

// Only asks whether a join may be tried; nothing is spent here, since ChargeFailedJoin takes the
// token after a failure. Has() wants a whole token, so 0.9 left still refuses. With a directory,
// the fleet's count of misses can refuse an address whose local bucket is still full.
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
  // Open rooms are checked before creation tokens: waiting refills tokens, but a room's share
  // comes back only through ReleaseCreatorShare.
  if (c->live_rooms >= cfg_.live_rooms_per_connection || a.live_rooms >= cfg_.live_rooms_per_address) {
    Fail(c, op, NetErrorCode::ServerFull, "Too many rooms of yours are open, try again later", kCreateLimit);
    return false;
  }
  if (!c->creates.Has() || !a.creates.Has()) {
    Fail(c, op, NetErrorCode::ServerFull, "Too many rooms created, try again later", kCreateLimit);
    return false;
  }
  return true;
}

// Called for a room that was really created, after CreateBudget has agreed. The address is also
// stored in the room by value, so its share can be given back when the creator pointer is already
// null.
void ServerCore::ChargeCreate(Conn* c, Room& r) {
  AddressState& a = AddressOf(c->address);
  c->creates.tokens -= 1;
  a.creates.tokens -= 1;
  c->live_rooms++;
  a.live_rooms++;
  r.creator = c;
  r.creator_address = c->address;
}

// Gives back the live-room shares, not the creation tokens, which return only with time. The
// creator pointer must be null or point to a living connection. Call it once per room: a second
// call would lower the address's count again.
void ServerCore::ReleaseCreatorShare(Room& r) {
  if (r.creator) r.creator->live_rooms--;
  auto it = addresses_.find(r.creator_address);
  if (it != addresses_.end() && it->second.live_rooms) it->second.live_rooms--;
  r.creator = nullptr;
}

void ServerCore::SweepAddresses() {
  // An address with nothing open and every budget full again is forgotten.
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    AddressState& a = it->second;
    // Buckets refill only when touched, so they are brought up to date before being judged.
    // Forgetting a full one loses nothing, as AddressOf would create it full again.
    a.flood.Refill(now_, cfg_.flood_address_rate_per_second, cfg_.flood_address_burst);
    a.joins.Refill(now_, cfg_.failed_join_refill_per_second, cfg_.failed_joins_per_address);
    a.creates.Refill(now_, cfg_.room_create_refill_per_second, cfg_.rooms_created_per_address);
    bool rested = a.flood.tokens >= cfg_.flood_address_burst && a.joins.tokens >= cfg_.failed_joins_per_address &&
                  a.creates.tokens >= cfg_.rooms_created_per_address;
    if (a.connections == 0 && a.live_rooms == 0 && rested) it = addresses_.erase(it);
    else ++it;
  }
}

namespace {
// An array counts as one value plus everything inside it, so nesting cannot hide values: [1, [2,
// 3]] gives 1 + 1 + (1 + 1 + 1) = 5.
size_t CountValue(const NetValue& v) {
  const NetArray* a = v.Get<NetArray>();
  if (!a) return 1;
  size_t n = 1;
  for (const NetValue& e : *a) n += CountValue(e);
  return n;
}
}  // namespace

// Each key counts as one on top of its value: {a: 1, b: [1, 2]} gives (1 + 1) + (1 + 3) = 6.
size_t CountValues(const NetProps& props) {
  size_t n = 0;
  for (const auto& [k, v] : props) n += 1 + CountValue(v);
  return n;
}

bool ServerCore::PropsWithinLimits(const NetProps& props, size_t max_bytes, size_t max_values) const {
  // Both limits are inclusive. The count comes first, so the encoded size is not computed for
  // properties that already hold too many values.
  return CountValues(props) <= max_values && EncodedSize(props) <= max_bytes;
}

}  // namespace carrom
