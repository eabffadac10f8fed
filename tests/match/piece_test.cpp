#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

Collision2D HitBy(Entity& other) {
  Collision2D c;
  c.other = &other;
  return c;
}

TEST(Piece, DragGrowsWhileMovingAndRestClearsIt) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  Piece* p = g.pucks().BlackTeam[0];
  p->OnCollisionEnter2D(HitBy(g.pucks().WhiteTeam[0]->entity()));
  ASSERT_TRUE(p->gotHit);
  p->_rigidbody->SetVelocity({3, 0});
  const double t0 = g.world().time().fixedTime;
  g.app().Step(30);
  const double moved = g.world().time().fixedTime - t0;
  EXPECT_NEAR(p->_rigidbody->drag(), moved * Piece::kDragGrowth, 0.03);
  p->Reset();
  EXPECT_EQ(p->_rigidbody->drag(), 0);
  EXPECT_FALSE(p->gotHit);
  EXPECT_EQ(p->_rigidbody->velocity().Magnitude(), 0);
}

TEST(Piece, RollingSoundFollowsSpeed) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  Piece* p = g.pucks().BlackTeam[1];
  struct Case { float speed, pitch, volume; } cases[] = {{40, 1.25f, 0.75f}, {20, 0.9f, 0.625f}, {64, 2.0f, 0.75f}, {8, 0.9f, 0.25f}};
  for (const Case& c : cases) {
    p->_rigidbody->SetVelocity({0, c.speed});
    p->PlayMoveSound();
    EXPECT_NEAR(p->MoveSoundPiece->pitch, c.pitch, 1e-4) << c.speed;
    EXPECT_NEAR(p->MoveSoundPiece->volume, c.volume, 1e-4) << c.speed;
  }
  p->_rigidbody->SetVelocity({0.005f, 0});
  p->PlayMoveSound();
  EXPECT_FALSE(p->MoveSoundPiece->isPlaying());
}

TEST(Piece, OneCollisionSoundFromRestToRest) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  Piece* p = g.pucks().BlackTeam[2];
  Entity& other = g.pucks().WhiteTeam[2]->entity();
  auto clicks = [&] {
    int n = 0;
    for (const std::string& s : g.audio->played) n += s.rfind("piece_hit_", 0) == 0;
    return n;
  };
  const int before = clicks();
  p->OnCollisionEnter2D(HitBy(other));
  p->OnCollisionEnter2D(HitBy(other));
  EXPECT_EQ(clicks(), before + 1);
  p->Reset();
  p->OnCollisionEnter2D(HitBy(other));
  EXPECT_EQ(clicks(), before + 2);
}

TEST(Piece, BreakSoundOncePerMatchAndAgainAfterStartUp) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  auto breaks = [&] { return g.PlayedCount("break_shot_1") + g.PlayedCount("break_shot_2"); };
  Entity& striker = g.sm().Player->entity();
  g.pucks().BlackTeam[0]->OnCollisionEnter2D(HitBy(striker));
  g.pucks().BlackTeam[1]->OnCollisionEnter2D(HitBy(striker));
  EXPECT_EQ(breaks(), 1);
  // Saved once, at the end of the frame: a commit from the contact callbacks stalls the break.
  EXPECT_EQ(g.store().GetInt("GSCollider"), 0);
  g.app().Step();
  EXPECT_EQ(g.store().GetInt("GSCollider"), 1);
  // A piece that touched a cushion first spoils the break in a fresh match.
  g.world().LoadLevel(GameLevels::kGameLevel);
  g.app().Step(2);
  EXPECT_EQ(g.store().GetInt("GSCollider"), 0);
  g.StartAgainstComputer(GameMode::Carrom);
  const int earlier = breaks();
  Entity* wall = g.world().Find("Board/WallTop");
  ASSERT_NE(wall, nullptr);
  g.pucks().BlackTeam[0]->OnCollisionEnter2D(HitBy(*wall));
  g.pucks().BlackTeam[1]->OnCollisionEnter2D(HitBy(g.sm().Player->entity()));
  EXPECT_EQ(breaks(), earlier);
  // After the next start-up the first striker contact plays it again.
  g.world().LoadLevel(GameLevels::kGameLevel);
  g.app().Step(2);
  g.StartAgainstComputer(GameMode::Carrom);
  g.pucks().BlackTeam[0]->OnCollisionEnter2D(HitBy(g.sm().Player->entity()));
  EXPECT_EQ(breaks(), earlier + 1);
}

