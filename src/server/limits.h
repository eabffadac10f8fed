// Budgets of the room server: token buckets per connection and per address.
#pragma once
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

}  // namespace carrom
