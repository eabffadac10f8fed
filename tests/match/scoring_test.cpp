/*
 * Plays shots in a headless game and checks what the match rules make of them: points, counts by
 * colour, whose turn follows, returned pieces and the end of a match. Most tests start a match on
 * a fresh GameFixture and go through Shot, which releases, drops the pieces and waits for the
 * decision; those that look into the middle of a shot use CheckIt and Pocket. The rules pass the
 * turn themselves, so an empty shot serves as a miss that brings the other side to move. Online
 * tests put a FakeOnlineLink in place before StartRules and read back what the rules sent to it.
 */
#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

// 150 points in one shot: five white and five black men.
std::vector<Piece*> HundredFifty(GameFixture& g) {
  // In FreeStyle a white man is worth 20 and a black one 10, so 5 * 20 + 5 * 10 = 150. Indices 0
  // to 4 of both colours are used up, so a later shot in the same match must take a man from index
  // 5 on.
  std::vector<Piece*> v;
  for (int i = 0; i < 5; ++i) v.push_back(g.pucks().WhiteTeam[i]);
  for (int i = 0; i < 5; ++i) v.push_back(g.pucks().BlackTeam[i]);
  return v;
}

// The limit has to be passed, not just reached: from 150 a black man gives 160 and play goes on,
// while a white one gives 170 and ends the match. Points go to the side that shoots, whatever the
// man's colour, so the same shot is a Win for the player and a Loss when the computer makes it.
TEST(Scoring, FreeStyleOfflineEndsAbove160) {
  struct Case { bool turnMine; TypeOfTeam piece; int after; GameState state; } cases[] = {
      {true, TypeOfTeam::Black, 160, GameState::Play},  {true, TypeOfTeam::White, 170, GameState::Win},
      {false, TypeOfTeam::Black, 160, GameState::Play}, {false, TypeOfTeam::White, 170, GameState::Loss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mine " << c.turnMine << " after " << c.after);
    GameFixture g;
    SpyAdvertising ads;
    Advertising::SetCurrent(&ads);
    g.StartAgainstComputer(GameMode::FreeStyle);
    // A long streak keeps the single result of this test from completing it. A completed streak
    // sets the Win or Loss counter back to 0, and the checks for 1 below would fail.
    g.store().SetInt("DifficultyStreak", 9);
    SpawnManager& sm = g.sm();
    if (!c.turnMine) {
      ASSERT_TRUE(g.Shot({}));  // a miss hands the turn over
    }
    ASSERT_TRUE(g.Shot(HundredFifty(g)));
    // 150 must leave the match open, or the next shot would prove nothing about the limit.
    ASSERT_EQ(sm.State, GameState::Play);
    ASSERT_TRUE(g.Shot({(c.piece == TypeOfTeam::Black ? g.pucks().BlackTeam : g.pucks().WhiteTeam)[6]}));
    EXPECT_EQ(c.turnMine ? sm.BlackTeamCount : sm.WhiteTeamCount, c.after);
    EXPECT_EQ(g.play().AllGameM[c.turnMine ? 0 : 1]->ScoreTxt->text, std::to_string(c.after));
    EXPECT_EQ(sm.State, c.state);
    EXPECT_EQ(ads.requests, 0) << "the result comes before any advertisement";
    // The result screens are looked at half a second after the decision, not in the same frame;
    // the state and the advertisement count are checked before that wait.
    g.app().RunFor(0.5);
    EXPECT_EQ(g.ui().AllCanvas.Success->entity().activeSelf(), c.state == GameState::Win);
    EXPECT_EQ(g.ui().AllCanvas.GameOver->entity().activeSelf(), c.state == GameState::Loss);
    EXPECT_EQ(g.store().GetInt("Win"), c.state == GameState::Win ? 1 : 0);
    EXPECT_EQ(g.store().GetInt("Loss"), c.state == GameState::Loss ? 1 : 0);
    if (c.state != GameState::Play) {
      // A finished match is not finished again.
      g.Shot({g.pucks().WhiteTeam[8]});
      EXPECT_EQ(sm.State, c.state);
      EXPECT_EQ(g.store().GetInt(c.state == GameState::Win ? "Win" : "Loss"), 1);
    }
  }
}

// Here 150 + 20 = 170 wins as well, but with two people at one device the result says nothing
// about the computer's strength, so the Win counter stays at 0.
TEST(Scoring, TwoPlayerMatchLeavesTheDifficultyAlone) {
  GameFixture g;
  g.StartTwoPlayers(GameMode::FreeStyle);
  ASSERT_TRUE(g.Shot(HundredFifty(g)));
  ASSERT_TRUE(g.Shot({g.pucks().WhiteTeam[6]}));
  EXPECT_EQ(g.sm().State, GameState::Win);
  EXPECT_EQ(g.store().GetInt("Win"), 0);
}

// Online the turn holder's rules decide, as offline, and the counts they give are published.
// The cases are the old online scoring's faults, and a Carrom room counting men.
TEST(Scoring, OnlineTheTurnHoldersRulesDecide) {
  // Pieces are given by the rules' numbers, which PieceAt turns into pieces: 0 is the queen, 1 the
  // first black man and 10 the first white one.
  struct Shot { std::vector<int> pieces; bool foul = false; };
  struct Case {
    const char* name;
    GameMode mode;
    // Traced for the two fouls after a pocket: queen and black give 50 + 10 = 60, then white 10
    // adds 20 and the foul takes that 20 back, leaving 60. In the penalty case 20 + 10 - 10 = 20;
    // had the earlier white man been returned instead, 10 would be left.
    std::vector<Shot> shots;
    int mine, other;  // counts or points after the last shot
    int toMove;
    std::string why;
    bool queenCovered;
  } cases[] = {
      {"a man dropping while the queen sinks covers it", GameMode::FreeStyle, {{{0, 1}}}, 60, 0, 0, "pocket", true},
      {"a foul leaves a covered queen alone", GameMode::FreeStyle, {{{0, 1}}, {{10}, true}}, 60, 0, 1, "foul", true},
      {"the penalty takes the man it returns", GameMode::FreeStyle, {{{10}}, {{1}, true}}, 20, 0, 1, "foul", false},
      {"points never go below nothing", GameMode::FreeStyle, {{{}, true}}, 0, 0, 1, "foul", false},
      {"a Carrom room counts men by colour", GameMode::Carrom, {{{1, 10}}}, 1, 1, 0, "pocket", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture g;
    g.StartAgainstComputer(c.mode);
    FakeOnlineLink link;
    SpawnManager& sm = g.sm();
    // With sm set, the fake ends the turn and sets TurnMine when the rules call ChangeTurnMulti.
    // Shot waits for TurnActive to drop or for a decided match, so this is what lets an undecided
    // online shot finish.
    link.sm = &sm;
    sm.onlineGameManager = &link;
    g.ui().OnlineMultiplayeGame = true;
    // The match was launched as an offline one. The link and the online flag must both be in place
    // before the rules start again, so that they run as the turn holder's.
    sm.StartRules();
    for (const Shot& s : c.shots) {
      std::vector<Piece*> pieces;
      for (int n : s.pieces) pieces.push_back(sm.PieceAt(n));
      ASSERT_TRUE(g.Shot(pieces, s.foul));
    }
    // The fake's rank stays 0, so side 0 is this device and side 1 the opponent.
    EXPECT_EQ(sm.Rules.score(0), c.mine);
    EXPECT_EQ(sm.Rules.score(1), c.other);
    // Checked with ASSERT because back() on an empty vector is undefined; the same holds for the
    // size check before the published counts are read.
    ASSERT_FALSE(link.turnChanges.empty());
    EXPECT_EQ(link.turnChanges.back(), c.toMove);
    EXPECT_EQ(link.whys.back(), c.why);
    EXPECT_EQ(sm.Rules.queen() == rules::Queen::Covered, c.queenCovered);
    EXPECT_EQ(sm.Player->QueenScored, c.queenCovered);
    ASSERT_GE(link.published.size(), 2u);
    // Each settled shot is expected to end by publishing the black count and then the white one,
    // so the last two entries belong to the last shot. In FreeStyle these keys carry points, not
    // numbers of men.
    EXPECT_EQ(link.published[link.published.size() - 2], std::make_pair(std::string("BlackTeamCount"), c.mine));
    EXPECT_EQ(link.published.back(), std::make_pair(std::string("WhiteTeamCount"), c.other));
    // The two modes write to different labels: ScoreCount shows men in Carrom, ScoreTxt shows
    // points in FreeStyle.
    Text* shown = c.mode == GameMode::Carrom ? g.play().AllGameM[0]->ScoreCount : g.play().AllGameM[0]->ScoreTxt;
    EXPECT_EQ(shown->text, std::to_string(c.mine));
  }
}

// The holder's end is published and shown on both sides: 160 wins online.
TEST(Scoring, OnlineWinsAt160AndTellsTheOther) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::FreeStyle);
  FakeOnlineLink link;
  link.sm = &g.sm();
  g.sm().onlineGameManager = &link;
  g.ui().OnlineMultiplayeGame = true;
  g.sm().StartRules();
  ASSERT_TRUE(g.Shot(HundredFifty(g)));
  EXPECT_EQ(g.sm().State, GameState::Play);
  // A black man brings 150 to exactly 160. Offline that score leaves the match in play; online it
  // is enough to win.
  ASSERT_TRUE(g.Shot({g.pucks().BlackTeam[6]}));
  EXPECT_EQ(g.sm().Rules.score(0), 160);
  EXPECT_EQ(g.sm().State, GameState::Win);
  // Exactly one Gameover may go out, carrying the winner's state and the local actor number, which
  // is 7 in the fake.
  ASSERT_EQ(link.gameovers.size(), 1u);
  EXPECT_EQ(link.gameovers[0], std::make_pair(GameState::Win, link.actor));
}

