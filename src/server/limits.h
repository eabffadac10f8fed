// Budgets of the room server: token buckets per connection, per address and per range.
#pragma once
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "server/reasons.h"
#include "server/room_server.h"

namespace carrom {

// A burst of `cap` tokens, refilled at `rate` a second.
struct Bucket {
  double tokens = 0;
  int64_t last_us = 0;
  static Bucket Full(double cap, int64_t now) { return Bucket{cap, now}; }
  void Refill(int64_t now, double rate, double cap) {
    if (now > last_us) tokens = std::min(cap, tokens + double(now - last_us) * rate / 1e6);
    last_us = std::max(last_us, now);
  }
  bool Has(double n = 1) const { return tokens >= n; }
};

// The range an address belongs to, for the limits an attacker with many addresses meets: its
// /24. Addresses come in network byte order, as the transport has them.
inline uint32_t RangeOf(uint32_t address) { return ntohl(address) >> 8; }

// What one source address holds and may still spend, shared by all its connections.
struct AddressState {
  size_t connections = 0;
  size_t live_rooms = 0;  // rooms created from this address that still exist
  Bucket flood, joins, creates, cost;
};

// What one address range holds and may still spend.
struct RangeState {
  size_t live_rooms = 0;
  Bucket creates;
};

// Cost units per decoded value of a message, beside one per byte.
constexpr double kValueCost = 8;

struct Conn;
struct Room;
class RoomDirectory;

// What a budget says of a request: let it through, refuse it (counted; logged and answered
// with `text` when there is one), or drop its connection.
struct Verdict {
  enum Kind { kPass, kRefuse, kDrop } kind = kPass;
  Refusal why = kRefusalCount;
  const char* text = nullptr;
  explicit operator bool() const { return kind == kPass; }
};

// Every budget and share of the node, per connection, source address and address range. The
// connections' own buckets live in them; the rest lives here.
class Budgets {
 public:
  Budgets(const RoomServerConfig& cfg, const int64_t& now) : cfg_(cfg), now_(now) {}
  // Directory-wide shares of failed joins and creations, with one.
  void SetDirectory(RoomDirectory* d) { directory_ = d; }

  void Opened(Conn& c);  // fills its buckets and counts it on its address
  void Closed(const Conn& c);
  // Before decoding. A message refused for cost still costs its bytes, so that a connection
  // sending on regardless goes deeper into debt and is dropped.
  Verdict Flood(Conn& c);
  Verdict Cost(Conn& c, size_t bytes);
  void Charge(Conn& c, double cost);
  bool MayJoin(Conn& c);
  void ChargeFailedJoin(Conn& c);
  void GiveBackFailedJoin(const Conn& c);  // one charged for a hop that was the node's fault
  Verdict Create(Conn& c);
  void ChargeCreate(Conn& c, Room& r);
  void ReleaseCreator(Room& r);
  void Sweep();  // forgets the addresses and ranges that hold nothing and owe nothing

  const AddressState* Address(uint32_t address) const;
  const RangeState* Range(uint32_t address) const;  // of the range `address` is in

 private:
  AddressState& AddressOf(uint32_t address);
  RangeState& RangeStateOf(uint32_t address);
  const RoomServerConfig& cfg_;
  const int64_t& now_;
  RoomDirectory* directory_ = nullptr;
  std::unordered_map<uint32_t, AddressState> addresses_;
  std::unordered_map<uint32_t, RangeState> ranges_;
};

}  // namespace carrom
