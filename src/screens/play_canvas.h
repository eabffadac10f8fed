// The play screen: sliders, score panels, backdrops, the foul banner, the profile panels, and
// the 20-second turn timer with the internet watch of a match against the computer.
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
  std::array<Sprite, 3> Signs;   // plenty of time, fill at most 0.6, fill at most 0.25
  std::array<Sprite, 2> OfflineImgs;
  float timerLimit = 3;
  float timer = 0;

  void OnEnable() override;
  void Update() override;

  void SetTurn(bool UserMine);
  Task SetTurnFillBar(ComponentHandle<Image> FillBar, float Amount);
  void SetTurnOnlineForReal(int phId);
  Task SetTurnFillBarOnline(ComponentHandle<Image> FillBar, bool turnmine, float Amount);

  // Advances the bar's look one step after a fill change; true on a time-out.
  bool UpdateBarLook(Image& FillBar) const;
  bool turnIsMine() const { return turnMine_; }

 private:
  bool turnMine_ = true;
};

}  // namespace carrom
