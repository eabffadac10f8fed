// The computer's shot planner: the pot geometry on small boards, the scratch table against the
// game's physics, and whole seeded matches at the two ends of its skill.
#include "ai/shot_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "ai/ai_striker.h"
#include "ai/ai_fixture.h"
#include "ai/state.h"
#include "demo/match_check.h"
#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

TableGeometry Table() {
  TableGeometry g;
  g.pockets = {{-3.95f, 3.95f}, {3.95f, 3.95f}, {-3.95f, -3.95f}, {3.95f, -3.95f}};
  return g;
}

constexpr int kWhite = 10;  // the first white man's number
bool WhiteOnly(int n) { return n >= kWhite; }
AiSkill Seeing(float maxCut, bool cushions = false) {
  AiSkill s;
  s.maxCut = maxCut;
  s.cushions = cushions;
  return s;
}

TEST(PotGeometry, CutAnglesAndGhostPoints) {
  const Vec2 pocket{3.95f, -3.95f}, man{1, -1};
  const Vec2 ghost = PotGeometry::Ghost(man, pocket, 0.37f);
  EXPECT_NEAR(Distance(ghost, man), 0.37f, 1e-5f);
  EXPECT_GT(Distance(ghost, pocket), Distance(man, pocket));  // behind the man, seen from the hole
  struct Case {
    Vec2 from;
    float cut;
  };
  const Vec2 way = (man - pocket).Normalized();
  const Vec2 across{-way.y, way.x};
  const Case cases[] = {
      {ghost + way * 2, 0},                       // straight behind: no cut
      {ghost + (way + across).Normalized() * 2, 45},
      {ghost + across * 2, 90},                   // square across: the man cannot go to the hole
  };
  for (const Case& c : cases) EXPECT_NEAR(PotGeometry::Cut(c.from, ghost, man, pocket), c.cut, 0.05f) << c.cut;
}

