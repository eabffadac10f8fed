// The computer's turn as a small state machine: Start -> Find -> Move -> Scale -> Shoot.
// Tick runs every physics step, ManualUpdate every 0.07 seconds; a transition made in Tick
// or OnStateEnter takes effect at once. Each entry into a state makes a new object.
#pragma once
#include "ai/kd_tree.h"
#include "platform/math.h"
#include "platform/physics.h"

namespace carrom {

class AiStriker;
class FinderScript;
class Piece;

class State {
 public:
  explicit State(AiStriker* ai) : Ai(ai) {}
  virtual ~State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  virtual void Tick() = 0;
  virtual void ManualUpdate() = 0;
  virtual void OnStateEnter() {}
  virtual void OnStateExit() {}
  // The class name; the striker's entity is named after it.
  virtual const char* Name() const = 0;

  AiStriker* Ai;
};

// Glides to a random point of the baseline for WaitTimer seconds.
class Start : public State {
 public:
  using State::State;
  float WaitTimer = 1;  // seconds here, and the glide speed in units per second
  Vec3 RandomPos;
  float timer = 0;
  void Tick() override;
  void ManualUpdate() override {}
  void OnStateEnter() override;
  const char* Name() const override { return "Start"; }
};

// Chooses the target (the planner's, or by the board's areas) and moves on as soon as there is one.
class Find : public State {
 public:
  using State::State;
  int CurrentIndex = 0;
  KdTree<Collider2D> KDT{false};
  FinderScript* FindC = nullptr;
  void Tick() override;
  void ManualUpdate() override {}
  void OnStateEnter() override;
  const char* Name() const override { return "Find"; }
  void FindIt();
  Piece* FindClosest();
  void TakePlan();  // the planner's man
};

// Glides over the pieces to the target's x.
class Move : public State {
 public:
  using State::State;
  Vec3 TargetPos;
  float movetime = 1;  // units per second
  void Tick() override;
  void ManualUpdate() override {}
  void OnStateEnter() override;
  void OnStateExit() override;
  const char* Name() const override { return "Move"; }
};

// Turns to the target and grows the power display, then pauses before the shot.
class Scale : public State {
 public:
  using State::State;
  Vec3 CDir;
  float WaitTimer = 1;
  float timer = 0;
  float Rot = 0;  // degrees about z
  float distanceval = 30;
  bool ShouldGoforShot = false;
  void Tick() override;
  void ManualUpdate() override;
  void OnStateEnter() override;
  void OnStateExit() override;
  const char* Name() const override { return "Scale"; }
};

// Shoots on entry; rolls out until the turn ends.
class Shoot : public State {
 public:
  using State::State;
  void Tick() override;
  void ManualUpdate() override {}
  void OnStateEnter() override;
  const char* Name() const override { return "Shoot"; }
};

}  // namespace carrom
