// A bad network on purpose, for tests and trials: added latency, jitter, and loss of the
// unreliable stream packets. Off by default. Reliable packets are only delayed, never
// dropped or reordered.
#pragma once
#include <cstdint>
#include <random>

namespace carrom {

struct NetSimulation {
  int latency_ms = 0;  // added round trip: half on the way out, half on the way back
  int jitter_ms = 0;   // each packet's delay varies by up to this much either way
  double loss = 0;     // share of unreliable packets lost, each way (0..1)
  bool enabled() const { return latency_ms > 0 || jitter_ms > 0 || loss > 0; }
};

class NetSimulator {
 public:
  void Set(const NetSimulation& s, uint64_t seed) {
    sim_ = s;
    rng_.seed(seed);
    lastDue_[0][0] = lastDue_[0][1] = lastDue_[1][0] = lastDue_[1][1] = 0;
  }
  const NetSimulation& settings() const { return sim_; }
  bool enabled() const { return sim_.enabled(); }
  // True when an unreliable packet is to be lost.
  bool Drop(bool reliable) {
    if (reliable || sim_.loss <= 0) return false;
    return std::uniform_real_distribution<double>(0, 1)(rng_) < sim_.loss;
  }
  // When a packet handed over at `nowUs` leaves (outgoing) or is delivered (incoming). A
  // channel's packets keep their order.
  int64_t DueUs(int64_t nowUs, bool reliable, bool outgoing) {
    int64_t d = static_cast<int64_t>(sim_.latency_ms) * 500;  // half the round trip, in us
    if (sim_.jitter_ms > 0)
      d += std::uniform_int_distribution<int64_t>(-sim_.jitter_ms * 1000LL, sim_.jitter_ms * 1000LL)(rng_);
    int64_t& last = lastDue_[outgoing ? 1 : 0][reliable ? 1 : 0];
    const int64_t due = std::max(nowUs + std::max<int64_t>(d, 0), last);
    last = due;
    return due;
  }

 private:
  NetSimulation sim_;
  std::mt19937_64 rng_{1};
  int64_t lastDue_[2][2]{};
};

}  // namespace carrom
