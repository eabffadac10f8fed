// Rooms and lobby. Without a room service a play-again request only says that there is none
// to rejoin.
#pragma once
#include "platform/log.h"
#include "platform/ui.h"

namespace carrom {

class LobbyManager : public Component {
 public:
  virtual ~LobbyManager() = default;
  virtual void PlayAgain() { Log::Warning("Lobby: no room service to rejoin"); }
};

}  // namespace carrom
