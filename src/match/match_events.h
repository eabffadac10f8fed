// What the match tells the screens and sounds: presentation implements it and the match
// manager calls it after applying each decision of the rules to the board.
#pragma once
#include "rules/match_rules.h"

namespace carrom {

class MatchEvents {
 public:
  virtual ~MatchEvents() = default;
  // A piece dropped (its number in the rules' numbering) and the counts have moved.
  virtual void OnPocket(int piece, const rules::MatchRules& now) = 0;
  // A shot settled or a turn ran out: the decision, already on the board, and the state it left.
  virtual void OnDecision(const rules::Decision& d, const rules::MatchRules& now) = 0;
};

}  // namespace carrom
