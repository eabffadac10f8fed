/*
 * Traces rays across a small walled board and checks the debug shapes and log lines they leave
 * behind. Each trace takes a start, a direction and the number of reflections left, and adds a
 * line and a circle to the world for every hit. Cushions and pieces send the ray on while
 * reflections remain; a hole or any other collider ends it. Shapes pile up in the world until they
 * are cleared, so a test that traces again clears them first when it needs only the new ones. No
 * test steps the world, so the colliders must be found right after they are created.
 */
#include "strikers/laser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/world.h"

namespace carrom {
namespace {

// The playing surface inside four cushions at +-4.25, the top-right hole, and the tracer.
class LaserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing is drawn while this is off, so every test that reads shapes relies on it.
    world.debugOverlay = true;
    // A wall's centre is at 4.5 and it is 0.5 thick, so its inner face lies at 4.5 - 0.25 = 4.25,
    // the number the tests expect for a cushion hit.
    Wall("north", {0, 4.5f}, {9, 0.5f});
    Wall("south", {0, -4.5f}, {9, 0.5f});
    Wall("east", {4.5f, 0}, {0.5f, 9});
    Wall("west", {-4.5f, 0}, {0.5f, 9});
    Entity* hole = world.CreateEntity("HoleTopRight");
    hole->SetTag("Hole");
    hole->transform().SetPosition({3.95f, 3.95f, 0});
    auto* c = hole->AddComponent<CircleCollider2D>();
    c->SetRadius(0.26f);
    c->SetTrigger(true);
    laser = world.CreateEntity("Laser")->AddComponent<Laser>();
  }
  void Wall(const std::string& name, Vec2 pos, Vec2 size) {
    Entity* e = world.CreateEntity(name);
    e->SetTag("Walls");
    e->transform().SetPosition({pos.x, pos.y, 0});
    e->AddComponent<BoxCollider2D>()->SetSize(size);
  }
  Entity* Disc(const std::string& tag, Vec2 pos, float radius = 0.175f) {
    Entity* e = world.CreateEntity("disc");
    e->SetTag(tag);
    e->transform().SetPosition({pos.x, pos.y, 0});
    e->AddComponent<Rigidbody2D>();
    e->AddComponent<CircleCollider2D>()->SetRadius(radius);
    return e;
  }
  // Keeps the order of drawing, so index k is the k-th segment of the path. The result is a copy
  // and stays valid after the world's shapes are cleared.
  std::vector<DebugShape> Of(DebugShape::Kind kind) {
    std::vector<DebugShape> out;
    for (const DebugShape& s : world.debugShapes())
      if (s.kind == kind) out.push_back(s);
    return out;
  }
  static void ExpectNear(Vec2 a, Vec2 b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  }

  World world;
  Laser* laser = nullptr;
  LogCapture log;
};

TEST_F(LaserTest, ARayThatHitsNothingDrawsNothing) {
  laser->maxStepDistance = 3;  // the cushions are 4.25 away
  laser->DrawPredictedReflection({0, 0}, {1, 0}, 5, 0);
  laser->maxStepDistance = 100;
  laser->DrawPredictedReflection({0, 0}, {0, 0}, 5, 0);      // no direction at all
  laser->DrawPredictedReflection({0, 10}, {0, 1}, 5, 0);     // outside, heading away
  EXPECT_TRUE(world.debugShapes().empty());
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LaserTest, NoReflectionsLeftStopsAtTheFirstCushion) {
  laser->DrawPredictedReflection({0, 0}, {1, 0}, 0, 0);
  const auto lines = Of(DebugShape::Line), circles = Of(DebugShape::Circle);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(circles.size(), 1u);
  ExpectNear(lines[0].a, {0, 0}, "start");
  ExpectNear(lines[0].b, {4.25f, 0}, "hit");
  ExpectNear(circles[0].a, {4.25f, 0}, "sphere centre");
  EXPECT_FLOAT_EQ(circles[0].b.x, 0.25f);
}

// Between cushions only: n bounces left always give n + 1 segments, each one hue step lower.
TEST_F(LaserTest, EachSegmentIsOneHueStepLowerAndThereAreNPlusOne) {
  for (int n : {0, 1, 3, 5, 8}) {
    world.debugShapes().clear();
    laser->DrawPredictedReflection({0, -1}, {1, 0.3f}, n, 2);
    const auto lines = Of(DebugShape::Line), circles = Of(DebugShape::Circle);
    ASSERT_EQ(lines.size(), static_cast<size_t>(n + 1)) << "n " << n;
    ASSERT_EQ(circles.size(), lines.size());
    for (int k = 0; k <= n; ++k) {
      // With n = 3 the hues are 3/6, 2/6, 1/6 and 0, so the last segment is red whatever n is.
      const Color want = Color::HSVToRGB(static_cast<float>(n - k) / 6, 1, 1);
      EXPECT_EQ(lines[k].color, want) << "n " << n << " segment " << k;
      EXPECT_EQ(circles[k].color, want);
      ExpectNear(circles[k].a, lines[k].b, "sphere on the hit");
      if (k > 0) {
        // The small gap keeps the next ray from starting on the very cushion it has just left.
        EXPECT_NEAR(Distance(lines[k].a, lines[k - 1].b), 0.01f, 1e-4f) << "next start just off the cushion";
      }
    }
  }
  // The first bounce, worked by hand: (0,-1) + t(1,0.3) meets x 4.25 at y 0.275 and leaves
  // towards (-1, 0.3).
  world.debugShapes().clear();
  laser->DrawPredictedReflection({0, -1}, {1, 0.3f}, 1, 0);
  const auto lines = Of(DebugShape::Line);
  ASSERT_EQ(lines.size(), 2u);
  ExpectNear(lines[0].b, {4.25f, 0.275f}, "east cushion");
  const Vec2 out = (lines[1].b - lines[1].a).Normalized();
  ExpectNear(out, Vec2{-1, 0.3f}.Normalized(), "reflected direction");
}

