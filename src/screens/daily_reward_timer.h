// The daily reward timer: one instance for the life of the app. The first copy survives level
// loads; a copy made by a later load removes itself. The next instant a reward may be taken is
// kept in the store as local milliseconds, so the countdown goes on while the app is closed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "game/store_keys.h"
#include "platform/entity.h"
#include "platform/per_world.h"

namespace carrom {

class DailyRewardTimer : public Component {
 public:
  static PerWorld<DailyRewardTimer*> Instance;
  // The device's local date and time in milliseconds; replaceable so tests can move the clock.
  static PerWorld<std::function<int64_t()>> LocalClock;
  static int64_t SystemLocalMillis();

  bool disable = false;
  int32_t intervalHours = 1, intervalMinutes = 0, intervalSeconds = 0;
  int32_t rewardMin = 50, rewardMax = 50;
  std::string key = keys::kDailyRewardNext;

  void Awake() override;
  void OnDestroy() override;

  bool RewardAvailable() const { return TimeUntilNext() <= 0; }
  // Milliseconds until the next reward, at most one interval; zero when one is available.
  int64_t TimeUntilNext() const;
  int32_t DrawReward();
  void RestartInterval();  // stored in the caller's transaction when one is open
  int64_t IntervalMillis() const;

  // "REWARD IN hh:mm:ss" for a positive wait: whole parts, hours without the days.
  static std::string Countdown(int64_t millis);

 private:
  // A missing or unreadable value reads as now; one beyond now + interval is stored as that.
  int64_t NextInstant() const;
  mutable std::string unsavedFrom_;  // a stored instant whose cap the store refused
  mutable int64_t unsavedCap_ = 0;
};

}  // namespace carrom
