/*
 * Keeps the newest frame timings in a ring and reduces them to percentiles, maxima and counts on
 * request. Record overwrites the oldest slot once the ring is full and mirrors the frame to a text
 * file when one is open. SinceMark reads back what the ring still holds from after the mark, and
 * ToJson shapes that result for a report.
 */
#include "platform/frame_trace.h"

#include <algorithm>
#include <cmath>

namespace carrom {

namespace {
// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  // For 10 values, p = 0.50 gives rank 5 (index 4) and p = 0.99 gives ceil(9.9) = 10, the largest.
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

// Rounds to two decimals of a millisecond: 0.0166667 s becomes 1667 / 100 = 16.67.
double Ms(double seconds) { return std::round(seconds * 1e5) / 100; }
}  // namespace

nlohmann::json FrameTrace::Stats::ToJson() const {
  return {{"frames", frames},
          {"cpu_ms", {{"p50", cpuP50}, {"p99", cpuP99}, {"max", cpuMax}}},
          {"interval_ms", {{"p50", intervalP50}, {"p99", intervalP99}, {"max", intervalMax}}},
          {"hitches", hitches},
          {"rasterised", rasterised}};
}

// At least one slot, because Record takes count_ modulo the ring size.
FrameTrace::FrameTrace(size_t capacity) : ring_(std::max<size_t>(capacity, 1)) {}

FrameTrace::~FrameTrace() {
  if (file_) std::fclose(file_);
}

bool FrameTrace::WriteTo(const std::string& file) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(file.c_str(), "w");
  return file_ != nullptr;
}

void FrameTrace::Record(const Frame& f, int64_t endNs) {
  ring_[count_ % ring_.size()] = f;
  ++count_;
  if (file_) {
    std::fprintf(file_, "%lld %.3f %.3f %d\n", static_cast<long long>(endNs), f.cpu * 1e3, f.interval * 1e3,
                 f.rasterised);
    std::fflush(file_);  // read while the game runs, and complete if it is killed
  }
}

FrameTrace::Stats FrameTrace::SinceMark() const {
  Stats s;
  // count_ keeps growing past the ring size. With 100 slots, 250 frames and a mark at 120, frames
  // 150 to 249 are reported. The comparison keeps the unsigned subtraction from wrapping.
  const uint64_t first = std::max(mark_, count_ > ring_.size() ? count_ - ring_.size() : 0);
  s.frames = static_cast<int>(count_ - first);
  if (s.frames == 0) return s;
  auto stats = [&](auto get, double& p50, double& p99, double& max) {
    scratch_.clear();
    for (uint64_t i = first; i < count_; ++i) scratch_.push_back(get(ring_[i % ring_.size()]));
    std::sort(scratch_.begin(), scratch_.end());
    p50 = Ms(Percentile(scratch_, 0.50));
    p99 = Ms(Percentile(scratch_, 0.99));
    max = Ms(scratch_.back());
  };
  stats([](const Frame& f) { return f.cpu; }, s.cpuP50, s.cpuP99, s.cpuMax);
  stats([](const Frame& f) { return f.interval; }, s.intervalP50, s.intervalP99, s.intervalMax);
  for (uint64_t i = first; i < count_; ++i) {
    const Frame& f = ring_[i % ring_.size()];
    s.hitches += (f.interval > 0 ? f.interval : f.cpu) > kHitch;
    s.rasterised += f.rasterised;
  }
  return s;
}

}  // namespace carrom
