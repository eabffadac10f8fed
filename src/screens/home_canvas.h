// The home screen: the rule-set buttons only while the internet answers, and the exit prompt
// on the back key.
#pragma once
#include "platform/ui.h"

namespace carrom {

class UIM;

class HomeCanvas : public Component {
 public:
  UIM* UI = nullptr;
  Entity* Carrom = nullptr;     // the Carrom rule-set button
  Entity* Freestyle = nullptr;  // the FreeStyle rule-set button
  Entity* ExitGame = nullptr;   // the exit prompt

  // The menu's buttons, for wiring.
  Button* PlayComputerBtn = nullptr;
  Button* TwoPlayersBtn = nullptr;
  Button* OnlineBtn = nullptr;
  Button* StoreBtn = nullptr;

  void OnEnable() override;
  void Update() override;

 private:
  void CheckInternet();
  bool checkPending_ = false;
};

}  // namespace carrom