TEST(PotGeometry, PathsAreBlockedByDiscsNearTheWay) {
  const std::vector<Disc> men{{{0, 0}, 1}, {{0, 0.5f}, 2}};
  struct Case {
    Vec2 a, b;
    int skip;
    bool clear;
  };
  const Case cases[] = {
      {{-2, 0}, {2, 0}, -1, false},    // straight through man 1
      {{-2, 0}, {2, 0}, 1, true},      // man 1 left out, man 2 lies 0.5 off the line: a 0.35 disc passes
      {{-2, 0.2f}, {2, 0.2f}, 1, false},  // 0.3 from man 2: the discs touch
      {{-2, -0.4f}, {2, -0.4f}, -1, true},
      {{-2, 0}, {-1, 0}, -1, true},    // stops short of man 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(PotGeometry::Clear(c.a, c.b, 0.175f, men, 0.175f, c.skip, -1), c.clear) << c.a.y << " skip " << c.skip;
}

// A white man on the line from the far right hole through the right end of the top baseline.
TEST(FindPots, AStraightPotFromTheSpotBehindTheMan) {
  const TableGeometry g = Table();
  const Vec2 spot{2, g.baselineY};
  const Vec2 pocket = g.pockets[3];
  const Vec2 man = spot + (pocket - spot).Normalized() * 2.5f;
  const std::vector<Disc> men{{man, kWhite}};
  const auto pots = FindPots(g, men, WhiteOnly, Seeing(30));
  ASSERT_FALSE(pots.empty());
  const ShotCandidate& best = pots.front();
  EXPECT_EQ(best.kind, ShotCandidate::Kind::Direct);
  EXPECT_EQ(best.pocket, 3);
  EXPECT_LT(best.cut, 3.0f);
  EXPECT_NEAR(best.x, 2, 0.1f);
  EXPECT_TRUE(FindPots(g, men, [](int) { return false; }, Seeing(30)).empty()) << "a man it may not pocket";
}

TEST(FindPots, BlockedWaysAndTakenSpotsAreLeftOut) {
  const TableGeometry g = Table();
  const Vec2 pocket = g.pockets[3];
  const Vec2 spot{2, g.baselineY};
  const Vec2 man = spot + (pocket - spot).Normalized() * 2.5f;
  auto potsInto3 = [&](const std::vector<Disc>& men, float maxCut) {
    int n = 0;
    for (const ShotCandidate& c : FindPots(g, men, WhiteOnly, Seeing(maxCut)))
      if (c.piece == kWhite && c.pocket == 3 && c.kind == ShotCandidate::Kind::Direct) ++n;
    return n;
  };
  ASSERT_EQ(potsInto3({{man, kWhite}}, 30), 1);
  const Vec2 halfway = (man + pocket) * 0.5f;
  EXPECT_EQ(potsInto3({{man, kWhite}, {halfway, 1}}, 30), 0) << "a black man in the hole's way";
  const Vec2 onStrikerWay = (spot + man) * 0.5f;
  const auto around = FindPots(g, {{man, kWhite}, {onStrikerWay, 1}}, WhiteOnly, Seeing(30));
  for (const ShotCandidate& c : around)
    if (c.pocket == 3) {
      EXPECT_GT(std::fabs(c.x - 2), 0.3f) << "the spot behind the blocker is out";
    }
  // Every spot on the baseline taken: nothing to shoot from.
  std::vector<Disc> wall{{man, kWhite}};
  for (int i = 0; i < 15; ++i) wall.push_back({{-2.8f + 0.4f * static_cast<float>(i), g.baselineY}, 1 + (i % 9)});
  EXPECT_EQ(potsInto3(wall, 80), 0);
  EXPECT_FALSE(SpotFree(g, wall, 0));
}

TEST(FindPots, BanksAreSeenOnlyWithCushions) {
  const TableGeometry g = Table();
  // A man below the striker with a black man in each of its straight ways to the holes: it can
  // only go off the bottom cushion and back up into a top hole.
  const std::vector<Disc> men{{{0, 1}, kWhite}, {{1.6f, -1}, 1}, {{-1.6f, -1}, 2}, {{1.6f, 2.2f}, 3}, {{-1.6f, 2.2f}, 4}};
  auto kinds = [&](bool cushions) {
    int direct = 0, bank = 0;
    for (const ShotCandidate& c : FindPots(g, men, WhiteOnly, Seeing(80, cushions)))
      (c.kind == ShotCandidate::Kind::Direct ? direct : bank)++;
    return std::pair{direct, bank};
  };
  EXPECT_EQ(kinds(false), (std::pair{0, 0}));
  EXPECT_GT(kinds(true).second, 0);
}

// The scratch table is built with the match's own builders: a straight pot it plays drops the
// man, a touch leaves it, and the striker sent into a hole is a foul the rules score down.
TEST(ScratchTable, PlaysShotsAsTheMatchDoes) {
  GameFixture fixture;
  fixture.StartAgainstComputer(GameMode::Carrom);
  AiStriker* ai = fixture.sm().AI;
  ASSERT_TRUE(ai && ai->PlannerTable.ready());
  ScratchTable table(ai->PlannerTable, 0.02f);
  ASSERT_EQ(table.pockets().size(), 4u);
  const TableGeometry& g = ai->PlannerGeometry;
  const Vec2 spot{2, g.baselineY};
  const Vec2 pocket{3.95f, -3.95f};
  const Vec2 man = spot + (pocket - spot).Normalized() * 2.5f;
  const Vec2 ghost = PotGeometry::Ghost(man, pocket, g.pieceRadius + g.strikerRadius);
  const Vec2 dir = (ghost - spot).Normalized();
  const float full = ai->circleScaleMax * ai->MinForce / ai->circleScaleMin;

  const auto pot = table.Play({{man, kWhite}}, spot, dir * (0.6f * full));
  EXPECT_EQ(pot.fell, std::vector<int>{kWhite});
  EXPECT_TRUE(pot.after.empty());
  const auto touch = table.Play({{man, kWhite}}, spot, dir * (0.03f * full));
  EXPECT_TRUE(touch.fell.empty());
  ASSERT_EQ(touch.after.size(), 1u);
  const auto fall = table.Play({{{0, 0}, kWhite}}, spot, (Vec2{3.95f, 3.95f} - spot).Normalized() * (0.5f * full));
  EXPECT_TRUE(fall.strikerFell);

  rules::MatchRules rules;
  rules.ShotStarted();
  rules.Settled();  // the player's shot: the computer (side 1) to move
  ASSERT_EQ(rules.toMove(), 1);
  EXPECT_GT(ScoreOutcome(rules, 1, pot, 0, false), ScoreOutcome(rules, 1, touch, 0, false));
  EXPECT_LT(ScoreOutcome(rules, 1, fall, 0, false), ScoreOutcome(rules, 1, touch, 0, false));
}

// A black man on the way to the ghost point of a white one near the bottom right hole: the
// level that sees kisses finds the shot through the black man, and in the game's physics the
// white man drops.
TEST(ScratchTable, AKissFoundOnlyWithTheSkillDropsTheManItDrives) {
  GameFixture fixture;
  fixture.StartAgainstComputer(GameMode::Carrom);
  AiStriker* ai = fixture.sm().AI;
  ASSERT_TRUE(ai && ai->PlannerTable.ready());
  const TableGeometry& g = ai->PlannerGeometry;
  const Vec2 pocket = g.pockets[3];
  const Vec2 target = pocket + Vec2{-1, 1}.Normalized() * 2.5f;
  const Vec2 meet = PotGeometry::Ghost(target, pocket, 2 * g.pieceRadius);
  const Vec2 first = meet + Vec2{-0.3f, 1}.Normalized() * 1.2f;
  const std::vector<Disc> men{{target, kWhite}, {first, 1}};
  AiSkill skill = Seeing(45);
  auto kiss = [&]() -> std::optional<ShotCandidate> {
    for (const ShotCandidate& c : FindPots(g, men, WhiteOnly, skill))
      if (c.kind == ShotCandidate::Kind::Kiss) return c;
    return std::nullopt;
  };
  EXPECT_FALSE(kiss()) << "a level that does not see kisses";
  skill.kisses = true;
  const auto k = kiss();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->piece, kWhite);
  EXPECT_EQ(k->via, 1);
  EXPECT_EQ(k->pocket, 3);
  ScratchTable table(ai->PlannerTable, 0.02f);
  const float full = ai->circleScaleMax * ai->MinForce / ai->circleScaleMin;
  const auto o = table.Play(men, {k->x, g.baselineY}, k->dir * (0.8f * full));
  EXPECT_NE(std::find(o.fell.begin(), o.fell.end(), kWhite), o.fell.end());
  EXPECT_FALSE(o.strikerFell);
}

