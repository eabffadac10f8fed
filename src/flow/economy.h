// The player's coins as the flow controller moves them: the daily reward, the prize of a won
// paid match, and what the player is told when the store refuses a change. Each grant is one
// store transaction with what it goes with.
#pragma once
#include <cstdint>

namespace carrom {

class UIM;

class Economy {
 public:
  explicit Economy(UIM& ui) : ui_(ui) {}

  // The daily reward: the coins and the next reward time are stored together when granted;
  // the header's count only shows them.
  void GrabDailyReward();
  bool AssignValues();
  void PayPrize();
  void ShowSaveFailure();
  void ShowOutcomeNotSaved();
  // The daily reward button: its caption and its call while a reward waits (every frame).
  void Update();

 private:
  void StopDailyRewardAnimation();
  UIM& ui_;
  int32_t dailyReward_ = 0;
  bool prizeDecided_ = false;
};

}  // namespace carrom
