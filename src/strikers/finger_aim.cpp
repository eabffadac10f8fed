#include "strikers/finger_aim.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_striker.h"
#include "match/spawn_manager.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

float FingerAim::FullPowerPull(const World& world) const {
  const Camera* cam = world.mainCamera();
  const float full = cam ? FullPowerShare * 2 * cam->orthographicSize : 6.0f;
  return std::max(full, DeadZone + 0.1f);
}

float FingerAim::PowerFor(const World& world, float pull) const {
  if (pull < DeadZone) return -1;
  const float t = Clamp01((pull - DeadZone) / (FullPowerPull(world) - DeadZone));
  return std::pow(t, PowerCurve);
}

float FingerAim::PullFor(const World& world, float power) const {
  const float t = PowerCurve > 0 ? std::pow(Clamp01(power), 1 / PowerCurve) : Clamp01(power);
  // A hair past the edge of the dead zone, so that rounding on the way keeps it a shot.
  return DeadZone + 0.002f + t * (FullPowerPull(world) - DeadZone - 0.002f);
}

FingerAim::Gesture FingerAim::Decide(Vec2 moved) const {
  if (moved.SqrMagnitude() < DecideAfter * DecideAfter) return Gesture::Undecided;
  const float fromBaseline = std::atan2(std::fabs(moved.y), std::fabs(moved.x)) * kRad2Deg;
  return fromBaseline <= PlaceAngle ? Gesture::Place : Gesture::Aim;
}

bool FingerAim::SpotClear(World& world, Vec2 centre, float rim) const {
  if (PieceMask == 0) return true;
  // A hair under touching: a man resting against the striker does not block it.
  return world.physics().OverlapCircle(centre, rim - 0.01f, PieceMask, false) == nullptr;
}

bool FingerAim::Reaches(World& world, Vec2 centre, Vec2 screen) const {
  const Camera* cam = world.mainCamera();
  if (!cam) return false;
  const float d = Vec2::Distance(screen, cam->WorldToScreen(centre));
  if (d > GrabRadius * cam->PixelsPerUnit()) return false;
  Widget* hit = world.ui().HitTest(screen);
  if (!hit) return true;
  Selectable* control = nullptr;
  for (Entity* e = &hit->entity(); e && !control; e = e->parent())
    if (auto* s = e->GetComponent<Selectable>(); s && s->isActiveAndEnabled()) control = s;
  if (!control) return false;  // a panel over the board keeps its taps
  // A slider is held by its handle; any other control by its middle.
  Entity* grip = &control->entity();
  if (auto* slider = dynamic_cast<Slider*>(control); slider && slider->handle) grip = slider->handle;
  const Widget* gw = grip->GetComponent<Widget>();
  return Vec2::Distance(screen, gw ? gw->WorldRect().Center() : screen) > d;
}

FingerAim::Guide FingerAim::Place(World& world, const std::vector<Entity*>& dots, Vec2 at, float z, Vec2 drag,
                                  float rim) const {
  Guide g;
  if (dots.empty()) return g;
  const float pull = drag.Magnitude();
  if (pull < 1e-4f) {
    for (Entity* dot : dots) dot->transform().SetPosition({at, z});
    return g;
  }
  const float power = PowerFor(world, pull);
  const Vec2 dir = -drag / pull;
  const float length = GuideMin + (GuideMax - GuideMin) * std::max(power, 0.0f);
  // Where the striker's edge would meet a cushion: its centre is then one radius off the face.
  float turnAt = 1e9f;
  Vec2 normal;
  if (CushionMask != 0)
    if (RaycastHit2D hit = world.physics().Raycast(at, dir, rim + length + 1, CushionMask); hit) {
      const float facing = Vec2::Dot(hit.normal, dir);
      if (facing < -1e-3f) {
        turnAt = std::max(0.0f, (rim - Vec2::Dot(hit.normal, at - hit.point)) / facing);
        normal = hit.normal;
      }
    }
  const Vec2 bounced = dir - normal * (2 * Vec2::Dot(dir, normal));
  const size_t n = dots.size();
  for (size_t i = 0; i < n; ++i) {
    const float s = rim + 0.12f + length * static_cast<float>(i) / static_cast<float>(n > 1 ? n - 1 : 1);
    const Vec2 p = s <= turnAt ? at + dir * s : at + dir * turnAt + bounced * (s - turnAt);
    dots[i]->transform().SetPosition({p, z});
    // Faint while the pull is too short to shoot.
    if (auto* r = dots[i]->GetComponent<SpriteRenderer>()) r->color.a = (power < 0 ? 0.35f : 1.0f) - 0.04f * i;
  }
  if (turnAt < rim + 0.12f + length) {
    g.bounces = true;
    g.bounce = at + dir * turnAt;
  }
  return g;
}

void InstallFingerReach(World& world) {
  world.input().reach = [](Vec2 screen) -> Entity* {
    SpawnManager* m = SpawnManager::instance;
    if (!m) return nullptr;
    if (m->Player && m->Player->isActiveAndEnabled())
      if (Entity* e = m->Player->Reach(screen)) return e;
    if (m->AI && m->AI->isActiveAndEnabled()) return m->AI->Reach(screen);
    return nullptr;
  };
}

}  // namespace carrom