// Hard's planner on a small board in a Carrom match's table, thought through to the end.
struct PlannerBoard {
  GameFixture fixture;
  AiStriker* ai = nullptr;
  float full = 0;
  PlannerBoard() {
    fixture.StartAgainstComputer(GameMode::Carrom);
    ai = fixture.sm().AI;
    full = ai->circleScaleMax * ai->MinForce / ai->circleScaleMin;
  }
  const TableGeometry& g() const { return ai->PlannerGeometry; }
  PlannedShot Plan(const std::vector<Disc>& men, const rules::MatchRules& rules, const AiSkill& skill) {
    ShotPlanner planner(ai->PlannerTable, g(), full, 0.02f);
    planner.Begin(men, rules, 1, skill);
    while (!planner.Advance(2)) {}
    return planner.chosen() ? *planner.chosen() : PlannedShot{};
  }
  ScratchTable::Outcome Play(const std::vector<Disc>& men, const PlannedShot& p) {
    ScratchTable table(ai->PlannerTable, 0.02f);
    return table.Play(men, {p.shot.x, g().baselineY}, p.shot.dir * (p.power * full));
  }
  // The player's clear straight pots of black men or the queen from the bottom baseline.
  size_t PlayersPots(const std::vector<Disc>& men) const {
    TableGeometry bottom = g();
    bottom.baselineY = -bottom.baselineY;
    return FindPots(bottom, men, [](int n) { return n < kWhite; }, Seeing(45)).size();
  }
};

