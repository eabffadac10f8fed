// One trigger region of the computer's search areas: the piece colliders that overlap it.
//
// What a reader sees is what an overlap query run in the region's last physics step would have
// found, but the query itself runs only when the region is read (Found). In each step the
// region's group takes one snapshot of the pieces (their shapes and poses), and Found answers
// from it. Regions laid out together share a group: they must follow one another in component
// order, with nothing in between that could move a piece during the step.
#pragma once
#include <memory>
#include <vector>

#include "match/game_board.h"
#include "platform/physics.h"
#include "platform/types.h"

namespace carrom {

class Piece;

class FinderScript : public Component {
 public:
  Collider2D* MyCollider = nullptr;  // the region's shape
  ContactFilter2D Filter;            // must admit pieces' colliders only
  // Overlapping at the last physics step; read it through Found, which fills it on demand.
  mutable std::vector<Collider2D*> allfound;
  // Shared by the regions of one layout; a region without one makes its own.
  std::shared_ptr<OverlapSnapshot> Group;

  // The colliders that overlapped the region and passed Filter in its last physics step.
  const std::vector<Collider2D*>& Found() const;
  void FixedUpdate() override;  // takes the group's snapshot, once per step
  void OnDisable() override;

  // The piece behind a collider found by a region (every collider it admits has one).
  static Piece* PieceOf(const Collider2D* c);
  // Whether a side of colour `team` may shoot at this piece: in Carrom its own men and the
  // queen, in FreeStyle anything.
  static bool IsTarget(const Piece* p, GameMode mode, TypeOfTeam team);
  // The region is occupied and holds a target for that side.
  static bool HoldsTarget(const FinderScript* region, GameMode mode, TypeOfTeam team);
  // The area's first occupied region when it holds a target; later regions are not looked at.
  static FinderScript* FirstFilled(const AllAreas& area, GameMode mode, TypeOfTeam team);

 private:
  double steppedAt_ = -1;             // physics time of this region's last step; -1 none since enabled
  mutable double answeredAt_ = -1;    // the snapshot allfound was answered from
};

}  // namespace carrom
