/*
 * Converts between screen pixels, with y down from the top left, and world units, with y up around
 * the camera. Both directions share PixelsPerUnit and undo each other. The first camera to wake
 * becomes the world's main one until it is destroyed.
 */
#include "platform/camera.h"

#include "platform/world.h"

namespace carrom {

void Camera::Awake() {
  if (!world().mainCamera()) world().SetMainCamera(this);
}

void Camera::OnDestroy() {
  if (world().mainCamera() == this) world().SetMainCamera(nullptr);
}

float Camera::aspect() const {
  const Screen& s = world().screen();
  return s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
}

float Camera::PixelsPerUnit() const {
  // orthographicSize is half the visible height: 1080 pixels at size 5 give 108 pixels per unit.
  return orthographicSize > 0 ? static_cast<float>(world().screen().height) / (2 * orthographicSize) : 1.0f;
}

Vec2 Camera::ScreenToWorld(Vec2 screen) const {
  const Screen& s = world().screen();
  const float ppu = PixelsPerUnit();
  Vec2 local{(screen.x - s.width * 0.5f) / ppu, (s.height * 0.5f - screen.y) / ppu};
  return transform().position().xy() + Rot2::FromDegrees(transform().rotationZ()).Apply(local);
}

Vec2 Camera::WorldToScreen(Vec2 p) const {
  const Screen& s = world().screen();
  const float ppu = PixelsPerUnit();
  Vec2 local = Rot2::FromDegrees(transform().rotationZ()).ApplyInverse(p - transform().position().xy());
  return {s.width * 0.5f + local.x * ppu, s.height * 0.5f - local.y * ppu};
}

}  // namespace carrom
