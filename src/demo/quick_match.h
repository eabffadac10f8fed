// Shortcuts for trying the game's match straight away (the game's --quick-match and
// --auto-player options).
#pragma once
#include "platform/entity.h"

namespace carrom {

// Launches a match against the computer as the city screen would, once the game level has started.
class QuickMatch : public Component {
 public:
  void Start() override;
};

// Keeps an automatic player on the player's side, also after the reload that ends each match.
class KeepAutoPlayer : public Component {
 public:
  int sitOut = 0;  // AutoPlayer::SitOutShot of each player it makes
  void Update() override;
};

}  // namespace carrom
