// A puck set: the queen and nine men of each colour, the children of a puck-set template.
#pragma once
#include <array>

#include "match/piece.h"

namespace carrom {

class PucksProperties : public Component {
 public:
  Piece* Queen = nullptr;
  std::array<Piece*, 9> BlackTeam{};
  std::array<Piece*, 9> WhiteTeam{};

  // Colours one team with a sprite and registers its bodies (and the queen's) for the rest test.
  void AssignTeamTexture(bool isPlayer, int index);
};

}  // namespace carrom
