// The computer's shot planner. Candidate shots come from the pot geometry of the board seen
// from every free spot of the baseline; the likeliest are played out in a scratch table built
// by the match board's own builders in a physics world of its own, and the rules model judges
// each outcome. The work is cut into slices so that a turn's thinking spreads over frames.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/math.h"
#include "platform/types.h"
#include "rules/match_rules.h"

namespace carrom {

class World;
class Entity;
class Rigidbody2D;
class Random;

// How well one difficulty level plays.
struct AiSkill {
  float aimSigma = 0;      // degrees: the spread of the shot around the line it chose
  float powerError = 0;    // the relative spread of its power
  int budget = 1;          // shots it may play out in the scratch table per turn
  float maxCut = 45;       // degrees: the thinnest cut it considers
  bool cushions = false;   // sees the striker's bank off a side cushion and a man's bank into a hole
  bool kisses = false;     // sees a man driven onto another that then drops
  bool safety = false;     // weighs what a shot leaves the opponent; without a good pot it plays safe
  bool breaks = false;     // without pots enough, tries soft shots at its own men; else it has no plan
};

// The table's bodies, made by the same builders as the match's board and pieces.
struct TableSetup {
  std::function<void(World&, Entity*)> cushionsAndHoles;  // under the given entity
  std::function<void(Entity*, TypeOfTeam)> pieceBody;     // a man's or the queen's body and collider
  std::function<void(Entity*)> strikerBody;               // the computer's striker's
  bool ready() const { return cushionsAndHoles && pieceBody && strikerBody; }
};

// The flat geometry the candidates are found on.
struct TableGeometry {
  std::vector<Vec2> pockets;
  float holeRadius = 0.26f;
  float surface = 4.25f;        // the playing surface spans +-this
  float pieceRadius = 0.175f;
  float strikerRadius = 0.195f;
  float baselineY = 3.4375f;    // the shooter's baseline
  float baselineHalf = 2.7f;    // the striker's x stays within +-this
  float spotStep = 0.1f;        // spacing of the spots tried along the baseline
};

struct Disc {
  Vec2 at;
  int number = -1;  // the rules' piece number
  // A man struck earlier in the match may still spin at rest, and then its rolling drag keeps
  // the growth it had: it runs out much sooner when struck again.
  float drag = 0;
  float spin = 0;  // degrees per second
  bool hit = false;
};

namespace PotGeometry {
// Where the striker's centre stands when it touches the man at the point that sends it to `pocket`.
Vec2 Ghost(Vec2 man, Vec2 pocket, float touch);
// Degrees between the striker's way to the ghost point and the man's way to the pocket.
float Cut(Vec2 from, Vec2 ghost, Vec2 man, Vec2 pocket);
// Whether a disc of radius r can travel from a to b without touching any of `others` (radius
// `otherRadius`), leaving out the ones numbered `skipA` and `skipB`.
bool Clear(Vec2 a, Vec2 b, float r, const std::vector<Disc>& others, float otherRadius, int skipA, int skipB);
}  // namespace PotGeometry

struct ShotCandidate {
  enum class Kind : uint8_t { Direct, Cushion, Bank, Safety, Kiss };
  Kind kind = Kind::Direct;
  float x = 0;       // the baseline spot
  Vec2 dir;          // unit direction of the striker's shot
  int piece = -1;    // the man aimed at
  int pocket = -1;   // index into the pockets; -1 for a safety
  float cut = 0;     // degrees
  float ease = 0;    // higher: likelier to drop
  int via = -1;      // a kiss: the man struck first, which drives `piece` on
};

// Pots from the spots of the shooter's baseline at y = geometry.baselineY: for each man it may
// pocket and each pocket, the clear spot with the smallest cut (at most one per man and pocket
// and kind), best first.
std::vector<ShotCandidate> FindPots(const TableGeometry& g, const std::vector<Disc>& men,
                                    const std::function<bool(int)>& mayPocket, const AiSkill& skill);
// A baseline spot where the striker stands clear of every man.
bool SpotFree(const TableGeometry& g, const std::vector<Disc>& men, float x);

// A scratch table: the match's table in a physics world of its own, stepped as the match steps it.
class ScratchTable {
 public:
  ScratchTable(const TableSetup& setup, float fixedDeltaTime);
  ~ScratchTable();
  ScratchTable(const ScratchTable&) = delete;
  ScratchTable& operator=(const ScratchTable&) = delete;

