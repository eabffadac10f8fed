#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

// Pockets the first n men of a colour, each finishing its sinking.
void PocketMen(GameFixture& g, TypeOfTeam team, int n) {
  auto& men = team == TypeOfTeam::Black ? g.pucks().BlackTeam : g.pucks().WhiteTeam;
  for (int i = 0; i < n; ++i) g.PocketAndSink(men[i]);
}

TEST(Scoring, FreeStyleOfflineEndsAbove160) {
  struct Case { bool turnMine; int before; TypeOfTeam piece; int after; GameState state; } cases[] = {
      {true, 150, TypeOfTeam::Black, 160, GameState::Play},  {true, 150, TypeOfTeam::White, 170, GameState::Win},
      {false, 150, TypeOfTeam::Black, 160, GameState::Play}, {false, 150, TypeOfTeam::White, 170, GameState::Loss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mine " << c.turnMine << " after " << c.after);
    GameFixture g;
    SpyAdvertising ads;
    Advertising::SetCurrent(&ads);
    g.StartAgainstComputer(GameMode::FreeStyle);
    g.store().SetInt("DifficultyStreak", 9);
    SpawnManager& sm = g.sm();
    sm.TurnMine = c.turnMine;
    (c.turnMine ? sm.BlackTeamCount : sm.WhiteTeamCount) = c.before;
    sm.TeamValueSet(c.piece);
    EXPECT_EQ(c.turnMine ? sm.BlackTeamCount : sm.WhiteTeamCount, c.after);
    EXPECT_EQ(g.play().AllGameM[c.turnMine ? 0 : 1]->ScoreTxt->text, std::to_string(c.after));
    EXPECT_EQ(sm.State, c.state);
    EXPECT_EQ(ads.requests, 0) << "the result comes before any advertisement";
    g.app().RunFor(0.5);
    EXPECT_EQ(g.ui().AllCanvas.Success->entity().activeSelf(), c.state == GameState::Win);
    EXPECT_EQ(g.ui().AllCanvas.GameOver->entity().activeSelf(), c.state == GameState::Loss);
    EXPECT_EQ(g.store().GetInt("Win"), c.state == GameState::Win ? 1 : 0);
    EXPECT_EQ(g.store().GetInt("Loss"), c.state == GameState::Loss ? 1 : 0);
    if (c.state != GameState::Play) {
      // A finished match is not finished again.
      sm.TeamValueSet(TypeOfTeam::White);
      EXPECT_EQ(sm.State, c.state);
      EXPECT_EQ(g.store().GetInt(c.state == GameState::Win ? "Win" : "Loss"), 1);
    }
  }
}

TEST(Scoring, TwoPlayerMatchLeavesTheDifficultyAlone) {
  GameFixture g;
  g.StartTwoPlayers(GameMode::FreeStyle);
  g.sm().BlackTeamCount = 150;
  g.sm().TeamValueSet(TypeOfTeam::White);
  EXPECT_EQ(g.sm().State, GameState::Win);
  EXPECT_EQ(g.store().GetInt("Win"), 0);
}

TEST(Scoring, OnlineWinsAt160AndPublishes) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::FreeStyle);
  FakeOnlineLink link;
  g.sm().onlineGameManager = &link;
  g.ui().OnlineMultiplayeGame = true;
  g.sm().Player->TeamColor = TypeOfTeam::White;
  g.sm().WhiteTeamCount = 150;
  g.sm().TeamValueSet(TypeOfTeam::Black);
  EXPECT_EQ(g.sm().WhiteTeamCount, 160);
  EXPECT_EQ(g.sm().State, GameState::Win);
  ASSERT_EQ(link.published.size(), 1u);
  EXPECT_EQ(link.published[0], std::make_pair(std::string("WhiteTeamCount"), 160));
  ASSERT_EQ(link.gameovers.size(), 1u);
  EXPECT_EQ(link.gameovers[0].second, link.actor);
  // Not our turn: nothing is scored here.
  g.sm().TurnMine = false;
  g.sm().TeamValueSet(TypeOfTeam::Black);
  EXPECT_EQ(g.sm().WhiteTeamCount, 160);
}

