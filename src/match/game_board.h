// The board of a match: spawn points and the computer's search areas.
#pragma once
#include <string>
#include <vector>

#include "platform/entity.h"
#include "platform/types.h"

namespace carrom {

class FinderScript;

// One prioritised area of the computer's target search: trigger regions examined in order.
struct AllAreas {
  std::string Name;                      // for whoever lays the board out
  PriorityFinder Priority = PriorityFinder::Low;  // likewise; the search uses the area's index
  std::vector<FinderScript*> Triggerareas;
};

class GameBoard : public Component {
 public:
  Transform* PlayerSpawner = nullptr;
  Transform* AISpawner = nullptr;
  Transform* PuckSpawner = nullptr;
  std::vector<AllAreas> Areas;  // Max1 .. Low: entry i is the area of priority i
  FinderScript* FinderSc = nullptr;  // the region the last FindInThisArea returned
  std::vector<Transform*> OnlineSpawners;  // by seat position, so at least three

  // FD = the region of area `Finder` that holds a target, or null (also for a value outside 0..6).
  void FindInThisArea(PriorityFinder Finder, FinderScript*& FD);
  // The first occupied region of area `Index` when it holds a target; null otherwise.
  FinderScript* ReturnFilled(int Index) const;
  // Whether the region holds a piece the computer may shoot at under the current rules.
  bool ContainsTeam(const FinderScript* SC) const;
};

}  // namespace carrom
