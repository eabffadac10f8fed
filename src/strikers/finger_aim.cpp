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

// Full power is a share of the visible height, which is twice orthographicSize. The lower limit
// keeps it above the dead zone, so PowerFor never divides by zero.
float FingerAim::FullPowerPull(const World& world) const {
  const Camera* cam = world.mainCamera();
  const float full = cam ? FullPowerShare * 2 * cam->orthographicSize : 6.0f;
  return std::max(full, DeadZone + 0.1f);
}

// Returns -1 for a pull too short to shoot, which differs from 0, the weakest shot at the dead
// zone's edge. Pulls beyond full power stay at 1.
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

// All distances are in pixels. Where a control lies under the finger, the nearer of striker and
// control wins: 20 to the striker and 30 to a slider's handle gives the touch to the striker.
bool FingerAim::Reaches(World& world, Vec2 centre, Vec2 screen) const {
  const Camera* cam = world.mainCamera();
  if (!cam) return false;
  const float d = Vec2::Distance(screen, cam->WorldToScreen(centre));
  if (d > GrabRadius * cam->PixelsPerUnit()) return false;
  Widget* hit = world.ui().HitTest(screen);
  if (!hit) return true;
  Selectable* control = nullptr;
  // The widget hit may be only a label or picture inside a control, so its parents are searched
  // too.
  for (Entity* e = &hit->entity(); e && !control; e = e->parent())
    if (auto* s = e->GetComponent<Selectable>(); s && s->isActiveAndEnabled()) control = s;
  if (!control) return false;  // a panel over the board keeps its taps
  // A slider is held by its handle; any other control by its middle.
  Entity* grip = &control->entity();
  if (auto* slider = dynamic_cast<Slider*>(control); slider && slider->handle) grip = slider->handle;
  const Widget* gw = grip->GetComponent<Widget>();
  // A grip without a widget counts as distance 0, so the control keeps the touch.
  return Vec2::Distance(screen, gw ? gw->WorldRect().Center() : screen) > d;
}

float FingerAim::FirstMan(World& world, Vec2 from, Vec2 dir, float limit, float rim, Collider2D** man) const {
  *man = nullptr;
  if (PieceMask == 0 || limit <= 0) return limit;
  // Every man that could lie in the way: within a circle round the segment's middle.
  const Vec2 mid = from + dir * (limit / 2);
  world.physics().OverlapCircleAll(mid, limit / 2 + rim + 0.5f, near_, PieceMask, false);
  float best = limit;
  for (Collider2D* c : near_) {
    auto* circle = dynamic_cast<CircleCollider2D*>(c);
    if (!circle) continue;
    const float r = rim + circle->worldRadius();
    const Vec2 f = from - c->transform().position().xy();
    const float b = Vec2::Dot(f, dir);
    const float cc = f.SqrMagnitude() - r * r;
    // Already touching, or moving away from it: not in the way.
    if (cc <= 0 || b >= 0) continue;
    const float disc = b * b - cc;
    if (disc < 0) continue;
    const float t = -b - std::sqrt(disc);
    if (t < best) {
      best = t;
      *man = c;
    }
  }
  return best;
}

float FingerAim::FirstCushion(World& world, Vec2 from, Vec2 dir, float limit, float rim, Vec2* normal) const {
  if (CushionMask == 0) return limit;
  const RaycastHit2D hit = world.physics().Raycast(from, dir, limit + rim + 1, CushionMask);
  if (!hit) return limit;
  const float facing = Vec2::Dot(hit.normal, dir);
  if (facing >= -1e-3f) return limit;
  // The striker's edge meets the face when its centre is one radius off it.
  const float t = std::max(0.0f, (rim - Vec2::Dot(hit.normal, from - hit.point)) / facing);
  if (t >= limit) return limit;
  *normal = hit.normal;
  return t;
}