TEST(Scoring, CarromCountsByColourAndFoulsTheWrongOne) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  // CheckIt and Pocket are used instead of Shot so that the counters and the foul banner can be
  // read after each man drops, before the board rests and the turn is decided.
  sm.CheckIt();
  g.Pocket(g.pucks().BlackTeam[0]);
  EXPECT_EQ(sm.BlackTeamCount, 1);
  EXPECT_EQ(g.play().AllGameM[0]->ScoreCount->text, "1");
  EXPECT_FALSE(g.play().Foul->activeSelf());
  g.Pocket(g.pucks().WhiteTeam[0]);
  // A man counts for its colour's side, not for the shooter: the player's white goes to the
  // opponent's count, and the foul banner comes up at once.
  EXPECT_EQ(sm.WhiteTeamCount, 1);
  EXPECT_EQ(g.play().AllGameM[1]->ScoreCount->text, "1");
  EXPECT_TRUE(g.play().Foul->activeSelf());
  EXPECT_TRUE(g.Played("foul"));
  // The banner goes after its clip.
  g.app().RunFor(g.play().Foul->GetComponent<Animation>()->length() + 0.1);
  EXPECT_FALSE(g.play().Foul->activeSelf());
  ASSERT_TRUE(g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
  EXPECT_TRUE(sm.TurnMine) << "an own man and an opponent's in one shot: the turn goes on";
  // The other side pocketing white is no foul.
  ASSERT_TRUE(g.Shot({}));
  ASSERT_FALSE(sm.TurnMine);
  sm.CheckIt();
  g.Pocket(g.pucks().WhiteTeam[1]);
  EXPECT_FALSE(g.play().Foul->activeSelf());
}

