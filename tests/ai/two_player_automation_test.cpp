// A local two-player match played to its end through the automation protocol only: each side
// reads the board from `state`, moves its own placement slider, presses on its striker, drags
// away from where it wants to shoot and releases, as the two people at the device would.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "match/game_fixture.h"
#include "platform/automation.h"

namespace carrom::testing {
namespace {

constexpr float kBaseline = 3.4375f;
constexpr float kHole = 3.95f;
constexpr float kManR = 0.175f, kStrikerR = 0.195f;

struct Man {
  std::string color;
  Vec2 at;
};

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float t = Clamp(Vec2::Dot(p - a, ab) / std::max(ab.SqrMagnitude(), 1e-9f), 0.0f, 1.0f);
  return Vec2::Distance(p, a + ab * t);
}

struct Shot {
  float x = 0;
  Vec2 aim{0, 1};
  float pull = 1;
  bool clean = false;  // a pot with a clear path, not a shot in the dark
};

// One side's shot: `forward` is +1 from the bottom baseline, -1 from the top one. The man with
// the cleanest cut into a hole, hit on its ghost position; else straight at the nearest man.
Shot Plan(const std::vector<Man>& men, const std::vector<std::string>& wanted, float forward) {
  auto isWanted = [&](const Man& m) { return std::find(wanted.begin(), wanted.end(), m.color) != wanted.end(); };
  const float y = -forward * kBaseline;
  Shot best;
  float bestCost = 1e9f;
  const Vec2 holes[] = {{-kHole, kHole}, {kHole, kHole}, {-kHole, -kHole}, {kHole, -kHole}};
  for (float x = -2.7f; x <= 2.7001f; x += 0.15f) {
    const Vec2 s{x, y};
    bool blocked = false;
    for (const Man& m : men) blocked |= Vec2::Distance(m.at, s) < kManR + kStrikerR + 0.05f;
    if (blocked) continue;
    for (const Man& p : men) {
      if (!isWanted(p)) continue;
      for (Vec2 h : holes) {
        const Vec2 u = (h - p.at).Normalized();
        const Vec2 ghost = p.at - u * (kManR + kStrikerR);
        const Vec2 d = ghost - s;
        if (d.y * forward < 0.3f) continue;
        const float cut = Vec2::Dot(d.Normalized(), u);
        if (cut < 0.5f) continue;
        bool clear = true;
        for (const Man& q : men) {
          if (&q == &p) continue;
          clear &= SegmentDistance(q.at, s, ghost) > kManR + kStrikerR + 0.03f;
          clear &= SegmentDistance(q.at, p.at, h) > 2 * kManR + 0.03f;
        }
        if (!clear) continue;
        const float cost = (1 - cut) * 12 + d.Magnitude() * 0.2f + Vec2::Distance(p.at, h) * 0.4f;
        if (cost >= bestCost) continue;
        bestCost = cost;
        best = {x, d.Normalized(), Clamp(0.4f + 0.09f * (d.Magnitude() + Vec2::Distance(p.at, h) / cut), 0.4f, 1.4f)};
      }
    }
  }
  best.clean = bestCost < 1e9f;
  if (best.clean) return best;
  float nearest = 1e9f;
  for (const Man& m : men) {
    const Vec2 s{Clamp(m.at.x, -2.7f, 2.7f), y};
    if (!isWanted(m) || (m.at.y - y) * forward < 0.4f) continue;
    if (const float d = Vec2::Distance(m.at, s); d < nearest) {
      nearest = d;
      best = {s.x, (m.at - s).Normalized(), 1.2f};
    }
  }
  return best;
}

class TwoPeople {
 public:
  explicit TwoPeople(Automation& a) : a_(a) {}

  nlohmann::json State() {
    const std::string r = a_.Execute("state");
    EXPECT_EQ(r.rfind("ok ", 0), 0u) << r;
    return nlohmann::json::parse(r.substr(3));
  }
  void Ok(const std::string& cmd) { ASSERT_EQ(a_.Execute(cmd).rfind("ok", 0), 0u) << cmd << ": " << a_.Execute(cmd); }

