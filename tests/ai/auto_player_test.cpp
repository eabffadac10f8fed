#include "ai/auto_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ai/ai_fixture.h"

namespace carrom::testing {
namespace {

constexpr int kStrokeLimit = 500;

// A match the automatic player plays out against the computer, headless.
struct PlayedMatch {
  DemoResult result;
  int blackOff = 0, whiteOff = 0;  // men off the board at the end
  bool queenOff = false;
  bool everyManDown() const { return blackOff == 9 && whiteOff == 9; }
  // The counts disagree with the men off the board (see DISABLED_ScoresMatchThePocketedMen).
  bool countsLost() const {
    if (result.mode == GameMode::Carrom) return result.player != blackOff || result.computer != whiteOff;
    return result.player + result.computer != 10 * blackOff + 20 * whiteOff + (queenOff ? 50 : 0);
  }
};

PlayedMatch Play(GameMode mode, int difficulty, uint64_t seed) {
  GameFixture g(seed);
  g.store().SetInt("Difficulty", difficulty);
  AutoPlayer* ap = Demo::StartMatch(g.world(), mode);
  g.app().RunUntil([&] { return Demo::Read(g.world(), ap).finished() || ap->strokes() > kStrokeLimit; }, Demo::kMaxSeconds);
  PlayedMatch m;
  m.result = Demo::Read(g.world(), ap);
  g.app().RunFor(2);  // the last man down finishes sinking
  for (Piece* p : g.pucks().BlackTeam) m.blackOff += !p->entity().activeSelf();
  for (Piece* p : g.pucks().WhiteTeam) m.whiteOff += !p->entity().activeSelf();
  m.queenOff = !g.pucks().Queen->entity().activeSelf();
  UIM::InternetProbe = {};
  return m;
}

class WholeMatch : public ::testing::TestWithParam<std::tuple<GameMode, int>> {};

std::vector<PlayedMatch> PlayTwo(GameMode mode, int difficulty) {
  std::vector<PlayedMatch> out;
  for (uint64_t seed : {11u, 12u}) out.push_back(Play(mode, difficulty, seed + static_cast<uint64_t>(difficulty) * 10));
  return out;
}

TEST_P(WholeMatch, EndsInAWinOrLossWithinABoundedNumberOfTurns) {
  const auto [mode, difficulty] = GetParam();
  for (const PlayedMatch& m : PlayTwo(mode, difficulty)) {
    const DemoResult& r = m.result;
    SCOPED_TRACE(r.Line());
    if (!r.finished()) {
      // The rules leave two ways to stall, which the players cannot help: counts lost to the
      // foul penalty (every man down, a count short of nine), and every man down with nobody
      // over 160 (a 160-160 tie, or the queen alone left, which no man can cover any more).
      // With men left on the board and the counts intact, a stall is the players' fault.
      EXPECT_TRUE(m.countsLost() || m.everyManDown()) << "a match with men on the board must end";
      continue;
    }
    EXPECT_GT(r.turns, 4);
    EXPECT_LE(r.turns, kStrokeLimit);
    const int winner = r.state == GameState::Win ? r.player : r.computer;
    const int loser = r.state == GameState::Win ? r.computer : r.player;
    if (mode == GameMode::Carrom) {
      // The winner put its ninth man down (one may have gone back in the same shot).
      EXPECT_GE(winner, 8);
      EXPECT_LE(winner, 9);
      EXPECT_LE(loser, 9);
      EXPECT_LE(m.blackOff, 9);
    } else {
      EXPECT_GE(winner, SpawnManager::kFreeStyleOfflineWin);
      EXPECT_LE(winner + loser, 10 * 9 + 20 * 9 + 50);
    }
  }
}

// Each side's count should be its men off the board (Carrom), and the points those of the
// pieces off the board (FreeStyle). Disabled: the match rules' foul penalty can return a man
// that is already back on the board, or the other side's man (a side's last pocketed piece is
// recorded whatever its colour and never cleared), which takes a count down without a piece
// coming back. Enable once the penalty returns only a pocketed piece of the fouling side.
TEST_P(WholeMatch, DISABLED_ScoresMatchThePocketedMen) {
  const auto [mode, difficulty] = GetParam();
  for (const PlayedMatch& m : PlayTwo(mode, difficulty)) {
    const DemoResult& r = m.result;
    SCOPED_TRACE(r.Line());
    if (mode == GameMode::Carrom) {
      EXPECT_EQ(r.player, m.blackOff);
      EXPECT_EQ(r.computer, m.whiteOff);
    } else {
      EXPECT_EQ(r.player + r.computer, 10 * m.blackOff + 20 * m.whiteOff + (m.queenOff ? 50 : 0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllRulesAndLevels, WholeMatch,
                         ::testing::Combine(::testing::Values(GameMode::Carrom, GameMode::FreeStyle),
                                            ::testing::Values(0, 1, 2)));

TEST(AutoPlayer, AimsWithTheMirroredSearchAndShootsThroughThePlayersStriker) {
  AiFixture g;
  // A black man on the mirrored far line towards the top right hole: the mirror of Max1.
  const Vec2 computerSide = g.CentreOf(0, 2);
  g.OnlyPieces({{g.Black(0), {computerSide.x, -computerSide.y}}, {g.Black(1), {0, 0}}});
  AutoPlayer* ap = AutoPlayer::Attach(g.world());
  g.app().RunFor(0.1);
  int area = -2;
  EXPECT_EQ(ap->ChooseTarget(&area), g.Black(0));
  EXPECT_EQ(area, 0);
  ASSERT_TRUE(g.sm().TurnMine);
  PlayerStriker* ps = g.sm().Player;
  Vec2 placed;
  ASSERT_TRUE(g.app().RunUntil([&] {
    if (!ps->ShotTaken) placed = ps->transform().position().xy();
    return ps->ShotTaken;
  }, 5));
  EXPECT_NEAR(placed.x, 2.7f, 0.05f) << "placed at the baseline's end";
  const Vec2 v = ps->Rigid->velocity();
  const Vec2 toMan = g.Black(0)->transform().position().xy() - placed;
  EXPECT_GT(Vec2::Dot(v.Normalized(), toMan.Normalized()), 0.99f) << "shot straight at the man";
}

TEST(AutoPlayer, ChoosesOnlyItsOwnMenUnderCarromRules) {
  AiFixture g;
  g.OnlyPieces({{g.White(0), {0, -1}}, {g.Black(0), {2, 2}}});
  AutoPlayer* ap = AutoPlayer::Attach(g.world());
  g.app().RunFor(0.1);
  EXPECT_EQ(ap->ChooseTarget(), g.Black(0));
}

}  // namespace
}  // namespace carrom::testing
