#include "levels/level_parts.h"

#include "strikers/laser.h"

namespace carrom {
namespace GameLevels {

// Measured with bench/liveliness_bench: a full-power shot runs well over three and a half
// board lengths, the gentlest one that counts stays within a quarter, and a full-power break
// scatters the flower.
inline constexpr float kPlayerCircleMin = 0.5f;   // a pointer within 0.05 units gives no shot
inline constexpr float kPlayerCircleMax = 16.0f;  // full power 1.6 units from the striker
inline constexpr float kPlayerMinForce = 3.2f;
inline constexpr float kPlayerStrikerMass = 2.0f;
// The circle's rim follows the pointer: radius = 10 x distance x 0.039 x size / 2.
inline constexpr float kPowerCircleSize = 2.0f / (10 * PlayerStriker::kScale);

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
  if (auto* r = s->powerCircle->GetComponent<SpriteRenderer>()) {
    r->size = {kPowerCircleSize, kPowerCircleSize};
    r->color = Color{0.95f, 0.35f, 0.1f, 1};  // warm red: reads on every board's wood
  }
  // A longer, tapering aiming line than the shared default.
  while (s->TrajectoryDots.size() < 16) {
    Entity* dot = w.CreateEntity("Dot" + std::to_string(s->TrajectoryDots.size()), s->TrajectParent);
    dot->AddComponent<SpriteRenderer>()->sprite = "aim_dot";
    s->TrajectoryDots.push_back(dot);
  }
  for (size_t i = 0; i < s->TrajectoryDots.size(); ++i) {
    auto* dr = s->TrajectoryDots[i]->GetComponent<SpriteRenderer>();
    const float k = static_cast<float>(i);
    dr->size = {4.2f - 0.12f * k, 4.2f - 0.12f * k};
    dr->color = Color{0.95f, 0.35f, 0.1f, 1.0f - 0.04f * k};
    dr->sortingOrder = 1;  // under the striker: after the release they gather there out of sight
  }
  // The tracer reads cushions, men and holes, and not the computer's search regions.
  Entity* tracer = w.CreateEntity("Laser", e);
  s->laser = tracer->AddComponent<Laser>();
  s->laser->Mask = LayerBit(kWallLayer) | LayerBit(kPieceLayer) | LayerBit(kHoleLayer);
  return e;
}

}  // namespace GameLevels
}  // namespace carrom
