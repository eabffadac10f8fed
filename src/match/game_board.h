// The board of a match: spawn points and the computer's search areas.
#pragma once
#include <vector>

#include "platform/entity.h"

namespace carrom {

class FinderScript;

// One prioritised area of the computer's target search; filled by the search itself.
struct AllAreas {
  std::vector<Transform*> Points;
};

class GameBoard : public Component {
 public:
  Transform* PlayerSpawner = nullptr;
  Transform* AISpawner = nullptr;
  Transform* PuckSpawner = nullptr;
  std::vector<AllAreas> Areas;  // Max1 .. Low
  FinderScript* FinderSc = nullptr;
  std::vector<Transform*> OnlineSpawners;  // by seat position, so at least three
};

}  // namespace carrom
