/*
 * Turns queued pointer samples into press, drag and release hooks on the components of one entity.
 * Dispatch takes the samples in arrival order, and a press settles who owns the pointer until the
 * release: the entity from reach, then the widget router, then the collider physics picks.
 * pressed_ and uiCaptured_ carry that choice from frame to frame. The per-frame flags are
 * rewritten by Dispatch, so readers must run after it.
 */
#include "platform/input.h"

#include "platform/physics.h"
#include "platform/world.h"

namespace carrom {

namespace {
// Without a main camera the coordinates pass through unchanged, as in pointerWorld. The conversion
// happens when the sample is queued, with the camera as it stands then.
Vec2 ToScreen(World& w, Vec2 world) {
  Camera* cam = w.mainCamera();
  return cam ? cam->WorldToScreen(world) : world;
}
}  // namespace

void Input::PointerDownWorld(Vec2 world) { PointerDown(ToScreen(world_, world)); }
void Input::PointerMoveWorld(Vec2 world) { PointerMove(ToScreen(world_, world)); }
void Input::PointerUpWorld(Vec2 world) { PointerUp(ToScreen(world_, world)); }

Vec2 Input::pointerWorld() const {
  Camera* cam = world_.mainCamera();
  return cam ? cam->ScreenToWorld(screen_) : screen_;
}

void Input::Reset() {
  queue_.clear();
  pressed_ = {};
  held_ = false;
  uiCaptured_ = false;
}

void Input::Send(Entity* e, PointerPhase phase, Vec2 screen) {
  PointerEvent ev{screen, pointerWorld(), e};
  // Copy: a hook may add components to the entity.
  std::vector<Component*> targets;
  targets.reserve(e->components().size());
  for (auto& c : e->components()) targets.push_back(c.get());
  for (Component* c : targets) {
    if (!pressed_.Get() && phase != PointerPhase::Down) break;  // destroyed meanwhile
    if (!c->isActiveAndEnabled()) continue;
    switch (phase) {
      case PointerPhase::Down: c->OnPointerDown(ev); break;
      case PointerPhase::Move: c->OnPointerDrag(ev); break;
      case PointerPhase::Up: c->OnPointerUp(ev); break;
    }
  }
}

void Input::Dispatch() {
  downThisFrame_ = upThisFrame_ = false;
  backThisFrame_ = backQueued_;
  backQueued_ = false;
  focusLostThisFrame_ = focusLostQueued_;
  focusLostQueued_ = false;
  // After the swap, a hook that feeds input adds to queue_ for the next frame and cannot disturb
  // the loop over batch_.
  batch_.swap(queue_);
  queue_.clear();
  // A release suppresses the drag at the end even when a new press follows it: Up then Down in one
  // batch leaves held_ true, but the first drag comes next frame.
  bool releasedThisFrame = false;
  for (const Sample& s : batch_) {
    screen_ = s.screen;
    switch (s.phase) {
      case PointerPhase::Down: {
        if (held_) break;  // a second press without a release is ignored
        held_ = true;
        downThisFrame_ = true;
        pressed_ = {};
        if (Entity* e = reach ? reach(s.screen) : nullptr) {
          uiCaptured_ = false;
          pressed_ = e->handle();
          Send(e, PointerPhase::Down, s.screen);
          break;
        }
        uiCaptured_ = uiRouter && uiRouter(PointerPhase::Down, s.screen);
        if (!uiCaptured_) {
          // screen_ was set from this sample above, so pointerWorld() is the point of this press.
          if (Entity* e = world_.physics().PickPointer(pointerWorld())) {
            pressed_ = e->handle();
            Send(e, PointerPhase::Down, s.screen);
          }
        }
        break;
      }
      case PointerPhase::Move:
        if (held_ && uiCaptured_ && uiRouter) uiRouter(PointerPhase::Move, s.screen);
        break;
      case PointerPhase::Up: {
        if (!held_) break;  // a stray release
        held_ = false;
        upThisFrame_ = true;
        releasedThisFrame = true;
        if (uiCaptured_) {
          if (uiRouter) uiRouter(PointerPhase::Up, s.screen);
        } else if (Entity* e = pressed_.Get()) {
          Send(e, PointerPhase::Up, s.screen);
        }
        uiCaptured_ = false;
        pressed_ = {};
        break;
      }
    }
  }
  batch_.clear();
  // While held, the pressed collider hears a drag every frame, moved or not.
  if (held_ && !releasedThisFrame && !uiCaptured_)
    if (Entity* e = pressed_.Get()) Send(e, PointerPhase::Move, screen_);
}

}  // namespace carrom
