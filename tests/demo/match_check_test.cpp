// The whole-match check: its rules catch a broken board, and whole matches keep them.
#include "demo/match_check.h"

#include <functional>

#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

// Each rule, broken on purpose on a board at rest, is reported; the untouched board passes.
TEST(MatchCheck, EachBrokenRuleIsReported) {
  struct Case {
    const char* what;
    GameMode mode;
    std::function<void(GameFixture&)> breakIt;
    const char* report;  // a part of the message; empty: nothing broken
  };
  auto man = [](GameFixture& g, TypeOfTeam t, int i) { return (t == TypeOfTeam::Black ? g.pucks().BlackTeam : g.pucks().WhiteTeam)[i]; };
  const Case cases[] = {
      {"untouched", GameMode::Carrom, [](GameFixture&) {}, ""},
      {"a real pocket", GameMode::Carrom, [&](GameFixture& g) { g.PocketAndSink(man(g, TypeOfTeam::White, 2)); }, ""},
      {"a count with nothing off", GameMode::Carrom, [](GameFixture& g) { g.sm().BlackTeamCount = 1; }, "black count"},
      {"a man off and not counted", GameMode::Carrom,
       [&](GameFixture& g) { man(g, TypeOfTeam::White, 0)->entity().SetActive(false); }, "white count"},
      {"the queen gone, not pending", GameMode::Carrom, [](GameFixture& g) { g.pucks().Queen->entity().SetActive(false); }, "queen"},
      {"the queen on the board and pending", GameMode::Carrom, [](GameFixture& g) { g.sm().QueenAiIn = true; }, "queen"},
      {"two men on one spot", GameMode::Carrom,
       [&](GameFixture& g) {
         man(g, TypeOfTeam::Black, 0)->transform().SetPosition(man(g, TypeOfTeam::White, 0)->transform().position());
       },
       "overlap"},
      {"a man outside the cushions", GameMode::Carrom,
       [&](GameFixture& g) { man(g, TypeOfTeam::Black, 0)->transform().SetPosition({0, 4.6f, 0}); }, "off the board"},
      {"a man still sinking", GameMode::Carrom,
       [&](GameFixture& g) {
         Piece* p = man(g, TypeOfTeam::Black, 0);
         const Vec3 h = g.Hole(2)->transform().position();
         p->transform().SetPosition({h.x - 0.15f, h.y - 0.15f, p->transform().position().z});
         g.app().RunUntil([p] { return p->Sinking(); }, 0.5);
       },
       "sinking"},
      {"FreeStyle pockets by both sides", GameMode::FreeStyle,
       [&](GameFixture& g) {
         g.PocketAndSink(man(g, TypeOfTeam::White, 0));
         g.sm().TurnMine = false;
         g.PocketAndSink(man(g, TypeOfTeam::Black, 0));
       },
       ""},
      {"FreeStyle points with no pocket", GameMode::FreeStyle,
       [&](GameFixture& g) {
         g.PocketAndSink(man(g, TypeOfTeam::White, 0));
         g.sm().BlackTeamCount += 10;
       },
       "player's points"},
      {"FreeStyle a cover without its 50", GameMode::FreeStyle,
       [](GameFixture& g) {
         g.PocketAndSink(g.pucks().Queen);
         g.sm().QueenAiIn = g.sm().QueenPlayerIn = false;
         g.sm().AI->QueenScored = true;
       },
       "other side's points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFixture g;
    g.StartAgainstComputer(c.mode);
    g.app().Step(2);
    c.breakIt(g);
    const std::string report = BrokenRule(g.sm(), c.mode);
    if (*c.report == 0) EXPECT_EQ(report, "");
    else EXPECT_NE(report.find(c.report), std::string::npos) << report;
  }
}

class EachFrame : public Component {
 public:
  std::function<void()> each;
  void Update() override {
    if (each) each();
  }
};

// The watch follows shots from the outside: played by the rules they raise nothing; a board or
// a turn the rules did not decide is reported at once.
TEST(RulesWatch, AgreesWithTheRulesAndReportsWhatTheyDidNotDecide) {
  struct Case {
    const char* what;
    std::function<void(GameFixture&)> play;
    const char* report;  // a part of the first message; empty: none
  };
  // A frame after each shot, so that the watch (looking once a frame) sees one shot end before
  // the next begins.
  auto shot = [](GameFixture& g, const std::vector<Piece*>& pieces, bool foul) {
    ASSERT_TRUE(g.Shot(pieces, foul));
    g.app().Step();
  };
  const Case cases[] = {
      {"a pocket, a miss and a foul", [&](GameFixture& g) {
         shot(g, {g.pucks().BlackTeam[0]}, false);
         shot(g, {}, false);
         shot(g, {}, true);
       }, ""},
      {"a man back with nothing decided", [&](GameFixture& g) {
         shot(g, {g.pucks().BlackTeam[0]}, false);
         g.pucks().BlackTeam[0]->ReturnTo({0, -1.4f});
       }, "came back"},
      {"a man dropping between shots", [&](GameFixture& g) {
         shot(g, {}, false);
         g.Pocket(g.pucks().WhiteTeam[0]);
       }, "between shots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFixture g;
    g.StartAgainstComputer(GameMode::Carrom);
    RulesWatch watch(g.sm(), GameMode::Carrom);
    std::vector<std::string> seen;
    // The watch looks after every frame of what the case plays.
    g.world().CreateEntity("Watch")->AddComponent<EachFrame>()->each = [&] {
      for (std::string& m : watch.Observe()) seen.push_back(m);
    };
    c.play(g);
    g.app().RunFor(0.1);
    if (*c.report == 0) {
      std::string all;
      for (const std::string& m : seen) all += m + "\n";
      EXPECT_TRUE(seen.empty()) << all;
    } else {
      ASSERT_FALSE(seen.empty());
      EXPECT_NE(seen.front().find(c.report), std::string::npos) << seen.front();
    }
  }
}

// Whole matches against the computer, every difficulty, and of two players on one device, both
// rule sets: each ends in a win or a loss with every rule kept after every shot. (The long
// sweep: carrom --demo --check --seeds, with --two-players for the latter.)
class WholeMatchCheck : public ::testing::TestWithParam<std::tuple<GameMode, int>> {};

constexpr int kTwoPlayers = -1;  // in place of a difficulty

TEST_P(WholeMatchCheck, EveryMatchEndsAndKeepsTheRules) {
  const auto [mode, difficulty] = GetParam();
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const MatchCheck c = CheckMatch(seed, mode, std::max(difficulty, 0), difficulty == kTwoPlayers);
    EXPECT_TRUE(c.ok()) << c.Line();
    EXPECT_GT(c.shots, 4) << c.Line();
  }
}

INSTANTIATE_TEST_SUITE_P(RulesAndDifficulties, WholeMatchCheck,
                         ::testing::Combine(::testing::Values(GameMode::Carrom, GameMode::FreeStyle),
                                            ::testing::Values(0, 1, 2, kTwoPlayers)),
                         [](const auto& info) {
                           const int d = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param) == GameMode::Carrom ? "Carrom" : "FreeStyle") +
                                  (d == kTwoPlayers ? "TwoPlayers" : "Difficulty" + std::to_string(d));
                         });

}  // namespace
}  // namespace carrom::testing
