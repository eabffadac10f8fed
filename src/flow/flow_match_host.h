// The flow controller as the actors' host: its mode flags and sounds, its play, loading and
// store screens, and its result hand-over.
#pragma once
#include "match/match_host.h"

namespace carrom {

class UIM;

class FlowMatchHost : public MatchHost {
 public:
  UIM* ui = nullptr;

  GameMode Mode() const override;
  bool OnlineMatch() const override;
  bool OfflineTwoPlayer() const override;
  AudioDifferent& Sounds() override;
  MatchEvents* PlayEvents() override;
  Slider* PlayerSlider() override;
  Slider* OpponentSlider() override;
  void ShowBoardBackdrop(const Sprite& board) override;
  void ShowScoreCount(int panel, int value) override;
  void ShowScoreTxt(int panel, int value) override;
  void ShowOwed(int panel, int men) override;
  void ShowTeamSprite(int panel, const Sprite& piece) override;
  void SwapTeamSprites() override;
  void ShowQueenHeld(bool mine, bool other) override;
  void ShowTurn(bool mine) override;
  void ShowFoulBanner() override;
  int EquippedPuckSet() const override;
  Sprite PuckSetSprite(int index) const override;
  void PayPrize() override;
  void ShowOutcomeNotSaved() override;
  void ShowResult(GameState state, float waitSeconds) override;
};

}  // namespace carrom
