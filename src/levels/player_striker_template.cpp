#include "levels/level_parts.h"

#include "strikers/laser.h"

namespace carrom {
namespace GameLevels {

// Measured with bench/liveliness_bench: a full-power shot runs well over three and a half
// board lengths, the gentlest one that counts stays under a fifth of one, and a full-power
// break scatters the opening circle from anywhere on the baseline.
inline constexpr float kPlayerCircleMin = 0.5f;
inline constexpr float kPlayerCircleMax = 16.0f;  // the power circle's radius: 0.05 to 1.6 units
inline constexpr float kPlayerMinForce = 2.9f;
inline constexpr float kPlayerStrikerMass = 2.0f;
inline constexpr float kPowerCircleSize = 2.0f / (10 * PlayerStriker::kScale);
// A fingertip's 7 mm across on a 420 dpi phone, centred on the striker, takes it: 58 of the
// 1080 pixels, 0.6 units on the full-width board.
inline constexpr float kGrabRadius = 0.6f;
// Under this pull nothing shoots: at its edge one point (two reference pixels) of pointer
// movement turns the aim by 1.3 degrees, and by less the further the pull.
inline constexpr float kDeadZone = 0.9f;

Entity* BuildPlayerStriker(World& w) {
  Entity* e = w.CreateEntity(kPlayerStriker);
  e->transform().SetLocalPosition({0, -kBaseline, 1});
  auto* s = e->AddComponent<PlayerStriker>();
  StrikerParts(w, e, s, s->powerCircle, s->TrajectParent);
  s->circleScaleMin = kPlayerCircleMin;
  s->circleScaleMax = kPlayerCircleMax;
  s->Scale = kPlayerCircleMin;
  s->MinForce = kPlayerMinForce;
  s->Rigid->SetMass(kPlayerStrikerMass);
  s->Feel.GrabRadius = kGrabRadius;
  s->Feel.DeadZone = kDeadZone;
  s->Feel.CushionMask = LayerBit(kWallLayer);
  s->Feel.PieceMask = LayerBit(kPieceLayer);
  if (auto* r = s->powerCircle->GetComponent<SpriteRenderer>()) {
    r->size = {kPowerCircleSize, kPowerCircleSize};
    r->color = Color{0.95f, 0.35f, 0.1f, 1};  // warm red: reads on every board's wood
  }
  // The aim guide: a tapering line of dots long enough for the longest reach an aim rating
  // gives, a ghost striker where it meets the first man, and paler dots along that man's way.
  AimDots(w, s->TrajectParent, s->TrajectoryDots, 30, "Dot", 4.6f, kGuideColour);
  AimDots(w, s->TrajectParent, s->StruckDots, 8, "StruckDot", 4.0f, kStruckColour);
  s->GhostStriker = StrikerOverlay(w, s->TrajectParent, "GhostStriker", "aim_ghost", 1);
  s->BlockedMark = StrikerOverlay(w, e, "BlockedMark", "aim_blocked", 1.6f);
  // The tracer reads cushions, men and holes, and not the computer's search regions.
  Entity* tracer = w.CreateEntity("Laser", e);
  s->laser = tracer->AddComponent<Laser>();
  s->laser->Mask = LayerBit(kWallLayer) | LayerBit(kPieceLayer) | LayerBit(kHoleLayer);
  return e;
}

}  // namespace GameLevels
}  // namespace carrom
