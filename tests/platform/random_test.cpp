/*
 * Draws many values from seeded generators and checks bounds, coverage and repeatability; fixed
 * seeds give the same result on each run.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

namespace carrom {

TEST(Random, IntegerRangeIncludesBothEnds) {
  Random r(1);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = r.Range(5, 9);
    ASSERT_GE(v, 5);
    ASSERT_LE(v, 9);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(r.Range(3, 3), 3);
  EXPECT_EQ(r.Range(INT32_MIN, INT32_MIN), INT32_MIN);
}

TEST(Random, SameSeedSameSequence) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    int x = a.Range(0, 1000000);
    EXPECT_EQ(x, b.Range(0, 1000000));
    differs |= x != c.Range(0, 1000000);
  }
  EXPECT_TRUE(differs);
}

TEST(Random, RealRangeStaysInside) {
  Random r(7);
  // These starting values fail both final checks (1 is not below -1.99, 0 is not above 1.99), so
  // the draws themselves must come near both ends.
  float lo = 1, hi = 0;
  for (int i = 0; i < 100000; ++i) {
    float v = r.Range(-2.0f, 2.0f);
    ASSERT_GE(v, -2.0f);
    ASSERT_LE(v, 2.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, -1.99f);
  EXPECT_GT(hi, 1.99f);
}

}  // namespace carrom