TEST(Scoring, CarromCountsByColourAndFoulsTheWrongOne) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  sm.TeamValueSet(TypeOfTeam::Black);
  EXPECT_EQ(sm.BlackTeamCount, 1);
  EXPECT_EQ(g.play().AllGameM[0]->ScoreCount->text, "1");
  EXPECT_FALSE(g.play().Foul->activeSelf());
  sm.TeamValueSet(TypeOfTeam::White);
  EXPECT_EQ(sm.WhiteTeamCount, 1);
  EXPECT_EQ(g.play().AllGameM[1]->ScoreCount->text, "1");
  EXPECT_TRUE(g.play().Foul->activeSelf());
  EXPECT_TRUE(g.Played("foul"));
  // The banner goes after its clip.
  g.app().RunFor(g.play().Foul->GetComponent<Animation>()->length() + 0.1);
  EXPECT_FALSE(g.play().Foul->activeSelf());
  // The other side pocketing white is no foul.
  sm.TurnMine = false;
  sm.TeamValueSet(TypeOfTeam::White);
  EXPECT_FALSE(g.play().Foul->activeSelf());
}

TEST(Scoring, CarromWhiteByThePlayerReturnsAPendingQueen) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  g.PocketAndSink(g.pucks().Queen);
  ASSERT_TRUE(sm.QueenPlayerIn);
  sm.TeamValueSet(TypeOfTeam::White);
  EXPECT_FALSE(sm.QueenPlayerIn);
  EXPECT_TRUE(g.pucks().Queen->entity().activeSelf());
  EXPECT_EQ(sm.WhiteTeamCount, 1);
}

// The ninth man of a colour cannot end the match while the queen is uncovered.
TEST(Scoring, NinePieceRule) {
  struct Case { TypeOfTeam team; bool playerCovered, aiCovered; GameState state; } cases[] = {
      {TypeOfTeam::Black, false, false, GameState::Play}, {TypeOfTeam::Black, false, true, GameState::Win},
      {TypeOfTeam::Black, true, false, GameState::Win},   {TypeOfTeam::White, false, false, GameState::Play},
      {TypeOfTeam::White, true, false, GameState::Loss},  {TypeOfTeam::White, false, true, GameState::Loss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "team " << static_cast<int>(c.team) << " covered " << c.playerCovered << c.aiCovered);
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    SpawnManager& sm = g.sm();
    sm.Player->QueenScored = c.playerCovered;
    sm.AI->QueenScored = c.aiCovered;
    sm.TurnMine = c.team == TypeOfTeam::Black;
    if (!sm.TurnMine) sm.AI->entity().SetActive(true);
    PocketMen(g, c.team, 9);
    const bool ownCover = c.team == TypeOfTeam::Black ? c.playerCovered : c.aiCovered;
    const int count = c.team == TypeOfTeam::Black ? sm.BlackTeamCount : sm.WhiteTeamCount;
    EXPECT_EQ(count, ownCover ? 9 : 8);
    auto& men = c.team == TypeOfTeam::Black ? g.pucks().BlackTeam : g.pucks().WhiteTeam;
    int onBoard = 0;
    for (Piece* p : men) onBoard += p->entity().activeSelf();
    EXPECT_EQ(onBoard, ownCover ? 0 : 1);
    EXPECT_EQ(sm.State, c.state);
  }
}

// A piece that comes back (the uncovered queen when the turn passes, a penalty man) lands where
// nothing lies: on the first free return spot, or on a free point when every spot is taken.
// Landing on a man left two circles with one centre, sitting as one piece until hit.
TEST(Scoring, ReturnedPiecesLandOnAFreePlace) {
  for (bool queen : {true, false})
    for (int taken : {0, 3, 7}) {
      SCOPED_TRACE(::testing::Message() << (queen ? "the queen" : "a penalty man") << ", spots taken " << taken);
      GameFixture g;
      g.StartAgainstComputer(GameMode::Carrom);
      SpawnManager& sm = g.sm();
      Transform* spots = sm.BlankPositionsParent;
      ASSERT_EQ(spots->childCount(), 7);
      Piece* back = queen ? g.pucks().Queen : g.pucks().BlackTeam[8];
      g.PocketAndSink(back);
      int used = 0;
      for (int i = 0; i < taken; ++i) {
        if (sm.CheckOverlap(*spots->GetChild(i))) continue;
        Piece* p = g.pucks().WhiteTeam[used++];
        const Vec3 at = spots->GetChild(i)->position();
        p->transform().SetPosition({at.x, at.y, p->transform().position().z});
      }
      g.app().Step(2);
      for (int i = 0; i < taken; ++i) ASSERT_TRUE(sm.CheckOverlap(*spots->GetChild(i))) << i;
      if (queen) {
        ASSERT_TRUE(sm.QueenPlayerIn);
        sm.ChangeTurn();
      } else {
        sm.ResetMyLastPiece(back);
        EXPECT_EQ(sm.BlackTeamCount, 0);
      }
      EXPECT_TRUE(back->entity().activeSelf());
      EXPECT_TRUE(g.NoOverlap());
      bool onSpot = false;
      for (int i = 0; i < spots->childCount(); ++i)
        onSpot |= Distance(back->transform().position().xy(), spots->GetChild(i)->position().xy()) < 0.01f;
      EXPECT_EQ(onSpot, taken < spots->childCount());
      // Still there once the physics has had its say: nothing was pushed apart.
      const Vec2 at = back->transform().position().xy();
      g.app().Step(5);
      EXPECT_LT(Distance(back->transform().position().xy(), at), 0.01f);
    }
}

