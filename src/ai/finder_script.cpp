#include "ai/finder_script.h"

#include "match/piece.h"
#include "platform/world.h"

namespace carrom {

void FinderScript::FixedUpdate() {
  if (!MyCollider) {
    allfound.clear();
    return;
  }
  world().physics().OverlapCollider(*MyCollider, Filter, allfound);
}

Piece* FinderScript::PieceOf(const Collider2D* c) { return c ? c->entity().GetComponent<Piece>() : nullptr; }

bool FinderScript::IsTarget(const Piece* p, GameMode mode, TypeOfTeam team) {
  if (!p) return false;
  if (mode == GameMode::FreeStyle) return true;
  return p->color == team || p->color == TypeOfTeam::Queen;
}

bool FinderScript::HoldsTarget(const FinderScript* region, GameMode mode, TypeOfTeam team) {
  if (!region || region->allfound.empty()) return false;
  if (mode == GameMode::FreeStyle) return true;
  for (const Collider2D* c : region->allfound)
    if (IsTarget(PieceOf(c), mode, team)) return true;
  return false;
}

FinderScript* FinderScript::FirstFilled(const AllAreas& area, GameMode mode, TypeOfTeam team) {
  for (FinderScript* region : area.Triggerareas) {
    if (!region || region->allfound.empty()) continue;
    return HoldsTarget(region, mode, team) ? region : nullptr;
  }
  return nullptr;
}

}  // namespace carrom
