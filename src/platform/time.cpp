#include "platform/time.h"

#include <algorithm>
#include <cmath>

namespace carrom {

FrameAdvance FrameClock::Advance(double wallDelta, double timeScale) {
  FrameAdvance out;
  // A stall (debugger, window drag) must not turn into a burst of catch-up steps.
  out.wall = std::clamp(wallDelta, 0.0, maxDelta_);
  // Game time moves no further than the physics steps: past the cap the rest is dropped, so a
  // slow frame neither bursts into catch-up steps nor lets the clock run ahead of the board.
  out.scaled = std::min(out.wall * std::max(timeScale, 0.0), maxSteps_ * step_ - acc_);
  acc_ += out.scaled;
  // Rounding guard so 50 steps of 0.02 add up to exactly one second of physics.
  const double eps = step_ * 1e-6;
  while (acc_ + eps >= step_ && out.steps < maxSteps_) {
    acc_ -= step_;
    ++out.steps;
  }
  if (acc_ < 0) acc_ = 0;
  out.alpha = static_cast<float>(std::clamp(acc_ / step_, 0.0, 1.0));
  return out;
}

}  // namespace carrom