TEST(Scoring, AFreeSpotIsReallyFree) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  // The flower covers the centre spot; the others lie clear of it.
  EXPECT_TRUE(sm.CheckOverlap(*sm.BlankPositionsParent->GetChild(0)));
  EXPECT_FALSE(sm.CheckOverlap(*sm.BlankPositionsParent->GetChild(1)));
  EXPECT_EQ(sm.ResetPieceToOriginal(), sm.BlankPositionsParent->GetChild(1));
  // Strikers are no pieces.
  Vec3 at = sm.BlankPositionsParent->GetChild(1)->position();
  sm.Player->transform().SetPosition({at.x, at.y, 1});
  g.app().Step(2);
  EXPECT_FALSE(sm.CheckOverlap(*sm.BlankPositionsParent->GetChild(1)));
}

TEST(Scoring, FreeStylePenaltyPicksWhatIsPocketed) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::FreeStyle);
  SpawnManager& sm = g.sm();
  Piece* b0 = g.pucks().BlackTeam[0];
  Piece* w0 = g.pucks().WhiteTeam[0];
  // Nothing pocketed: nothing returned, nothing lowered.
  sm.ResetMyLastPiece(b0);
  EXPECT_EQ(sm.BlackTeamCount, 0);
  g.PocketAndSink(w0);
  ASSERT_EQ(sm.BlackTeamCount, 20);
  // b0 is on the board and no black is pocketed: the white goes back, lowered by black's value.
  sm.ResetMyLastPiece(b0);
  EXPECT_TRUE(w0->entity().activeSelf());
  EXPECT_EQ(sm.BlackTeamCount, 10);
  g.PocketAndSink(w0);
  ASSERT_EQ(sm.BlackTeamCount, 30);
  sm.ResetMyLastPiece(w0);  // pocketed itself: it goes back with its own value
  EXPECT_TRUE(w0->entity().activeSelf());
  EXPECT_EQ(sm.BlackTeamCount, 10);
}

// A foul's penalty names the side's last pocketed man even after that man came back; the
// counters must keep matching the men off the board, or no match could end.
TEST(Scoring, CarromPenaltyNeverReturnsAManAlreadyBack) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  Piece* b0 = g.pucks().BlackTeam[0];
  Piece* b1 = g.pucks().BlackTeam[1];
  g.PocketAndSink(b0);
  g.PocketAndSink(b1);
  ASSERT_EQ(sm.BlackTeamCount, 2);
  sm.ResetMyLastPiece(b1);  // b1 goes back
  EXPECT_TRUE(b1->entity().activeSelf());
  EXPECT_EQ(sm.BlackTeamCount, 1);
  sm.ResetMyLastPiece(b1);  // again: b0, still pocketed, goes back instead
  EXPECT_TRUE(b0->entity().activeSelf());
  EXPECT_EQ(sm.BlackTeamCount, 0);
  sm.ResetMyLastPiece(b1);  // nothing of that colour is pocketed: nothing changes
  EXPECT_EQ(sm.BlackTeamCount, 0);
  int off = 0;
  for (Piece* p : g.pucks().BlackTeam) off += p->entity().activeSelf() ? 0 : 1;
  EXPECT_EQ(off, sm.BlackTeamCount);
}

// With every man pocketed a queen can never be covered and equal points never broken.
TEST(Scoring, FreeStyleClearedBoardEndsTheMatch) {
  struct Case { bool queenOnBoard; bool queenPendingMine; int black, white; bool turnMine; GameState state; } cases[] = {
      {true, false, 140, 130, true, GameState::Play},   // the queen alone can still be played
      {false, true, 140, 130, true, GameState::Win},    // pending cover granted: 190 to 130
      {false, true, 110, 160, true, GameState::Win},    // 160 all: the side that cleared the board
      {false, false, 100, 170, true, GameState::Loss},  // on points
      {false, false, 150, 150, false, GameState::Loss}, // tie cleared by the computer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.black << "-" << c.white << " queen on board " << c.queenOnBoard);
    GameFixture g;
    g.StartAgainstComputer(GameMode::FreeStyle);
    SpawnManager& sm = g.sm();
    for (Piece* p : g.pucks().BlackTeam) p->entity().SetActive(false);
    for (Piece* p : g.pucks().WhiteTeam) p->entity().SetActive(false);
    g.pucks().Queen->entity().SetActive(c.queenOnBoard);
    sm.QueenPlayerIn = c.queenPendingMine;
    sm.BlackTeamCount = c.black;
    sm.WhiteTeamCount = c.white;
    sm.TurnMine = c.turnMine;
    EXPECT_EQ(sm.SettleClearedBoard(), c.state != GameState::Play);
    EXPECT_EQ(sm.State, c.state);
    if (c.queenPendingMine) {
      EXPECT_EQ(sm.BlackTeamCount, c.black + 50);
      EXPECT_TRUE(sm.Player->QueenScored);
      EXPECT_FALSE(sm.QueenPlayerIn);
    }
  }
}