TEST(Piece, SinksIntoTheHoleAndIsRecorded) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::FreeStyle);
  Piece* p = g.pucks().WhiteTeam[4];
  g.Pocket(p);
  EXPECT_EQ(g.sm().CurrentPieceScored, p);
  ASSERT_TRUE(g.app().RunUntil([p] { return !p->entity().activeSelf(); }, 1));
  Vec3 at = p->transform().position();
  Vec3 hole = g.Hole()->transform().position();
  EXPECT_LE(Distance(Vec2{at.x, at.y}, Vec2{hole.x, hole.y}), 0.1f);
  EXPECT_EQ(g.sm().LastPieceScored, p);
  EXPECT_EQ(g.sm().Player->LastScoredMine, p);
  EXPECT_EQ(g.sm().BlackTeamCount, 20);
  // Back on the board it is at rest with its normal size.
  p->entity().SetActive(true);
  EXPECT_EQ(p->_rigidbody->drag(), 0);
  EXPECT_FLOAT_EQ(p->transform().localScale().x, Piece::kScale);
}

// The queen-cover test of a pocket, offline: L is the queen and a cover is pending.
// A pending cover is decided by the same side's next shot: a man it may pocket covers the queen,
// anything else sends the queen back and the turn over.
TEST(Piece, QueenCoverCases) {
  struct Case {
    const char* what;
    GameMode mode;
    bool other;         // the computer pockets the queen, else the player
    int next;           // the next shot: -1 a miss, else TypeOfTeam of the man it pockets
    bool covered;
  } cases[] = {
      {"player covers with black", GameMode::Carrom, false, 0, true},
      {"player pockets white", GameMode::Carrom, false, 1, false},
      {"player misses", GameMode::Carrom, false, -1, false},
      {"freestyle, any man covers", GameMode::FreeStyle, false, 1, true},
      {"other covers with white", GameMode::Carrom, true, 1, true},
      {"other pockets black", GameMode::Carrom, true, 0, false},
      {"freestyle, other covers", GameMode::FreeStyle, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFixture g;
    g.StartAgainstComputer(c.mode);
    SpawnManager& sm = g.sm();
    Piece* queen = g.pucks().Queen;
    if (c.other) {
      ASSERT_TRUE(g.Shot({}));
    }
    ASSERT_TRUE(g.Shot({queen}));
    ASSERT_EQ(sm.TurnMine, !c.other) << "the queen keeps the turn";
    ASSERT_TRUE(c.other ? sm.QueenAiIn : sm.QueenPlayerIn);
    Piece* p = c.next < 0 ? nullptr : (c.next == 0 ? g.pucks().BlackTeam[0] : g.pucks().WhiteTeam[0]);
    ASSERT_TRUE(g.Shot(p ? std::vector<Piece*>{p} : std::vector<Piece*>{}));
    EXPECT_EQ(c.other ? sm.AI->QueenScored : sm.Player->QueenScored, c.covered);
    EXPECT_EQ(queen->entity().activeSelf(), !c.covered);
    EXPECT_FALSE(sm.QueenPlayerIn || sm.QueenAiIn);
    EXPECT_EQ(sm.TurnMine, c.covered != c.other) << "covered: the same side again";
    Entity* badge = c.other ? g.play().ProfileProperties->QueenUseOtherImg : g.play().ProfileProperties->QueenUserMineImg;
    EXPECT_EQ(badge->activeSelf(), c.covered);
    EXPECT_EQ(g.Played("queen_covered"), c.covered);
    EXPECT_EQ(g.Played("queen_returned"), !c.covered);
    if (c.mode == GameMode::FreeStyle) {
      // 50 for the cover plus the man's own value, to the side that covered.
      EXPECT_EQ(c.other ? sm.WhiteTeamCount : sm.BlackTeamCount, 50 + (c.next == 0 ? 10 : 20));
    }
    if (p && !c.covered) {
      EXPECT_FALSE(p->entity().activeSelf()) << "an opponent's man stays down and counts for its side";
      EXPECT_GT(Distance(p->transform().position().xy(), queen->transform().position().xy()), 0.35f);
    }
  }
}

// The queen and a man in one shot, whichever drops first: a man the side may pocket covers the
// queen there and then; any other man leaves the cover pending for the next shot. Judging by
// the last piece to finish sinking lost the queen with its points.
TEST(Piece, QueenAndAManInOneShotDecideTheCover) {
  struct Case { GameMode mode; bool mine; TypeOfTeam man; bool covered; int points; } cases[] = {
      {GameMode::Carrom, true, TypeOfTeam::Black, true, 0},     {GameMode::Carrom, true, TypeOfTeam::White, false, 0},
      {GameMode::Carrom, false, TypeOfTeam::White, true, 0},    {GameMode::Carrom, false, TypeOfTeam::Black, false, 0},
      {GameMode::FreeStyle, true, TypeOfTeam::White, true, 80}, {GameMode::FreeStyle, false, TypeOfTeam::Black, true, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.mode == GameMode::Carrom ? "Carrom" : "FreeStyle") << " mine " << c.mine
                                      << " man " << static_cast<int>(c.man));
    GameFixture g;
    g.StartAgainstComputer(c.mode);
    SpawnManager& sm = g.sm();
    if (!c.mine) {
      ASSERT_TRUE(g.Shot({}));
    }
    auto& own = c.mine ? g.pucks().BlackTeam : g.pucks().WhiteTeam;
    ASSERT_TRUE(g.Shot({own[5]}));  // an earlier pocket
    Piece* queen = g.pucks().Queen;
    Piece* man = (c.man == TypeOfTeam::Black ? g.pucks().BlackTeam : g.pucks().WhiteTeam)[0];
    ASSERT_TRUE(g.Shot({man, queen}));
    EXPECT_EQ(c.mine ? sm.Player->QueenScored : sm.AI->QueenScored, c.covered);
    EXPECT_FALSE(c.mine ? sm.AI->QueenScored : sm.Player->QueenScored);
    EXPECT_EQ(c.mine ? sm.QueenPlayerIn : sm.QueenAiIn, !c.covered) << "else still to be covered";
    EXPECT_EQ(sm.TurnMine, c.mine) << "the queen is the shooter's to pocket";
    EXPECT_FALSE(queen->entity().activeSelf());
    EXPECT_FALSE(queen->Sinking());
    if (c.mode == GameMode::FreeStyle) {
      EXPECT_EQ(c.mine ? sm.BlackTeamCount : sm.WhiteTeamCount, c.points);
    }
  }
}

