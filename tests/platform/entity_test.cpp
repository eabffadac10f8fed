#include "platform/entity.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace carrom {
namespace {

struct Plain : Component {};

TEST(ComponentHandle, NullOnceTheComponentOrItsEntityIsGoneEvenWhenTheSlotIsReused) {
  World world;
  Entity* e = world.CreateEntity("e");
  ComponentHandle<Plain> h = e->AddComponent<Plain>();
  const uint32_t slot = e->handle().index;
  EXPECT_NE(h.Get(), nullptr);
  EXPECT_FALSE(ComponentHandle<Plain>().Get());
  world.Destroy(e);
  EXPECT_NE(h.Get(), nullptr);  // queued: still there until the end of the frame
  world.Frame(1.0 / 60);
  EXPECT_EQ(h.Get(), nullptr);
  // A new entity in the freed slot is not the old one.
  Entity* again = world.CreateEntity("again");
  again->AddComponent<Plain>();
  ASSERT_EQ(again->handle().index, slot);
  EXPECT_EQ(h.Get(), nullptr);
}

// Listens to its transform and, on the first change, adds a component and a child to its own
// entity: the loops that run the hook must not walk lists that moved under them.
struct GrowsOnMove : Component {
  GrowsOnMove() { ListenToTransform(); }
  int calls = 0;
  void OnTransformChanged(bool) override {
    if (calls++ > 0) return;
    for (int i = 0; i < 8; ++i) {
      entity().AddComponent<Plain>();
      entity().world().CreateEntity("kid", &entity());
    }
  }
};

struct CountsMoves : Component {
  CountsMoves() { ListenToTransform(); }
  int calls = 0;
  void OnTransformChanged(bool) override { ++calls; }
};

TEST(Entity, ATransformHookMayAddComponentsAndChildren) {
  World world;
  Entity* e = world.CreateEntity("e");
  auto* g = e->AddComponent<GrowsOnMove>();
  auto* after = e->AddComponent<CountsMoves>();  // after the grower: its list moved meanwhile
  auto* kid = world.CreateEntity("first kid", e)->AddComponent<CountsMoves>();
  e->transform().SetPosition({1, 2, 0});
  EXPECT_EQ(e->components().size(), 10u);
  EXPECT_EQ(e->childCount(), 9);
  EXPECT_EQ(after->calls, 1);
  EXPECT_EQ(kid->calls, 1);
  e->transform().SetPosition({2, 2, 0});
  EXPECT_EQ(g->calls, 2);
  EXPECT_EQ(after->calls, 2);
  EXPECT_EQ(kid->calls, 2);
}

// Adds a component to its entity from OnEnable and OnDisable while the entity is switched.
struct GrowsOnSwitch : Component {
  void OnEnable() override { Grow(); }
  void OnDisable() override { Grow(); }
  void Grow() {
    for (int i = 0; i < 8; ++i) entity().AddComponent<Plain>();
  }
};

TEST(Entity, ActivationHooksMayAddComponents) {
  World world;
  Entity* e = world.CreateEntity("e");
  e->AddComponent<GrowsOnSwitch>();
  e->AddComponent<Plain>();
  const size_t made = e->components().size();
  e->SetActive(false);
  e->SetActive(true);
  EXPECT_EQ(e->components().size(), made + 16);
  for (const auto& c : e->components()) EXPECT_TRUE(c->isActiveAndEnabled());
}

}  // namespace
}  // namespace carrom
