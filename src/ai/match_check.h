// Whole matches against the computer, played by the AutoPlayer, with the rules checked after
// every shot: the counts against the pieces off the board, the queen's whereabouts and pieces
// lying on each other. For the tests (a few seeds) and for long sweeps on demand.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ai/auto_player.h"

namespace carrom {

class SpawnManager;

struct MatchCheck {
  uint64_t seed = 1;
  GameMode mode = GameMode::Carrom;
  int difficulty = 0;  // the stored DifficultyLevel the computer plays at
  DemoResult result;
  int shots = 0;  // settled shots, each checked
  std::vector<std::string> broken;  // "shot 12: ...", the first few
  int brokenCount = 0;
  bool finished() const { return result.finished(); }
  bool ok() const { return finished() && brokenCount == 0; }
  std::string Line() const;  // "seed 4 Carrom difficulty 1: Win Carrom 9 4 turns 57, 31 shots"
};

// The rules that hold whenever the board is at rest between shots; the first one broken, or "".
//  - Carrom: each colour's count equals its men off the board;
//  - FreeStyle: each side's points equal the values of the men it pocketed that are still off
//    the board, plus 50 for a queen it covered;
//  - the queen is on the board, pending a cover or covered: exactly one of them;
//  - no piece is still sinking, every piece lies on the playing surface, and no two overlap by
//    more than `tolerance` units.
std::string BrokenRule(const SpawnManager& sm, GameMode mode, float tolerance = 0.02f);

// The one way a seeded demo match begins, in the check and in the demo alike (so that a seed
// the check reports can be watched): in a world made with the seed and its game levels
// registered, the game level, the automatic player, one frame (the profile is made and the
// match launched), then the computer's difficulty.
AutoPlayer* BeginDemoMatch(World& world, GameMode mode, int difficulty);

// Plays one whole match in a fresh headless world.
MatchCheck CheckMatch(uint64_t seed, GameMode mode, int difficulty);

}  // namespace carrom
