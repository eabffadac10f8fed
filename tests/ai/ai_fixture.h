// A match against the computer with the board cleared down to the pieces a test places.
#pragma once
#include <initializer_list>
#include <utility>

#include "ai/finder_script.h"
#include "match/game_fixture.h"
#include "match/piece.h"

namespace carrom::testing {

class AiFixture : public GameFixture {
 public:
  explicit AiFixture(GameMode mode = GameMode::Carrom, uint64_t seed = 1) : GameFixture(seed) {
    StartAgainstComputer(mode);
  }

  Piece* Black(int i) { return pucks().BlackTeam[static_cast<size_t>(i)]; }
  Piece* White(int i) { return pucks().WhiteTeam[static_cast<size_t>(i)]; }
  Piece* Queen() { return pucks().Queen; }
  GameBoard& board() { return *sm().GameBoardC; }
  FinderScript* Region(int area, int index) { return board().Areas.at(static_cast<size_t>(area)).Triggerareas.at(static_cast<size_t>(index)); }
  Vec2 CentreOf(int area, int index) { return Region(area, index)->transform().position().xy(); }

  // Only these pieces stay on the board, at these points; the regions see them after a step.
  void OnlyPieces(std::initializer_list<std::pair<Piece*, Vec2>> keep) {
    std::vector<Piece*> all{Queen()};
    for (Piece* p : pucks().BlackTeam) all.push_back(p);
    for (Piece* p : pucks().WhiteTeam) all.push_back(p);
    for (Piece* p : all) p->entity().SetActive(false);
    for (auto& [p, at] : keep) {
      p->entity().SetActive(true);
      p->transform().SetPosition({at, p->transform().position().z});
      p->_rigidbody->SetVelocity({});
    }
    app().RunFor(0.05);
  }
  // Hands the turn to the computer, which starts at Start.
  void ComputersTurn() {
    if (sm().TurnMine) sm().TurnTimedOut();
  }
  AiStriker& ai() { return *sm().AI; }
  // The area search's own shot, as without a scratch table to plan in.
  void WithoutPlanner() { ai().PlannerTable = {}; }
  std::string StateName() { return ai().currentState ? ai().currentState->Name() : ""; }
  // Runs until the computer's state machine reaches the state named, or the limit passes.
  bool RunUntilState(const std::string& name, double limit = 15) {
    return app().RunUntil([&] { return StateName() == name; }, limit);
  }
};

}  // namespace carrom::testing