rules::MatchRules ComputerToMove() {
  rules::MatchRules rules;
  rules.ShotStarted();
  rules.Settled();
  return rules;
}

// Its only white man is boxed in by black men, and two black men lie open to the player's
// bottom holes: Hard knocks one off its line, where the same level blind to the leave pushes
// its own man and opens the board further.
TEST(ShotPlannerSafety, WithNoPotHardLeavesThePlayerLessThanItFound) {
  PlannerBoard b;
  const std::vector<Disc> men{{{0, 1}, kWhite},        {{0.36f, 1}, 1},      {{-0.36f, 1}, 2},
                              {{0.18f, 1.312f}, 3},    {{-0.18f, 1.312f}, 4}, {{0.18f, 0.688f}, 5},
                              {{-0.18f, 0.688f}, 6},   {{-3.0f, -2.6f}, 7},   {{2.8f, -2.2f}, 8}};
  const AiSkill hard = b.ai->Skills[2];
  ASSERT_TRUE(FindPots(b.g(), men, WhiteOnly, hard).empty()) << "no pot for white";
  const size_t open = b.PlayersPots(men);
  ASSERT_GT(open, 0u);
  const rules::MatchRules rules = ComputerToMove();
  const PlannedShot safe = b.Plan(men, rules, hard);
  EXPECT_EQ(safe.shot.kind, ShotCandidate::Kind::Safety);
  const auto o = b.Play(men, safe);
  EXPECT_FALSE(o.strikerFell);
  EXPECT_TRUE(o.fell.empty());
  EXPECT_LT(b.PlayersPots(o.after), open);
  AiSkill blind = hard;
  blind.safety = false;
  const PlannedShot careless = b.Plan(men, rules, blind);
  EXPECT_LT(b.PlayersPots(o.after), b.PlayersPots(b.Play(men, careless).after));
}

// Its last white man and the queen both lie open. The man alone would go straight back, so Hard
// takes the queen first, and on the next shot covers it with the man, which wins the match.
TEST(ShotPlannerQueen, HardTakesTheQueenBeforeItsLastManAndCoversItNext) {
  PlannerBoard b;
  const float y = b.g().baselineY;
  const Vec2 right{1.5f, y}, left{-1.5f, y};
  const Vec2 last = right + (b.g().pockets[3] - right).Normalized() * 3;
  const Vec2 queen = left + (b.g().pockets[2] - left).Normalized() * 3;
  constexpr int kLast = 18;
  rules::MatchRules rules = ComputerToMove();
  for (int n = kWhite; n < kLast; ++n) {
    rules.ShotStarted();
    rules.PieceFell(n);
    ASSERT_TRUE(rules.Settled().turnKept);
  }
  const AiSkill hard = b.ai->Skills[2];
  const std::vector<Disc> both{{last, kLast}, {queen, rules::kQueen}};
  const PlannedShot first = b.Plan(both, rules, hard);
  EXPECT_EQ(first.shot.piece, rules::kQueen);
  EXPECT_TRUE(first.keeps);

  rules.ShotStarted();
  rules.PieceFell(rules::kQueen);
  ASSERT_TRUE(rules.Settled().turnKept);
  ASSERT_EQ(rules.queen(), rules::Queen::Pending);
  const std::vector<Disc> man{{last, kLast}};
  const PlannedShot cover = b.Plan(man, rules, hard);
  ASSERT_EQ(cover.shot.piece, kLast);
  rules::Decision d;
  ScoreOutcome(rules, 1, b.Play(man, cover), 0, false, &d);
  EXPECT_TRUE(d.queenCovered);
  EXPECT_TRUE(d.decided);
  EXPECT_EQ(d.winner, 1);
}

