// carrom --demo: the automatic player's whole match from the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/store.h"

namespace carrom {
namespace {

#ifdef CARROM_BIN
struct DemoRun {
  std::string out;
  int status = -1;
};

DemoRun Demo(const std::string& args) {
  DemoRun r;
  const std::string cmd = std::string(CARROM_BIN) + " --demo --headless " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("carrom_demo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(DemoTest, PlaysAWholeMatchAndPrintsOneResultLine) {
  struct Case { const char* flags; const char* rules; } cases[] = {{"", "Carrom"}, {"--freestyle", "FreeStyle"}};
  for (const Case& c : cases) {
    const DemoRun r = Demo(std::string(c.flags) + " --seed 4 --data " + dir.string());
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.status, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, std::regex("(Win|Loss) (\\w+) (-?\\d+) (-?\\d+) turns (\\d+)\n")));
    EXPECT_EQ(m[2].str(), c.rules);
    EXPECT_GT(std::stoi(m[5].str()), 4);
  }
}

// A seed replays whatever the data folder holds: the demo plays on a fresh profile of its own
// and leaves the saved game as it was.
TEST_F(DemoTest, TheSameSeedPlaysTheSameMatchWhateverTheSavedGameHolds) {
  const DemoRun fresh = Demo("--seed 30 --data " + dir.string());
  EXPECT_EQ(fresh.status, 0);
  EXPECT_FALSE(fresh.out.empty());
  {
    Store saved(Store::FileIn(dir));
    saved.SetInt("First", 1);  // a profile in use
    saved.SetInt("Difficulty", 2);
    saved.SetInt("Coins", 7);
  }
  EXPECT_EQ(Demo("--seed 30 --data " + dir.string()).out, fresh.out);
  EXPECT_EQ(Demo("--seed 30 --data " + dir.string()).out, fresh.out) << "after a demo in the same folder";
  Store saved(Store::FileIn(dir));
  EXPECT_EQ(saved.GetInt("Difficulty"), 2);
  EXPECT_EQ(saved.GetInt("Coins"), 7);
}
// A seed the check reports can be watched: the demo of that seed and difficulty (or of two
// players) is that match.
TEST_F(DemoTest, TheDemoOfASeedIsTheMatchTheCheckPlays) {
  for (const char* rules : {"", "--freestyle "})
    for (const char* kind : {"--difficulty 0", "--difficulty 2", "--two-players"}) {
      SCOPED_TRACE(std::string(rules) + kind);
      const DemoRun demo = Demo(std::string(rules) + "--seed 6 " + kind);
      const DemoRun check = Demo(std::string(rules) + "--check --seeds 6-6 " + kind);
      const std::string label = kind[2] == 't' ? "two players" : std::string("difficulty ") + kind[13];
      std::smatch m;
      ASSERT_TRUE(std::regex_search(check.out, m, std::regex(label + ": (.*), \\d+ shots\n"))) << check.out;
      EXPECT_EQ(demo.out, m[1].str() + "\n");
    }
}

// The whole-match check from the command line: matches shared among child processes, one
// summary line; a bad range or difficulty is refused before anything runs.
TEST_F(DemoTest, CheckRunsTheSeedsAndPrintsASummary) {
  const DemoRun r = Demo("--check --freestyle --seeds 3-4 --difficulty 2 --jobs 2");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("FreeStyle seeds 3-4 difficulties 2: 2 matches, \\d won, \\d lost, 0 unfinished, 0 with broken rules\n")))
      << r.out;
  const DemoRun two = Demo("--check --two-players --seeds 3-4 --jobs 2");
  EXPECT_EQ(two.status, 0) << two.out;
  EXPECT_TRUE(std::regex_match(
      two.out, std::regex("Carrom seeds 3-4 two players: 2 matches, \\d won, \\d lost, 0 unfinished, 0 with broken rules\n")))
      << two.out;
  for (const char* bad : {"--check --seeds 5-2", "--check --seeds 7", "--check --difficulty 3", "--check --jobs 0",
                          "--check --two-players --difficulty 1"})
    EXPECT_EQ(Demo(bad).status, 2) << bad;
}
#endif

}  // namespace
}  // namespace carrom