// A body drops only once its centre passes over the hole, not when its rim grazes the hole's
// edge (a striker used to drop 0.454 from a hole's centre, the hole's radius being 0.26).
TEST(Piece, GrazingAHoleIsNoFall) {
  enum Body { Man, PlayersStriker, OtherStriker };
  struct Case { Body body; float pass; float speed; bool falls; } cases[] = {
      {Man, 0.40f, 3, false},           {Man, 0.15f, 3, true},           {Man, 0.0f, 40, true},
      {PlayersStriker, 0.44f, 3, false}, {PlayersStriker, 0.15f, 3, true},
      {OtherStriker, 0.44f, 3, false},   {OtherStriker, 0.15f, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "body " << c.body << " passing " << c.pass << " at " << c.speed);
    GameFixture g;
    g.StartTwoPlayers(GameMode::Carrom);
    SpawnManager& sm = g.sm();
    if (c.body == OtherStriker) sm.TurnTimedOut();
    g.app().Step();
    Entity* e = nullptr;
    Rigidbody2D* rb = nullptr;
    if (c.body == Man) {
      e = &g.pucks().BlackTeam[0]->entity();
      rb = g.pucks().BlackTeam[0]->_rigidbody;
    } else if (c.body == PlayersStriker) {
      sm.Player->ShotTaken = true;
      sm.Player->col->SetTrigger(false);
      e = &sm.Player->entity();
      rb = sm.Player->Rigid;
    } else {
      sm.AI->ShotTaken = true;
      sm.AI->col->SetTrigger(false);
      e = &sm.AI->entity();
      rb = sm.AI->Rigid;
    }
    // Across the corner, square to the diagonal, its centre passing `pass` from the hole's.
    const Vec2 hole = g.Hole(2)->transform().position().xy();
    const Vec2 in = Vec2{-1, -1}.Normalized(), along = Vec2{1, -1}.Normalized();
    const Vec2 start = hole + in * c.pass - along * 0.25f;
    e->transform().SetPosition({start, e->transform().position().z});
    g.app().Step();
    rb->SetVelocity(along * c.speed);
    auto fell = [&] {
      if (c.body == Man) return g.pucks().BlackTeam[0]->Pocketed();
      return c.body == PlayersStriker ? sm.PlayerFouled : sm.AiFouled;
    };
    EXPECT_EQ(g.app().RunUntil(fell, 0.6), c.falls);
  }
}

// Online a pocket reaches the rules on the turn holder's device only: the other device
// replays the holder's events instead of its own copy of the shot.
TEST(Piece, OnlineOnlyTheTurnHoldersPocketsReachTheRules) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::FreeStyle);
  FakeOnlineLink link;
  SpawnManager& sm = g.sm();
  sm.onlineGameManager = &link;
  g.ui().OnlineMultiplayeGame = true;
  sm.StartRules();
  g.PocketAndSink(g.pucks().Queen);
  EXPECT_EQ(sm.Rules.queen(), rules::Queen::Pending);
  EXPECT_TRUE(sm.QueenPlayerIn);
  g.Pocket(g.pucks().WhiteTeam[0]);
  EXPECT_EQ(sm.Rules.score(0), 20);
  EXPECT_EQ(sm.ShotLog, (std::vector<int>{rules::kQueen, 10}));
  EXPECT_EQ(g.play().AllGameM[0]->ScoreTxt->text, "20");
  sm.TurnMine = false;
  g.Pocket(g.pucks().WhiteTeam[1]);
  EXPECT_EQ(sm.Rules.score(0), 20);
  EXPECT_EQ(sm.ShotLog.size(), 2u);
  EXPECT_FALSE(sm.Rules.OnBoard(10));
  EXPECT_TRUE(sm.Rules.OnBoard(11));
}

}  // namespace
}  // namespace carrom::testing
