#include "ai/kd_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/multi_key_dictionary.h"
#include "platform/world.h"

namespace carrom {
namespace {

struct Spot : Component {};

class KdTreeTest : public ::testing::Test {
 protected:
  World world;

  Spot* At(Vec3 p) {
    Entity* e = world.CreateEntity("spot" + std::to_string(made++));
    e->transform().SetPosition(p);
    return e->AddComponent<Spot>();
  }
  static float Sqr(Vec3 a, Vec3 b, bool just2D) {
    const Vec3 d = a - b;
    return just2D ? d.x * d.x + d.z * d.z : d.SqrMagnitude();
  }
  int made = 0;
};

TEST_F(KdTreeTest, OneComponentIsNearestEverywhereAndTheAverageMovesOnePercent) {
  KdTree<Spot> tree;
  Spot* only = At({1, 2, 3});
  tree.Add(only);
  for (Vec3 q : {Vec3{1, 2, 3}, Vec3{-100, 50, 0}, Vec3{1e6f, -1e6f, 7}}) EXPECT_EQ(tree.FindClosest(q), only);
  // Three searches of one node each: 0.01, then 0.0199, then 0.029701.
  EXPECT_NEAR(tree.AverageSearchLength(), 0.029701f, 1e-6f);
  EXPECT_EQ(tree.AverageSearchDeep(), 0);
}

TEST_F(KdTreeTest, EqualPositionsGiveTheFirstAdded) {
  KdTree<Spot> tree;
  Spot* first = At({0.5f, 0.5f, 0});
  Spot* second = At({0.5f, 0.5f, 0});
  Spot* third = At({0.5f, 0.5f, 0});
  tree.AddAll(std::vector<Spot*>{first, second, third});
  EXPECT_EQ(tree.FindClosest({0.5f, 0.5f, 0}), first);
  EXPECT_EQ(tree.FindClosest({4, -4, 0}), first);
  // Equal values go right, so the copies chain down the right-hand side.
  ASSERT_NE(tree.root()->right, nullptr);
  EXPECT_EQ(tree.root()->left, nullptr);
  EXPECT_EQ(tree.root()->right->component, second);
  EXPECT_EQ(tree.root()->right->right->component, third);
  EXPECT_EQ(tree.root()->right->right->level, 2);
}

TEST_F(KdTreeTest, AMovedComponentIsFoundOnlyAfterARebuild) {
  KdTree<Spot> tree;
  Spot* a = At({0, 0, 0});
  Spot* b = At({2, 0, 0});  // right of the root's x split
  Spot* c = At({0, 3, 0});
  tree.AddAll(std::vector<Spot*>{a, b, c});
  b->transform().SetPosition({-5, 0, 0});
  // Stale shape: b still sits on the right, and the plane at x 0 is exactly as far as the root,
  // so the search never looks there.
  EXPECT_EQ(tree.FindClosest({-5, 0, 0}), a);
  tree.UpdatePositions();
  EXPECT_EQ(tree.FindClosest({-5, 0, 0}), b);
  EXPECT_EQ(tree.root()->component, a);
  EXPECT_EQ(tree.root()->left->component, b);
  EXPECT_EQ(tree.ToList(), (std::vector<Spot*>{a, b, c}));
  EXPECT_EQ(tree.Count(), 3);
}

TEST_F(KdTreeTest, TwoDModeIgnoresYAndSplitsOnZ) {
  KdTree<Spot> flat(true), full(false);
  Spot* low = At({1, -3, 0});
  Spot* high = At({1, 3, 0});
  for (auto* t : {&flat, &full}) t->AddAll(std::vector<Spot*>{low, high});
  EXPECT_EQ(flat.FindClosest({1, 3, 0}), low);  // distance 0 to both: the root wins
  EXPECT_EQ(full.FindClosest({1, 3, 0}), high);
  // Level 1 splits on z in 2D mode: the child goes left of z 0 even though its y is larger.
  KdTree<Spot> byZ(true);
  Spot* root = At({0, 0, 0});
  Spot* child = At({1, 9, -1});
  byZ.AddAll(std::vector<Spot*>{root, At({1, 0, 0}), child});
  EXPECT_EQ(byZ.root()->right->left->component, child);
}

// The answer of every search matches a scan, in both modes, over clustered points with ties.
TEST_F(KdTreeTest, NearestMatchesABruteForceScan) {
  for (bool just2D : {false, true}) {
    KdTree<Spot> tree(just2D);
    std::vector<Spot*> spots;
    Random& rnd = world.random();
    for (int i = 0; i < 300; ++i) {
      // Snapped to a coarse grid so equal split values and equal distances occur.
      auto g = [&](float lo, float hi) { return std::round(rnd.Range(lo, hi) * 2) / 2; };
      spots.push_back(At({g(-4, 4), g(-4, 4), g(-1, 1)}));
      tree.Add(spots.back());
    }
    for (int k = 0; k < 500; ++k) {
      const Vec3 q{rnd.Range(-5.0f, 5.0f), rnd.Range(-5.0f, 5.0f), rnd.Range(-1.5f, 1.5f)};
      Spot* got = tree.FindClosest(q);
      ASSERT_NE(got, nullptr);
      float best = std::numeric_limits<float>::max();
      for (Spot* s : spots) best = std::min(best, Sqr(q, s->transform().position(), just2D));
      ASSERT_FLOAT_EQ(Sqr(q, got->transform().position(), just2D), best) << "2D " << just2D << " query " << k;
    }
    EXPECT_LT(tree.AverageSearchLength(), 100) << "the pruning should skip most of 300 nodes";
    EXPECT_GT(tree.AverageSearchDeep(), 0);
  }
}

TEST_F(KdTreeTest, TimedRebuildHappensOncePerInterval) {
  KdTree<Spot> tree;
  Spot* a = At({0, 0, 0});
  Spot* b = At({2, 0, 0});
  tree.AddAll(std::vector<Spot*>{a, b});
  auto moveAndAsk = [&](float x) {
    b->transform().SetPosition({x, 0, 0});
    return tree.FindClosest({-5, 0, 0}) == b;  // true only when b was re-inserted on the left
  };
  // Rate 0.5: one rebuild per 2 s; the clock starts at -1, so level time 1 is the first chance.
  tree.UpdatePositions(0.5f, 0.9);
  EXPECT_FALSE(moveAndAsk(-5));
  tree.UpdatePositions(0.5f, 1.0);
  EXPECT_TRUE(moveAndAsk(-5));
  b->transform().SetPosition({2, 0, 0});
  tree.UpdatePositions(0.5f, 2.9);  // within 2 s of the last
  EXPECT_TRUE(moveAndAsk(-5)) << "no rebuild yet, b is still on the left";
  b->transform().SetPosition({2, 0, 0});
  tree.UpdatePositions(0.5f, 3.0);
  EXPECT_FALSE(moveAndAsk(-5));
}

TEST_F(KdTreeTest, TimedRebuildReadsTheLevelClock) {
  KdTree<Spot> tree;
  Spot* a = At({0, 0, 0});
  Spot* b = At({2, 0, 0});
  tree.AddAll(std::vector<Spot*>{a, b});
  b->transform().SetPosition({-5, 0, 0});
  tree.UpdatePositions(0.5f);  // level time 0: 1 s since the -1 start, below 2 s
  EXPECT_EQ(tree.FindClosest({-5, 0, 0}), a);
  while (world.time().timeSinceLevelLoad() < 1.0) world.Frame(1.0 / 60);
  tree.UpdatePositions(0.5f);
  EXPECT_EQ(tree.FindClosest({-5, 0, 0}), b);
}

TEST_F(KdTreeTest, BadIndicesAreOutOfRange) {
  KdTree<Spot> tree;
  EXPECT_THROW(tree[0], std::out_of_range);
  Spot* a = At({0, 0, 0});
  Spot* b = At({1, 0, 0});
  tree.AddAll(std::vector<Spot*>{a, b});
  EXPECT_EQ(tree[0], a);
  EXPECT_EQ(tree[1], b);
  EXPECT_THROW(tree[tree.Count()], std::out_of_range);
  EXPECT_THROW(tree[-1], std::out_of_range);
  EXPECT_THROW(tree.RemoveAt(2), std::out_of_range);
  EXPECT_EQ(tree.ToList(), (std::vector<Spot*>{a, b})) << "a refused removal leaves the tree as it was";
}

TEST_F(KdTreeTest, EmptyTreeFindsNothingAndKeepsItsStatistics) {
  KdTree<Spot> tree;
  EXPECT_TRUE(tree.FindClose({0, 0, 0}).empty());
  EXPECT_EQ(tree.FindClosest({0, 0, 0}), nullptr);
  EXPECT_EQ(tree.AverageSearchLength(), 0);
  EXPECT_EQ(tree.scratchSlots(), 0u);
}

TEST_F(KdTreeTest, FindCloseListsTheExaminedNodesLevelByLevel) {
  KdTree<Spot> tree;
  Spot* root = At({0, 0, 0});
  Spot* r = At({2, 0, 0});
  Spot* l = At({-2, 0, 0});
  Spot* rr = At({3, 1, 0});  // right of r on y
  Spot* rl = At({3, -1, 0});
  tree.AddAll(std::vector<Spot*>{root, r, l, rr, rl});
  // Level by level, each node's near child before its far one: l (a level-1 node) comes
  // before rl, and rl (the side of y -0.9) before rr.
  EXPECT_EQ(tree.FindClose({3, -0.9f, 0}), (std::vector<Spot*>{root, r, l, rl, rr}));
  EXPECT_EQ(tree.FindClosest({3, -0.9f, 0}), rl);
  // On the x axis the root's plane is exactly as far as the root itself, so l's side is pruned.
  EXPECT_EQ(tree.FindClose({2.9f, 0, 0}), (std::vector<Spot*>{root, r, rr, rl}));
  EXPECT_EQ(tree.FindClosest({2.9f, 0, 0}), r);
  // Found levels 2, 2, 1, 1.
  float deep = 0;
  for (int level : {2, 2, 1, 1}) deep = (deep * 99 + level) / 100;
  EXPECT_NEAR(tree.AverageSearchDeep(), deep, 1e-6f);
  float length = 0;
  for (int n : {5, 5, 4, 4}) length = (length * 99 + n) / 100;
  EXPECT_NEAR(tree.AverageSearchLength(), length, 1e-6f);
}

TEST_F(KdTreeTest, CollectionOperationsKeepInsertionOrderAndRebuild) {
  KdTree<Spot> tree;
  std::vector<Spot*> s;
  for (int i = 0; i < 6; ++i) s.push_back(At({static_cast<float>(i), static_cast<float>(i % 2), 0}));
  tree.AddAll(s);
  EXPECT_FALSE(tree.IsReadOnly());
  auto odd = [](Spot* p) { return p->transform().position().y > 0.5f; };
  EXPECT_EQ(tree.Find(odd), s[1]);
  EXPECT_EQ(tree.CountAll(odd), 3);
  KdTree<Spot> odds = tree.FindAll(odd);
  EXPECT_EQ(odds.ToList(), (std::vector<Spot*>{s[1], s[3], s[5]}));
  EXPECT_EQ(tree.FindAll([](Spot*) { return true; }).just2D(), false);
  EXPECT_TRUE(KdTree<Spot>(true).FindAll([](Spot*) { return true; }).just2D());

  std::vector<Spot*> seen;
  for (Spot* p : tree) seen.push_back(p);
  EXPECT_EQ(seen, s);

  tree.RemoveAt(0);  // the root: the next in order becomes root
  EXPECT_EQ(tree.root()->component, s[1]);
  EXPECT_EQ(tree.root()->level, 0);
  EXPECT_EQ(tree.FindClosest({0, 0, 0}), s[1]);
  tree.RemoveAll(odd);
  EXPECT_EQ(tree.ToList(), (std::vector<Spot*>{s[2], s[4]}));
  EXPECT_EQ(tree.Count(), 2);
  EXPECT_EQ(tree.FindClosest({1, 1, 0}), s[2]);

  tree.FindClosest({0, 0, 0});
  const std::size_t slots = tree.scratchSlots();
  tree.Clear();
  EXPECT_EQ(tree.Count(), 0);
  EXPECT_EQ(tree.FindClosest({0, 0, 0}), nullptr);
  EXPECT_EQ(tree.scratchSlots(), slots) << "the queue survives Clear";
  tree.Add(s[0]);
  EXPECT_EQ(tree.FindClosest({9, 9, 0}), s[0]);
  EXPECT_EQ(tree.ToList(), (std::vector<Spot*>{s[0]}));
}

TEST_F(KdTreeTest, ScratchQueueGrowsOnlyWithTheTree) {
  KdTree<Spot> tree;
  for (int i = 0; i < 4; ++i) tree.Add(At({static_cast<float>(i), 0, 0}));
  tree.FindClosest({0, 0, 0});
  EXPECT_EQ(tree.scratchSlots(), 4u);
  tree.RemoveAt(0);
  tree.FindClosest({0, 0, 0});
  EXPECT_EQ(tree.scratchSlots(), 4u);
  tree.Add(At({5, 0, 0}));
  tree.Add(At({6, 0, 0}));
  tree.FindClosest({0, 0, 0});
  EXPECT_EQ(tree.scratchSlots(), 5u);
}

TEST(MultiKeyDictionaryTest, ReadingAnOuterKeyMakesItButAskingDoesNot) {
  MultiKeyDictionary<int, std::string, float> d;
  EXPECT_FALSE(d.ContainsKey(1, "a"));
  EXPECT_FALSE(d.ContainsKey(1)) << "asking must not create the inner dictionary";
  EXPECT_TRUE(d[1].empty());
  EXPECT_TRUE(d.ContainsKey(1));
  EXPECT_FALSE(d.ContainsKey(1, "a"));
  d[1]["a"] = 2.5f;
  d[2]["b"] = 1;
  EXPECT_TRUE(d.ContainsKey(1, "a"));
  EXPECT_FALSE(d.ContainsKey(2, "a"));
  EXPECT_EQ(d[1]["a"], 2.5f);
  EXPECT_EQ(d.Count(), 2u);
  EXPECT_TRUE(d.Remove(2));
  EXPECT_FALSE(d.ContainsKey(2, "b"));
}

}  // namespace
}  // namespace carrom
