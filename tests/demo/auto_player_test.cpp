#include "demo/auto_player.h"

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
  DemoResult result;   // at the end of the match
  DemoResult settled;  // once the last shot has come to rest
  int blackOff = 0, whiteOff = 0;  // men off the board at the end
  bool queenOff = false;
  // The counts disagree with the men off the board.
  GameMode mode() const { return result.mode; }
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
  m.settled = Demo::Read(g.world(), ap);  // counts read with the pieces below
  for (Piece* p : g.pucks().BlackTeam) m.blackOff += !p->entity().activeSelf();
  for (Piece* p : g.pucks().WhiteTeam) m.whiteOff += !p->entity().activeSelf();
  m.queenOff = !g.pucks().Queen->entity().activeSelf();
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
    ASSERT_TRUE(r.finished()) << (m.countsLost() ? "counts drifted from the pockets" : "stalled");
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
      // Over the winning points, or the board was cleared first (then the points decide).
      const bool cleared = m.blackOff == 9 && m.whiteOff == 9;
      EXPECT_TRUE(winner >= SpawnManager::kFreeStyleOfflineWin || cleared) << winner << " with men off " << m.blackOff << "+" << m.whiteOff;
      EXPECT_LE(winner + loser, 10 * 9 + 20 * 9 + 50);
    }
  }
}

// In Carrom each side's count is its colour's men off the board, however many fouls sent men
// back. (FreeStyle's penalty takes the named man's value from the shooter whichever piece goes
// back, so its points need not add up to the pieces off the board.)
TEST(CarromMatch, CountsMatchThePocketedMen) {
  for (int difficulty : {0, 1, 2})
    for (const PlayedMatch& m : PlayTwo(GameMode::Carrom, difficulty)) {
      SCOPED_TRACE(m.settled.Line());
      EXPECT_EQ(m.settled.player, m.blackOff);
      EXPECT_EQ(m.settled.computer, m.whiteOff);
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

// Black on this device's own side, and online in the second seat white, from the top baseline.
TEST(AutoPlayer, ChoosesOnlyItsOwnMenUnderCarromRules) {
  for (const bool secondSeat : {false, true}) {
    SCOPED_TRACE(secondSeat ? "online, second seat" : "against the computer");
    AiFixture g;
    FakeOnlineLink link;
    if (secondSeat) {
      link.rank = 1;
      link.position = 2;
      g.sm().onlineGameManager = &link;
      g.ui().OnlineMultiplayeGame = true;
    }
    g.OnlyPieces({{g.White(0), {0, -1}}, {g.Black(0), {2, 2}}});
    AutoPlayer* ap = AutoPlayer::Attach(g.world());
    g.app().RunFor(0.1);
    EXPECT_EQ(ap->ChooseTarget(), secondSeat ? g.White(0) : g.Black(0));
    g.sm().onlineGameManager = nullptr;
  }
}

}  // namespace
}  // namespace carrom::testing