namespace {

// Lays `dots` every `spacing` from `first` along the polyline a -> b -> c (b == c: one leg),
// up to `length`; the ones left over fade out of sight.
void LayDots(const std::vector<Entity*>& dots, Vec2 a, Vec2 b, Vec2 c, float first, float length, float spacing,
             float z, float alpha) {
  const float leg1 = Vec2::Distance(a, b);
  const Vec2 d1 = leg1 > 1e-6f ? (b - a) / leg1 : Vec2{};
  const float leg2 = Vec2::Distance(b, c);
  const Vec2 d2 = leg2 > 1e-6f ? (c - b) / leg2 : Vec2{};
  for (size_t i = 0; i < dots.size(); ++i) {
    const float s = first + spacing * static_cast<float>(i);
    const bool shown = s <= length;
    const Vec2 p = s <= leg1 ? a + d1 * s : b + d2 * std::min(s - leg1, leg2);
    dots[i]->transform().SetPosition({shown ? p : a, z});
    if (auto* r = dots[i]->GetComponent<SpriteRenderer>()) r->color.a = shown ? alpha * (1 - 0.02f * i) : 0;
  }
}

void Show(Entity* e, bool on) {
  if (e && e->activeSelf() != on) e->SetActive(on);
}

}  // namespace

FingerAim::Guide FingerAim::Place(World& world, const GuideParts& parts, Vec2 at, float z, Vec2 drag,
                                  float rim) const {
  Guide g;
  if (!parts.path || parts.path->empty()) return g;
  const float pull = drag.Magnitude();
  if (pull < 1e-4f) {
    for (Entity* dot : *parts.path) dot->transform().SetPosition({at, z});
    Show(parts.ghost, false);
    if (parts.struck) LayDots(*parts.struck, at, at, at, 1, 0, 1, z, 0);
    return g;
  }
  const float power = PowerFor(world, pull);
  const float gap = 0.12f;
  const float reach = rim + gap + GuideReach * GuideScale;  // from the striker's centre
  Vec2 dir = -drag / pull;
  // First leg: up to the first man or cushion.
  Collider2D* man = nullptr;
  Vec2 normal;
  float wall = FirstCushion(world, at, dir, reach, rim, &normal);
  float hit = FirstMan(world, at, dir, wall, rim, &man);
  Vec2 turn = at + dir * std::min(hit, reach), end = turn;
  float length = std::min(hit, reach);
  if (!man && wall < reach) {
    // Off the cushion, for what is left of the reach.
    g.bounces = true;
    g.bounce = turn;
    dir = dir - normal * (2 * Vec2::Dot(dir, normal));
    const float left = reach - wall;
    Vec2 unused;
    const float wall2 = FirstCushion(world, turn, dir, left, rim, &unused);
    const float hit2 = FirstMan(world, turn, dir, wall2, rim, &man);
    end = turn + dir * hit2;
    length = wall + hit2;
  }
  if (man) {
    g.struck = &man->entity();
    g.contact = end;
    g.struckDirection = (man->transform().position().xy() - end).Normalized();
  }
  // The dots stop short of the ghost, so it stands clear of them.
  const float alpha = power < 0 ? 0.35f : 1.0f;  // faint while the pull is too short to shoot
  LayDots(*parts.path, at, turn, end, rim + gap, man ? length - rim - gap * 0.5f : length, DotSpacing, z, alpha);
  Show(parts.ghost, man != nullptr);
  if (man && parts.ghost) parts.ghost->transform().SetPosition({end, z});
  if (parts.struck) {
    if (man) {
      auto* circle = dynamic_cast<CircleCollider2D*>(man);
      const float manRim = circle ? circle->worldRadius() : rim;
      const Vec2 from = man->transform().position().xy();
      Vec2 unused;
      // Along the man's way up to the cushion that would stop it.
      const float run = FirstCushion(world, from, g.struckDirection, StruckLength * GuideScale, manRim, &unused);
      LayDots(*parts.struck, from, from, from + g.struckDirection * run, manRim + gap, run, DotSpacing * 0.8f, z, alpha);
    } else {
      LayDots(*parts.struck, at, at, at, 1, 0, 1, z, 0);
    }
  }
  return g;
}

void InstallFingerReach(World& world) {
  world.input().reach = [](Vec2 screen) -> Entity* {
    // Looked up on every touch, so the hook holds no pointer to a match that may have ended.
    SpawnManager* m = SpawnManager::instance;
    if (!m) return nullptr;
    if (m->Player && m->Player->isActiveAndEnabled())
      if (Entity* e = m->Player->Reach(screen)) return e;
    if (m->AI && m->AI->isActiveAndEnabled()) return m->AI->Reach(screen);
    return nullptr;
  };
}

}  // namespace carrom
