#include "screens/daily_reward_timer.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <algorithm>

#include "game/game_store.h"
#include "platform/world.h"

namespace carrom {

PerWorld<DailyRewardTimer*> DailyRewardTimer::Instance;
PerWorld<std::function<int64_t()>> DailyRewardTimer::LocalClock;

int64_t DailyRewardTimer::SystemLocalMillis() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const int64_t utcMs = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // tm_gmtoff is in seconds: two hours east of UTC adds 7,200,000 ms.
  return utcMs + static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

static int64_t Now() { return DailyRewardTimer::LocalClock ? DailyRewardTimer::LocalClock() : DailyRewardTimer::SystemLocalMillis(); }

void DailyRewardTimer::Awake() {
  if (Instance && Instance != this) {
    // A later level's copy: the first one keeps running.
    SetEnabled(false);
    // Destruction waits for the end of the frame, hence the disabling first.
    world().Destroy(&entity());
    return;
  }
  Instance = this;
  // DontDestroyOnLoad detaches an entity from its parent, so the topmost ancestor is passed to
  // keep the hierarchy whole.
  Entity* root = &entity();
  while (root->parent()) root = root->parent();
  world().DontDestroyOnLoad(root);
}

void DailyRewardTimer::OnDestroy() {
  // A discarded copy must not clear the pointer to the surviving timer.
  if (Instance == this) Instance = nullptr;
}

int64_t DailyRewardTimer::IntervalMillis() const {
  const int64_t ms = ((static_cast<int64_t>(intervalHours) * 60 + intervalMinutes) * 60 + intervalSeconds) * 1000;
  return ms < 0 ? 0 : ms;
}

namespace {
// A sum overflows only when both operands share a sign, so the sign of b picks the limit.
int64_t AddSat(int64_t a, int64_t b) {
  int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
}  // namespace

int64_t DailyRewardTimer::NextInstant() const {
  const int64_t now = Now();
  const std::string s = GameStore(world()).GetString(key);
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return now;
  // Never more than one interval away: a clock set back, or an edited value, cannot block the
  // reward. The capped instant is stored, so the wait runs down from here instead of standing at
  // one interval for as long as the stored one is ahead.
  const int64_t cap = AddSat(now, IntervalMillis());
  if (v <= cap) return v;
  if (s == unsavedFrom_) return std::min(unsavedCap_, cap);
  // A refused write is not tried again every frame: the cap is held in memory instead.
  if (!GameStore(world()).SetString(key, std::to_string(cap))) unsavedFrom_ = s, unsavedCap_ = cap;
  return cap;
}

int64_t DailyRewardTimer::TimeUntilNext() const {
  // The instant is read before the clock, so a missing value gives zero even if a millisecond
  // passes between the two.
  const int64_t next = NextInstant(), now = Now();
  // A time far in the past is simply a reward waiting.
  return next <= now ? 0 : next - now;
}

int32_t DailyRewardTimer::DrawReward() { return world().random().Range(rewardMin, rewardMax); }

void DailyRewardTimer::RestartInterval() {
  GameStore(world()).SetString(key, std::to_string(AddSat(Now(), IntervalMillis())));
}

std::string DailyRewardTimer::Countdown(int64_t millis) {
  const int64_t total = millis < 0 ? 0 : millis / 1000;
  char buf[48];
  // Hours wrap at 24: 90,061,000 ms prints as 01:01:01.
  std::snprintf(buf, sizeof buf, "REWARD IN %02d:%02d:%02d", static_cast<int>(total / 3600 % 24),
                static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
  return buf;
}

}  // namespace carrom
