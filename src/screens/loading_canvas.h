// The opponent-search screen: a staged search, the found opponent, the prize pot and the
// entry fee, then the hand-over to the play screen. The opponent is the computer striker
// already on the board.
#pragma once
#include <cstdint>

#include "platform/ui.h"

namespace carrom {

class NumberTextAnimation;

class LoadingCanvas : public Component {
 public:
  static constexpr float kSearchSeconds = 2;

  Text* CoinTxt = nullptr;  // the prize pot
  Text* UserNameMine = nullptr;
  Text* UserNameOther = nullptr;
  Image* UserMine = nullptr;
  Image* UserOther = nullptr;
  Image* LevelBG = nullptr;
  Entity* BackBtn = nullptr;
  Animation* FindingPL = nullptr;
  Animation* AiAppear = nullptr;
  TaskHandle AIF;
  bool CanOverride = true;
  NumberTextAnimation* TweenMain = nullptr;
  int32_t IndexOtherPL = 0;
  Text* StatusTxt = nullptr;  // what the search is doing
  Text* FeeTxt = nullptr;     // the entry fee about to be charged

  void OnEnable() override;
  Task AiFound(float Time);
  void CheckConnection();
  void AssignValues();
  Task CoinDrops();
  void Back();

  // -1 while the internet check runs, then 1 connected or 0 not.
  int connection() const { return connection_; }
  bool feeCharged() const { return feeCharged_; }

 private:
  Task ChargeWhenConnected();
  int connection_ = -1;
  bool feeCharged_ = false;
};

}  // namespace carrom
