// The ENet hosts' connection slots: how many each source address and range holds, the
// half-open handshakes and their share of the node, and each host's reserve of free slots.
#pragma once
#include <enet/enet.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/reasons.h"
#include "server/room_server.h"

namespace carrom {

class SlotTable {
 public:
  using Counters = std::array<std::atomic<uint64_t>, kDropCount>;
  SlotTable(const RoomServerConfig& cfg, const std::vector<ENetHost*>& hosts, Counters& dropped)
      : cfg_(cfg), hosts_(hosts), dropped_(dropped) {}
  void Started();  // once the hosts are open

  // A connection request to `h`: kDropCount when it may take a slot, else why it is dropped,
  // with `why` for the log. `ws_held`, `ws_range_held`: what the other door holds of the
  // address's and its range's shares.
  Drop Admit(ENetHost* h, const ENetAddress& from, uint32_t connect_id, size_t ws_held, size_t ws_range_held,
             std::string& why);
  // Recounts from the hosts' peers, and frees the slots of handshakes and goodbyes past their
  // time; `lost` hears of each such peer first.
  void Scan(int64_t now, const std::function<void(ENetPeer*)>& lost);

  size_t Held(uint32_t address) const;
  size_t RangeHeld(uint32_t range) const;
  uint64_t HalfOpen() const { return half_open_.load(std::memory_order_relaxed); }  // thread-safe
  // Slots host `i` is to free to restore its reserve, while it wants them; then the number it
  // freed.
  size_t Wanted(size_t i) const;
  void Evicted(size_t i, size_t freed, size_t wanted);
  size_t HostIndex(const ENetHost* h) const;

 private:
  // Half-open slots a range may hold once the node's share of them is taken.
  static constexpr size_t kFewHalfOpen = 2;
  size_t HalfOpenShare() const;
  size_t Reserve(size_t i) const { return std::max<size_t>(2, cap_[i] / 64); }
  bool FreeOldestHalfOpen();
  // ENet walks every slot of a host on each service call, taken or not: it is shown only the
  // slots up to the highest one taken, and a spare it takes new connections from.
  size_t Spare(size_t i) const { return std::max<size_t>(32, cap_[i] / 32); }
  void Expose(size_t i, size_t in_use);

  const RoomServerConfig& cfg_;
  const std::vector<ENetHost*>& hosts_;
  Counters& dropped_;
  std::vector<size_t> cap_;  // each host's slots
  // Slots per source address, half-open ones included: recounted from the host's peers now and
  // then, and counted up between by every connection request let through.
  std::unordered_map<uint32_t, size_t> slots_;
  std::unordered_map<uint32_t, size_t> range_slots_, range_half_open_;  // per address range
  // Handshakes let in, oldest first, to free the oldest one still open when the share is taken.
  struct Handshake {
    ENetHost* host;
    ENetAddress address;
    uint32_t connect_id;
  };
  std::deque<Handshake> handshakes_;
  std::unordered_set<uint64_t> endpoints_;  // connection attempts (address, port, id) in use
  std::vector<int64_t> half_open_since_;   // per peer slot, -1 when not half-open
  std::vector<uint32_t> half_open_id_;     // the connect id it was seen with
  std::atomic<uint64_t> half_open_{0};
  // Slots taken per host, recounted with the rest; a host down to its reserve of free slots
  // lets a new connection in and then frees a slot from its idlest connection.
  std::vector<size_t> used_;
  std::vector<size_t> evict_wanted_;  // per host: 1 while its reserve is to be restored
};

}  // namespace carrom