  // The side to move takes its shot and the board comes to rest.
  void Stroke(GameMode mode) {
    const nlohmann::json st = State();
    const auto& sm = st["SpawnManager"];
    const bool bottom = sm["TurnMine"].get<bool>();
    std::vector<Man> men;
    for (const auto& p : st["Pieces"])
      if (p["active"].get<bool>()) men.push_back({p["color"], {p["x"].get<float>(), p["y"].get<float>()}});
    std::vector<std::string> wanted{"Black", "White", "Queen"};
    if (mode == GameMode::Carrom) {
      wanted = {bottom ? "Black" : "White", "Queen"};
      // The last man only comes back while the queen is on the board: the queen first.
      const bool queenOn = !sm["Player"]["QueenScored"].get<bool>() && !sm["AI"]["QueenScored"].get<bool>() &&
                           !sm["QueenPlayerIn"].get<bool>() && !sm["QueenAiIn"].get<bool>();
      if (queenOn && sm[bottom ? "BlackTeamCount" : "WhiteTeamCount"].get<int>() >= 8) wanted = {"Queen"};
    }
    Shot shot = Plan(men, wanted, bottom ? 1.0f : -1.0f);
    if (!shot.clean && wanted.size() == 1) shot = Plan(men, {bottom ? "Black" : "White", "Queen"}, bottom ? 1.0f : -1.0f);
    Ok(std::string("slider PlayArea/") + (bottom ? "CarromSlider " : "CarromSlider1 ") + std::to_string(shot.x));
    Ok("run 0.6");
    const nlohmann::json striker = State()["SpawnManager"][bottom ? "Player" : "AI"];
    const Vec2 at{striker["x"].get<float>(), striker["y"].get<float>()};
    // A shot this side planned before came to nothing: softer each time it comes round again.
    const int side = bottom ? 0 : 1;
    repeat_[side] = 0;
    for (const auto& [x, aim] : planned_[side])
      if (std::fabs(shot.x - x) < 1e-3f && Vec2::Distance(shot.aim, aim) < 1e-3f) repeat_[side] = std::min(repeat_[side] + 1, 6);
    planned_[side].emplace_back(shot.x, shot.aim);
    const float planned = shot.pull * (1 - 0.12f * static_cast<float>(repeat_[side]));
    // The plan's pull is tuned as an impulse of 64 per unit; both strikers share the player's curve.
    const float pull = SpawnManager::instance->Player->PullFor(64 * Clamp(planned, 0.05f, 1.6f));
    const Vec2 to = at - shot.aim * pull;
    Ok("press " + std::to_string(at.x) + " " + std::to_string(at.y));
    for (int i = 0; i < 3; ++i) Ok("drag " + std::to_string(to.x) + " " + std::to_string(to.y));
    Ok("release");
    ++strokes;
    for (int i = 0; i < 60; ++i) {
      Ok("run 0.5");
      const auto s = State()["SpawnManager"];
      if (!s["TurnActive"].get<bool>() || s["State"] != "Play") break;
    }
  }

  int strokes = 0;

 private:
  Automation& a_;
  // Each side's shots so far.
  std::vector<std::pair<float, Vec2>> planned_[2];
  int repeat_[2] = {0, 0};
};

class TwoPlayerAutomation : public ::testing::TestWithParam<GameMode> {};

TEST_P(TwoPlayerAutomation, BothStrikersArePlayedByPressDragAndReleaseToTheEnd) {
  const GameMode mode = GetParam();
  GameFixture g(2);
  g.StartTwoPlayers(mode);
  Automation automation(g.world());
  TwoPeople people(automation);
  int topShots = 0;
  std::string result;
  for (int i = 0; i < 400; ++i) {
    const nlohmann::json st = people.State();
    result = st["SpawnManager"]["State"];
    if (result != "Play") break;
    const bool bottom = st["SpawnManager"]["TurnMine"].get<bool>();
    const int before = people.strokes;
    people.Stroke(mode);
    if (!bottom && people.strokes > before) {
      ++topShots;
      EXPECT_EQ(g.sm().AI->currentState, nullptr) << "no state machine in a two-player match";
      EXPECT_NE(g.sm().AI->entity().name().rfind("AI - ", 0), 0u);
    }
  }
  EXPECT_TRUE(result == "Win" || result == "Loss") << result << " after " << people.strokes << " strokes, "
                                                  << g.sm().Rules.Describe();
  EXPECT_GT(topShots, 3) << "the second person played the top striker";
  const int b = g.sm().BlackTeamCount, w = g.sm().WhiteTeamCount;
  std::printf("two players, %s: %s %d %d after %d strokes\n", mode == GameMode::Carrom ? "Carrom" : "FreeStyle",
              result.c_str(), b, w, people.strokes);
}

INSTANTIATE_TEST_SUITE_P(BothRules, TwoPlayerAutomation, ::testing::Values(GameMode::Carrom, GameMode::FreeStyle));

}  // namespace
}  // namespace carrom::testing
