/*
 * Finds shots for the computer's turn, plays the likeliest out in a private physics world and
 * keeps the one that scores best under the rules. Begin stores the turn, has FindPots rank
 * candidates by pure geometry and fills a queue of trials, each a shot with a power. Advance then
 * takes trials off that queue a few at a time: ScratchTable::Play runs the physics, ScoreOutcome
 * replays the result on a copy of the rules, and the best score so far stays in best_. Begin must
 * come first in each turn, since Advance works on the men, rules and side it stored. The scratch
 * table is built once and reused, so Play puts every body it uses back in place before a shot.
 */
#include "ai/shot_planner.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>

#include "match/hole_watch.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/world.h"

namespace carrom {

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kSpotSlack = 0.03f;  // between the striker and a man on a placement
constexpr float kRest = 0.2f;        // the settlement's speed of rest
constexpr int kMaxSteps = 900;       // 18 s of play: every shot is long at rest by then
constexpr float kStrikerDragGrowth = 1.0f;  // per second, as the computer's striker rolls out
constexpr float kManDragGrowth = 1.4f;      // per second of a man's movement since its first hit
constexpr float kCushionBounce = 0.8f;      // how much of the speed into a cushion comes back out
// Trials held back from the pots for soft shots when the level plays safe; Begin still leaves the
// pots at least one.
constexpr int kSafetyShots = 3;
constexpr float kKissReach = 2.5f;  // farthest a kiss's first man stands from its touch

// Degrees between two directions, from 0 to 180. A direction of no length gives 180, so it fails
// any sensible limit on the cut. The clamp is needed because rounding can push the cosine just
// past 1, where acos gives NaN.
float Angle(Vec2 a, Vec2 b) {
  const float la = a.Magnitude(), lb = b.Magnitude();
  if (la <= 0 || lb <= 0) return 180;
  return std::acos(Clamp(Vec2::Dot(a, b) / (la * lb), -1.0f, 1.0f)) * kRadToDeg;
}

// Seconds of this thread's CPU where the system counts them, so that other busy programs do
// not swell the figures; else (in the browser, one thread) the wall clock.
double ThinkingClock() {
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(__EMSCRIPTEN__)
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
#endif
  // The zero point is arbitrary, so only the difference between two readings means anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The whole disc of radius r must lie on the square surface, not just its centre.
bool OnSurface(const TableGeometry& g, Vec2 p, float r) {
  return std::fabs(p.x) <= g.surface - r && std::fabs(p.y) <= g.surface - r;
}

// A figure for ranking, not a probability. A straight hit with 3 units of striker's way and 2 of
// man's way gives 1 / 1.4, about 0.71; a 45 degree cut halves that, because the cosine is squared.
float Ease(float cut, float strikerWay, float manWay, ShotCandidate::Kind kind) {
  const float c = std::cos(cut / kRadToDeg);
  const float k = kind == ShotCandidate::Kind::Direct    ? 1.0f
                  : kind == ShotCandidate::Kind::Cushion ? 0.6f
                  : kind == ShotCandidate::Kind::Bank    ? 0.5f
                                                         : 0.4f;
  return k * c * c / (1 + 0.08f * (strikerWay + manWay));
}

// The point beyond a cushion line that a straight aim takes for a bank to `p` off that line:
// mirrored, and moved out by the speed the cushion keeps.
Vec2 Mirror(Vec2 p, int axis, float line) {
  Vec2 m = p;
  // With the line at 4 and p.x at 2 the aim point is 4 + 2 / 0.8 = 6.5. The disc would have gone
  // 2.5 past the line, and at 0.8 of that speed it comes back 2, which is p.x.
  if (axis == 0) m.x = line + (line - p.x) / kCushionBounce;
  else m.y = line + (line - p.y) / kCushionBounce;
  return m;
}

// Where the straight line from a to b crosses the cushion line; false when it does not.
bool Crossing(Vec2 a, Vec2 b, int axis, float line, Vec2& at) {
  const float da = axis == 0 ? a.x : a.y, db = axis == 0 ? b.x : b.y;
  // Both ends on one side, or an end on the line itself, count as no crossing. This also keeps the
  // division below from a zero divisor.
  if ((da - line) * (db - line) >= 0) return false;
  const float t = (line - da) / (db - da);
  at = a + (b - a) * t;
  return true;
}

}  // namespace

namespace PotGeometry {

// Steps back from the man by `touch`, directly away from the pocket. With a man at (0, 0), a
// pocket at (0, -4) and a touch of 0.37 the point is (0, 0.37). A man exactly on the pocket has no
// such direction and gives its own place.
Vec2 Ghost(Vec2 man, Vec2 pocket, float touch) {
  const Vec2 away = man - pocket;
  const float l = away.Magnitude();
  return l > 0 ? man + away * (touch / l) : man;
}

// Zero is a full hit; towards 90 the man is only grazed and takes little of the speed.
float Cut(Vec2 from, Vec2 ghost, Vec2 man, Vec2 pocket) { return Angle(ghost - from, pocket - man); }

bool Clear(Vec2 a, Vec2 b, float r, const std::vector<Disc>& others, float otherRadius, int skipA, int skipB) {
  // Centres exactly this far apart still pass. A disc standing at either end blocks the way too,
  // so callers skip the one that moves and the one it is meant to touch; -1 skips none of the
  // numbered men.
  const float gap = r + otherRadius;
  for (const Disc& d : others) {
    if (d.number == skipA || d.number == skipB) continue;
    if (DistanceToSegment(d.at, a, b) < gap) return false;
  }
  return true;
}

}  // namespace PotGeometry

bool SpotFree(const TableGeometry& g, const std::vector<Disc>& men, float x) {
  // With the default radii a man's centre must be at least 0.175 + 0.195 + 0.03 = 0.4 away.
  const Vec2 s{x, g.baselineY};
  for (const Disc& d : men)
    if (Distance(d.at, s) < g.pieceRadius + g.strikerRadius + kSpotSlack) return false;
  return true;
}

std::vector<ShotCandidate> FindPots(const TableGeometry& g, const std::vector<Disc>& men,
                                    const std::function<bool(int)>& mayPocket, const AiSkill& skill) {
  using PotGeometry::Clear;
  // Distance between the two centres when the striker touches a man.
  const float touch = g.pieceRadius + g.strikerRadius;
  std::vector<float> spots;
  // The small slack keeps rounding in the summed steps from losing the last spot: the default
  // baseline has 55, from -2.7 to 2.7. If men block all of them, no candidate comes out.
  for (float x = -g.baselineHalf; x <= g.baselineHalf + 1e-4f; x += g.spotStep)
    if (SpotFree(g, men, x)) spots.push_back(x);
  std::vector<ShotCandidate> out;
  // The striker's way to the ghost point may not graze the man itself on the way.
  auto strikerWayClear = [&](Vec2 a, Vec2 b, const Disc& man) {
    // The man to be struck is left out here, since the way ends in contact with it; the test below
    // deals with it alone.
    if (!Clear(a, b, g.strikerRadius, men, g.pieceRadius, man.number, -1)) return false;
    const Vec2 ab = b - a;
    const float l = ab.Magnitude();
    if (l < 1e-4f) return false;
    const Vec2 early = b - ab * (std::min(0.05f, l) / l);  // stop just short of the touch
    // At the ghost point the distance equals `touch`, so the full way would pass or fail on
    // rounding. Ending 0.05 early still catches a way that runs through the man to reach its far
    // side.
    return DistanceToSegment(man.at, a, early) >= touch - 1e-3f;
  };
  for (const Disc& man : men) {
    // This limits only which man is to drop; the others still block ways and may serve as the
    // first man of a kiss.
    if (!mayPocket(man.number)) continue;
    for (size_t p = 0; p < g.pockets.size(); ++p) {
      const Vec2 pocket = g.pockets[p];
      // Straight: the man's way to the hole, then the best spot.
      if (Clear(man.at, pocket, g.pieceRadius, men, g.pieceRadius, man.number, -1)) {
        const Vec2 ghost = PotGeometry::Ghost(man.at, pocket, touch);
        if (OnSurface(g, ghost, g.strikerRadius)) {
          ShotCandidate best;
          // Larger than any angle, so the first spot that passes wins. `piece` stays -1 until
          // then, which is how the test after the loop knows that nothing was found.
          best.cut = 1e9f;
          for (float x : spots) {
            const Vec2 s{x, g.baselineY};
            const float cut = PotGeometry::Cut(s, ghost, man.at, pocket);
            // The cheap angle test comes before the walk over all men. On equal cuts the earlier
            // spot, with the smaller x, stays.
            if (cut > skill.maxCut || cut >= best.cut) continue;
            if (!strikerWayClear(s, ghost, man)) continue;
            best = {ShotCandidate::Kind::Direct, x, (ghost - s).Normalized(), man.number, static_cast<int>(p), cut,
                    Ease(cut, Distance(s, ghost), Distance(man.at, pocket), ShotCandidate::Kind::Direct)};
          }
          if (best.piece >= 0) out.push_back(best);
          // The striker off a side cushion to the same ghost point.
          if (skill.cushions) {
            ShotCandidate bank;
            bank.cut = 1e9f;
            for (float side : {-1.0f, 1.0f}) {
              // The striker's centre turns back one radius before the cushion, at 4.25 - 0.195 =
              // 4.055 by default.
              const float line = side * (g.surface - g.strikerRadius);
              const Vec2 aim = Mirror(ghost, 0, line);
              for (float x : spots) {
                const Vec2 s{x, g.baselineY};
                Vec2 b;
                if (!Crossing(s, aim, 0, line, b) || std::fabs(b.y) > g.surface - g.strikerRadius) continue;
                // Measured from the bounce, because that is the direction in which the striker
                // reaches the man.
                const float cut = PotGeometry::Cut(b, ghost, man.at, pocket);
                if (cut > skill.maxCut || cut >= bank.cut) continue;
                // The first leg skips nobody: even the target man must not be touched before the
                // cushion.
                if (!Clear(s, b, g.strikerRadius, men, g.pieceRadius, -1, -1) || !strikerWayClear(b, ghost, man)) continue;
                bank = {ShotCandidate::Kind::Cushion, x, (aim - s).Normalized(), man.number, static_cast<int>(p), cut,
                        Ease(cut, Distance(s, b) + Distance(b, ghost), Distance(man.at, pocket),
                             ShotCandidate::Kind::Cushion)};
              }
            }
            if (bank.piece >= 0) out.push_back(bank);
          }
        }
      }
      // Another man driven onto this one, which it sends into the hole.
      if (skill.kisses && Clear(man.at, pocket, g.pieceRadius, men, g.pieceRadius, man.number, -1)) {
        ShotCandidate kiss;
        // Kisses compete on ease instead of cut, since two cuts matter here; a spot must beat 0 to
        // count.
        kiss.ease = 0;
        const Vec2 meet = PotGeometry::Ghost(man.at, pocket, 2 * g.pieceRadius);  // the first man's centre at the touch
        for (const Disc& first : men) {
          if (first.number == man.number || Distance(first.at, meet) > kKissReach) continue;
          const float second = PotGeometry::Cut(first.at, meet, man.at, pocket);
          if (second > skill.maxCut) continue;
          // The first man is the one moving and the target is the one it should touch, so both are
          // skipped.
          if (!Clear(first.at, meet, g.pieceRadius, men, g.pieceRadius, first.number, man.number)) continue;
          // The first man has to be driven to `meet`, so that point takes the place of the pocket.
          const Vec2 ghost = PotGeometry::Ghost(first.at, meet, touch);
          if (!OnSurface(g, ghost, g.strikerRadius)) continue;
          for (float x : spots) {
            const Vec2 s{x, g.baselineY};
            const float cut = PotGeometry::Cut(s, ghost, first.at, meet);
            if (cut > skill.maxCut) continue;
            // The worse cut goes into Ease squared and the milder one counts once more as a plain
            // cosine. Cuts of 40 and 20 give 0.4 * 0.587 * 0.940, about 0.22 before the distances
            // reduce it.
            const float ease = Ease(std::max(cut, second), Distance(s, ghost), Distance(first.at, meet) + Distance(man.at, pocket),
                                    ShotCandidate::Kind::Kiss) *
                               std::cos(std::min(cut, second) / kRadToDeg);
            if (ease <= kiss.ease || !strikerWayClear(s, ghost, first)) continue;
            // `piece` is the man meant to drop and `via` the one struck. The cut stored is the sum
            // of both, so it can exceed maxCut though each part is within it.
            kiss = {ShotCandidate::Kind::Kiss, x, (ghost - s).Normalized(), man.number, static_cast<int>(p), cut + second, ease};
            kiss.via = first.number;
          }
        }
        if (kiss.piece >= 0) out.push_back(kiss);
      }
      // The man off a cushion into the hole.
      if (!skill.cushions) continue;
      // Tried even when the man's straight way to the hole is blocked, as the bank takes other
      // ways.
      ShotCandidate bank;
      bank.cut = 1e9f;
      for (int axis = 0; axis < 2; ++axis)
        for (float side : {-1.0f, 1.0f}) {
          const float line = side * (g.surface - g.pieceRadius);
          const Vec2 aim = Mirror(pocket, axis, line);
          Vec2 b;
          if (!Crossing(man.at, aim, axis, line, b)) continue;
          // A bounce within two radii of the corner is dropped: by default it must lie within 3.9
          // of the middle of that cushion.
          if (std::fabs(axis == 0 ? b.y : b.x) > g.surface - 2 * g.pieceRadius) continue;
          if (!Clear(man.at, b, g.pieceRadius, men, g.pieceRadius, man.number, -1) ||
              !Clear(b, pocket, g.pieceRadius, men, g.pieceRadius, man.number, -1))
            continue;
          // The mirrored pocket stands in for the real one, so the man sets off towards the
          // cushion at the right slant.
          const Vec2 ghost = PotGeometry::Ghost(man.at, aim, touch);
          if (!OnSurface(g, ghost, g.strikerRadius)) continue;
          for (float x : spots) {
            const Vec2 s{x, g.baselineY};
            const float cut = PotGeometry::Cut(s, ghost, man.at, aim);
            if (cut > skill.maxCut || cut >= bank.cut) continue;
            if (!strikerWayClear(s, ghost, man)) continue;
            bank = {ShotCandidate::Kind::Bank, x, (ghost - s).Normalized(), man.number, static_cast<int>(p), cut,
                    Ease(cut, Distance(s, ghost), Distance(man.at, b) + Distance(b, pocket), ShotCandidate::Kind::Bank)};
          }
        }
      if (bank.piece >= 0) out.push_back(bank);
    }
  }
  // Equal eases keep the order in which they were found, so the same board gives the same list.
  std::stable_sort(out.begin(), out.end(), [](const ShotCandidate& a, const ShotCandidate& b) { return a.ease > b.ease; });
  return out;
}

// ----- the scratch table -----

ScratchTable::ScratchTable(const TableSetup& setup, float fixedDeltaTime) : world_(std::make_unique<World>()), dt_(fixedDeltaTime) {
  // All bodies are made once and left inactive; Play switches on the ones it needs.
  Entity* root = world_->CreateEntity("ScratchTable");
  setup.cushionsAndHoles(*world_, root);
  // The holes are read back from the table just built, so Play tests against the built positions.
  // One radius serves for all of them.
  for (Entity* h : world_->FindGameObjectsWithTag("Hole")) {
    pockets_.push_back(h->transform().position().xy());
    if (auto* c = h->GetComponent<CircleCollider2D>()) holeRadius_ = c->worldRadius();
  }
  for (int i = 0; i < rules::kPieces; ++i) {
    Entity* e = world_->CreateEntity("Man" + std::to_string(i), root);
    setup.pieceBody(e, i == rules::kQueen ? TypeOfTeam::Queen : i <= rules::kMen ? TypeOfTeam::Black : TypeOfTeam::White);
    e->SetActive(false);
    // The index is the piece number, which Play uses to find the body for a disc.
    men_[static_cast<size_t>(i)] = e;
  }
  striker_ = world_->CreateEntity("Striker", root);
  setup.strikerBody(striker_);
  striker_->SetActive(false);
}

// Defined here because deleting the World needs its full type, which the header only declares.
ScratchTable::~ScratchTable() = default;

// Sets the board up, strikes once and steps until everything is slow, has fallen or the step limit
// is reached. Falls are worked out here from positions, and the result lists the men left in the
// form this method takes them.
ScratchTable::Outcome ScratchTable::Play(const std::vector<Disc>& men, Vec2 strikerAt, Vec2 impulse) {
  struct Body {
    Entity* e;
    Rigidbody2D* rb;
    int number;  // -1: the striker
    bool hit;
    // Place after the previous step, the start of the stretch tested against the holes.
    Vec2 from;
  };
  std::vector<Body> bodies;
  bodies.reserve(men.size() + 1);
  // Men absent from the list must not linger from the previous trial.
  for (Entity* e : men_) e->SetActive(false);
  auto place = [&](Entity* e, const Disc& d) {
    e->SetActive(true);
    e->transform().SetPosition({d.at, 0});
    e->transform().SetRotationZ(0);
    auto* rb = e->GetComponent<Rigidbody2D>();
    rb->SetVelocity({});
    rb->SetAngularVelocity(d.spin);
    rb->SetDrag(d.drag);
    bodies.push_back({e, rb, d.number, d.hit, d.at});
  };
  for (const Disc& d : men)
    if (d.number >= 0 && d.number < rules::kPieces) place(men_[static_cast<size_t>(d.number)], d);
  // Placed last, so that bodies.back() below is the striker and gets the impulse.
  place(striker_, Disc{strikerAt, -1});
  bodies.back().rb->AddForce(impulse, ForceMode2D::Impulse);
  Outcome o;
  PhysicsWorld& physics = world_->physics();
  for (int step = 0; step < kMaxSteps; ++step) {
    // The first step runs on the drag as placed. With steps of 0.02 s the striker gains 0.02 a
    // step and a man in motion 0.028.
    if (step > 0)
      for (Body& b : bodies) {
        if (!b.e->activeSelf()) continue;
        if (b.number < 0) b.rb->SetDrag(b.rb->drag() + dt_ * kStrikerDragGrowth);
        else if (b.hit) b.rb->SetDrag(b.rb->drag() + dt_ * kManDragGrowth);
      }
    physics.Step(dt_);
    ++o.steps;
    bool moving = false;
    for (Body& b : bodies) {
      if (!b.e->activeSelf()) continue;
      const Vec2 now = b.rb->position();
      const float speed2 = b.rb->velocity().SqrMagnitude();
      // Any movement counts as a hit, so the man's drag begins to grow on the next step.
      if (b.number >= 0 && !b.hit && speed2 > 0) b.hit = true;
      bool fell = false;
      // Tests the whole stretch covered in the step. At speed 40 a 0.02 s step covers 0.8, enough
      // to jump a hole 0.52 wide if only the end points were looked at.
      for (Vec2 p : pockets_)
        if (DistanceToSegment(p, b.from, now) <= holeRadius_) fell = true;
      b.from = now;
      if (fell) {
        // Out of the world at once, so it pushes nobody in later steps and no longer keeps the
        // loop running.
        b.e->SetActive(false);
        if (b.number < 0) o.strikerFell = true;
        else o.fell.push_back(b.number);
        continue;
      }
      // Once asleep, a man is as good as unstruck: its drag starts from zero again if something
      // hits it later in the same shot.
      if (b.number >= 0 && b.hit && b.rb->IsSleeping()) {
        b.rb->SetDrag(0);
        b.hit = false;
      }
      if (speed2 >= kRest * kRest) moving = true;
    }
    if (!moving) break;
  }
  // Drag, spin and the hit flag go along, since the loop can end while a man still turns or creeps
  // below the rest speed.
  for (const Body& b : bodies)
    if (b.number >= 0 && b.e->activeSelf()) o.after.push_back({b.rb->position(), b.number, b.rb->drag(), b.rb->angularVelocity(), b.hit});
  return o;
}

// ----- judging -----

float ScoreOutcome(const rules::MatchRules& before, int side, const ScratchTable::Outcome& o, int opponentPots,
                   bool weighLeave, rules::Decision* decision) {
  // The shot is replayed on a copy, in the order start, falls, settlement; `before` stays as it
  // was for the score differences below.
  rules::MatchRules r = before;
  r.ShotStarted();
  for (int n : o.fell) r.PieceFell(n);
  if (o.strikerFell) r.StrikerFell();
  const rules::Decision d = r.Settled();
  if (decision) *decision = d;
  // A decided match outweighs every other term, and what the shot leaves no longer matters.
  if (d.decided) return d.winner == side ? 1000.0f : -1000.0f;
  const int opp = rules::Other(side);
  float s = 0;
  if (r.mode() == rules::Mode::Carrom)
    s += 10.0f * static_cast<float>(r.score(side) - before.score(side)) -
         8.0f * static_cast<float>(r.score(opp) - before.score(opp));
  else
    s += 0.5f * static_cast<float>(r.score(side) - before.score(side));
  // A man of its own that the rules put straight back (the last one before the queen's cover)
  // gains nothing, and a turn kept on it only repeats the board.
  for (int n : d.back)
    if (std::find(o.fell.begin(), o.fell.end(), n) != o.fell.end() && n != rules::kQueen) s -= 8;
  if (d.foul) s -= 12;
  if (d.turnKept) s += 6;
  if (d.queenCovered) s += 15;
  if (d.queenReturned) s -= 4;
  // A queen still waiting for its cover earns less than the 15 of a covered one.
  if (r.queen() == rules::Queen::Pending && r.queenSide() == side) s += 5;
  // Six or more pots cost the same 9. In Carrom one point gained with the turn kept and four pots
  // left comes to 10 + 6 - 6 = 10.
  if (weighLeave) s -= 1.5f * static_cast<float>(std::min(opponentPots, 6));
  return s;
}

// ----- the planner -----

ShotPlanner::ShotPlanner(TableSetup table, TableGeometry geometry, float maxImpulse, float fixedDeltaTime)
    : setup_(std::move(table)), geometry_(std::move(geometry)), maxImpulse_(maxImpulse), dt_(fixedDeltaTime) {}

ShotPlanner::~ShotPlanner() = default;

namespace {
std::function<bool(int)> Pocketable(const rules::MatchRules& r, int side) {
  // In FreeStyle the function holds a reference to `r`, so the rules must outlive it; otherwise
  // only the side is copied. The queen is open to both sides.
  if (r.mode() == rules::Mode::FreeStyle) return [&r](int n) { return r.OnBoard(n); };
  return [side](int n) {
    const rules::Colour c = rules::ColourOf(n);
    return c == rules::Colour::Queen || rules::SideOf(c) == side;
  };
}
}  // namespace

std::vector<ShotCandidate> ShotPlanner::OpponentPotList(const std::vector<Disc>& men) const {
  TableGeometry g = geometry_;
  // The opponent shoots from the opposite baseline. The wider spacing cuts the spots from 55 to
  // 28, which matters because a level that plays safe runs this after every trial. The plain skill
  // leaves only direct pots.
  g.baselineY = -g.baselineY;
  g.spotStep = 0.2f;
  AiSkill seen;
  seen.maxCut = 45;
  return FindPots(g, men, Pocketable(rules_, rules::Other(side_)), seen);
}

// Counts pairs of man and pocket, so a man with clear ways to two holes counts twice.
int ShotPlanner::OpponentPots(const std::vector<Disc>& men) const { return static_cast<int>(OpponentPotList(men).size()); }

// Resets the turn and does all the geometry at once, but plays no shot; that is left to Advance.
// The scratch table survives from turn to turn.
void ShotPlanner::Begin(std::vector<Disc> men, const rules::MatchRules& rules, int side, const AiSkill& skill) {
  const double t0 = ThinkingClock();
  men_ = std::move(men);
  rules_ = rules;
  side_ = side;
  skill_ = skill;
  skill_.budget = std::max(skill_.budget, 1);
  simulated_ = 0;
  found_ = false;
  best_ = {};
  queue_.clear();
  // Taken from rules_ and not from the argument, since in FreeStyle the function keeps a
  // reference; rules_ must be set before this.
  const auto mine = Pocketable(rules_, side_);
  candidates_ = FindPots(geometry_, men_, mine, skill_);
  AiSkill plain;
  plain.maxCut = 45;
  // In Carrom the last man of a side goes straight back while the queen is on the board: it is
  // no pot to be had.
  const bool lastGoesBack = rules_.mode() == rules::Mode::Carrom && rules_.queen() == rules::Queen::OnBoard &&
                            rules_.menOff(side_ == 0 ? rules::Colour::Black : rules::Colour::White) == rules::kMen - 1;
  // Asks a fixed question, direct pots up to 45 degrees, whatever the level itself can see. When
  // the last man would go back, only the queen counts.
  directSeen_ = !FindPots(geometry_, men_, [&](int n) { return mine(n) && (!lastGoesBack || n == rules::kQueen); }, plain).empty();

  std::vector<Trial> trials;
  // A safe level with a budget of 8 gives 5 trials to pots; with a budget of 2 it still gives 1.
  const int forPots = skill_.safety ? std::max(1, skill_.budget - kSafetyShots) : skill_.budget;
  for (const ShotCandidate& c : candidates_) {
    if (static_cast<int>(trials.size()) >= forPots) break;
    // Each candidate gets a softer and a harder trial, easiest first. Shots with a cushion or a
    // second man start harder. With room for 5, the first two candidates get both powers and the
    // third only the softer.
    trials.push_back({c, c.kind == ShotCandidate::Kind::Direct ? 0.55f : 0.8f});
    if (static_cast<int>(trials.size()) < forPots) trials.push_back({c, c.kind == ShotCandidate::Kind::Direct ? 0.85f : 1.0f});
  }
  // Without pots enough to fill the budget, or for a level that plays safe: soft shots at its
  // own men from the spot nearest under each, which leave the board tight. A level that plays
  // safe also knocks the men the opponent could pot off their lines.
  if (skill_.breaks && static_cast<int>(trials.size()) < skill_.budget) {
    const float y = geometry_.baselineY;
    auto aimAt = [&](const Disc& d, float power) {
      // The budget is checked here, so the loops below may ask for more shots than fit.
      if (static_cast<int>(trials.size()) >= skill_.budget) return;
      const float x = Clamp(d.at.x, -geometry_.baselineHalf, geometry_.baselineHalf);
      for (int k = 0; k <= 60; ++k) {
        // Looks outwards from the nearest spot: offsets 0, +0.1, -0.1, +0.2 and so on up to 3.0
        // either way. Past the end of the baseline the clamp just repeats the end spot.
        const float at = Clamp(x + 0.1f * static_cast<float>((k + 1) / 2) * (k % 2 ? 1.0f : -1.0f), -geometry_.baselineHalf,
                               geometry_.baselineHalf);
        if (!SpotFree(geometry_, men_, at)) continue;
        const Vec2 to = d.at - Vec2{at, y};
        if (to.SqrMagnitude() < 1e-6f) return;
        // The way to the man is not tested for others in between; the trial itself shows what
        // happens.
        trials.push_back({ShotCandidate{ShotCandidate::Kind::Safety, at, to.Normalized(), d.number, -1, 0, 0}, power});
        return;
      }
    };
    std::vector<const Disc*> own;
    for (const Disc& d : men_)
      if (mine(d.number)) own.push_back(&d);
    std::stable_sort(own.begin(), own.end(), [y](const Disc* a, const Disc* b) {
      return std::fabs(a->at.y - y) < std::fabs(b->at.y - y);
    });
    for (const Disc* d : own) aimAt(*d, skill_.safety ? 0.3f : 0.6f);
    // These follow the softest shots at its own men, so they get a place only if the budget still
    // has room.
    if (skill_.safety) {
      std::vector<int> open;
      // The list has one entry per man and pocket, easiest first; each man is taken once, in that
      // order.
      for (const ShotCandidate& c : OpponentPotList(men_))
        if (std::find(open.begin(), open.end(), c.piece) == open.end()) open.push_back(c.piece);
      for (int n : open)
        for (const Disc& d : men_)
          if (d.number == n)
            for (float power : {0.45f, 0.7f}) aimAt(d, power);
      for (const Disc* d : own) aimAt(*d, 0.5f);
    }
  }
  // Stored in reverse because Advance takes trials from the back, so the easiest pots are played
  // first.
  queue_.assign(trials.rbegin(), trials.rend());
  cpu_ = longest_ = ThinkingClock() - t0;
}

// Plays at most `shots` trials, fewer if the queue or the budget runs out. best_ is usable after
// any call that played one, even before the turn's thinking is over.
bool ShotPlanner::Advance(int shots) {
  if (done()) return true;
  const double t0 = ThinkingClock();
  // Built on the first call that needs it, after the clock is read, so its cost counts in that
  // slice.
  if (!table_) table_ = std::make_unique<ScratchTable>(setup_, dt_);
  for (int i = 0; i < shots && !done(); ++i) {
    const Trial t = queue_.back();
    queue_.pop_back();
    const ScratchTable::Outcome o =
        table_->Play(men_, {t.shot.x, geometry_.baselineY}, t.shot.dir * (t.power * maxImpulse_));
    ++simulated_;
    // Searched for only when the level weighs it, as this runs the whole pot geometry again.
    const int left = skill_.safety ? OpponentPots(o.after) : 0;
    // A bank or a kiss goes wrong with a smaller error than a straight pot: it must be worth more.
    rules::Decision d;
    const bool plain = t.shot.kind == ShotCandidate::Kind::Direct || t.shot.kind == ShotCandidate::Kind::Safety;
    const float s = ScoreOutcome(rules_, side_, o, left, skill_.safety, &d) - (plain ? 0.0f : 3.0f);
    // The first trial is taken even with a negative score, so there is a shot to play. On a tie
    // the earlier one stays.
    if (!found_ || s > best_.score) {
      // The last field is true for a kept turn without a foul, or for a shot that wins the match.
      best_ = {t.shot, t.power, s, (d.turnKept && !d.foul) || (d.decided && d.winner == side_)};
      found_ = true;
    }
  }
  const double slice = ThinkingClock() - t0;
  cpu_ += slice;
  longest_ = std::max(longest_, slice);
  return done();
}

// The Box-Muller method: two uniform draws make one normal value. The floor on the first keeps the
// logarithm finite and limits the result to about 5.7 either way.
float Gaussian(Random& random) {
  const float u1 = std::max(random.Value(), 1e-7f);
  const float u2 = random.Value();
  return std::sqrt(-2 * std::log(u1)) * std::cos(6.2831853f * u2);
}

}  // namespace carrom