  struct Outcome {
    std::vector<int> fell;      // piece numbers in the order they dropped
    bool strikerFell = false;
    std::vector<Disc> after;    // the men left on the board
    int steps = 0;
  };
  Outcome Play(const std::vector<Disc>& men, Vec2 strikerAt, Vec2 impulse);
  const std::vector<Vec2>& pockets() const { return pockets_; }
  float holeRadius() const { return holeRadius_; }

 private:
  std::unique_ptr<World> world_;
  std::array<Entity*, rules::kPieces> men_{};
  Entity* striker_ = nullptr;
  std::vector<Vec2> pockets_;
  float holeRadius_ = 0;
  float dt_;
};

struct PlannedShot {
  ShotCandidate shot;
  float power = 1;  // of the full impulse
  float score = 0;
  bool keeps = false;  // in the scratch table the rules kept the turn for it
};

// The rules model's verdict on one outcome, from the shooter's side.
float ScoreOutcome(const rules::MatchRules& before, int side, const ScratchTable::Outcome& o, int opponentPots,
                   bool weighLeave, rules::Decision* decision = nullptr);

class ShotPlanner {
 public:
  // `table` builds the scratch table on first need; `maxImpulse` is the full-power impulse.
  ShotPlanner(TableSetup table, TableGeometry geometry, float maxImpulse, float fixedDeltaTime);
  ~ShotPlanner();

  // A new turn: the men on the board, the rules as they stand, the side to move.
  void Begin(std::vector<Disc> men, const rules::MatchRules& rules, int side, const AiSkill& skill);
  // Plays out up to `shots` more candidates; true when the turn's thinking is over.
  bool Advance(int shots);
  bool done() const { return queue_.empty() || simulated_ >= skill_.budget; }
  // The best shot found, or null when nothing was worth playing.
  const PlannedShot* chosen() const { return found_ ? &best_ : nullptr; }
  // The turn's figures.
  int simulated() const { return simulated_; }
  double cpuSeconds() const { return cpu_; }
  double longestSlice() const { return longest_; }  // seconds: the longest single Begin or Advance
  bool directPotSeen() const { return directSeen_; }  // a clear straight-line pot was on

  const TableGeometry& geometry() const { return geometry_; }
  // Candidates on the current board (exposed for the checks of the geometry).
  const std::vector<ShotCandidate>& candidates() const { return candidates_; }

 private:
  struct Trial {
    ShotCandidate shot;
    float power;
  };
  // The opponent's clear straight pots from its own baseline on a board.
  std::vector<ShotCandidate> OpponentPotList(const std::vector<Disc>& men) const;
  int OpponentPots(const std::vector<Disc>& men) const;
  TableSetup setup_;
  TableGeometry geometry_;
  float maxImpulse_;
  float dt_;
  std::unique_ptr<ScratchTable> table_;
  std::vector<Disc> men_;
  rules::MatchRules rules_;
  int side_ = 1;
  AiSkill skill_;
  std::vector<ShotCandidate> candidates_;
  std::vector<Trial> queue_;  // back first
  int simulated_ = 0;
  double cpu_ = 0;
  double longest_ = 0;
  bool directSeen_ = false;
  bool found_ = false;
  PlannedShot best_;
};

// A draw from the standard normal distribution.
float Gaussian(Random& random);

}  // namespace carrom
