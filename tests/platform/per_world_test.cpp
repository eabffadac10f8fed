#include "platform/per_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace carrom {
namespace {

PerWorld<int> gCounter{7};

// Adds one to the running world's counter every frame, and to its teardown's.
class Counting : public Component {
 public:
  void Update() override { gCounter = gCounter + 1; }
  void OnDestroy() override { gCounter.get() += 100; }
};

// Two worlds on one thread share no value: a frame, a level load and a teardown each reach
// their own world's, and between frames the world made or stepped last is the one reached.
TEST(PerWorld, TwoWorldsOnOneThreadEachReachTheirOwnValue) {
  auto a = std::make_unique<World>();
  World b;
  EXPECT_EQ(&World::Current(), &b);  // made last
  gCounter = 1;
  EXPECT_EQ(gCounter.in(*a), 7);  // a new world starts from the initial value
  EXPECT_EQ(gCounter.in(b), 1);

  a->CreateEntity("A")->AddComponent<Counting>();
  b.CreateEntity("B")->AddComponent<Counting>();
  a->Frame(1.0 / 60);
  a->Frame(1.0 / 60);
  EXPECT_EQ(gCounter.in(*a), 9);
  EXPECT_EQ(gCounter.in(b), 1);
  EXPECT_EQ(&World::Current(), a.get());  // stepped last
  {
    World::Scope on(b);
    EXPECT_EQ(gCounter, 1);
  }
  EXPECT_EQ(gCounter, 9);

  a.reset();  // its teardown counts in its own world, and b is current again
  EXPECT_EQ(&World::Current(), &b);
  EXPECT_EQ(gCounter, 1);
}

}  // namespace
}  // namespace carrom
