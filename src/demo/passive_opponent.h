// Keeps the computer's striker idle: it glides nowhere, searches nothing and never shoots, so
// its turn bar runs out and hands the turn back. For trying the player's side on its own
// (the game's --passive option, tests). Make it before the match so it acts before the
// computer's first step.
#pragma once
#include "ai/ai_striker.h"
#include "match/spawn_manager.h"

namespace carrom {

class PassiveOpponent : public Component {
 public:
  void FixedUpdate() override { Idle(); }
  void Update() override { Idle(); }

 private:
  static void Idle() {
    SpawnManager* sm = SpawnManager::instance;
    AiStriker* ai = sm ? sm->AI : nullptr;
    if (!ai || !ai->currentState) return;
    ai->SetState(nullptr);
    ai->CancelInvoke("CallManualUpdate");
  }
};

}  // namespace carrom
