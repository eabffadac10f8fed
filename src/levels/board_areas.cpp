#include "levels/level_parts.h"


namespace carrom {
namespace GameLevels {

void BuildBoardAreas(World&, Entity*, GameBoard* gb) {
  gb->Areas.resize(7);  // Max1 .. Low, filled by the computer's search
}

}  // namespace GameLevels
}  // namespace carrom
