// The game flow controller: the profile, the settings, and the face of its parts that every
// screen uses: the coins (Economy), the screens and the back key (Navigation), the internet
// check (Connectivity), and starting a match (MatchLauncher).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/per_world.h"
#include "flow/all_canvases.h"
#include "flow/connectivity.h"
#include "flow/economy.h"
#include "flow/match_launcher.h"
#include "flow/navigation.h"
#include "platform/types.h"
#include "platform/world.h"

namespace carrom {

class Animation;

class UIM : public Component {
 public:
  static PerWorld<UIM*> Instance;
  static PerWorld<bool> OnlinePlayAgain;
  // Set when a resumed match's fee could not be stored, so the reload does not resume it again.
  static PerWorld<bool> ResumeRefused;

  std::string GameURL;
  AllCanvases AllCanvas;
  UIALL UIPROPERTIES;
  int32_t Coins = 0;
  int32_t City = 0;
  int32_t Mode = 0;  // a GameMode
  bool OfflineGame = false;
  bool OnlineMultiplayeGame = false;
  bool RandomMulti = false;

  // Hooks other subsystems set on the flow controller. They belong to the world, not the
  // process, so they survive level loads and go with the world.
  struct Hooks {
    // Set by the sign-in panel where it is present; empty when not signed in.
    std::function<std::string()> SignInPlayerName;
    // Replaces the internet check's request (tests, the app): called with the callback to answer.
    std::function<void(std::function<void(bool)>)> InternetProbe;
    // Closes the app (the window, or the automation session); installed by the app's main.
    std::function<void()> QuitApp;
    // Vibrates the device for some milliseconds; set only where the platform can.
    std::function<void(int)> Vibrate;
  };
  static Hooks& HooksOf(World& w) { return w.Local<Hooks>(); }
  // What the last internet check answered, for the whole run.
  struct Internet {
    bool checked = false, up = false;
    bool down() const { return checked && !up; }
  };
  static Internet& InternetOf(World& w) { return w.Local<Internet>(); }
  // Interstitials come at most once per this much match time (seconds, counted by the play
  // screen while a match runs); the count lives with the world, across the reloads.
  struct AdPacing {
    double playSeconds = 0;
  };
  static AdPacing& PacingOf(World& w) { return w.Local<AdPacing>(); }
  static constexpr double kInterstitialPlaySeconds = 180;
  std::function<bool()> InRoom;  // online: still in a room
  std::function<void()> LeaveRoom, CleanRoomForPlayAgain;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;  // the daily reward button's refresh

  // The daily reward: the coins and the next reward time are stored together when granted;
  // the header's count only shows them.
  void GrabDailyReward();
  bool AssignValues();

  // The prize of a won paid match, stored the moment the match is decided (with its result when
  // the match rules hold the group open); held in the store when the disk refuses it. PrizePaid
  // is what was won, for the win screen.
  void PayPrize();
  int32_t PrizePaid = 0;
  // After a change the store refused: the balance goes back to the stored one and the player is
  // told why.
  void ShowSaveFailure();
  // After a decided match the store could not save: its result is held and saved later.
  void ShowOutcomeNotSaved();

  void SetOffline();
  void SetGameMode(int GMode);
  void SetCityMode(int CT);
  void SetGameModeProperties();
  void PlayGame();
  void PlayGameOnline();
  void PlayAgainWork();
  void PlayAgain();
  // Forgets a play-again match that has not started, so the next load opens the home screen.
  void ClearPlayAgain();
  void Restart();
  // Leaving a result screen (home, play again, rematch): an interstitial may come first, when
  // one is due; `go` runs once it has closed. Never for a match on one device, nor before an
  // online rematch that a friend waits for.
  void LeaveResult(std::function<void()> go, bool rematch = false);
  void PauseGame();
  void ResumeGame();
  void ExitGame();
  bool paused() const { return navigation_.paused(); }
  // The device's back key: the screen or prompt on top answers (closes, goes back, pauses).
  void OnBackKey();
  // Sound on or off for the whole game, remembered under "SoundOff".
  void SetSoundOn(bool on);
  bool soundOn() const;
  // The background music (on unless "MusicOff" is 1), quiet under the game's sounds; it plays
  // on across the level reloads.
  static constexpr float kMusicVolume = 0.25f;
  void SetMusicOn(bool on);
  bool musicOn() const;
  // Short buzzes on a foul, where the device has them; off when "VibrationOff" is 1.
  bool canVibrate() const;
  void SetVibrationOn(bool on);
  bool vibrationOn() const;
  void Vibrate(int milliseconds);
  // A match on one device, from the home screen's button or a rematch.
  void PlayTwoPlayers();
  // The local two-player result's rematch: the same rules, on a fresh board.
  void Rematch();
  void OpenGameLink();
  void ShowInterstatial() {}
  void ShowRewardedAd() {}
  void BtnClickSound();

  // Screen hand-over.
  static void MakeTF(Entity* ThisObject);
  static void CallToOffCanvas(Entity* Main, Entity* One, Entity* Two, Entity* Three);
  void CanvasOnOffOnConditions(GameState GState, float WaitTime);
  Task CallSuccessCanvas(float WaitTime);
  Task CallGameOverCanvas(float WaitTime);
  Task DisableWithWait(Entity* GG, float time);
  Task CheckInternetConnection(std::function<void(bool)> action);
  void CheckConnections(Animation* TextScale);

  // The parts behind the operations above.
  Economy& economy() { return economy_; }
  Navigation& navigation() { return navigation_; }
  Connectivity& connectivity() { return connectivity_; }
  MatchLauncher& launcher() { return launcher_; }
  static Entity* EntityOf(Component* c) { return c ? &c->entity() : nullptr; }

 private:
  friend class Economy;
  friend class Navigation;
  friend class Connectivity;
  friend class MatchLauncher;
  Economy economy_{*this};
  Navigation navigation_{*this};
  Connectivity connectivity_{*this};
  MatchLauncher launcher_{*this};
  // Makes the first-run profile, or fills in the keys of one that are missing or unreadable.
  void FirstRunProfile();
  void StartMusic();
  std::string profileMended_;  // what FirstRunProfile set anew, for the notice
  void ShowProfileState();
  Entity* HomeE() const;
  Entity* PlayAreaE() const;
  Entity* SuccessE() const;
  Entity* GameOverE() const;
};

}  // namespace carrom