TEST(Scoring, VerifyDifficultyStreakTable) {
  struct Case { bool win; int count, streak, difficulty; int countAfter, difficultyAfter; bool newStreak; } cases[] = {
      {true, 0, 5, 1, 1, 1, false},  {true, 4, 5, 1, 5, 1, false}, {true, 5, 5, 1, 0, 2, true},
      {true, 5, 5, 2, 0, 2, true},   {false, 5, 5, 0, 0, 0, true}, {false, 9, 9, 2, 0, 1, true},
      {false, 8, 9, 2, 9, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "win " << c.win << " count " << c.count << " streak " << c.streak);
    GameFixture g;
    const char* K = c.win ? "Win" : "Loss";
    const char* other = c.win ? "Loss" : "Win";
    g.store().SetInt(K, c.count);
    g.store().SetInt(other, 3);
    g.store().SetInt("DifficultyStreak", c.streak);
    g.store().SetInt("Difficulty", c.difficulty);
    g.sm().VerifyDifficulty(c.win);
    EXPECT_EQ(g.store().GetInt(K), c.countAfter);
    EXPECT_EQ(g.store().GetInt("Difficulty"), c.difficultyAfter);
    EXPECT_EQ(g.store().GetInt(other), 3) << "the counters are independent";
    const int streak = g.store().GetInt("DifficultyStreak");
    if (c.newStreak) {
      EXPECT_GE(streak, 5);
      EXPECT_LE(streak, 9);
    } else {
      EXPECT_EQ(streak, c.streak);
    }
  }
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

struct Snapshot {
  std::vector<std::pair<bool, Vec2>> pieces;
  int black = 0, white = 0;
  bool turnMine = false;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(GameFixture& g, const Piece* except = nullptr) {
  Snapshot s;
  auto add = [&](Piece* p) {
    if (p != except) s.pieces.emplace_back(p->entity().activeSelf(), p->transform().position().xy());
  };
  add(g.pucks().Queen);
  for (Piece* p : g.pucks().BlackTeam) add(p);
  for (Piece* p : g.pucks().WhiteTeam) add(p);
  s.black = g.sm().BlackTeamCount;
  s.white = g.sm().WhiteTeamCount;
  s.turnMine = g.sm().TurnMine;
  return s;
}

void PutOnHole(GameFixture& g, Entity& e, int hole) {
  const Vec3 h = g.Hole(hole)->transform().position();
  e.transform().SetPosition({h.x, h.y, e.transform().position().z});
}

// Once the match is won nothing changes it: the winner's striker dropping in the same shot used
// to take a FreeStyle 170 back to 150, and the hidden striker could still be pulled.
TEST(Scoring, ADecidedMatchStaysAsItEnded) {
  enum Act { StrikerInAHole, ManInAHole, TurnPasses, Penalty, PullTheStriker };
  for (Act act : {StrikerInAHole, ManInAHole, TurnPasses, Penalty, PullTheStriker}) {
    SCOPED_TRACE(act);
    GameFixture g;
    g.StartAgainstComputer(GameMode::FreeStyle);
    SpawnManager& sm = g.sm();
    sm.BlackTeamCount = 150;
    Piece* winner = g.pucks().WhiteTeam[0];
    g.PocketAndSink(winner);
    ASSERT_EQ(sm.State, GameState::Win);
    ASSERT_EQ(sm.BlackTeamCount, 170);
    g.app().RunFor(1);  // the result screen is up
    PlayerStriker& striker = *sm.Player;
    Piece* man = g.pucks().BlackTeam[3];
    const Snapshot before = Take(g, act == ManInAHole ? man : nullptr);
    switch (act) {
      case StrikerInAHole:
        striker.ShotTaken = true;
        striker.col->SetTrigger(false);
        PutOnHole(g, striker.entity(), 2);
        break;
      case ManInAHole: PutOnHole(g, man->entity(), 2); break;
      case TurnPasses: sm.ChangeTurn(); break;
      case Penalty:
        sm.FoulPenalty(0);
        sm.ResetMyLastPiece(winner);
        break;
      case PullTheStriker: {
        PointerEvent e;
        e.worldPosition = striker.transform().position().xy();
        striker.OnPointerDown(e);
        e.worldPosition = e.worldPosition + Vec2{0, -1};
        for (int i = 0; i < 3; ++i) striker.OnPointerDrag(e);
        striker.OnPointerUp(e);
        break;
      }
    }
    g.app().RunFor(0.5);
    EXPECT_TRUE(Take(g, act == ManInAHole ? man : nullptr) == before);
    EXPECT_EQ(sm.State, GameState::Win);
    EXPECT_TRUE(striker.entity().activeSelf());
    EXPECT_FALSE(striker.ShotTaken && act == PullTheStriker);
    EXPECT_FALSE(man->Pocketed());
  }
}

// A striker's foul gives back what that side lost last: in Carrom a man of its own colour,
// whoever pocketed it; in FreeStyle the last man it pocketed that is still off the board, for
// exactly that man's value. The record of the last pocket used to be shared by both sides.
TEST(Scoring, AFoulReturnsTheSidesOwnLastPiece) {
  struct Pocket { int side; TypeOfTeam team; int index; };
  struct Case {
    const char* what;
    GameMode mode;
    std::vector<Pocket> pockets;
    std::vector<int> fouls;  // the sides whose striker falls, in order
    int black, white;        // the counters after
    std::vector<std::pair<TypeOfTeam, int>> back;  // the men on the board again
  };
  const TypeOfTeam B = TypeOfTeam::Black, W = TypeOfTeam::White;
  const Case cases[] = {
      {"Carrom: the player's own black", GameMode::Carrom, {{0, B, 0}}, {0}, 0, 0, {{B, 0}}},
      {"Carrom: a black the computer pocketed counts for the player", GameMode::Carrom, {{1, B, 0}}, {0}, 0, 0, {{B, 0}}},
      {"Carrom: only a white off, the player keeps it", GameMode::Carrom, {{0, W, 0}}, {0}, 0, 1, {}},
      {"Carrom: the computer's own white, the later one", GameMode::Carrom, {{1, W, 0}, {1, W, 1}}, {1}, 0, 1, {{W, 1}}},
      {"Carrom: only a black off, the computer keeps it", GameMode::Carrom, {{1, B, 0}}, {1}, 1, 0, {}},
      {"FreeStyle: the player's white, 20", GameMode::FreeStyle, {{0, W, 0}}, {0}, 0, 0, {{W, 0}}},
      {"FreeStyle: the player's own last, not the computer's later one", GameMode::FreeStyle,
       {{0, B, 0}, {1, W, 0}}, {0}, 0, 20, {{B, 0}}},
      {"FreeStyle: the player pocketed nothing", GameMode::FreeStyle, {{1, W, 0}}, {0}, 0, 20, {}},
      {"FreeStyle: the computer's last of two", GameMode::FreeStyle, {{1, B, 0}, {1, W, 0}}, {1}, 0, 10, {{W, 0}}},
      {"FreeStyle: fouls in a row go back through the record, then nothing", GameMode::FreeStyle,
       {{0, B, 0}, {0, W, 0}}, {0, 0, 0}, 0, 0, {{B, 0}, {W, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFixture g;
    g.StartAgainstComputer(c.mode);
    SpawnManager& sm = g.sm();
    auto man = [&](TypeOfTeam t, int i) { return (t == B ? g.pucks().BlackTeam : g.pucks().WhiteTeam)[i]; };
    for (const Pocket& p : c.pockets) {
      sm.TurnMine = p.side == 0;
      g.PocketAndSink(man(p.team, p.index));
    }
    for (int side : c.fouls) {
      sm.TurnMine = side == 0;
      sm.FoulPenalty(side);
    }
    EXPECT_EQ(sm.BlackTeamCount, c.black);
    EXPECT_EQ(sm.WhiteTeamCount, c.white);
    for (const Pocket& p : c.pockets) {
      const bool back = std::find(c.back.begin(), c.back.end(), std::pair{p.team, p.index}) != c.back.end();
      EXPECT_EQ(man(p.team, p.index)->entity().activeSelf(), back) << static_cast<int>(p.team) << p.index;
    }
    EXPECT_TRUE(g.NoOverlap());
  }
}

}  // namespace
}  // namespace carrom::testing
