// Game time and the frame clock that turns wall-clock time into fixed physics steps.
#pragma once
#include <cstdint>

namespace carrom {

// What components read; the world fills it once per frame (and per physics step).
struct Time {
  float deltaTime = 0;           // scaled seconds of this frame; the step length inside FixedUpdate
  float unscaledDeltaTime = 0;   // wall seconds of this frame (after the clamp)
  float smoothDeltaTime = 0;     // deltaTime averaged over recent frames
  float fixedDeltaTime = 0.02f;  // physics step, in scaled seconds
  float timeScale = 1;           // 0.1 slows everything to a tenth; 0 would freeze (the game never uses it)
  double time = 0;               // scaled seconds since start
  double unscaledTime = 0;
  double fixedTime = 0;          // scaled seconds of physics simulated
  double levelLoadTime = 0;      // `time` when the current level was built
  int64_t frameCount = 0;
  int targetFrameRate = 60;
  float renderAlpha = 1;         // where drawing sits between the last two physics states (0..1)
  bool inFixedTimeStep = false;
  double timeSinceLevelLoad() const { return time - levelLoadTime; }
};

struct FrameAdvance {
  int steps = 0;        // physics steps to run this frame
  float alpha = 0;      // leftover fraction of a step, for render interpolation
  double scaled = 0;    // scaled seconds this frame: never more than the steps can cover
  double wall = 0;      // wall seconds this frame after the clamp
};

// Pure: fed wall-clock deltas, returns steps and an interpolation fraction. Tested with tables.
// maxFrameDelta bounds the wall time of a frame; the scaled time is bounded by the steps.
class FrameClock {
 public:
  explicit FrameClock(double fixedStep = 0.02, int maxSteps = 8, double maxFrameDelta = 0.25)
      : step_(fixedStep), maxSteps_(maxSteps), maxDelta_(maxFrameDelta) {}
  FrameAdvance Advance(double wallDelta, double timeScale);
  double accumulator() const { return acc_; }
  void Reset() { acc_ = 0; }

 private:
  double step_;
  int maxSteps_;
  double maxDelta_;
  double acc_ = 0;
};

}  // namespace carrom
