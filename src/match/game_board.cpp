/*
 * Finds the computer's targets: a priority selects one of the board's areas, and FinderScript
 * picks the region there under the current mode, or Carrom without a host.
 */
#include "match/game_board.h"

#include "ai/finder_script.h"
#include "match/match_host.h"
#include "platform/world.h"

namespace carrom {

namespace {
GameMode CurrentMode(World& w) { return MatchHost::Of(w) ? MatchHost::Of(w)->Mode() : GameMode::Carrom; }
}  // namespace

void GameBoard::FindInThisArea(PriorityFinder Finder, FinderScript*& FD) {
  // Cleared first, so a priority outside the range cannot return an earlier search's region.
  FinderSc = nullptr;
  const int i = static_cast<int>(Finder);
  if (i >= 0 && i <= 6) FinderSc = ReturnFilled(i);
  FD = FinderSc;
}

FinderScript* GameBoard::ReturnFilled(int Index) const {
  return FinderScript::FirstFilled(Areas.at(static_cast<size_t>(Index)), CurrentMode(world()), TypeOfTeam::White);
}

bool GameBoard::ContainsTeam(const FinderScript* SC) const {
  return FinderScript::HoldsTarget(SC, CurrentMode(world()), TypeOfTeam::White);
}

}  // namespace carrom
