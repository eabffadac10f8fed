// The play screen: sliders, score panels, backdrops, the foul banner, the profile panels, and
// the 20-second turn timer with the internet watch of a match against the computer.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "match/match_events.h"
#include "platform/ui.h"
#include "screens/game_mode_txt.h"
#include "screens/profile_properties.h"

namespace carrom {

class PlayCanvas : public Component, public MatchEvents {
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

  // Words for what happened: the line under the board, and the reason inside the foul banner.
  Text* Caption = nullptr;
  Text* FoulReason = nullptr;
  float captionSeconds = 2.5f;
  // First-match tips: a panel with a line of help and a button that dismisses it for good.
  Entity* Tips = nullptr;
  Text* TipsTxt = nullptr;
  // The pause panel (its own screen over this one) and the caption of its sound button.
  Entity* PausePanel = nullptr;
  Text* SoundTxt = nullptr;
  // Asked before a match is given up, saying what that costs.
  Entity* LeavePrompt = nullptr;
  Text* LeaveTxt = nullptr;

  void OnEnable() override;
  void OnDisable() override;  // a result replaces the match: no question about leaving it stays
  void Update() override;

  void ShowCaption(const std::string& text);
  // Shows the foul banner (if it is not already up) with the reason under "FOUL".
  void ShowFoulReason(const std::string& reason);
  void ShowPausePanel(bool show);
  void AskToLeave();
  std::string LeaveCost() const;
  // Hides the tips and remembers that they were seen; false if none were showing.
  bool DismissTips();
  int tipStep() const { return tipStep_; }  // -1 none, 0 placing, 1 aiming
  bool captionShown() const;

  // What the rules decided: the foul banner says what went back and what is owed.
  void OnPocket(int, const rules::MatchRules&) override {}
  void OnDecision(const rules::Decision& d, const rules::MatchRules& now) override;

  void SetTurn(bool UserMine);
  Task SetTurnFillBar(ComponentHandle<Image> FillBar, float Amount);
  // How long a turn of this side lasts offline, in seconds.
  float TurnSeconds(bool mine) const;
  void SetTurnOnlineForReal(int phId);
  Task SetTurnFillBarOnline(ComponentHandle<Image> FillBar, bool turnmine, float Amount);

  // Advances the bar's look one step after a fill change; true on a time-out.
  bool UpdateBarLook(Image& FillBar) const;
  bool turnIsMine() const { return turnMine_; }

 private:
  Widget* CaptionBand() const;
  void WatchMatch();
  void WatchTips();
  std::string SideName(bool mine, bool possessive) const;
  bool turnMine_ = true;
  float captionLeft_ = 0;
  int tipStep_ = -1;
  float tipSlider_ = 0;
  // What the match looked like last frame, to tell what has just happened.
  struct Seen {
    bool playerFouled = false, aiFouled = false, foul = false;
    bool queenPlayerIn = false, queenAiIn = false, queenMine = false, queenOther = false;
    int black = 0, white = 0;
  } seen_;
};

}  // namespace carrom
