/*
 * Converts hue, saturation and value to RGB, and queues debug lines and circles in the world,
 * stamped with their expiry time.
 */
#include "platform/render.h"

#include <cmath>

#include "platform/world.h"

namespace carrom {

// Hue wraps, so -0.25 acts as 0.75. For h 0.25, s 1, v 1: hp is 1.5, c is 1, x is 0.5, and sector
// 1 gives (0.5, 1, 0).
Color Color::HSVToRGB(float h, float s, float v, float a) {
  h = h - std::floor(h);
  s = Clamp01(s);
  v = Clamp01(v);
  const float c = v * s;
  const float hp = h * 6.0f;
  const float x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(hp) % 6) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  // Lifts all channels equally, so the largest equals v.
  const float m = v - c;
  return {r + m, g + m, b + m, a};
}

void DebugDraw::Line(World& w, Vec2 from, Vec2 to, Color c, float duration) {
  if (!w.debugOverlay) return;  // nothing to keep when nobody looks
  w.debugShapes().push_back({DebugShape::Line, from, to, c, w.time().time + duration});
}

void DebugDraw::WireCircle(World& w, Vec2 centre, float radius, Color c, float duration) {
  if (!w.debugOverlay) return;
  w.debugShapes().push_back({DebugShape::Circle, centre, {radius, 0}, c, w.time().time + duration});
}

}  // namespace carrom
