// The home screen; its buttons and menus are wired by the level.
#pragma once
#include "platform/ui.h"

namespace carrom {

class HomeCanvas : public Component {
 public:
  Button* PlayComputerBtn = nullptr;
  Button* TwoPlayersBtn = nullptr;
  Button* OnlineBtn = nullptr;
  Button* StoreBtn = nullptr;
};

}  // namespace carrom
