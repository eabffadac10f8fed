// Per-frame timings of the window: CPU time spent on a frame and the interval since the one
// before, kept in a ring buffer. Fed with measured seconds; it never reads a clock.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace carrom {

class FrameTrace {
 public:
  static constexpr double kHitch = 0.033;  // seconds: a frame this long misses two refreshes

  struct Frame {
    double cpu = 0;       // seconds of work for the frame (simulation, drawing, presenting)
    double interval = 0;  // seconds since the previous frame began; 0 when there was none
    int rasterised = 0;   // sprites rasterised during the frame
  };
  struct Stats {
    int frames = 0;
    double cpuP50 = 0, cpuP99 = 0, cpuMax = 0;  // milliseconds
    double intervalP50 = 0, intervalP99 = 0, intervalMax = 0;
    int hitches = 0;  // frames whose interval (or, with none, CPU time) passed kHitch
    int rasterised = 0;
    nlohmann::json ToJson() const;
  };

  explicit FrameTrace(size_t capacity = 1 << 15);
  ~FrameTrace();
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // `endNs` is the frame's end on the caller's monotonic clock, written to the file only.
  void Record(const Frame& f, int64_t endNs = 0);
  // Later statistics start after the frames recorded so far.
  void Mark() { mark_ = count_; }
  // Over the frames since the mark that the ring still holds.
  Stats SinceMark() const;
  uint64_t count() const { return count_; }
  // Every later frame is also appended to `file` as "end_ns cpu_ms interval_ms rasterised";
  // false when it cannot be opened.
  bool WriteTo(const std::string& file);

 private:
  std::vector<Frame> ring_;
  uint64_t count_ = 0, mark_ = 0;
  std::FILE* file_ = nullptr;
  mutable std::vector<double> scratch_;
};

}  // namespace carrom
