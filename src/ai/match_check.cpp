/*
 * Plays whole automated matches in a headless world and tests the match state against the rules as
 * it goes. CheckMatch builds the world, starts the match through BeginDemoMatch and steps the app
 * until the result is finished or time runs out. Whenever the match manager's ShotsSettled
 * changes, it calls BrokenRule, which recounts the pieces from their own state and compares that
 * with the manager's running counts. Failures gather in a MatchCheck, which Line turns into text.
 */
#include "ai/match_check.h"

#include <cmath>

#include "ai/ai_striker.h"
#include "flow/game_store.h"
#include "levels/game_levels.h"
#include "match/piece.h"
#include "match/pucks_properties.h"
#include "match/spawn_manager.h"
#include "platform/headless_app.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {
constexpr float kSurface = 4.25f;  // the playing surface inside the cushions, +-
constexpr size_t kKeptMessages = 5;

// The queen is worth 0 here because her 50 points depend on a cover, not on being pocketed, and
// are added separately.
int Value(TypeOfTeam t) { return t == TypeOfTeam::Black ? 10 : t == TypeOfTeam::White ? 20 : 0; }
}  // namespace

// Returns at the first failure, so later rules go untested in that call. A missing puck set or
// queen counts as a failure too.
std::string BrokenRule(const SpawnManager& sm, GameMode mode, float tolerance) {
  const PucksProperties* pp = sm.CurrentPuckParent;
  if (!pp || !pp->Queen) return "no puck set";
  std::vector<const Piece*> on;
  on.reserve(19);
  int blackOff = 0, whiteOff = 0, points[2] = {0, 0};
  auto visit = [&](const Piece* p) {
    if (!p) return;
    if (p->Sinking()) return;
    if (p->Pocketed()) {
      (p->color == TypeOfTeam::Black ? blackOff : whiteOff) += p->color == TypeOfTeam::Queen ? 0 : 1;
      // The test also guards the index: a man with any other PocketedBy is off the board but
      // scores for neither side.
      if (p->PocketedBy == 0 || p->PocketedBy == 1) points[p->PocketedBy] += Value(p->color);
    } else {
      on.push_back(p);
    }
  };
  for (const Piece* p : pp->BlackTeam) visit(p);
  for (const Piece* p : pp->WhiteTeam) visit(p);
  // Must come before the counts are compared: visit skips sinking pieces, so the totals would be
  // short while one is still dropping.
  if (sm.AnySinking()) return "a piece is still sinking";
  const bool playerCovered = sm.Player && sm.Player->QueenScored;
  const bool otherCovered = sm.AI && sm.AI->QueenScored;
  if (mode == GameMode::Carrom) {
    if (sm.BlackTeamCount != blackOff)
      return "black count " + std::to_string(sm.BlackTeamCount) + ", black men off the board " + std::to_string(blackOff);
    if (sm.WhiteTeamCount != whiteOff)
      return "white count " + std::to_string(sm.WhiteTeamCount) + ", white men off the board " + std::to_string(whiteOff);
  } else {
    // Two black men, one white and a covered queen give 2 * 10 + 20 + 50 = 90.
    const int mine = points[0] + (playerCovered ? 50 : 0), other = points[1] + (otherCovered ? 50 : 0);
    if (sm.BlackTeamCount != mine)
      return "player's points " + std::to_string(sm.BlackTeamCount) + ", pocketed " + std::to_string(mine);
    if (sm.WhiteTeamCount != other)
      return "other side's points " + std::to_string(sm.WhiteTeamCount) + ", pocketed " + std::to_string(other);
  }
  const Piece* q = pp->Queen;
  const bool onBoard = !q->Pocketed();
  const bool pending = sm.QueenPlayerIn || sm.QueenAiIn;
  const bool covered = playerCovered || otherCovered;
  // The three flags add up as 0 or 1 each, so a queen in no state (0) fails just like one in two
  // states (2).
  if (onBoard + pending + covered != 1)
    return std::string("queen: on the board ") + (onBoard ? "yes" : "no") + ", pending " + (pending ? "yes" : "no") +
           ", covered " + (covered ? "yes" : "no");
  if (onBoard) on.push_back(q);
  for (size_t i = 0; i < on.size(); ++i) {
    const Vec2 a = on[i]->transform().position().xy();
    // Tests the centre only, so a piece's rim may reach past the limit.
    if (std::fabs(a.x) > kSurface || std::fabs(a.y) > kSurface) return on[i]->entity().name() + " is off the board";
    const float ra = on[i]->MyCollider ? on[i]->MyCollider->worldRadius() : 0.175f;
    for (size_t j = i + 1; j < on.size(); ++j) {
      const float rb = on[j]->MyCollider ? on[j]->MyCollider->worldRadius() : 0.175f;
      const float d = Distance(a, on[j]->transform().position().xy());
      // With two radii of 0.175 and a tolerance of 0.02, centres 0.34 apart pass and 0.32 apart
      // are reported, as an overlap of about 0.03.
      if (d < ra + rb - tolerance)
        return on[i]->entity().name() + " and " + on[j]->entity().name() + " overlap by " + std::to_string(ra + rb - d);
    }
  }
  return {};
}

