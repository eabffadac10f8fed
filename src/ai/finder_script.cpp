/*
 * Finds which colliders lie in a region of the board and whether a wanted piece is among them. A
 * physics step just marks the region and refreshes the group's shared snapshot; the overlap test
 * waits until Found is asked, and its answer is kept for that step.
 */
#include "ai/finder_script.h"

#include "match/piece.h"
#include "platform/world.h"

namespace carrom {

namespace {
bool SameFilter(const ContactFilter2D& a, const ContactFilter2D& b) {
  return a.useLayerMask == b.useLayerMask && a.layerMask == b.layerMask && a.useTriggers == b.useTriggers;
}
}  // namespace

void FinderScript::FixedUpdate() {
  const double now = world().time().fixedTime;
  // A region whose filter differs from its group's keeps a snapshot of its own.
  if (!Group || (Group->takenAt >= 0 && !SameFilter(Group->filter, Filter))) Group = std::make_shared<OverlapSnapshot>();
  // The first region of the group in this step takes it for all of them.
  if (Group->takenAt != now) {
    world().physics().TakeSnapshot(Filter, *Group);
    Group->takenAt = now;
  }
  steppedAt_ = now;
}

void FinderScript::OnDisable() {
  allfound.clear();
  steppedAt_ = answeredAt_ = -1;
}

const std::vector<Collider2D*>& FinderScript::Found() const {
  // The previous list is returned when this step was already answered, or when the group's
  // snapshot is from another step than this region's.
  if (steppedAt_ < 0 || !Group || Group->takenAt != steppedAt_ || answeredAt_ == steppedAt_) return allfound;
  answeredAt_ = steppedAt_;
  if (MyCollider && isActiveAndEnabled()) world().physics().OverlapCollider(*MyCollider, *Group, allfound);
  else allfound.clear();
  return allfound;
}

Piece* FinderScript::PieceOf(const Collider2D* c) { return c ? c->entity().GetComponent<Piece>() : nullptr; }

// Free style allows any piece; otherwise it must be the team's colour or the queen.
bool FinderScript::IsTarget(const Piece* p, GameMode mode, TypeOfTeam team) {
  if (!p) return false;
  if (mode == GameMode::FreeStyle) return true;
  return p->color == team || p->color == TypeOfTeam::Queen;
}

bool FinderScript::HoldsTarget(const FinderScript* region, GameMode mode, TypeOfTeam team) {
  if (!region || region->Found().empty()) return false;
  if (mode == GameMode::FreeStyle) return true;
  for (const Collider2D* c : region->Found())
    if (IsTarget(PieceOf(c), mode, team)) return true;
  return false;
}

// The first region holding anything decides for the whole area: if it has no target, the result is
// null and later regions are not tried.
FinderScript* FinderScript::FirstFilled(const AllAreas& area, GameMode mode, TypeOfTeam team) {
  for (FinderScript* region : area.Triggerareas) {
    if (!region || region->Found().empty()) continue;
    return HoldsTarget(region, mode, team) ? region : nullptr;
  }
  return nullptr;
}

}  // namespace carrom
