/*
 * Checks the hourly reward of 50 coins: when it is available, what the button shows, and what
 * reaches the store. The timer keeps the next instant as text in the store and compares it with a
 * millisecond clock that the tests set by hand, so hours pass without waiting. A grant changes the
 * balance and that instant together, while the caption follows on the next frame, which is why a
 * step precedes the caption checks. Several cases put the clock, the stored text or the balance at
 * the limits of its type.
 */
#include "screens/daily_reward_timer.h"

#include <limits>

#include "screens/persistent_canvas.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {

// One hour in milliseconds, the unit of the fixture's clock and of the timer's waits.
constexpr int64_t kHour = 3'600'000;

// Fetched anew on each call, so it also finds the right widget after a level load has replaced the
// button.
Text* Caption(ScreensFixture& f) { return f.ui().UIPROPERTIES.dailyRewardTxt; }
Animation* Wobble(ScreensFixture& f) { return f.ui().UIPROPERTIES.DailyRewardBtn->GetComponent<Animation>(); }

TEST(DailyReward, FirstLaunchPaysOnceAndCountsDownFromTheNextFrame) {
  ScreensFixture f;
  f.app().Step();
  EXPECT_EQ(Caption(f)->text, "GRAB YOUR REWARD!");
  EXPECT_TRUE(Wobble(f)->isPlaying());

  ASSERT_TRUE(f.Click("Home/DailyRewardBtn"));
  // Stored the moment it is granted: closing the app during the count loses nothing.
  EXPECT_EQ(f.store().GetInt("Coins"), 7050);
  EXPECT_EQ(f.ui().Coins, 7050);
  EXPECT_FALSE(Wobble(f)->isPlaying());
  EXPECT_EQ(f.ui().UIPROPERTIES.DailyRewardBtn->transform().localScale().x, 1);
  EXPECT_TRUE(f.Click("Home/DailyRewardBtn"));  // the double tap
  // With 16 ms gone, 3,599,984 ms remain, which rounds down to 59 minutes and 59 seconds.
  f.clock += 16;
  f.app().Step();
  EXPECT_EQ(f.ui().Coins, 7050);
  EXPECT_EQ(Caption(f)->text, "REWARD IN 00:59:59");
  // The displayed total gets time to count up; the balance and the store already held 7050 before
  // it began.
  f.app().RunFor(1.6);
  EXPECT_EQ(f.ui().AllCanvas.Persistent->CoinTxt->text, "7050");
  EXPECT_EQ(f.store().GetInt("Coins"), 7050);
}

TEST(DailyReward, TheLocalClockDecides) {
  ScreensFixture f;
  f.ui().GrabDailyReward();
  f.app().Step();
  ASSERT_FALSE(DailyRewardTimer::Instance->RewardAvailable());
  // Forward past the stored instant: available, also after a restart of the app.
  f.clock += kHour + 1;
  f.app().ReopenStore();
  f.app().Step();
  EXPECT_TRUE(DailyRewardTimer::Instance->RewardAvailable());
  EXPECT_EQ(Caption(f)->text, "GRAB YOUR REWARD!");
  f.ui().GrabDailyReward();
  EXPECT_EQ(f.ui().Coins, 7100);
  // Back by two hours: the wait is never longer than one interval.
  f.clock -= 2 * kHour;
  // The second grant stored an instant one hour ahead, so after going back two hours the plain
  // difference is three hours. It is capped at one, and a grab during the wait pays nothing.
  f.app().Step();
  EXPECT_EQ(Caption(f)->text, "REWARD IN 01:00:00");
  f.ui().GrabDailyReward();
  EXPECT_EQ(f.ui().Coins, 7100);
}

