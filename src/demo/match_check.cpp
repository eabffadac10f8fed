/*
 * Plays a seeded match in a headless app and checks it in two ways. BrokenRule judges a single
 * board at rest, comparing the match's counts with the pieces themselves, while RulesWatch turns
 * the changes since the last frame into events for its own rules model and compares the game with
 * that model. CheckMatch begins the match, steps the app, observes after each step and calls
 * BrokenRule when the count of settled shots has moved. The watch must be built before a piece
 * drops, because its model starts from a fresh match, and must then observe frame by frame.
 */
#include "demo/match_check.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_striker.h"
#include "game/game_store.h"
#include "game/store_keys.h"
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
constexpr float kCushionSlack = 0.01f;  // a man resting on a cushion presses into it this little

// The queen is worth 0 here because her 50 points belong to the side that covered her, not to the
// one that pocketed her; BrokenRule adds them separately.
int Value(TypeOfTeam t) { return t == TypeOfTeam::Black ? 10 : t == TypeOfTeam::White ? 20 : 0; }
}  // namespace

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
      // Without this test a PocketedBy other than 0 or 1 would index outside points; such a man
      // counts as off the board but scores for neither side.
      if (p->PocketedBy == 0 || p->PocketedBy == 1) points[p->PocketedBy] += Value(p->color);
    } else {
      on.push_back(p);
    }
  };
  for (const Piece* p : pp->BlackTeam) visit(p);
  for (const Piece* p : pp->WhiteTeam) visit(p);
  // visit leaves sinking pieces out of both the tallies and the list, so the counts below can be
  // compared only once nothing is sinking.
  if (sm.AnySinking()) return "a piece is still sinking";
  const bool playerCovered = sm.Player && sm.Player->QueenScored;
  const bool otherCovered = sm.AI && sm.AI->QueenScored;
  if (mode == GameMode::Carrom) {
    if (sm.BlackTeamCount != blackOff)
      return "black count " + std::to_string(sm.BlackTeamCount) + ", black men off the board " + std::to_string(blackOff);
    if (sm.WhiteTeamCount != whiteOff)
      return "white count " + std::to_string(sm.WhiteTeamCount) + ", white men off the board " + std::to_string(whiteOff);
  } else {
    // For example, a side that pocketed three black men and two white ones and covered the queen
    // must show 3 * 10 + 2 * 20 + 50 = 120.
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
  // The three flags add up as 0 or 1 each. A queen put back while still marked pending gives 2,
  // and one that is off the board with neither side holding her gives 0; both are reported.
  if (onBoard + pending + covered != 1)
    return std::string("queen: on the board ") + (onBoard ? "yes" : "no") + ", pending " + (pending ? "yes" : "no") +
           ", covered " + (covered ? "yes" : "no");
  if (onBoard) on.push_back(q);
  for (size_t i = 0; i < on.size(); ++i) {
    const Vec2 a = on[i]->transform().position().xy();
    // On the board means inside the cushions, the man's own radius included.
    const float ra = on[i]->MyCollider ? on[i]->MyCollider->worldRadius() : 0.175f;
    // With a radius of 0.175 the limit for a centre is 4.25 + 0.01 - 0.175 = 4.085 on either axis,
    // so a man at x = 4.08 passes and one at 4.09 is reported.
    if (std::fabs(a.x) + ra > kSurface + kCushionSlack || std::fabs(a.y) + ra > kSurface + kCushionSlack)
      return on[i]->entity().name() + " is off the board";
    for (size_t j = i + 1; j < on.size(); ++j) {
      const float rb = on[j]->MyCollider ? on[j]->MyCollider->worldRadius() : 0.175f;
      const float d = Distance(a, on[j]->transform().position().xy());
      // Two men of radius 0.175 touch at a distance of 0.35. With the default tolerance of 0.02
      // they are reported only when their centres are closer than 0.33.
      if (d < ra + rb - tolerance)
        return on[i]->entity().name() + " and " + on[j]->entity().name() + " overlap by " + std::to_string(ra + rb - d);
    }
  }
  return {};
}

// Takes the present pocket numbers, fall count and settled count as the baseline, so that only
// later changes count as events. turnActive_ stays false, so a turn already active at the first
// Observe is taken as a shot starting. The match manager is held by reference and must outlive the
// watch.
RulesWatch::RulesWatch(const SpawnManager& sm, GameMode mode)
    : sm_(sm),
      model_({.mode = mode == GameMode::FreeStyle ? rules::Mode::FreeStyle : rules::Mode::Carrom,
              .winPoints = SpawnManager::kFreeStyleOfflineWin,
              .firstToMove = sm.TurnMine ? 0 : 1}),
      settled_(sm.ShotsSettled) {
  for (int n = 0; n < rules::kPieces; ++n) {
    on_[n] = sm.PieceAt(n) && !sm.PieceAt(n)->Pocketed();
    pocketOrder_[n] = sm.PieceAt(n) ? sm.PieceAt(n)->PocketOrder : 0;
  }
  strikerFalls_ = sm.StrikerFalls;
}

