// The online lobby as the flow controller hands over to it; the online layer's lobby manager
// is the one the game level builds.
#pragma once
#include "platform/entity.h"

namespace carrom {

class LobbyScreen : public Component {
 public:
  // Back in the room after an online match, for the next one.
  virtual void PlayAgain() = 0;
  // The back key and the back button: out of the room to the join panel, from there home.
  virtual void OnBackKey() = 0;
};

}  // namespace carrom
