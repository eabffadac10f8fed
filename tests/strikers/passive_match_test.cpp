// A whole match against the passive computer, played only through the automation protocol's
// commands (slider, press, drag, release, run, state), as a person at the window would: read
// the board, pick a man that has a clear line into a hole, place, pull back and let go.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "demo/passive_opponent.h"
#include "match/game_fixture.h"
#include "platform/automation.h"

namespace carrom::testing {
namespace {

constexpr float kBaselineY = -3.4375f;
constexpr float kHole = 3.95f;
constexpr float kManR = 0.175f, kStrikerR = 0.195f;

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float t = Clamp(Vec2::Dot(p - a, ab) / std::max(ab.SqrMagnitude(), 1e-9f), 0.0f, 1.0f);
  return Vec2::Distance(p, a + ab * t);
}

struct Man {
  std::string name, color;
  Vec2 at;
};

struct Plan {
  float x = 0;
  Vec2 aim;  // unit direction of the shot
  float pull = 0.8f;
  float cost = 1e9f;
};

class Player {
 public:
  explicit Player(Automation& a) : a_(a) {}

  nlohmann::json State() {
    const std::string r = a_.Execute("state");
    EXPECT_EQ(r.rfind("ok ", 0), 0u) << r;
    return nlohmann::json::parse(r.substr(3));
  }
  void Ok(const std::string& cmd) { ASSERT_EQ(a_.Execute(cmd).rfind("ok", 0), 0u) << cmd; }

  // The best pot on the board: a man, a hole, a clear path for the striker and for the man.
  static std::optional<Plan> Choose(const std::vector<Man>& men, const std::vector<std::string>& wanted) {
    Plan best;
    const Vec2 holes[] = {{-kHole, kHole}, {kHole, kHole}, {-kHole, -kHole}, {kHole, -kHole}};
    for (float x = -2.7f; x <= 2.7001f; x += 0.15f) {
      const Vec2 s{x, kBaselineY};
      bool blocked = false;
      for (const Man& m : men) blocked |= Vec2::Distance(m.at, s) < kManR + kStrikerR + 0.05f;
      if (blocked) continue;
      for (const Man& p : men)
        for (Vec2 h : holes) {
          if (std::find(wanted.begin(), wanted.end(), p.color) == wanted.end()) continue;
          const Vec2 u = (h - p.at).Normalized();
          const Vec2 ghost = p.at - u * (kManR + kStrikerR);
          const Vec2 d = ghost - s;
          if (d.y < 0.3f || std::fabs(ghost.x) > 4.0f || std::fabs(ghost.y) > 4.0f) continue;
          const float cosCut = Vec2::Dot(d.Normalized(), u);
          if (cosCut < 0.5f) continue;
          bool clear = true;
          for (const Man& q : men) {
            if (q.name == p.name) continue;
            clear &= SegmentDistance(q.at, s, ghost) > kManR + kStrikerR + 0.03f;
            clear &= SegmentDistance(q.at, p.at, h) > 2 * kManR + 0.03f;
          }
          if (!clear) continue;
          const float toHole = Vec2::Distance(p.at, h);
          const float cost = (1 - cosCut) * 12 + d.Magnitude() * 0.2f + toHole * 0.4f;
          if (cost >= best.cost) continue;
          best.cost = cost;
          best.x = x;
          best.aim = d.Normalized();
          // Enough to carry the man to the hole, never the full slam that sends the striker after it.
          best.pull = Clamp(0.35f + 0.09f * (d.Magnitude() + toHole / cosCut), 0.35f, 1.4f);
        }
    }
    if (best.cost >= 1e9f) return std::nullopt;
    return best;
  }

