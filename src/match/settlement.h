// After a shot: the rest test, the rules' decision put on the board, and whose turn comes
// next. It works on the match manager's state; online the decision goes to the other device.
#pragma once
#include "platform/scheduler.h"
#include "rules/match_rules.h"

namespace carrom {

class SpawnManager;
class Piece;

class Settlement {
 public:
  explicit Settlement(SpawnManager& match) : m_(match) {}

  // The shot is under way: wait for the board to rest, then decide.
  void CheckIt();
  Task CallCheck();
  // Every registered body is slower than the rest speed (and then stopped dead).
  bool AllAsleep();
  void TurnTimedOut();
  // Puts the decision on the board: pieces back, counts, queen, then the turn or the end.
  void ApplyDecision(const rules::Decision& d);

  bool SinkingUnderWay() const;
  bool AnySinking() const;
  Piece* PieceOverHole() const;
  bool FallenStrikerSinking() const;
  bool DropPieceOverHole();

  bool OtherTurn(int currentIndex, bool Same) const;
  void ChangeTurn();
  void SameTurn(bool Value);

 private:
  void SendDecision(const rules::Decision& d);
  void SetTurnDisplays();
  SpawnManager& m_;
};

}  // namespace carrom
