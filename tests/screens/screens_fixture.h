// The game level with a settable local clock and an internet check that answers on demand.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "match/game_fixture.h"
#include "platform/automation.h"
#include "screens/city_canvas.h"
#include "screens/daily_reward_timer.h"
#include "screens/swipe_menu.h"

namespace carrom::testing {

inline const char* const kCityNames[5] = {"Delhi", "Dubai", "Karachi", "Mumbai", "Paris"};

struct Internet {
  bool autoAnswer = true;  // answer at once with `connected`
  bool connected = true;
  std::vector<std::function<void(bool)>> pending;  // held answers when not answering at once
  void AnswerAll(bool ok) {
    auto p = std::move(pending);
    pending.clear();
    for (auto& f : p) f(ok);
  }
};

class ScreensFixture {
 public:
  // `prepare` runs on the world before the game level starts (to plant stored values).
  explicit ScreensFixture(uint64_t seed = 1, HeadlessOptions options = {}, std::function<void(World&)> prepare = {}) {
    game = std::make_unique<GameFixture>(seed, options, [this, net = internet, prepare](World& w) {
      DailyRewardTimer::LocalClock.in(w) = [this] { return clock; };
      UIM::HooksOf(w).InternetProbe = [net](std::function<void(bool)> answer) {
        if (net->autoAnswer) answer(net->connected);
        else net->pending.push_back(std::move(answer));
      };
      if (prepare) prepare(w);
    });
    automation = std::make_unique<Automation>(game->world());
  }
  ~ScreensFixture() {
    automation.reset();
    game.reset();
  }

  GameFixture& g() { return *game; }
  UIM& ui() { return game->ui(); }
  Store& store() { return game->store(); }
  HeadlessApp& app() { return game->app(); }
  bool Click(const std::string& path) { return automation->Execute("click " + path).rfind("ok", 0) == 0; }
  bool Active(const std::string& path) { return automation->Execute("active " + path) == "ok true"; }
  std::string TextOf(const std::string& path) {
    const std::string a = automation->Execute("text " + path);
    return a.rfind("ok ", 0) == 0 ? a.substr(3) : a;
  }
  // From the home screen to the city's play button.
  void StartCity(int city) {
    ASSERT_TRUE(Click("Home/PlayComputerBtn"));
    app().Step();
    ASSERT_TRUE(Click(std::string("City/Carousel/") + kCityNames[city] + "/PlayBtn"));
  }
  void SetCoins(int32_t c) {
    ui().Coins = c;
    store().SetInt("Coins", c);
  }

  int64_t clock = 1'800'000'000'000;  // local milliseconds
  std::shared_ptr<Internet> internet = std::make_shared<Internet>();
  std::unique_ptr<GameFixture> game;
  std::unique_ptr<Automation> automation;
};

}  // namespace carrom::testing
