// Pointer and back-key input. The window (or a test) feeds screen positions; the world
// dispatches them once per frame: a press goes to the top-most widget first, otherwise to the
// nearest collider under the pointer, which then gets a drag every frame while held and the
// release, wherever the pointer is by then.
#pragma once
#include <functional>
#include <vector>

#include "platform/entity.h"
#include "platform/math.h"

namespace carrom {

enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
  Vec2 screenPosition;  // pixels, origin top-left, y down
  Vec2 worldPosition;   // through the main camera
  Entity* target = nullptr;
};

class Input {
 public:
  explicit Input(World& world) : world_(world) {}

  // Feeding (window, tests, automation). Queued until the next frame's dispatch.
  void PointerDown(Vec2 screen) { queue_.push_back({PointerPhase::Down, screen}); }
  void PointerMove(Vec2 screen) { queue_.push_back({PointerPhase::Move, screen}); }
  void PointerUp(Vec2 screen) { queue_.push_back({PointerPhase::Up, screen}); }
  void PointerDownWorld(Vec2 world);
  void PointerMoveWorld(Vec2 world);
  void PointerUpWorld(Vec2 world);
  void Back() { backQueued_ = true; }
  void FocusLost() { focusLostQueued_ = true; }  // the window went to the background

  // Reading, valid for the current frame.
  bool pointerHeld() const { return held_; }
  bool pointerDownThisFrame() const { return downThisFrame_; }
  bool pointerUpThisFrame() const { return upThisFrame_; }
  Vec2 pointerScreen() const { return screen_; }
  Vec2 pointerWorld() const;
  bool backDown() const { return backThisFrame_; }
  bool focusLostThisFrame() const { return focusLostThisFrame_; }
  Entity* pressedEntity() const { return pressed_.Get(); }
  bool pressCapturedByUi() const { return uiCaptured_; }

  // Set by the widget layer: returns true when a widget takes the pointer at this position.
  std::function<bool(PointerPhase, Vec2 screen)> uiRouter;
  // Set by the game: an entity that takes a press at this screen point ahead of the widgets and
  // colliders (a control within a finger's reach of the point), or null to route as usual.
  std::function<Entity*(Vec2 screen)> reach;

  // Called by the world at the start of each frame.
  void Dispatch();
  // Drops any press in progress (level load).
  void Reset();

 private:
  struct Sample {
    PointerPhase phase;
    Vec2 screen;
  };
  void Send(Entity* e, PointerPhase phase, Vec2 screen);
  World& world_;
  std::vector<Sample> queue_;
  std::vector<Sample> batch_;
  EntityHandle pressed_;
  Vec2 screen_;
  bool held_ = false;
  bool uiCaptured_ = false;
  bool downThisFrame_ = false;
  bool upThisFrame_ = false;
  bool backQueued_ = false;
  bool backThisFrame_ = false;
  bool focusLostQueued_ = false;
  bool focusLostThisFrame_ = false;
};

}  // namespace carrom
