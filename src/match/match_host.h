// What the actors ask of the game around them: which match is played, its sounds, the play
// screen that the board and the strikers drive, the equipped puck set, and what follows a
// decided match. The flow controller implements it and sets it on its world; in a world
// without one (a bare test) the actors play an offline Carrom match with no screens.
#pragma once
#include <vector>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/types.h"

namespace carrom {

class MatchEvents;
class Slider;
class World;

// The named sounds of the game, configured by the level.
struct AudioDifferent {
  AudioSource* CoinReward = nullptr;
  AudioSource* CoinPut = nullptr;
  AudioSource* FindingPlayers = nullptr;
  AudioSource* FoundPlayer = nullptr;
  std::vector<AudioSource*> Breakshots;
  AudioSource* Fouls = nullptr;
  AudioSource* QueenCoverSuccess = nullptr;
  AudioSource* QueenCoverFail = nullptr;
  AudioSource* OnlyQueen = nullptr;
  AudioSource* BtnClick = nullptr;
  AudioSource* LostGame = nullptr;
  AudioSource* SuccessGame = nullptr;
  AudioSource* CoinTeamIncrease = nullptr;
};

// Plays a configured sound if there is one.
inline void PlaySound(AudioSource* s) {
  if (s) s->Play();
}

class MatchHost {
 public:
  virtual ~MatchHost() = default;

  // The match set up or played.
  virtual GameMode Mode() const = 0;
  virtual bool OnlineMatch() const = 0;
  virtual bool OfflineTwoPlayer() const = 0;
  virtual AudioDifferent& Sounds() = 0;

  // The play screen; the sliders are null where it has none. Panel 0 is this device's player.
  virtual MatchEvents* PlayEvents() = 0;  // what the play screen makes of the rules' decisions
  virtual Slider* PlayerSlider() = 0;
  virtual Slider* OpponentSlider() = 0;
  virtual void ShowBoardBackdrop(const Sprite& board) = 0;
  virtual void ShowScoreCount(int panel, int value) = 0;  // Carrom: pieces pocketed
  virtual void ShowScoreTxt(int panel, int value) = 0;    // FreeStyle: points
  virtual void ShowOwed(int panel, int men) = 0;          // men the side owes as penalty
  virtual void ShowTeamSprite(int panel, const Sprite& piece) = 0;
  virtual void SwapTeamSprites() = 0;
  virtual void ShowQueenHeld(bool mine, bool other) = 0;  // shows the marks that are true
  virtual void ShowTurn(bool mine) = 0;
  virtual void ShowFoulBanner() = 0;

  // The puck set equipped in the store, and a set's sprite (empty when there is none).
  virtual int EquippedPuckSet() const = 0;
  virtual Sprite PuckSetSprite(int index) const = 0;

  // A decided match: the prize is paid, a refused save is told, and the result screen follows.
  virtual void PayPrize() = 0;
  virtual void ShowOutcomeNotSaved() = 0;
  virtual void ShowResult(GameState state, float waitSeconds) = 0;

  // The host of a world's match, or null.
  static MatchHost* Of(World& w);
  static void Set(World& w, MatchHost* host);
};

}  // namespace carrom