  // One turn of the player's; false when the match is over.
  void TakeShot(const nlohmann::json& st, GameMode mode) {
    std::vector<Man> men;
    for (const auto& p : st["Pieces"])
      if (p["active"].get<bool>()) men.push_back({p["name"], p["color"], {p["x"].get<float>(), p["y"].get<float>()}});
    // Carrom: own men only (a white one is a foul), the queen until it is covered, and right
    // after pocketing it a man of our own to cover it. FreeStyle: whatever pots.
    std::vector<std::string> wanted{"Black", "White", "Queen"};
    if (mode == GameMode::Carrom) {
      const auto& sm = st["SpawnManager"];
      wanted = {"Black"};
      if (!sm["Player"]["QueenScored"].get<bool>() && !sm["QueenPlayerIn"].get<bool>()) {
        // The last man before the queen is covered only comes back: the queen first.
        if (sm["BlackTeamCount"].get<int>() >= 8) wanted.clear();
        wanted.push_back("Queen");
      }
    }
    std::optional<Plan> plan = Choose(men, wanted);
    if (!plan) {
      // Nothing pots cleanly: break things up towards the nearest man.
      Plan p;
      float nearest = 1e9f;
      for (const Man& m : men)
        if (float d = Vec2::Distance(m.at, {0, kBaselineY}); d < nearest && m.at.y > kBaselineY + 0.4f) {
          nearest = d;
          p.aim = (m.at - Vec2{0, kBaselineY}).Normalized();
        }
      if (nearest >= 1e9f) p.aim = {0, 1};
      p.pull = 1.0f;
      plan = p;
      ++fallbacks;
    }
    Ok("slider PlayArea/CarromSlider " + std::to_string(plan->x));
    Ok("run 0.6");
    const nlohmann::json s = State()["SpawnManager"]["Player"];
    const Vec2 at{s["x"].get<float>(), s["y"].get<float>()};
    // A shot planned before means it came to nothing (a striker that followed its man into the
    // hole brings the man back to the same spot): softer each time it comes round again.
    repeat_ = 0;
    for (const auto& [x, aim] : planned_)
      if (std::fabs(plan->x - x) < 1e-3f && Vec2::Distance(plan->aim, aim) < 1e-3f) repeat_ = std::min(repeat_ + 1, 6);
    planned_.emplace_back(plan->x, plan->aim);
    const float pull = plan->pull * (1 - 0.12f * static_cast<float>(repeat_));
    // The plan's pull is tuned as an impulse of 64 per unit; the striker's curve gives the pull.
    const Vec2 to = at - plan->aim * SpawnManager::instance->Player->PullFor(64 * Clamp(pull, 0.05f, 1.6f));
    Ok("press " + std::to_string(at.x) + " " + std::to_string(at.y));
    for (int i = 0; i < 4; ++i) Ok("drag " + std::to_string(to.x) + " " + std::to_string(to.y));
    Ok("release");
    ++shots;
  }

  int shots = 0, fallbacks = 0;

 private:
  Automation& a_;
  std::vector<std::pair<float, Vec2>> planned_;
  int repeat_ = 0;
};

class PassiveMatch : public ::testing::TestWithParam<GameMode> {};

TEST_P(PassiveMatch, PlayedToAWinWithPressDragAndRelease) {
  const GameMode mode = GetParam();
  GameFixture g(3);
  g.world().CreateEntity("PassiveOpponent")->AddComponent<PassiveOpponent>();
  g.StartAgainstComputer(mode);
  // The match is the point here; the internet watch has its own tests and no server runs.
  g.play().timerLimit = 1e9f;
  Automation automation(g.world());
  Player player(automation);

  int opponentTurns = 0;
  std::string state = "Play";
  for (int round = 0; round < 400 && state == "Play"; ++round) {
    nlohmann::json st = player.State();
    state = st["SpawnManager"]["State"];
    if (state != "Play") break;
    if (st["SpawnManager"]["TurnActive"].get<bool>()) {
      player.Ok("run 0.5");
      continue;
    }
    if (!st["SpawnManager"]["TurnMine"].get<bool>()) {
      // The computer sits still: its bar runs out (20 s of steps) and the turn comes back.
      ++opponentTurns;
      for (int i = 0; i < 25 && !player.State()["SpawnManager"]["TurnMine"].get<bool>(); ++i) player.Ok("run 1");
      EXPECT_TRUE(player.State()["SpawnManager"]["TurnMine"].get<bool>()) << "the computer's time never ran out";
      continue;
    }
    player.TakeShot(st, mode);
    player.Ok("run 0.5");
  }
  const nlohmann::json end = player.State();
  EXPECT_EQ(end["SpawnManager"]["State"], "Win") << end.dump();
  if (mode == GameMode::FreeStyle) EXPECT_GT(end["SpawnManager"]["BlackTeamCount"].get<int>(), 160);
  else EXPECT_TRUE(end["SpawnManager"]["Player"]["QueenScored"].get<bool>());
  EXPECT_GT(opponentTurns, 0);
  std::printf("passive match: %d shots (%d without a clean pot), %d computer turns timed out, black counter %d\n",
              player.shots, player.fallbacks, opponentTurns, end["SpawnManager"]["BlackTeamCount"].get<int>());
}

INSTANTIATE_TEST_SUITE_P(BothRuleSets, PassiveMatch, ::testing::Values(GameMode::Carrom, GameMode::FreeStyle),
                         [](const auto& info) { return info.param == GameMode::Carrom ? "Carrom" : "FreeStyle"; });

}  // namespace
}  // namespace carrom::testing