namespace {
const Entity* StrikerOf(const SpawnManager& sm, int side) {
  if (side == 0) return sm.Player ? &sm.Player->entity() : nullptr;
  return sm.AI ? &sm.AI->entity() : nullptr;
}

// The string holds only the bracket before the first number, so the size test puts spaces between
// numbers and none in front: 3 and 7 give "[3 7]".
std::string List(const std::vector<int>& v) {
  std::string s = "[";
  for (int n : v) s += (s.size() > 1 ? " " : "") + std::to_string(n);
  return s + "]";
}
}  // namespace

// The order matters: the shot's start, the drops and the striker's fall go into the model before
// it is asked for a decision, because all of them can show up in the same frame as the settling.
std::vector<std::string> RulesWatch::Observe() {
  std::vector<std::string> out;
  if (sm_.TurnActive && !turnActive_ && !model_.inShot()) {
    model_.ShotStarted();
  }
  turnActive_ = sm_.TurnActive;
  std::vector<int> returned;
  bool fell = false;
  for (int n = 0; n < rules::kPieces; ++n) {
    const Piece* p = sm_.PieceAt(n);
    if (!p) continue;
    // A piece's pocket number changes with each drop: one that dropped and came back within a
    // frame is still seen.
    if (p->PocketOrder != pocketOrder_[n]) {
      pocketOrder_[n] = p->PocketOrder;
      if (!model_.inShot() && !model_.decided()) out.push_back(p->entity().name() + " dropped between shots");
      // The |= still calls PieceFell when fell is already true; a short-circuiting || would hide
      // the second drop of a frame from the model.
      fell |= model_.PieceFell(n);
      // Marking the piece as off makes one that is already back count as returned below, and keeps
      // a proper drop from being reported as having left without a hole.
      on_[n] = false;
    }
    const bool on = !p->Pocketed();
    if (on_[n] && !on) out.push_back(p->entity().name() + " left the board without dropping into a hole");
    if (!on_[n] && on) returned.push_back(n);
    on_[n] = on;
  }
  if (sm_.StrikerFalls != strikerFalls_) {
    strikerFalls_ = sm_.StrikerFalls;
    if (model_.inShot()) model_.StrikerFell();
    else out.push_back("a striker dropped between shots");
  }
  const bool settled = sm_.ShotsSettled != settled_;
  // In the frame that settles the shot this comparison waits for Compare, since the model has not
  // yet made its decision and its scores may still change.
  if (fell && !settled && (sm_.BlackTeamCount != model_.score(0) || sm_.WhiteTeamCount != model_.score(1)))
    out.push_back("after a pocket the counts are " + std::to_string(sm_.BlackTeamCount) + " " +
                  std::to_string(sm_.WhiteTeamCount) + ", the rules have " + model_.Describe());
  if (settled) {
    settled_ = sm_.ShotsSettled;
    // A turn that passes without a shot shows only as a disagreement about who is to move: the
    // model still says side 0 while TurnMine is already false, or the reverse. The settled case
    // has to come first, because there the turn may change through the shot itself.
    Compare(model_.Settled(), returned, out);
  } else if (!model_.inShot() && !model_.decided() && sm_.TurnMine != (model_.toMove() == 0)) {
    Compare(model_.TimedOut(), returned, out);
  } else if (!returned.empty()) {
    out.push_back("pieces came back with nothing decided: " + List(returned));
  }
  return out;
}

