#include "server/slots.h"

#include <algorithm>

#include "server/limits.h"

namespace carrom {

namespace {

// A connection attempt as ENet tells them apart: address, port and the attempt's id.
uint64_t Attempt(const ENetAddress& a, uint32_t connect_id) {
  uint64_t k = (uint64_t(a.host) << 16 | a.port) * 0x9e3779b97f4a7c15ull;
  return k ^ connect_id;
}

bool IsHalfOpen(ENetPeerState s) {
  return s == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || s == ENET_PEER_STATE_CONNECTION_PENDING;
}

bool Leaving(ENetPeerState s) {
  return s == ENET_PEER_STATE_DISCONNECT_LATER || s == ENET_PEER_STATE_DISCONNECTING ||
         s == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT;
}

size_t Get(const std::unordered_map<uint32_t, size_t>& m, uint32_t k) {
  auto it = m.find(k);
  return it == m.end() ? 0 : it->second;
}

}  // namespace

void SlotTable::Started() {
  used_.assign(hosts_.size(), 0);
  evict_wanted_.assign(hosts_.size(), 0);
  cap_.clear();
  for (size_t i = 0; i < hosts_.size(); ++i) {
    cap_.push_back(hosts_[i]->peerCount);
    Expose(i, 0);
  }
}

// ENet takes a new connection's slot from the lowest free one and drops datagrams for slots
// past its count, so the count never falls below a slot taken.
void SlotTable::Expose(size_t i, size_t in_use) {
  hosts_[i]->peerCount = std::min(cap_[i], in_use + Spare(i));
}

size_t SlotTable::Held(uint32_t address) const { return Get(slots_, address); }
size_t SlotTable::RangeHeld(uint32_t range) const { return Get(range_slots_, range); }

size_t SlotTable::HalfOpenShare() const {
  size_t total = 0;
  for (size_t cap : cap_) total += cap;
  return std::max<size_t>(1, size_t(double(total) * cfg_.half_open_share));
}

size_t SlotTable::HostIndex(const ENetHost* h) const {
  for (size_t i = 0; i < hosts_.size(); ++i)
    if (hosts_[i] == h) return i;
  return 0;
}

Drop SlotTable::Admit(ENetHost* h, const ENetAddress& from, uint32_t connect_id, size_t ws_held,
                      size_t ws_range_held, std::string& why) {
  uint64_t ep = Attempt(from, connect_id);
  if (endpoints_.count(ep)) return kDropCount;  // a repeat of an attempt ENet holds: it drops those itself
  uint32_t range = RangeOf(from.host);
  size_t& held = slots_[from.host];
  if (held + ws_held >= cfg_.max_connections_per_address) {
    why = "its address holds " + std::to_string(held) + " connections";
    return kDropConnectOverShare;
  }
  size_t& range_held = range_slots_[range];
  if (range_held + ws_range_held >= cfg_.max_connections_per_range) {
    why = "its range holds " + std::to_string(range_held) + " connections";
    return kDropConnectOverRange;
  }
  // Past its share of half-open slots the node refuses handshakes from ranges that hold some
  // already; any other takes the slot of the oldest one, which a real client would have
  // answered long since.
  size_t& range_half = range_half_open_[range];
  if (half_open_ >= HalfOpenShare() && (range_half >= kFewHalfOpen || !FreeOldestHalfOpen())) {
    why = "half-open slots are taken";
    return kDropHalfOpenShare;
  }
  size_t hi = HostIndex(h);
  if (used_[hi] >= cap_[hi]) {
    evict_wanted_[hi] = 1;  // the reserve comes back for the next request
    why = "no slot left";
    return kDropNodeFull;
  }
  held++;
  range_held++;
  range_half++;
  half_open_++;
  endpoints_.insert(ep);
  handshakes_.push_back({h, from, connect_id});
  if (handshakes_.size() > 4 * HalfOpenShare()) handshakes_.pop_front();  // long done
  if (++used_[hi] + Reserve(hi) > cap_[hi]) evict_wanted_[hi] = 1;
  // Every slot taken lies below the count, so what is left below it is free.
  if (used_[hi] + Spare(hi) / 2 > h->peerCount) Expose(hi, used_[hi]);
  return kDropCount;
}

bool SlotTable::FreeOldestHalfOpen() {
  while (!handshakes_.empty()) {
    Handshake k = handshakes_.front();
    handshakes_.pop_front();
    for (size_t i = 0; i < k.host->peerCount; ++i) {
      ENetPeer* p = &k.host->peers[i];
      if (!IsHalfOpen(p->state) || p->connectID != k.connect_id || p->address.host != k.address.host ||
          p->address.port != k.address.port)
        continue;
      dropped_[kDropHalfOpen].fetch_add(1, std::memory_order_relaxed);
      enet_peer_reset(p);
      uint32_t range = RangeOf(k.address.host);
      if (slots_[k.address.host]) slots_[k.address.host]--;
      if (range_slots_[range]) range_slots_[range]--;
      if (range_half_open_[range]) range_half_open_[range]--;
      if (half_open_) half_open_--;
      size_t hi = HostIndex(k.host);
      if (used_[hi]) used_[hi]--;
      endpoints_.erase(Attempt(k.address, k.connect_id));
      return true;
    }
  }
  return false;
}

size_t SlotTable::Wanted(size_t i) const {
  if (!evict_wanted_[i]) return 0;
  return used_[i] + Reserve(i) > cap_[i] ? used_[i] + Reserve(i) - cap_[i] : 0;
}

void SlotTable::Evicted(size_t i, size_t freed, size_t wanted) {
  used_[i] -= std::min(used_[i], freed);
  // A burst may take the reserve before its connections exist: then again once they do.
  evict_wanted_[i] = freed < wanted;
}

void SlotTable::Scan(int64_t now, const std::function<void(ENetPeer*)>& lost) {
  slots_.clear();
  range_slots_.clear();
  range_half_open_.clear();
  endpoints_.clear();
  size_t total = 0;
  for (size_t cap : cap_) total += cap;
  half_open_since_.resize(total, -1);
  half_open_id_.resize(total, 0);
  // A node whose share of half-open slots is taken gives handshakes less time: a real client
  // answers within a round trip, a spoofed request never does.
  bool pressed = half_open_ >= HalfOpenShare();
  int64_t half_limit_us = int64_t(pressed ? cfg_.half_open_pressed_timeout_ms : cfg_.hello_timeout_ms) * 1000;
  int64_t limit_us = int64_t(cfg_.hello_timeout_ms) * 1000;
  uint64_t open = 0;
  used_.assign(hosts_.size(), 0);
  for (size_t hi = 0, first = 0; hi < hosts_.size(); first += cap_[hi], ++hi) {
    ENetHost* h = hosts_[hi];
    size_t highest = 0;  // past the highest slot taken
    for (size_t j = 0, i = first; j < h->peerCount; ++j, ++i) {  // i: the slot's place over every host
      ENetPeer* p = &h->peers[j];
      bool half = IsHalfOpen(p->state), leaving = Leaving(p->state);
      if (!half && !leaving) half_open_since_[i] = -1;
      else if (half_open_since_[i] < 0 || half_open_id_[i] != p->connectID) {
        half_open_since_[i] = now;
        half_open_id_[i] = p->connectID;
      } else if (now - half_open_since_[i] >= (half ? half_limit_us : limit_us)) {
        // A handshake never completed, or a goodbye never acknowledged: the slot is freed now.
        if (half) dropped_[kDropHalfOpen].fetch_add(1, std::memory_order_relaxed);
        if (p->data) lost(p);
        enet_peer_reset(p);
        half_open_since_[i] = -1;
        continue;
      }
      if (p->state == ENET_PEER_STATE_DISCONNECTED) continue;
      highest = j + 1;
      used_[hi]++;
      if (half) {
        open++;
        range_half_open_[RangeOf(p->address.host)]++;
      }
      slots_[p->address.host]++;
      range_slots_[RangeOf(p->address.host)]++;
      endpoints_.insert(Attempt(p->address, p->connectID));
    }
    Expose(hi, highest);
  }
  half_open_ = open;
}

}  // namespace carrom
