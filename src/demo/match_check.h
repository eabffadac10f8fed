// Whole matches against the computer, or of two people on one device, played by the AutoPlayer
// (both sides of the latter), with the rules checked after every shot: the counts against the pieces off the board, the queen's whereabouts and pieces
// lying on each other. For the tests (a few seeds) and for long sweeps on demand.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/auto_player.h"
#include "platform/math.h"
#include "rules/match_rules.h"

namespace carrom {

class SpawnManager;

struct MatchCheck {
  uint64_t seed = 1;
  GameMode mode = GameMode::Carrom;
  int difficulty = 0;  // the stored DifficultyLevel the computer plays at
  bool twoPlayers = false;  // two people on one device, no computer
  DemoResult result;
  int shots = 0;  // settled shots, each checked
  std::vector<std::string> broken;  // "shot 12: ...", the first few
  int brokenCount = 0;
  bool finished() const { return result.finished(); }
  bool ok() const { return finished() && brokenCount == 0; }
  // "seed 4 Carrom difficulty 1: Win Carrom 9 4 turns 57, 31 shots" ("two players" for the
  // difficulty in a match of two).
  std::string Line() const;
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
// match launched), then the computer's difficulty. `twoPlayers`: a match of two people on this
// device instead, the automatic player playing both.
AutoPlayer* BeginDemoMatch(World& world, GameMode mode, int difficulty, bool twoPlayers = false);

// Follows a running match from the outside. What it sees on the board each frame (a shot
// starting, a piece dropping (by its pocket number) or coming back, a striker dropping into a
// hole (by the match's count of them), the board
// settling, a turn passing without a shot) goes into a rules model of its own, and after each of
// these the game must agree with that model: the pieces put back, the counts and points, the
// queen, the turn and the strikers, the end and its winner. A piece dropping between shots is
// reported too.
class RulesWatch {
 public:
  RulesWatch(const SpawnManager& sm, GameMode mode);
  // After every frame: the differences seen in it, each one line.
  std::vector<std::string> Observe();
  const rules::MatchRules& model() const { return model_; }

 private:
  void Compare(const rules::Decision& d, std::vector<int> returned, std::vector<std::string>& out) const;
  const SpawnManager& sm_;
  rules::MatchRules model_;
  std::array<bool, rules::kPieces> on_{};
  std::array<int, rules::kPieces> pocketOrder_{};
  bool turnActive_ = false;
  int strikerFalls_ = 0;
  int settled_ = 0;
};

// Plays one whole match in a fresh headless world.
MatchCheck CheckMatch(uint64_t seed, GameMode mode, int difficulty, bool twoPlayers = false);

}  // namespace carrom