// Expects a model that has already taken decision d, since scores, queen and winner are read from
// its state afterwards. The lists of returned pieces are sorted because their order carries no
// meaning.
void RulesWatch::Compare(const rules::Decision& d, std::vector<int> returned, std::vector<std::string>& out) const {
  std::vector<int> back = d.back;
  std::sort(back.begin(), back.end());
  std::sort(returned.begin(), returned.end());
  if (back != returned) out.push_back("pieces back " + List(returned) + ", the rules give " + List(back));
  const std::string rules = " (rules: " + model_.Describe() + ")";
  if (sm_.BlackTeamCount != model_.score(0) || sm_.WhiteTeamCount != model_.score(1))
    out.push_back("counts " + std::to_string(sm_.BlackTeamCount) + " " + std::to_string(sm_.WhiteTeamCount) + rules);
  const bool pending = model_.queen() == rules::Queen::Pending, covered = model_.queen() == rules::Queen::Covered;
  const int qs = model_.queenSide();
  // At most one of the four flags may be set. A queen pending for side 0, for instance, requires
  // QueenPlayerIn alone, with QueenAiIn and both QueenScored flags false.
  if (sm_.QueenPlayerIn != (pending && qs == 0) || sm_.QueenAiIn != (pending && qs == 1) ||
      (sm_.Player && sm_.Player->QueenScored != (covered && qs == 0)) || (sm_.AI && sm_.AI->QueenScored != (covered && qs == 1)))
    out.push_back("the queen differs" + rules);
  for (int n = 0; n < rules::kPieces; ++n)
    if (on_[n] != model_.OnBoard(n)) out.push_back(sm_.PieceAt(n)->entity().name() + (on_[n] ? " is on the board" : " is off the board") + rules);
  // State is seen from side 0, so a win for side 1 must show as Loss. Once the match is decided
  // nobody is to move, and the turn and striker checks below are left out.
  if (model_.decided()) {
    const GameState want = model_.winner() == 0 ? GameState::Win : GameState::Loss;
    if (sm_.State != want) out.push_back(std::string("the match is not decided as the rules decide it") + rules);
    return;
  }
  if (sm_.State != GameState::Play) out.push_back(std::string("the match ended before the rules say so") + rules);
  if (sm_.TurnMine != (d.toMove == 0)) out.push_back(std::string("the turn went to the wrong side (") + d.why + ")" + rules);
  const Entity *mine = StrikerOf(sm_, 0), *other = StrikerOf(sm_, 1);
  // Exactly one striker may be active, that of the side to move; the check is skipped when either
  // side has no striker object.
  if (mine && other && (mine->activeSelf() != sm_.TurnMine || other->activeSelf() == sm_.TurnMine))
    out.push_back("the striker of the side to move is not the one in play");
}

std::string MatchCheck::Line() const {
  std::string s = "seed " + std::to_string(seed) + " " + (mode == GameMode::FreeStyle ? "FreeStyle" : "Carrom") +
                  (twoPlayers ? " two players" : " difficulty " + std::to_string(difficulty)) + ": " + result.Line() + ", " + std::to_string(shots) +
                  " shots";
  // This number can be larger than the count of lines that follow, as only the first five messages
  // are kept.
  if (brokenCount) s += ", " + std::to_string(brokenCount) + " broken";
  for (const std::string& b : broken) s += "\n  " + b;
  return s;
}

AutoPlayer* BeginDemoMatch(World& world, GameMode mode, int difficulty, bool twoPlayers) {
  world.LoadLevelNow(GameLevels::kGameLevel);
  AutoPlayer* player = Demo::Prepare(world, mode, twoPlayers);
  world.Frame(HeadlessApp::kFrame);  // the computer's first turn comes later
  GameStore(world).SetInt(keys::kDifficulty, difficulty);
  return player;
}

MatchCheck CheckMatch(uint64_t seed, GameMode mode, int difficulty, bool twoPlayers) {
  MatchCheck c;
  c.seed = seed;
  c.mode = mode;
  c.difficulty = difficulty;
  c.twoPlayers = twoPlayers;
  HeadlessOptions options;
  options.seed = seed;
  options.inMemoryStore = true;
  HeadlessApp app(options);
  World& world = app.world();
  RegisterGameLevels(world);
  AutoPlayer* player = BeginDemoMatch(world, mode, difficulty, twoPlayers);
  SpawnManager* sm = SpawnManager::instance;
  if (!sm) {
    c.broken.push_back("no match manager");
    c.brokenCount = 1;
    return c;
  }
  // An empty string means that nothing is broken, so BrokenRule's answer can be passed on
  // directly. Every difference is counted, even when its text is no longer kept.
  auto report = [&](const std::string& when, const std::string& b) {
    if (b.empty()) return;
    ++c.brokenCount;
    if (c.broken.size() < kKeptMessages) c.broken.push_back(when + ": " + b);
  };
  auto check = [&](const std::string& when) { report(when, BrokenRule(*sm, mode)); };
  RulesWatch watch(*sm, mode);
  int settled = sm->ShotsSettled;
  for (;;) {
    app.Step();
    // The shot under way is not in c.shots yet, hence the + 1. With two shots settled, differences
    // are labelled "shot 3", and the board check after the increment below uses the same label.
    for (const std::string& d : watch.Observe()) report("shot " + std::to_string(c.shots + 1), d);
    if (sm->ShotsSettled != settled) {
      settled = sm->ShotsSettled;
      ++c.shots;
      check("shot " + std::to_string(c.shots));
    }
    c.result = Demo::Read(world, player);
    // A match that reaches the time limit adds no message, but its result stays unfinished and so
    // ok() is false.
    if (c.result.finished() || c.result.simulated > Demo::kMaxSeconds) break;
  }
  if (c.result.finished()) {
    // The deciding shot: its last pieces finish sinking, and nothing after it counts.
    app.RunUntil([&] {
      // Observing inside the condition lets the watch go on following the board during the wait.
      // If a piece is still sinking when the wait ends, the last check reports it.
      for (const std::string& d : watch.Observe()) report("at the end", d);
      return !sm->AnySinking();
    }, 2);
    check("at the end");
  }
  return c;
}

}  // namespace carrom