TEST_F(LaserTest, ALongDirectionVectorTracesTheSamePath) {
  laser->DrawPredictedReflection({0, -1}, {1, 0.3f}, 3, 0);
  const auto unit = Of(DebugShape::Line);
  world.debugShapes().clear();
  // This is the direction above times 1000. Equal paths show that the vector's length changes
  // neither the reach of a step nor the gap after a bounce.
  laser->DrawPredictedReflection({0, -1}, {1000, 300}, 3, 0);  // a raw drag vector, say
  const auto longer = Of(DebugShape::Line);
  ASSERT_EQ(unit.size(), longer.size());
  for (size_t k = 0; k < unit.size(); ++k) {
    ExpectNear(longer[k].a, unit[k].a, "start " + std::to_string(k));
    ExpectNear(longer[k].b, unit[k].b, "end " + std::to_string(k));
  }
}

TEST_F(LaserTest, APieceReflectsThePath) {
  // The near edge is at 1 - 0.175 = 0.825, and the 0.01 gap puts the next start at 0.815. The hit
  // is head-on, so the path returns along the same line.
  Disc("Piece", {1, 0});
  laser->DrawPredictedReflection({-2, 0}, {1, 0}, 1, 0);
  const auto lines = Of(DebugShape::Line);
  ASSERT_EQ(lines.size(), 2u);
  ExpectNear(lines[0].b, {0.825f, 0}, "the piece's edge");
  ExpectNear(lines[1].a, {0.815f, 0}, "nudged back off it");
  ExpectNear(lines[1].b, {-4.25f, 0}, "straight back to the west cushion");
}

TEST_F(LaserTest, APathIntoAHoleLogsExactlyTwoLines) {
  // Aimed at the hole's mirror image behind the east cushion: one bounce, then the hole.
  const Vec2 from{0, -1};
  // The hole is 0.3 short of the cushion face, so its image is at 4.25 + 0.3 = 4.55. On the way
  // out the ray passes about 0.44 from the hole's centre, more than its radius of 0.26, and so
  // reaches the cushion first.
  laser->DrawPredictedReflection(from, Vec2{4.55f, 3.95f} - from, 5, 0);
  const auto lines = Of(DebugShape::Line);
  // Five reflections were allowed, so it is the hole that ends the path after two segments.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].b.x, 4.25f, 1e-3f);
  EXPECT_NEAR(Distance(lines[1].b, {3.95f, 3.95f}), 0.26f, 1e-3f) << "ends on the hole's rim";
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].text, "Receiver hit");
  EXPECT_EQ(log.Lines()[1].text, "Hole HoleTopRight");
  EXPECT_EQ(log.Lines()[0].level, LogLevel::Info);
}

TEST_F(LaserTest, AnythingElseStopsThePathAndMaskedLayersAreSeenThrough) {
  // Its tag is not one that reflects, so the path ends at the near edge, 2 - 0.195 = 1.805, with
  // all five reflections unused.
  Entity* striker = Disc("Striker", {2, 0}, 0.195f);
  laser->DrawPredictedReflection({0, 0}, {1, 0}, 5, 0);
  auto lines = Of(DebugShape::Line);
  ASSERT_EQ(lines.size(), 1u);
  ExpectNear(lines[0].b, {1.805f, 0}, "stops on the striker");

  striker->SetLayer(9);
  // Every layer except 9 stays visible to the ray, so the cushion is still hit while the striker,
  // now on layer 9, is passed through.
  laser->Mask = ~LayerBit(9);
  world.debugShapes().clear();
  laser->DrawPredictedReflection({0, 0}, {1, 0}, 0, 0);
  lines = Of(DebugShape::Line);
  ASSERT_EQ(lines.size(), 1u);
  ExpectNear(lines[0].b, {4.25f, 0}, "through to the cushion");
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LaserTest, NothingShowsWithoutTheOverlay) {
  // SetUp switched this on. The same ray draws segments in the tests above, so an empty list here
  // comes from the switch alone.
  world.debugOverlay = false;
  laser->DrawPredictedReflection({0, -1}, {1, 0.3f}, 5, 0);
  EXPECT_TRUE(world.debugShapes().empty());
}

}  // namespace
}  // namespace carrom