// The pending queen is lost because white is not the player's colour and can't cover it. The white
// man still stays down and counts for the opponent, and the turn passes.
TEST(Scoring, CarromWhiteByThePlayerReturnsAPendingQueen) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  SpawnManager& sm = g.sm();
  ASSERT_TRUE(g.Shot({g.pucks().Queen}));
  ASSERT_TRUE(sm.QueenPlayerIn);
  ASSERT_TRUE(sm.TurnMine);
  ASSERT_TRUE(g.Shot({g.pucks().WhiteTeam[0]}));
  EXPECT_FALSE(sm.QueenPlayerIn);
  EXPECT_TRUE(g.pucks().Queen->entity().activeSelf());
  EXPECT_EQ(sm.WhiteTeamCount, 1);
  EXPECT_FALSE(sm.TurnMine);
}

// The ninth man of a colour ends the match only once the queen is covered, by either side; the
// screen then shows nine.
TEST(Scoring, NinePieceRule) {
  enum Cover { Nobody, ByPlayer, ByComputer };
  // The state is seen from the player: black completed is a Win and white completed a Loss. Who
  // covered the queen makes no difference, which is why black also wins after the computer's
  // cover.
  struct Case { TypeOfTeam team; Cover cover; GameState state; } cases[] = {
      {TypeOfTeam::Black, Nobody, GameState::Play}, {TypeOfTeam::Black, ByComputer, GameState::Win},
      {TypeOfTeam::Black, ByPlayer, GameState::Win}, {TypeOfTeam::White, Nobody, GameState::Play},
      {TypeOfTeam::White, ByPlayer, GameState::Loss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "team " << static_cast<int>(c.team) << " cover " << c.cover);
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    SpawnManager& sm = g.sm();
    auto& black = g.pucks().BlackTeam;
    auto& white = g.pucks().WhiteTeam;
    // A man of the shooter's own colour in the same shot covers the queen there and then. It also
    // leaves only eight men of that colour for the final shot.
    if (c.cover == ByPlayer) {
      ASSERT_TRUE(g.Shot({g.pucks().Queen, black[8]}));
    }
    // The miss brings the computer to move, and its cover keeps it there. The next steps play one
    // more miss where needed, so that the side owning the men under test takes the last shot.
    if (c.cover == ByComputer) {
      ASSERT_TRUE(g.Shot({}));
      ASSERT_TRUE(g.Shot({g.pucks().Queen, white[8]}));
    }
    if (c.team == TypeOfTeam::White && sm.TurnMine) {
      ASSERT_TRUE(g.Shot({}));
    }
    if (c.team == TypeOfTeam::Black && !sm.TurnMine) {
      ASSERT_TRUE(g.Shot({}));
    }
    auto& men = c.team == TypeOfTeam::Black ? black : white;
    const int before = c.team == TypeOfTeam::Black ? sm.BlackTeamCount : sm.WhiteTeamCount;
    std::vector<Piece*> rest;
    for (Piece* p : men)
      if (!p->Pocketed()) rest.push_back(p);
    // Guards the set-up: men already counted plus men still to drop must be nine, for example 1 +
    // 8 after the player's cover with black[8].
    ASSERT_EQ(static_cast<int>(rest.size()) + before, 9);
    ASSERT_TRUE(g.Shot(rest));
    const bool ends = c.state != GameState::Play;
    const int count = c.team == TypeOfTeam::Black ? sm.BlackTeamCount : sm.WhiteTeamCount;
    // Without a cover all nine drop, but one man comes back: the count is 8, one man is on the
    // board and play goes on.
    EXPECT_EQ(count, ends ? 9 : 8);
    EXPECT_EQ(g.play().AllGameM[c.team == TypeOfTeam::Black ? 0 : 1]->ScoreCount->text, std::to_string(count));
    int onBoard = 0;
    for (Piece* p : men) onBoard += p->entity().activeSelf();
    EXPECT_EQ(onBoard, ends ? 0 : 1);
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
      // The largest value of taken is 7, so this count is what makes that case mean that every
      // spot is occupied.
      ASSERT_EQ(spots->childCount(), 7);
      Piece* back = queen ? g.pucks().Queen : g.pucks().BlackTeam[8];
      ASSERT_TRUE(g.Shot({back}));
      int used = 0;
      for (int i = 0; i < taken; ++i) {
        // A spot may already be covered by the opening layout. Putting another man there would
        // create the very overlap this test looks for, so only open spots use up a white man.
        if (sm.CheckOverlap(*spots->GetChild(i))) continue;
        Piece* p = g.pucks().WhiteTeam[used++];
        const Vec3 at = spots->GetChild(i)->position();
        p->transform().SetPosition({at.x, at.y, p->transform().position().z});
      }
      // The men were moved through their transforms; the steps let the physics take up the new
      // places before CheckOverlap is asked about them.
      g.app().Step(2);
      for (int i = 0; i < taken; ++i) ASSERT_TRUE(sm.CheckOverlap(*spots->GetChild(i))) << i;
      // A miss after the queen, or a foul after the man: it comes back.
      ASSERT_TRUE(g.Shot({}, !queen));
      // The man's own pocket brought the count to 1, and the penalty takes that one away again.
      if (!queen) {
        EXPECT_EQ(sm.BlackTeamCount, 0);
      }
      EXPECT_TRUE(back->entity().activeSelf());
      EXPECT_TRUE(g.NoOverlap());
      bool onSpot = false;
      for (int i = 0; i < spots->childCount(); ++i)
        onSpot |= Distance(back->transform().position().xy(), spots->GetChild(i)->position().xy()) < 0.01f;
      // With 0 or 3 spots taken the piece must lie on a spot; with all 7 taken it must lie
      // somewhere else, and NoOverlap has shown that place to be free.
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
  // Spot 0 is covered and spot 1 open, so the search in order must return spot 1.
  EXPECT_EQ(sm.ResetPieceToOriginal(), sm.BlankPositionsParent->GetChild(1));
  // Strikers are no pieces.
  Vec3 at = sm.BlankPositionsParent->GetChild(1)->position();
  sm.Player->transform().SetPosition({at.x, at.y, 1});
  g.app().Step(2);
  EXPECT_FALSE(sm.CheckOverlap(*sm.BlankPositionsParent->GetChild(1)));
}

// The stored count is compared with the streak before it is raised: at 4 of 5 a win only makes it
// 5, and at 5 of 5 the next win sets it to 0, raises the difficulty and draws a new streak. Losses
// work the same way but lower the difficulty. The difficulty stays within 0 to 2, as the rows
// already at an end show.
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
    // A value other than 0 shows that the opposite counter is neither cleared nor raised.
    g.store().SetInt(other, 3);
    g.store().SetInt("DifficultyStreak", c.streak);
    g.store().SetInt("Difficulty", c.difficulty);
    g.sm().VerifyDifficulty(c.win);
    EXPECT_EQ(g.store().GetInt(K), c.countAfter);
    EXPECT_EQ(g.store().GetInt("Difficulty"), c.difficultyAfter);
    EXPECT_EQ(g.store().GetInt(other), 3) << "the counters are independent";
    const int streak = g.store().GetInt("DifficultyStreak");
    // The new streak is drawn at random and may equal the old one, so only its range of 5 to 9 can
    // be checked.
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

// What must not change after the end: each piece's presence and place, both counts and the turn.
// Places are compared exactly, with no tolerance, so even a slight push shows up as a difference.
struct Snapshot {
  std::vector<std::pair<bool, Vec2>> pieces;
  int black = 0, white = 0;
  bool turnMine = false;
  bool operator==(const Snapshot&) const = default;
};

// Pieces are listed in a fixed order, queen, black, white, so two snapshots match entry by entry.
// Both must be taken with the same `except`, the piece the test moves itself; otherwise their
// lengths differ.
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

// Only moves the body and keeps its depth; the hole takes notice in the steps the caller runs
// afterwards.
void PutOnHole(GameFixture& g, Entity& e, int hole) {
  const Vec3 h = g.Hole(hole)->transform().position();
  e.transform().SetPosition({h.x, h.y, e.transform().position().z});
}

// Once the match is won nothing changes it: the winner's striker dropping in the same shot used
// to take a FreeStyle 170 back to 150, and the hidden striker could still be pulled.
TEST(Scoring, ADecidedMatchStaysAsItEnded) {
  enum Act { StrikerInAHole, ManInAHole, TurnPasses, TimeRunsOut, PullTheStriker };
  for (Act act : {StrikerInAHole, ManInAHole, TurnPasses, TimeRunsOut, PullTheStriker}) {
    SCOPED_TRACE(act);
    GameFixture g;
    g.StartAgainstComputer(GameMode::FreeStyle);
    SpawnManager& sm = g.sm();
    ASSERT_TRUE(g.Shot(HundredFifty(g)));
    Piece* winner = g.pucks().WhiteTeam[6];
    ASSERT_TRUE(g.Shot({winner}));
    ASSERT_EQ(sm.State, GameState::Win);
    ASSERT_EQ(sm.BlackTeamCount, 170);
    g.app().RunFor(1);  // the result screen is up
    PlayerStriker& striker = *sm.Player;
    // Index 7 is neither among the first ten men nor the winning one, so this man is still on the
    // board.
    Piece* man = g.pucks().BlackTeam[7];
    const Snapshot before = Take(g, act == ManInAHole ? man : nullptr);
    switch (act) {
      case StrikerInAHole:
        // The same state Shot gives a fouling striker: taken as shot and with a solid collider, so
        // that the hole meets it as a striker in play.
        striker.ShotTaken = true;
        striker.col->SetTrigger(false);
        PutOnHole(g, striker.entity(), 2);
        break;
      case ManInAHole: PutOnHole(g, man->entity(), 2); break;
      case TurnPasses: sm.ChangeTurn(); break;
      case TimeRunsOut: sm.TurnTimedOut(); break;
      case PullTheStriker: {
        PointerEvent e;
        e.worldPosition = striker.transform().position().xy();
        striker.OnPointerDown(e);
        // The pull goes one unit down from the striker and is held for three drag events before
        // the release.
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
    // ShotTaken is judged for the pull alone, since the striker case sets it to true itself.
    EXPECT_FALSE(striker.ShotTaken && act == PullTheStriker);
    EXPECT_FALSE(man->Pocketed());
  }
}

// A striker's foul gives back what that side lost last: in Carrom a man of its own colour,
// whoever pocketed it; in FreeStyle the last man it pocketed that is still off the board, for
// exactly that man's value; with nothing to give, the penalty is owed. The record of the last
// pocket used to be shared by both sides.
TEST(Scoring, AFoulReturnsTheSidesOwnLastPiece) {
  const TypeOfTeam B = TypeOfTeam::Black, W = TypeOfTeam::White;
  struct Man { TypeOfTeam team; int index; };
  // A shot doesn't name its side. Pocketing an own man keeps the turn, so the cases carry empty
  // shots to pass it on.
  struct Shot { std::vector<Man> pockets; bool foul; };
  struct Case {
    const char* what;
    GameMode mode;
    std::vector<Shot> shots;  // in turn order, as the rules hand the turn on
    int black, white;         // the counters after
    std::vector<std::pair<TypeOfTeam, int>> back;  // the men on the board again
    // Penalties still unpaid, by side. In the last case the player fouls with nothing to give and
    // owes one; the white man pocketed on the next turn is worth 20 but goes straight back,
    // leaving 0 points and nothing owed.
    int owedPlayer, owedOther;
  };
  const Case cases[] = {
      {"Carrom: the player's own black", GameMode::Carrom, {{{{B, 0}}, false}, {{}, true}}, 0, 0, {{B, 0}}, 0, 0},
      {"Carrom: a black the computer pocketed counts for the player", GameMode::Carrom,
       {{{}, false}, {{{B, 0}}, false}, {{}, true}}, 0, 0, {{B, 0}}, 0, 0},
      {"Carrom: only a white off, the player owes", GameMode::Carrom, {{{{W, 0}}, false}, {{}, false}, {{}, true}}, 0, 1, {}, 1, 0},
      {"Carrom: the computer's own white, the later one", GameMode::Carrom,
       {{{}, false}, {{{W, 0}}, false}, {{{W, 1}}, false}, {{}, true}}, 0, 1, {{W, 1}}, 0, 0},
      {"FreeStyle: the player's white, 20", GameMode::FreeStyle, {{{{W, 0}}, false}, {{}, true}}, 0, 0, {{W, 0}}, 0, 0},
      {"FreeStyle: the player's own last, not the computer's later one", GameMode::FreeStyle,
       {{{{B, 0}}, false}, {{}, false}, {{{W, 0}}, false}, {{}, false}, {{}, true}}, 0, 20, {{B, 0}}, 0, 0},
      {"FreeStyle: the player pocketed nothing and owes", GameMode::FreeStyle, {{{}, false}, {{{W, 0}}, false}, {{}, false}, {{}, true}},
       0, 20, {}, 1, 0},
      {"FreeStyle: a due is paid from the next pocket", GameMode::FreeStyle,
       {{{}, true}, {{}, false}, {{{W, 2}}, false}}, 0, 0, {{W, 2}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFixture g;
    g.StartAgainstComputer(c.mode);
    SpawnManager& sm = g.sm();
    auto man = [&](const Man& m) { return (m.team == B ? g.pucks().BlackTeam : g.pucks().WhiteTeam)[m.index]; };
    for (const Shot& shot : c.shots) {
      std::vector<Piece*> pieces;
      for (const Man& m : shot.pockets) pieces.push_back(man(m));
      ASSERT_TRUE(g.Shot(pieces, shot.foul));
    }
    EXPECT_EQ(sm.BlackTeamCount, c.black);
    EXPECT_EQ(sm.WhiteTeamCount, c.white);
    EXPECT_EQ(sm.Rules.owed(0), c.owedPlayer);
    EXPECT_EQ(sm.Rules.owed(1), c.owedOther);
    for (const Shot& shot : c.shots)
      for (const Man& m : shot.pockets) {
        // Checked both ways: a man listed in `back` must be on the board, and any other man
        // pocketed in the case must still be off it, so returning the wrong man fails twice.
        const bool back = std::find(c.back.begin(), c.back.end(), std::pair{m.team, m.index}) != c.back.end();
        EXPECT_EQ(man(m)->entity().activeSelf(), back) << static_cast<int>(m.team) << m.index;
      }
    // Returned men must also have landed clear of the others.
    EXPECT_TRUE(g.NoOverlap());
  }
}

}  // namespace
}  // namespace carrom::testing
