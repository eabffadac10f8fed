// Development aid: traces a shot's predicted path off cushions and pieces into the debug
// overlay (F3) and logs when the path runs into a hole. Nothing in play depends on it.
#pragma once
#include <cstdint>

#include "platform/entity.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace carrom {

class Laser : public Component {
 public:
  int maxReflectionCount = 5;     // the hue of a segment is its bounces to follow / (this + 1)
  float maxStepDistance = 100;    // length of each ray
  uint32_t Mask = kAllLayers;     // layers the rays can hit; leave out other trigger regions

  // Draws from `position` along `direction` (any length), bouncing up to `reflectionsRemaining`
  // times, so at most reflectionsRemaining + 1 segments. `splitsRemaining` is passed on unused.
  void DrawPredictedReflection(Vec2 position, Vec2 direction, int reflectionsRemaining, int splitsRemaining);

  Color color() const { return color_; }  // the colour of the last segment drawn or attempted

 private:
  Color color_;
};

}  // namespace carrom
