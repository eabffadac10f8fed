#include "levels/level_parts.h"


namespace carrom {
namespace GameLevels {

Entity* BuildPlayerStriker(World& w) {
  Entity* e = w.CreateEntity(kPlayerStriker);
  e->transform().SetLocalPosition({0, -kBaseline, 1});
  auto* s = e->AddComponent<PlayerStriker>();
  StrikerParts(w, e, s, s->powerCircle, s->TrajectParent);
  return e;
}

}  // namespace GameLevels
}  // namespace carrom
