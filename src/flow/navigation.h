// Moving between the screens: the hand-over from one to the next, the result screens after a
// match, leaving them (with an interstitial when one is due), the device's back key, and the
// pause.
#pragma once
#include <functional>
#include <vector>

#include "platform/scheduler.h"
#include "platform/types.h"

namespace carrom {

class UIM;
class Entity;
class Canvas;

class Navigation {
 public:
  explicit Navigation(UIM& ui) : ui_(ui) {}

  static void MakeTF(Entity* ThisObject);  // shows a hidden screen, hides a shown one
  static void CallToOffCanvas(Entity* Main, Entity* One, Entity* Two, Entity* Three);
  void CanvasOnOffOnConditions(GameState GState, float WaitTime);
  Task CallSuccessCanvas(float WaitTime);
  Task CallGameOverCanvas(float WaitTime);
  Task DisableWithWait(Entity* GG, float time);
  void LeaveResult(std::function<void()> go, bool rematch = false);
  void PauseGame();
  void ResumeGame();
  bool paused() const { return paused_; }
  // The device's back key: the screen or prompt on top answers (closes, goes back, pauses).
  void OnBackKey();
  // The back key, and the pause when the app loses the focus during a match (every frame).
  void Update();

 private:
  void BackOn(Entity& screen);
  UIM& ui_;
  bool paused_ = false;
  bool leavingResult_ = false;
  std::vector<Canvas*> canvases_;  // reused by the back key
};

}  // namespace carrom
