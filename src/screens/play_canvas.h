// The play screen: sliders, score panels, backdrops, the foul banner and the profile panels.
#pragma once
#include <array>
#include <vector>

#include "platform/ui.h"
#include "screens/game_mode_txt.h"
#include "screens/profile_properties.h"

namespace carrom {

class PlayCanvas : public Component {
 public:
  static constexpr float kTurnSeconds = 20;

  Slider* CarromSlider = nullptr;
  Slider* CarromSlider1 = nullptr;
  std::array<GameModeTxt*, 2> AllGameM{};
  std::vector<Entity*> CityImg;  // one per CityType
  Image* CurrentBG = nullptr;
  Entity* Foul = nullptr;        // has an Animation
  carrom::ProfileProperties* ProfileProperties = nullptr;
  std::array<Sprite, 3> Signs;
  std::array<Sprite, 2> OfflineImgs;
  float timerLimit = 3;
  float timer = 0;

  // Which side's bar runs; the ticking timer belongs to the play screen's own behaviour.
  void SetTurn(bool UserMine);
  bool turnIsMine() const { return turnMine_; }

 private:
  bool turnMine_ = true;
};

}  // namespace carrom