// Stored instants at the ends of the 64-bit range, and clocks there: no wrap, no endless wait.
TEST(DailyReward, StoredTimesFarAwayNeitherOverflowNorBlock) {
  // Subtracting these extremes directly would overflow: kMax minus a clock near kMin does not fit
  // in 64 bits. The instant counts as passed or as at most one hour away, whatever the distance.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  struct Case { const char* name; int64_t clock; std::string stored; bool available; int64_t waitAtMost; } cases[] = {
      {"far past", 1'800'000'000'000, std::to_string(kMin), true, 0},
      {"far future", 1'800'000'000'000, std::to_string(kMax), false, kHour},
      {"a year ahead (clock set back)", 1'800'000'000'000, std::to_string(1'800'000'000'000 + 365 * 24 * kHour), false, kHour},
      {"half an hour ahead", 1'800'000'000'000, std::to_string(1'800'000'000'000 + kHour / 2), false, kHour / 2},
      {"clock at the end of time", kMax - 10, std::to_string(kMin), true, 0},
      {"clock at the start of time", kMin + 10, std::to_string(kMax), false, kHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensFixture f;
    f.clock = c.clock;
    f.store().SetString(DailyRewardTimer::Instance->key, c.stored);
    // The wait is bounded on both sides: never negative for a past instant, and no longer than the
    // case allows for a future one.
    const int64_t wait = DailyRewardTimer::Instance->TimeUntilNext();
    EXPECT_EQ(DailyRewardTimer::Instance->RewardAvailable(), c.available);
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, c.waitAtMost);
    if (c.available) {
      // At the clock kMax - 10, adding an hour would pass the 64-bit limit by 3,599,990 ms; a
      // wrapped result would look long past and make the reward available again at once.
      f.ui().GrabDailyReward();
      EXPECT_EQ(f.store().GetInt("Coins"), 7050);
      EXPECT_FALSE(DailyRewardTimer::Instance->RewardAvailable());  // the new instant did not wrap
    }
  }
}

TEST(DailyReward, CoinsStopAtTheLargest32BitBalance) {
  // A balance with no room left takes nothing: the reward waits.
  struct Case { int32_t before, after; bool taken; } cases[] = {
      {2147483640, INT32_MAX, true}, {INT32_MAX, INT32_MAX, false}, {INT32_MAX - 50, INT32_MAX, true}, {-100, -50, true},
  };
  // 2147483640 has room for only 7 of the 50 coins, yet the reward counts as taken. At INT32_MAX
  // nothing can be added, so it stays available. A negative balance is simply raised by 50, from
  // -100 to -50.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ScreensFixture f;
    f.SetCoins(c.before);
    f.ui().GrabDailyReward();
    EXPECT_EQ(f.ui().Coins, c.after);
    EXPECT_EQ(f.store().GetInt("Coins"), c.after);
    EXPECT_EQ(DailyRewardTimer::Instance->RewardAvailable(), !c.taken);
  }
}

TEST(DailyReward, AnUnreadableStoredInstantCountsAsMissing) {
  // The long run of digits exceeds 64 bits. Clamping it to the largest value would show an hour's
  // wait, so an out-of-range number has to be rejected like plain text.
  for (const char* stored : {"", "soon", "12abc", "99999999999999999999999"}) {
    ScreensFixture f;
    f.store().SetString(DailyRewardTimer::Instance->key, stored);
    f.app().Step();
    EXPECT_EQ(Caption(f)->text, "GRAB YOUR REWARD!") << stored;
  }
}

TEST(DailyReward, OneTimerForTheRun) {
  ScreensFixture f;
  // Kept to compare addresses after the load: the same object must survive, with no second timer
  // created beside it.
  DailyRewardTimer* first = DailyRewardTimer::Instance;
  f.g().world().LoadLevel(GameLevels::kGameLevel);
  f.app().Step(2);
  EXPECT_EQ(DailyRewardTimer::Instance, first);
  EXPECT_EQ(f.g().world().FindObjectsOfType<DailyRewardTimer>(true).size(), 1u);
  // The refreshed button of the new level still reads the same timer.
  f.ui().GrabDailyReward();
  f.clock += 16;
  f.app().Step();
  EXPECT_EQ(Caption(f)->text, "REWARD IN 00:59:59");
}

TEST(DailyReward, CountdownShowsWholePartsAndDropsDays) {
  // Fractions of a second are cut off, so 61,999 ms is 61 seconds and shows 00:01:01. Hours wrap
  // at 24: 25 hours and 62 seconds lose a whole day and show 01:01:02.
  struct Case { int64_t ms; const char* text; } cases[] = {
      {kHour - 1, "REWARD IN 00:59:59"},
      {kHour, "REWARD IN 01:00:00"},
      {61'999, "REWARD IN 00:01:01"},
      {25 * kHour + 62'000, "REWARD IN 01:01:02"},
  };
  for (const Case& c : cases) EXPECT_EQ(DailyRewardTimer::Countdown(c.ms), c.text) << c.ms;
}

TEST(DailyReward, DisabledLeavesTheButtonAlone) {
  ScreensFixture f;
  DailyRewardTimer::Instance->disable = true;
  // A blank caption makes any write by the timer during the next frame visible.
  Caption(f)->text = "";
  f.app().Step();
  EXPECT_EQ(Caption(f)->text, "");
  // The flag sits on an object reached through a static pointer, so it is put back before the test
  // ends.
  DailyRewardTimer::Instance->disable = false;
}

}  // namespace
}  // namespace carrom::testing
