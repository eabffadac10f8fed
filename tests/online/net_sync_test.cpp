// The puck set's networked calls on one device: the penalty that brings pieces back, and the
// turn-change state applied as one.
#include "online/net_sync.h"

#include <gtest/gtest.h>

#include "match/pucks_properties.h"
#include "match/spawn_manager.h"
#include "match/game_fixture.h"
#include "online/online_service.h"
#include "online/online_templates.h"

namespace carrom::testing {
namespace {

// Builds the online puck set straight from its template, as an arriving instantiation would,
// without a server. If no manager is found both pointers stay null, so tests assert on them before
// use.
struct PuckSet {
  explicit PuckSet(GameFixture& g) {
    NetInstantiation inst;
    inst.template_name = "PuckParentOnline";
    inst.view_id = 100;
    OnlineService* service = OnlineService::Get(g.world());
    EXPECT_EQ(OnlineTemplates::Build(g.world(), *service, inst).size(), 20u);  // the set and its 19 pieces
    mgr = g.world().FindObjectOfType<PucksManagerOnline>(true);
    pp = mgr ? mgr->entity().GetComponent<PucksProperties>() : nullptr;
  }
  PucksManagerOnline* mgr = nullptr;
  PucksProperties* pp = nullptr;
};

TEST(PucksManagerOnline, APenaltyBringsBackEveryPocketedPieceOfTheColourOnce) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::FreeStyle);
  g.ui().OnlineMultiplayeGame = true;  // the penalty's own points, on the shooter's device
  g.sm().Player->TeamColor = TypeOfTeam::Black;
  PuckSet s(g);
  ASSERT_NE(s.pp, nullptr);
  g.sm().BlackTeamCount = 50;
  s.mgr->SpawnPenalty(TypeOfTeam::Black, true);  // nothing pocketed: nothing changes
  EXPECT_EQ(g.sm().BlackTeamCount, 50);
  s.pp->BlackTeam[2]->entity().SetActive(false);
  s.pp->BlackTeam[7]->entity().SetActive(false);
  s.pp->WhiteTeam[0]->entity().SetActive(false);
  s.mgr->SpawnPenalty(TypeOfTeam::Black, true);
  EXPECT_TRUE(s.pp->BlackTeam[2]->entity().activeSelf());
  EXPECT_TRUE(s.pp->BlackTeam[7]->entity().activeSelf());
  EXPECT_FALSE(s.pp->WhiteTeam[0]->entity().activeSelf());  // the other colour stays pocketed
  EXPECT_EQ(s.pp->BlackTeam[2]->transform().localPosition().xy(), (Vec2{0, 0}));
  EXPECT_EQ(g.sm().BlackTeamCount, 30);  // one decrease per piece brought back
}

TEST(PucksManagerOnline, TheTurnChangeStateIsAppliedTogetherAndStopsEveryPiece) {
  GameFixture g;
  PuckSet s(g);
  ASSERT_NE(s.mgr, nullptr);
  Transform* parent = s.mgr->parent;
  NetArray poses, flags;
  for (int i = 0; i < parent->childCount(); ++i) {
    // Gives every child its own place, so a swapped index shows. Child 7, for example, gets x =
    // 0.5 * 2 - 1 = 0 and y = 0.4 * 1 - 1 = -0.6.
    poses.emplace_back(Vec3{0.5f * static_cast<float>(i % 5) - 1, 0.4f * static_cast<float>(i / 5) - 1, 1});
    // Children 0, 4, 8 and so on are switched off, so the flags both hide and show pieces.
    flags.emplace_back(i % 4 != 0);
  }
  Piece* rolling = s.pp->WhiteTeam[3];
  rolling->_rigidbody->SetVelocity({3, 1});
  s.pp->BlackTeam[0]->entity().SetActive(false);  // pocketed here, on the board there
  int applied = 0;
  s.mgr->onPieceStateApplied = [&applied](int32_t) { ++applied; };
  s.mgr->UpdatePucksPos(poses);
  EXPECT_EQ(applied, 0);
  EXPECT_NE(parent->GetChild(1)->position(), *poses[1].Get<Vec3>());  // held until the flags come
  // The flags complete the pair: the held poses and the flags take effect in this one call, and
  // the callback fires once for both.
  s.mgr->UpdatePucksActive(flags, 2);
  EXPECT_EQ(applied, 1);
  for (int i = 0; i < parent->childCount(); ++i) {
    EXPECT_EQ(parent->GetChild(i)->position(), *poses[static_cast<size_t>(i)].Get<Vec3>()) << i;
    EXPECT_EQ(parent->GetChild(i)->entity().activeSelf(), i % 4 != 0) << i;
  }
  EXPECT_EQ(rolling->_rigidbody->velocity().SqrMagnitude(), 0.0f);
  // A body that had kept its old place or speed would pull its transform away during these frames,
  // so the poses are compared again afterwards.
  g.app().Step(3);
  for (int i = 0; i < parent->childCount(); ++i)
    EXPECT_EQ(parent->GetChild(i)->position(), *poses[static_cast<size_t>(i)].Get<Vec3>()) << i;
}

// A piece the other device's board has at rest by a hole, just outside its drop radius: set
// there it stays; rolled there on a path across the hole, it drops.
TEST(PucksManagerOnline, APiecePlacedByTheOtherBoardDoesNotDropOnThePathItNeverRolled) {
  for (const bool rolled : {false, true}) {
    SCOPED_TRACE(rolled ? "rolled" : "placed");
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    PuckSet s(g);
    ASSERT_NE(s.mgr, nullptr);
    Piece* p = s.pp->WhiteTeam[2];
    const Vec2 hole = g.Hole(1)->transform().position().xy();
    const Vec2 in{hole.x < 0 ? 1.0f : -1.0f, hole.y < 0 ? 1.0f : -1.0f};  // towards the board's middle
    // Both 0.28 from the hole's centre (its radius is 0.26); the straight line between them
    // passes 0.23 from it.
    const Vec2 from = hole + Vec2{0.28f * in.x, 0.05f * in.y}, to = hole + Vec2{0.05f * in.x, 0.28f * in.y};
    const float z = p->transform().position().z;
    p->transform().SetPosition({from, z});
    g.app().Step(3);  // the rims touch: the hole's trigger has it
    ASSERT_FALSE(p->Pocketed());
    if (rolled) {
      p->_rigidbody->SetVelocity((to - from) * 10.0f);
    } else {
      Transform* parent = s.mgr->parent;
      NetArray poses, flags;
      for (int i = 0; i < parent->childCount(); ++i) {
        Transform* t = parent->GetChild(i);
        poses.emplace_back(&t->entity() == &p->entity() ? Vec3{to, z} : t->position());
        flags.emplace_back(t->entity().activeSelf());
      }
      s.mgr->UpdatePucksPos(poses);
      s.mgr->UpdatePucksActive(flags, 2);
    }
    g.app().Step(3);
    EXPECT_EQ(p->Pocketed(), rolled);
    if (!rolled) {
      EXPECT_EQ(p->transform().position().xy(), to);
    }
  }
}

}  // namespace
}  // namespace carrom::testing
