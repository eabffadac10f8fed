// One side's score panel on the play screen.
#pragma once
#include "platform/ui.h"

namespace carrom {

class GameModeTxt : public Component {
 public:
  Text* ScoreTxt = nullptr;        // FreeStyle points
  Entity* CarromParent = nullptr;  // shown in a Carrom match
  Entity* FreeStyleParent = nullptr;
  Image* TeamImg = nullptr;        // the side's piece sprite
  Text* ScoreCount = nullptr;      // Carrom: pieces of the side's colour pocketed
};

}  // namespace carrom
