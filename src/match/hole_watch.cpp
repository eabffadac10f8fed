/*
 * Decides a fall by measuring how near the body's last stretch of path came to the hole's centre.
 */
#include "match/hole_watch.h"

#include "platform/physics.h"

namespace carrom {

float DistanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float len2 = ab.SqrMagnitude();
  // For p (3, 4) and a segment from (0, 0) to (10, 0), t is 0.3 and the distance 4. A body at rest
  // gives a zero-length segment, so t stays 0.
  const float t = len2 > 0 ? Clamp(Vec2::Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return Distance(p, a + ab * t);
}

bool HoleWatch::Reached(Vec2 now) const {
  const Entity* hole = hole_.Get();
  if (!hole) return false;
  const auto* circle = hole->GetComponent<CircleCollider2D>();
  const float radius = circle ? circle->worldRadius() : 0;
  return DistanceToSegment(hole->transform().position().xy(), from_, now) <= radius;
}

}  // namespace carrom
