/*
 * Drives pointer and key input through a whole world and checks who receives it. Calls on the
 * input object only queue an action; the next frame finds the target under the pointer and calls
 * its hooks. A spy component on each disc writes down what it receives, so a test can compare the
 * full sequence of events. The fixture's camera supplies the mapping between screen pixels and
 * world units that the tests rely on.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace carrom {
namespace {

constexpr double kFrame = 1.0 / 60.0;

struct PointerSpy : Component {
  std::vector<std::string> seen;
  void OnPointerDown(const PointerEvent& e) override { seen.push_back("down " + Where(e)); }
  void OnPointerDrag(const PointerEvent& e) override { seen.push_back("drag " + Where(e)); }
  void OnPointerUp(const PointerEvent& e) override { seen.push_back("up " + Where(e)); }
  // Rounds to whole units so that float noise cannot break a comparison. A press at 0.35 is
  // therefore recorded as 0.
  static std::string Where(const PointerEvent& e) {
    return std::to_string(static_cast<int>(std::lround(e.worldPosition.x))) + "," +
           std::to_string(static_cast<int>(std::lround(e.worldPosition.y)));
  }
};

// A camera over a 10-unit-wide board: 108 pixels per unit on the 1080x1920 screen.
class InputTest : public ::testing::Test {
 protected:
  World world;
  // The size is half the visible height: 1920 / 108 is about 17.78 units, so 8.89 here. The width
  // is then 1080 / 108 = 10 units.
  void SetUp() override { world.CreateEntity("Main Camera")->AddComponent<Camera>()->orthographicSize = 1920.0f / 108 / 2; }
  PointerSpy* Disc(const std::string& name, Vec2 at, float radius, int layer = 0) {
    Entity* e = world.CreateEntity(name);
    e->SetLayer(layer);
    e->transform().SetPosition({at, 0});
    e->AddComponent<CircleCollider2D>()->SetRadius(radius);
    return e->AddComponent<PointerSpy>();
  }
  void Frame() { world.Frame(kFrame); }
};

TEST_F(InputTest, CameraMapsScreenAndWorldBothWays) {
  Camera* cam = world.mainCamera();
  ASSERT_TRUE(cam);
  Vec2 centre = cam->ScreenToWorld({540, 960});
  EXPECT_NEAR(centre.x, 0, 1e-4);
  EXPECT_NEAR(centre.y, 0, 1e-4);
  // Screen y grows downwards and world y upwards, so 216 pixels less in y means 2 units up, while
  // 108 pixels to the right means 1 unit.
  Vec2 p = cam->ScreenToWorld({540 + 108, 960 - 216});
  EXPECT_NEAR(p.x, 1, 1e-4);
  EXPECT_NEAR(p.y, 2, 1e-4);
  Vec2 back = cam->WorldToScreen({-3.4f, 2.5f});
  Vec2 again = cam->ScreenToWorld(back);
  EXPECT_NEAR(again.x, -3.4f, 1e-4);
  EXPECT_NEAR(again.y, 2.5f, 1e-4);
}

TEST_F(InputTest, PressDragsEveryFrameAndReleasesToThePressedCollider) {
  PointerSpy* striker = Disc("Striker", {0, -3}, 0.2f);
  PointerSpy* other = Disc("Other", {2, 2}, 0.2f);
  world.input().PointerDownWorld({0, -3});
  Frame();
  world.input().PointerMoveWorld({1, -4});
  Frame();
  Frame();  // held still: the drag still comes
  world.input().PointerMoveWorld({2, 2});
  world.input().PointerUpWorld({2, 2});  // released over another collider
  Frame();
  // The first frame gives both the press and a drag, and each held frame gives one drag. The frame
  // with the release gives only the release, which goes to the pressed disc although the pointer
  // is over the other one.
  EXPECT_EQ(striker->seen, (std::vector<std::string>{"down 0,-3", "drag 0,-3", "drag 1,-4", "drag 1,-4", "up 2,2"}));
  EXPECT_TRUE(other->seen.empty());
  EXPECT_FALSE(world.input().pointerHeld());
}

TEST_F(InputTest, NearestColliderOnPointerLayersTakesThePress) {
  PointerSpy* big = Disc("Big", {0, 0}, 1.0f);
  PointerSpy* small = Disc("Small", {0.3f, 0}, 0.2f);
  PointerSpy* ignored = Disc("Ignored", {0.35f, 0}, 0.5f, kIgnoreRaycastLayer);
  // The press lies inside all three discs, 0.35 from the centre of Big, 0.05 from Small and 0 from
  // Ignored. Ignored would win on distance, but its layer takes it out of the search.
  world.input().PointerDownWorld({0.35f, 0});
  Frame();
  ASSERT_FALSE(small->seen.empty());
  EXPECT_EQ(small->seen.front(), "down 0,0");
  EXPECT_TRUE(big->seen.empty());
  EXPECT_TRUE(ignored->seen.empty());
}

TEST_F(InputTest, WidgetAboveAColliderTakesThePress) {
  PointerSpy* striker = Disc("Striker", {0, -3}, 0.3f);
  Entity* canvas = world.CreateEntity("PlayArea");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<Widget>()->Stretch();
  Entity* sliderE = world.CreateEntity("CarromSlider", canvas);
  auto* w = sliderE->AddComponent<Widget>();
  w->raycastTarget = true;
  Vec2 over = world.mainCamera()->WorldToScreen({0, -3});
  // The widget is placed in screen pixels, so the striker's world position is converted first.
  w->Place({0, 0}, {600, 120}, over);  // centred right over the striker
  auto* slider = sliderE->AddComponent<Slider>();
  slider->minValue = -2.7f;
  slider->maxValue = 2.7f;
  world.input().PointerDownWorld({0, -3});
  Frame();
  world.input().PointerUpWorld({0, -3});
  Frame();
  EXPECT_TRUE(striker->seen.empty());
  // The press hits the middle of the slider, which is the middle of the range -2.7 to 2.7.
  EXPECT_NEAR(slider->value(), 0, 1e-3);
  // With the slider hidden the same press reaches the striker.
  sliderE->SetActive(false);
  world.input().PointerDownWorld({0, -3});
  Frame();
  ASSERT_FALSE(striker->seen.empty());
  EXPECT_EQ(striker->seen.front(), "down 0,-3");
}

TEST_F(InputTest, StrayReleaseAndDoublePressAreIgnored) {
  PointerSpy* s = Disc("S", {0, 0}, 0.5f);
  world.input().PointerUpWorld({0, 0});
  Frame();
  EXPECT_TRUE(s->seen.empty());
  world.input().PointerDownWorld({0, 0});
  world.input().PointerDownWorld({0, 0});
  Frame();
  world.input().PointerUpWorld({0, 0});
  Frame();
  // The release without a press leaves no trace, and the second press adds no second "down".
  EXPECT_EQ(s->seen, (std::vector<std::string>{"down 0,0", "drag 0,0", "up 0,0"}));
}

TEST_F(InputTest, DestroyedPressTargetGetsNoMoreEvents) {
  PointerSpy* s = Disc("S", {0, 0}, 0.5f);
  world.input().PointerDownWorld({0, 0});
  Frame();
  // Destruction is carried out by the end of the next frame, so s must not be read after that. The
  // test can only look at the input state.
  world.Destroy(&s->entity());
  Frame();
  world.input().PointerUpWorld({0, 0});
  Frame();  // must not touch the destroyed component
  EXPECT_FALSE(world.input().pointerHeld());
}

TEST_F(InputTest, BackKeyLastsOneFrame) {
  // The key is queued like a pointer action: the first frame makes it visible and the next one
  // clears it.
  world.input().Back();
  Frame();
  EXPECT_TRUE(world.input().backDown());
  Frame();
  EXPECT_FALSE(world.input().backDown());
}

}  // namespace
}  // namespace carrom