// In the match: the computer thinks while it glides, shoots from the planned spot along the
// planned line within its aim error and at the planned power within its power error, and the
// straight pot drops.
TEST(ShotPlannerInMatch, TheShotIsThePlanWithinTheLevelsHand) {
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    AiFixture g(GameMode::Carrom, seed);
    g.store().SetInt("Difficulty", 2);
    const Vec2 spot{1.5f, 3.4375f}, pocket{3.95f, -3.95f};
    g.OnlyPieces({{g.White(0), spot + (pocket - spot).Normalized() * 3}});
    g.ComputersTurn();
    ASSERT_TRUE(g.RunUntilState("Move"));
    ASSERT_TRUE(g.ai().Planned);
    const PlannedShot plan = g.ai().Plan;
    EXPECT_EQ(plan.shot.piece, 10);
    ASSERT_TRUE(g.RunUntilState("Scale"));
    EXPECT_FLOAT_EQ(g.ai().transform().position().x, plan.shot.x);
    // Aimed and waiting to shoot: the power circle has grown to the power, and the dots lay the
    // line out ahead of the striker.
    auto* scale = dynamic_cast<carrom::Scale*>(g.ai().currentState.get());
    ASSERT_TRUE(scale);
    ASSERT_TRUE(g.app().RunUntil([&] { return scale->ShouldGoforShot; }, 5));
    g.app().RunFor(0.6);
    ASSERT_EQ(g.StateName(), "Scale");
    EXPECT_NEAR(g.ai().PowerCircle->transform().localScale().x, g.ai().Scale, 0.1f * g.ai().Scale);
    const Vec2 at = g.ai().transform().position().xy();
    const Vec2 lastDot = g.ai().TrajectoryDots.back()->transform().position().xy();
    EXPECT_GT(Distance(lastDot, at), 1.0f);
    EXPECT_GT(Vec2::Dot((lastDot - at).Normalized(), plan.shot.dir), 0.99f);
    ASSERT_TRUE(g.RunUntilState("Shoot"));
    const Vec2 v = g.ai().Rigid->velocity();
    const float sigma = g.ai().Skill().aimSigma, off = std::acos(Clamp(Vec2::Dot(v.Normalized(), plan.shot.dir), -1.0f, 1.0f)) * 57.29578f;
    EXPECT_LT(off, 4 * sigma) << "seed " << seed;
    const float full = g.ai().circleScaleMax * g.ai().MinForce / g.ai().circleScaleMin;
    EXPECT_NEAR(v.Magnitude() * g.ai().Rigid->mass() / full, plan.power, 4 * g.ai().Skill().powerError * plan.power);
    ASSERT_TRUE(g.app().RunUntil([&] { return !g.sm().TurnActive; }, 20));
    EXPECT_TRUE(g.White(0)->Pocketed() || !g.White(0)->entity().activeInHierarchy()) << "seed " << seed;
  }
}

// Whole matches against the automatic player: Hard wins where Easy loses, and a seed is one match.
TEST(ShotPlannerMatches, HardBeatsWhatEasyLosesAndASeedReplays) {
  int easy = 0, hard = 0;
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const MatchCheck e = CheckMatch(seed, GameMode::FreeStyle, 0);
    const MatchCheck h = CheckMatch(seed, GameMode::FreeStyle, 2);
    ASSERT_TRUE(e.ok() && h.ok()) << e.Line() << "\n" << h.Line();
    easy += e.result.state == GameState::Loss;  // the player lost: the computer won
    hard += h.result.state == GameState::Loss;
  }
  EXPECT_EQ(hard, 4);
  EXPECT_LE(easy, 2);
  const MatchCheck a = CheckMatch(3, GameMode::Carrom, 2), b = CheckMatch(3, GameMode::Carrom, 2);
  EXPECT_EQ(a.Line(), b.Line());
  EXPECT_EQ(a.result.simulated, b.result.simulated);
}

}  // namespace
}  // namespace carrom::testing
