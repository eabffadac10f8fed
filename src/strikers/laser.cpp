#include "strikers/laser.h"

#include <string>

#include "platform/log.h"
#include "platform/world.h"

namespace carrom {

void Laser::DrawPredictedReflection(Vec2 position, Vec2 direction, int reflectionsRemaining, int splitsRemaining) {
  color_ = Color::HSVToRGB(static_cast<float>(reflectionsRemaining) / static_cast<float>(maxReflectionCount + 1), 1, 1);
  // Unit length, so the nudge past each bounce is 0.01 world units whatever the caller's vector.
  direction = direction.Normalized();
  // Holes are triggers: the ray has to see them to report a pot.
  const RaycastHit2D hit = world().physics().Raycast(position, direction, maxStepDistance, Mask, true);
  if (!hit) return;
  DebugDraw::Line(world(), position, hit.point, color_);
  DebugDraw::WireCircle(world(), hit.point, 0.25f, color_);
  Entity& other = *hit.entity;
  if (other.CompareTag("Hole")) {
    Log::Info("Receiver hit");
    Log::Info(other.tag() + " " + other.name());
    return;
  }
  if (!other.CompareTag("Walls") && !other.CompareTag("Piece")) return;
  const Vec2 reflected = Vec2::Reflect(direction, hit.normal);
  if (reflectionsRemaining >= 1)
    DrawPredictedReflection(hit.point + reflected * 0.01f, reflected, reflectionsRemaining - 1, splitsRemaining);
}

}  // namespace carrom
