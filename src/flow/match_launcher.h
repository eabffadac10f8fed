// Starting a match: the rules and the city, against the computer, on one device or online, and
// again: play again (resumed by the next level load), the local rematch, and the restart.
#pragma once

namespace carrom {

class UIM;

class MatchLauncher {
 public:
  explicit MatchLauncher(UIM& ui) : ui_(ui) {}

  void SetOffline();
  void SetGameMode(int GMode);
  void SetCityMode(int CT);
  void SetGameModeProperties();
  void PlayGame();
  void PlayGameOnline();
  void PlayAgainWork();
  void PlayAgain();
  void ClearPlayAgain();
  void Restart();
  void PlayTwoPlayers();
  void Rematch();
  // A rematch asked for before the level load starts now.
  void TakeUpRematch();

 private:
  UIM& ui_;
};

}  // namespace carrom
