#include <gtest/gtest.h>

#include "ai/ai_fixture.h"
#include "ai/state.h"

namespace carrom::testing {
namespace {

// The search as the Find state runs it, on a state object of its own.
struct Search {
  explicit Search(AiStriker& ai) : find(&ai) {}
  Piece* Run() {
    find.OnStateEnter();
    return find.Ai->BestPiece;
  }
  Find find;
};

TEST(TargetSearch, CarromSkipsAnAreaWhoseFirstOccupiedRegionHoldsOnlyBlack) {
  AiFixture g(GameMode::Carrom);
  // Max1: region 0 (near right hole) holds a black man, region 1 (its mirror) a white one.
  g.OnlyPieces({{g.Black(0), g.CentreOf(0, 0)}, {g.White(0), g.CentreOf(0, 1)}, {g.White(1), g.CentreOf(1, 0)}});
  ASSERT_EQ(g.Region(0, 0)->Found().size(), 1u);
  EXPECT_EQ(g.board().ReturnFilled(0), nullptr);
  Search s(g.ai());
  EXPECT_EQ(s.Run(), g.White(1)) << "found in Max2";
  EXPECT_EQ(g.ai().EnemyCurrentIndex, 1);
  EXPECT_EQ(s.find.FindC, g.Region(1, 0));
  EXPECT_EQ(g.board().FinderSc, g.Region(1, 0));
}

TEST(TargetSearch, FreeStyleTakesTheFirstOccupiedRegionWhateverTheColour) {
  AiFixture g(GameMode::FreeStyle);
  g.OnlyPieces({{g.Black(0), g.CentreOf(0, 0)}, {g.White(0), g.CentreOf(0, 1)}, {g.White(1), g.CentreOf(1, 0)}});
  Search s(g.ai());
  EXPECT_EQ(s.Run(), g.Black(0));
  EXPECT_EQ(g.ai().EnemyCurrentIndex, 0);
}

TEST(TargetSearch, TheQueenAloneQualifiesInCarrom) {
  AiFixture g(GameMode::Carrom);
  g.OnlyPieces({{g.Queen(), g.CentreOf(2, 1)}, {g.White(0), g.CentreOf(6, 0) + Vec2{0, -3.5f}}});
  Search s(g.ai());
  EXPECT_EQ(s.Run(), g.Queen());
  EXPECT_EQ(g.ai().EnemyCurrentIndex, 2);
}

TEST(TargetSearch, WithinARegionTheMiddleMostTargetWinsAndTiesGoToTheFirstFound) {
  AiFixture g(GameMode::Carrom);
  // The whole-board region: a black man nearest its centre does not count in Carrom.
  g.OnlyPieces({{g.Black(0), {0, 0}}, {g.White(0), {1.2f, 0.4f}}, {g.White(1), {-2, -2}}});
  EXPECT_EQ(Search(g.ai()).Run(), g.White(0));

  g.OnlyPieces({{g.White(0), {1, 0}}, {g.White(1), {-1, 0}}});
  FinderScript* low = g.Region(6, 0);
  ASSERT_EQ(low->Found().size(), 2u);
  Piece* first = FinderScript::PieceOf(low->Found()[0]);
  EXPECT_EQ(Search(g.ai()).Run(), first);
}

TEST(TargetSearch, NoTargetAnywhereStopsAtIndexSevenWithNothing) {
  AiFixture g(GameMode::Carrom);
  g.OnlyPieces({{g.Black(0), g.CentreOf(0, 0)}, {g.Black(1), {0, 0}}});
  Search s(g.ai());
  EXPECT_EQ(s.Run(), nullptr);
  EXPECT_EQ(s.find.CurrentIndex, 7);
  EXPECT_EQ(g.ai().EnemyCurrentIndex, 7);
  EXPECT_EQ(g.board().FinderSc, nullptr);
}

TEST(TargetSearch, FinderValuesOutsideTheAreasGiveNothing) {
  AiFixture g(GameMode::FreeStyle);
  g.OnlyPieces({{g.White(0), {0, 0}}});
  FinderScript* fd = g.Region(0, 0);
  g.board().FindInThisArea(static_cast<PriorityFinder>(7), fd);
  EXPECT_EQ(fd, nullptr);
  g.board().FindInThisArea(static_cast<PriorityFinder>(-1), fd);
  EXPECT_EQ(fd, nullptr);
  g.board().FindInThisArea(PriorityFinder::Low, fd);
  EXPECT_EQ(fd, g.Region(6, 0));
}

// Every man on the surface lies in the last area, so the computer always finds one; and the
// regions take men only, never the strikers.
TEST(BoardAreas, SevenAreasThatCoverTheWholeSurfaceWithMenOnly) {
  AiFixture g(GameMode::FreeStyle);
  ASSERT_EQ(g.board().Areas.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(static_cast<size_t>(g.board().Areas[i].Priority), i);
    EXPECT_FALSE(g.board().Areas[i].Triggerareas.empty());
  }
  for (Vec2 at : {Vec2{-4.07f, -4.07f + 0.9f}, Vec2{4.07f, 0}, Vec2{0, 4.07f}, Vec2{-3.1f, 3.2f}, Vec2{0, -4.07f}}) {
    g.OnlyPieces({{g.White(0), at}});
    EXPECT_EQ(Search(g.ai()).Run(), g.White(0)) << at.x << "," << at.y;
  }
  g.OnlyPieces({});
  g.ai().entity().SetActive(true);
  g.sm().Player->entity().SetActive(true);
  g.app().RunFor(0.05);
  for (const AllAreas& a : g.board().Areas)
    for (FinderScript* f : a.Triggerareas) EXPECT_TRUE(f->Found().empty()) << a.Name;
}

}  // namespace
}  // namespace carrom::testing