std::string MatchCheck::Line() const {
  std::string s = "seed " + std::to_string(seed) + " " + (mode == GameMode::FreeStyle ? "FreeStyle" : "Carrom") +
                  " difficulty " + std::to_string(difficulty) + ": " + result.Line() + ", " + std::to_string(shots) +
                  " shots";
  // The total can exceed the messages listed below it, since only the first kKeptMessages are
  // kept.
  if (brokenCount) s += ", " + std::to_string(brokenCount) + " broken";
  for (const std::string& b : broken) s += "\n  " + b;
  return s;
}

AutoPlayer* BeginDemoMatch(World& world, GameMode mode, int difficulty) {
  world.LoadLevelNow(GameLevels::kGameLevel);
  AutoPlayer* player = Demo::Prepare(world, mode);
  world.Frame(HeadlessApp::kFrame);  // the computer's first turn comes later
  GameStore(world).SetInt("Difficulty", difficulty);
  return player;
}

MatchCheck CheckMatch(uint64_t seed, GameMode mode, int difficulty) {
  MatchCheck c;
  c.seed = seed;
  c.mode = mode;
  c.difficulty = difficulty;
  HeadlessOptions options;
  options.seed = seed;
  options.inMemoryStore = true;
  HeadlessApp app(options);
  World& world = app.world();
  RegisterGameLevels(world);
  AutoPlayer* player = BeginDemoMatch(world, mode, difficulty);
  SpawnManager* sm = SpawnManager::instance;
  if (!sm) {
    c.broken.push_back("no match manager");
    c.brokenCount = 1;
    return c;
  }
  auto check = [&](const std::string& when) {
    const std::string b = BrokenRule(*sm, mode);
    if (b.empty()) return;
    ++c.brokenCount;
    if (c.broken.size() < kKeptMessages) c.broken.push_back(when + ": " + b);
  };
  // Starting from the current value keeps anything settled before the loop from counting as a
  // shot.
  int settled = sm->ShotsSettled;
  for (;;) {
    app.Step();
    if (sm->ShotsSettled != settled) {
      settled = sm->ShotsSettled;
      ++c.shots;
      check("shot " + std::to_string(c.shots));
    }
    c.result = Demo::Read(world, player);
    // A match stopped by the time limit stays unfinished, so ok() is false even with no rule
    // broken.
    if (c.result.finished() || c.result.simulated > Demo::kMaxSeconds) break;
  }
  if (c.result.finished()) {
    // The deciding shot: its last pieces finish sinking, and nothing after it counts.
    app.RunUntil([sm] { return !sm->AnySinking(); }, 2);
    // Pieces still sinking after that wait are reported here as a broken rule.
    check("at the end");
  }
  return c;
}

}  // namespace carrom
