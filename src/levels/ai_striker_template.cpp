#include "levels/level_parts.h"


namespace carrom {
namespace GameLevels {

Entity* BuildAiStriker(World& w) {
  Entity* e = w.CreateEntity(kAiStriker);
  e->transform().SetLocalPosition({0, kBaseline, 1});
  auto* s = e->AddComponent<AiStriker>();
  Entity* trajectParent = nullptr;
  StrikerParts(w, e, s, s->PowerCircle, trajectParent);
  return e;
}

}  // namespace GameLevels
}  // namespace carrom
