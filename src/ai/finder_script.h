// One trigger region of the computer's search areas: it keeps, every physics step, the piece
// colliders that overlap it.
#pragma once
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
  std::vector<Collider2D*> allfound;  // overlapping at the last physics step

  void FixedUpdate() override;
  void OnDisable() override { allfound.clear(); }

  // The piece behind a collider found by a region (every collider it admits has one).
  static Piece* PieceOf(const Collider2D* c);
  // Whether a side of colour `team` may shoot at this piece: in Carrom its own men and the
  // queen, in FreeStyle anything.
  static bool IsTarget(const Piece* p, GameMode mode, TypeOfTeam team);
  // The region is occupied and holds a target for that side.
  static bool HoldsTarget(const FinderScript* region, GameMode mode, TypeOfTeam team);
  // The area's first occupied region when it holds a target; later regions are not looked at.
  static FinderScript* FirstFilled(const AllAreas& area, GameMode mode, TypeOfTeam team);
};

}  // namespace carrom
