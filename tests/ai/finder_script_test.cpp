#include "ai/finder_script.h"

#include <gtest/gtest.h>

#include "ai/ai_fixture.h"

namespace carrom::testing {
namespace {

// Frames until one more physics step has run.
void OnePhysicsStep(AiFixture& g) {
  const double t = g.world().time().fixedTime;
  while (g.world().time().fixedTime == t) g.app().Step();
}

std::vector<Piece*> PiecesIn(const FinderScript* region) {
  std::vector<Piece*> out;
  for (const Collider2D* c : region->Found()) out.push_back(FinderScript::PieceOf(c));
  return out;
}

// The list is the one a query in the region's last physics step found, however late it is read:
// pieces moved since are seen where they were, until the next step.
TEST(FinderScript, ReadsThePiecesAsTheyStoodAtTheLastPhysicsStep) {
  AiFixture g(GameMode::Carrom);
  FinderScript* region = g.Region(0, 0);
  g.OnlyPieces({{g.White(0), g.CentreOf(0, 0)}});
  EXPECT_EQ(PiecesIn(region), std::vector<Piece*>{g.White(0)});

  g.White(0)->transform().SetPosition({0, 0, 0});
  g.White(1)->entity().SetActive(true);
  g.White(1)->transform().SetPosition({g.CentreOf(0, 0), 0});
  EXPECT_EQ(PiecesIn(region), std::vector<Piece*>{g.White(0)}) << "nothing stepped yet";
  EXPECT_EQ(g.board().ReturnFilled(0), region);

  OnePhysicsStep(g);
  EXPECT_EQ(PiecesIn(region), std::vector<Piece*>{g.White(1)});
  // Another region of the same layout, read for the first time, answers for the same step.
  EXPECT_EQ(PiecesIn(g.Region(6, 0)).size(), 2u);

  // Switched off it holds nothing, and once back on, nothing until it has been through a step.
  region->entity().SetActive(false);
  EXPECT_TRUE(region->Found().empty());
  region->entity().SetActive(true);
  EXPECT_TRUE(region->Found().empty());
  OnePhysicsStep(g);
  EXPECT_EQ(PiecesIn(region), std::vector<Piece*>{g.White(1)});
}

// Hears the trigger entries of its entity.
struct EntrySpy : Component {
  int enters = 0;
  void OnTriggerEnter2D(Entity&) override { ++enters; }
};

// The regions answer queries only: a man rolling through them makes no contact with them.
TEST(FinderScript, RegionsTakePartInNoContacts) {
  AiFixture g(GameMode::Carrom);
  std::vector<EntrySpy*> spies;
  for (const AllAreas& a : g.board().Areas)
    for (FinderScript* f : a.Triggerareas) spies.push_back(f->entity().AddComponent<EntrySpy>());
  g.OnlyPieces({{g.White(0), {-3.5f, 0}}});
  g.White(0)->_rigidbody->SetVelocity({6, 0});  // across the side lanes and the whole surface
  g.app().RunFor(1);
  ASSERT_FALSE(g.Region(6, 0)->Found().empty());
  int enters = 0;
  for (const EntrySpy* s : spies) enters += s->enters;
  EXPECT_EQ(enters, 0);
}

}  // namespace
}  // namespace carrom::testing
