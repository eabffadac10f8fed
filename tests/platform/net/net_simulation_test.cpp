#include "platform/net/net_simulation.h"

#include <gtest/gtest.h>

namespace carrom::testing {
namespace {

TEST(NetSimulator, LosesOnlyUnreliablePacketsAtTheSetRate) {
  NetSimulator s;
  s.Set({0, 0, 0.05}, 7);
  int lost = 0;
  for (int i = 0; i < 20000; ++i) {
    EXPECT_FALSE(s.Drop(true));
    lost += s.Drop(false);
  }
  EXPECT_NEAR(lost / 20000.0, 0.05, 0.01);
  s.Set({}, 7);
  EXPECT_FALSE(s.enabled());
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(s.Drop(false));
}

TEST(NetSimulator, DelaysHalfTheRoundTripEachWayAndKeepsEachChannelInOrder) {
  NetSimulator s;
  s.Set({150, 40, 0}, 3);
  for (bool reliable : {true, false})
    for (bool outgoing : {true, false}) {
      int64_t last = 0;
      for (int64_t now = 0; now < 200000; now += 1000) {  // a packet every millisecond
        const int64_t due = s.DueUs(now, reliable, outgoing);
        EXPECT_GE(due, last);                      // never overtakes the one before it
        EXPECT_GE(due, now + 75000 - 40000);       // half of 150 ms, less the jitter at most
        EXPECT_LE(due, std::max(last, now + 75000 + 40000));
        last = due;
      }
    }
}

}  // namespace
}  // namespace carrom::testing
