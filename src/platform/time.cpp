#include "platform/time.h"

#include <algorithm>
#include <cmath>

namespace carrom {

FrameAdvance FrameClock::Advance(double wallDelta, double timeScale) {
  FrameAdvance out;
  // A stall (debugger, window drag) must not turn into a burst of catch-up steps.
  out.wall = std::clamp(wallDelta, 0.0, maxDelta_);
  out.scaled = out.wall * std::max(timeScale, 0.0);
  acc_ += out.scaled;
  // Rounding guard so 50 steps of 0.02 add up to exactly one second of physics.
  const double eps = step_ * 1e-6;
  while (acc_ + eps >= step_ && out.steps < maxSteps_) {
    acc_ -= step_;
    ++out.steps;
  }
  if (acc_ < 0) acc_ = 0;
  // Past the cap the backlog is dropped rather than carried forever.
  if (acc_ >= step_) acc_ = std::fmod(acc_, step_);
  out.alpha = static_cast<float>(std::clamp(acc_ / step_, 0.0, 1.0));
  return out;
}

}  // namespace carrom
