// Crash points of every economy action. Each action runs in a child process that is killed
// (SIGKILL) just before its k-th sync of the store to the disk, for every k it reaches, and at
// a few random moments. After each kill the profile is read back as a restarted game would and
// checked: the balance is the start plus the grants and minus the charges that committed, every
// item paid for is owned, no fee stands without its match or context, the profile is whole.
//
// CARROM_CRASH_REPORT=1 prints the kill points and outcomes of each action.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "screens/profile_notice.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {
namespace fs = std::filesystem;

constexpr int kRandomKills = 4;
constexpr int32_t kStart = 7000;

HeadlessOptions In(const fs::path& dir) {
  HeadlessOptions o;
  o.dataDir = dir;
  return o;
}

// The profile every action but the first run starts from.
void MakeProfile(const fs::path& dir) {
  ScreensFixture f(1, In(dir));
  f.app().Step();
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// The first-run keys are there together or not at all.
std::string ProfileWhole(const Store& s) {
  const char* keys[] = {"First", "UserName", "IconIndex", "Coins", "Striker", "Puck", "Difficulty", "DifficultyStreak"};
  int present = 0;
  for (const char* k : keys) present += s.HasKey(k);
  if (present != 0 && present != 8) return "half-made profile (" + std::to_string(present) + " of 8 keys)";
  if (present == 8 && (s.GetInt("Difficulty") < 0 || s.GetInt("Difficulty") > 2 || s.GetInt("DifficultyStreak") < 5 ||
                       s.GetInt("DifficultyStreak") > 9))
    return "profile with values out of range";
  return "";
}

struct Action {
  const char* name;
  std::function<void(const fs::path&)> prepare;  // the start, in the parent
  std::function<void(ScreensFixture&)> run;      // in the child, once the game has started
  // Empty when the profile read after a kill is one the action may leave.
  std::function<std::string(const Store&)> check;
  // True when the whole action is stored: what a run without a kill must leave.
  std::function<bool(const Store&)> done;
  bool startsTheGame = false;  // the action is the game's start itself (first run)
};

struct Tally {
  int syncs = 0, kills = 0, completed = 0, inconsistent = 0;
  std::vector<std::string> faults;
};

// One run of the action in a child. killAtSync > 0: killed before that sync; killAfterUs >= 0:
// killed that long after the action began. Returns true when the child was killed.
bool RunChild(const Action& a, const fs::path& dir, int killAtSync, long killAfterUs, int* syncsSeen, double* actionUs) {
  int toParent[2];
  if (pipe(toParent) != 0) return false;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(toParent[0]);
    const int base = Store::SyncCount();
    Store::SetSyncHook([=](int n) {
      if (n - base == killAtSync) raise(SIGKILL);
    });
    auto begin = [&] {
      const char b = 'b';
      (void)!write(toParent[1], &b, 1);
    };
    if (a.startsTheGame) begin();
    {
      ScreensFixture f(1, In(dir));
      if (!a.startsTheGame) begin();
      a.run(f);
    }
    const int seen = Store::SyncCount() - base;
    (void)!write(toParent[1], &seen, sizeof seen);
    _exit(0);
  }
  close(toParent[1]);
  char b = 0;
  const bool began = read(toParent[0], &b, 1) == 1;
  const auto t0 = std::chrono::steady_clock::now();
  if (began && killAfterUs >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
    kill(pid, SIGKILL);
  }
  int seen = 0;
  const bool reported = read(toParent[0], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
  int status = 0;
  waitpid(pid, &status, 0);
  if (actionUs) *actionUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  close(toParent[0]);
  if (syncsSeen && reported) *syncsSeen = seen;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Reads the profile back after one run and then starts the game on it, as the next launch does.
void Inspect(const Action& a, const fs::path& dir, const std::string& how, Tally& t, bool whole = false) {
  std::vector<std::string> bad;
  {
    Store s(Store::FileIn(dir));
    if (whole && !a.done(s)) bad.push_back("the action did not finish");
    if (!s.WhyUnwritable().empty()) bad.push_back("store unusable: " + s.WhyUnwritable());
    if (s.TakeRepairReport()) bad.push_back("store damaged");
    if (std::string w = ProfileWhole(s); !w.empty()) bad.push_back(w);
    if (std::string c = a.check(s); !c.empty()) bad.push_back(c);
  }
  if (!bad.empty()) {
    ++t.inconsistent;
    t.faults.push_back(std::string(a.name) + " " + how + ": " + Join(bad));
  }
}

Tally Harness(const Action& a, uint32_t seed) {
  Tally t;
  const fs::path root = [] {
    std::string tmpl = (fs::temp_directory_path() / "carrom-crash-XXXXXX").string();
    return fs::path(mkdtemp(tmpl.data()));
  }();
  const fs::path startDir = root / "start";
  fs::create_directories(startDir);
  a.prepare(startDir);
  auto fresh = [&](const std::string& name) {
    const fs::path d = root / name;
    fs::copy(startDir, d, fs::copy_options::recursive);
    return d;
  };

  // A run without a kill: how many syncs the action reaches, how long it takes, and its end.
  double actionUs = 0;
  {
    const fs::path d = fresh("whole");
    EXPECT_FALSE(RunChild(a, d, 0, -1, &t.syncs, &actionUs));
    Inspect(a, d, "uninterrupted", t, true);
  }
  EXPECT_GT(t.syncs, 0) << a.name << " never reached the disk";
  for (int k = 1; k <= t.syncs; ++k) {
    const fs::path d = fresh("k" + std::to_string(k));
    int seen = -1;
    if (RunChild(a, d, k, -1, &seen, nullptr)) ++t.kills;
    else ++t.completed;
    Inspect(a, d, "killed at sync " + std::to_string(k), t);
  }
  std::mt19937 rnd(seed);
  for (int i = 0; i < kRandomKills; ++i) {
    const long us = std::uniform_int_distribution<long>(0, static_cast<long>(actionUs))(rnd);
    const fs::path d = fresh("r" + std::to_string(i));
    if (RunChild(a, d, 0, us, nullptr, nullptr)) ++t.kills;
    else ++t.completed;
    Inspect(a, d, "killed after " + std::to_string(us) + " us", t);
  }
  fs::remove_all(root);
  if (std::getenv("CARROM_CRASH_REPORT"))
    std::printf("%-22s syncs %2d, kills %2d, finished %2d, inconsistent %d\n", a.name, t.syncs, t.kills, t.completed,
                t.inconsistent);
  return t;
}

int32_t Fee(ScreensFixture& f, int city) { return f.ui().AllCanvas.City->AllCity[city]->Fees; }

// A paid match in Delhi: the search, the fee, then the match decided for one side.
void PlayPaidMatch(ScreensFixture& f, bool win) {
  f.StartCity(0);
  f.app().RunFor(6);
  ASSERT_TRUE(f.Active("PlayArea"));
  SpawnManager& sm = f.g().sm();
  f.g().Decide(win);
  ASSERT_EQ(sm.State, win ? GameState::Win : GameState::Loss);
  f.app().RunFor(2);
}

constexpr int32_t kDelhiFee = 100, kDelhiPrize = 200;

// The paid match's balance, given what its record says about the result.
std::string CheckMatch(const Store& s, bool win) {
  const bool decided = s.GetInt(win ? "Win" : "Loss") != 0 || s.GetInt("Difficulty") != 1;
  const int32_t coins = s.GetInt("Coins");
  if (decided) {
    const int32_t want = kStart - kDelhiFee + (win ? kDelhiPrize : 0);
    return coins == want ? "" : "result stored with balance " + std::to_string(coins) + ", expected " + std::to_string(want);
  }
  if (coins != kStart && coins != kStart - kDelhiFee) return "balance " + std::to_string(coins) + " without a result";
  return "";
}

// Starts from a profile with a known record, so that a stored result shows.
void PrepareMatch(const fs::path& dir) {
  ScreensFixture f(1, In(dir));
  f.store().SetInt("Difficulty", 1);
  f.store().SetInt("DifficultyStreak", 9);
  f.store().SetInt("Win", 0);
  f.store().SetInt("Loss", 0);
}

const std::vector<Action>& Actions() {
  static const std::vector<Action> actions = {
      {"first run", [](const fs::path&) {}, [](ScreensFixture& f) { f.app().Step(); },
       [](const Store& s) -> std::string {
         if (s.HasKey("First") && s.GetInt("Coins") != kStart) return "first balance " + std::to_string(s.GetInt("Coins"));
         return "";
       },
       [](const Store& s) { return s.GetInt("First") == 1; }, true},
      {"daily reward", MakeProfile, [](ScreensFixture& f) { ASSERT_TRUE(f.Click("Home/DailyRewardBtn")); },
       [](const Store& s) -> std::string {
         const bool taken = !s.GetString("DailyRewardNext").empty();
         const int32_t want = kStart + (taken ? 50 : 0);
         if (s.GetInt("Coins") != want)
           return std::string(taken ? "reward taken" : "reward not taken") + " with balance " + std::to_string(s.GetInt("Coins"));
         return "";
       },
       [](const Store& s) { return s.GetInt("Coins") == kStart + 50; }},
      {"purchase and equip", MakeProfile,
       [](ScreensFixture& f) {
         f.ui().AllCanvas.Store->BuyStrikers(1);
         f.ui().AllCanvas.Store->EquipStriker(1);
       },
       [](const Store& s) -> std::string {
         const bool owned = static_cast<uint32_t>(s.GetInt("UnlockedStrikers")) >> 1 & 1u;
         const int32_t want = kStart - (owned ? 1000 : 0);
         if (s.GetInt("Coins") != want)
           return std::string(owned ? "owned" : "not owned") + " with balance " + std::to_string(s.GetInt("Coins"));
         if (s.GetInt("Striker") == 1 && !owned) return "equipped without being owned";
         return "";
       },
       [](const Store& s) { return s.GetInt("Coins") == kStart - 1000 && s.GetInt("Striker") == 1; }},
      {"paid match won", PrepareMatch, [](ScreensFixture& f) { PlayPaidMatch(f, true); },
       [](const Store& s) { return CheckMatch(s, true); },
       [](const Store& s) { return s.GetInt("Coins") == kStart - kDelhiFee + kDelhiPrize && s.GetInt("Win") == 1; }},
      {"paid match lost", PrepareMatch, [](ScreensFixture& f) { PlayPaidMatch(f, false); },
       [](const Store& s) { return CheckMatch(s, false); },
       [](const Store& s) { return s.GetInt("Coins") == kStart - kDelhiFee && s.GetInt("Loss") == 1; }},
      {"play again",
       // An older play-again context in Paris, long spent.
       [](const fs::path& dir) {
         ScreensFixture f(1, In(dir));
         f.store().SetInt("Again", 0);
         f.store().SetInt("City", 4);
         f.store().SetInt("GameMode", 1);
         f.store().SetString("NameOther", "Player400");
         f.store().SetInt("IconInd", 2);
       },
       [](ScreensFixture& f) {
         // The result screen of a Delhi match against Player777.
         f.ui().City = 0;
         f.ui().Mode = 0;
         f.ui().AllCanvas.Loading->UserNameOther->text = "Player777";
         f.ui().AllCanvas.Loading->IndexOtherPL = 5;
         f.ui().PlayAgain();
         f.app().Step(2);
       },
       [](const Store& s) -> std::string {
         if (s.GetInt("Coins") != kStart) return "balance moved: " + std::to_string(s.GetInt("Coins"));
         const bool fresh = s.GetInt("City") == 0 && s.GetInt("GameMode") == 0 && s.GetString("NameOther") == "Player777" &&
                            s.GetInt("IconInd") == 5;
         const bool old = s.GetInt("City") == 4 && s.GetInt("GameMode") == 1 && s.GetString("NameOther") == "Player400" &&
                          s.GetInt("IconInd") == 2;
         if (s.GetInt("Again") == 1 && !fresh) return "a pending match with a context that is not this match's";
         if (s.GetInt("Again") == 0 && !old) return "half of a context";
         return "";
       },
       [](const Store& s) { return s.GetInt("Again") == 1 && s.GetInt("City") == 0; }},
      {"resumed match",
       // A whole play-again context for Delhi, over a Paris one's leftovers in no other key.
       [](const fs::path& dir) {
         ScreensFixture f(1, In(dir));
         f.store().SetInt("Again", 1);
         f.store().SetInt("City", 0);
         f.store().SetInt("GameMode", 0);
         f.store().SetString("NameOther", "Player777");
         f.store().SetInt("IconInd", 5);
       },
       [](ScreensFixture& f) { f.app().RunFor(6); },
       [](const Store& s) -> std::string {
         const int32_t coins = s.GetInt("Coins");
         if (s.GetInt("Again") == 1 && coins != kStart) return "fee charged with the context still pending";
         if (coins != kStart && coins != kStart - kDelhiFee) return "fee of another city: balance " + std::to_string(coins);
         return "";
       },
       [](const Store& s) { return s.GetInt("Again") == 0 && s.GetInt("Coins") == kStart - kDelhiFee; }, true},
  };
  return actions;
}

TEST(EconomyCrash, EveryKillPointLeavesAConsistentProfile) {
  Log::SetEcho(false);
  int kills = 0, inconsistent = 0;
  for (const Action& a : Actions()) {
    SCOPED_TRACE(a.name);
    Tally t = Harness(a, 14);
    kills += t.kills;
    inconsistent += t.inconsistent;
    for (const std::string& f : t.faults) ADD_FAILURE() << f;
    // A kill at every sync must have stopped the action there.
    EXPECT_GE(t.kills, t.syncs);
  }
  if (std::getenv("CARROM_CRASH_REPORT")) std::printf("all actions: %d kills, %d inconsistent\n", kills, inconsistent);
  Log::SetEcho(true);
}

// A restart after a kill in play again resumes at most the match the context names, for its fee.
TEST(EconomyCrash, AResumedMatchChargesTheFeeOfTheCityItsContextNames) {
  Log::SetEcho(false);
  const Action& again = Actions()[5];
  ASSERT_STREQ(again.name, "play again");
  const fs::path root = [] {
    std::string tmpl = (fs::temp_directory_path() / "carrom-crash-XXXXXX").string();
    return fs::path(mkdtemp(tmpl.data()));
  }();
  fs::create_directories(root / "start");
  again.prepare(root / "start");
  int syncs = 0;
  {
    fs::copy(root / "start", root / "count", fs::copy_options::recursive);
    RunChild(again, root / "count", 0, -1, &syncs, nullptr);
  }
  int resumedRuns = 0;
  for (int k = 0; k <= syncs; ++k) {  // 0: not killed at all
    SCOPED_TRACE(k);
    const fs::path d = root / ("k" + std::to_string(k));
    fs::copy(root / "start", d, fs::copy_options::recursive);
    RunChild(again, d, k, -1, nullptr, nullptr);
    ScreensFixture f(1, In(d));
    const bool resumed = f.Active("Loading");
    f.app().RunFor(6);
    resumedRuns += resumed;
    if (resumed) {
      EXPECT_EQ(f.ui().City, 0);
      EXPECT_EQ(f.store().GetInt("Coins"), kStart - Fee(f, 0));
      EXPECT_EQ(f.ui().AllCanvas.Loading->UserNameOther->text, "Player777");
    } else {
      EXPECT_EQ(f.store().GetInt("Coins"), kStart);
    }
    EXPECT_EQ(f.store().GetInt("Again"), 0);
  }
  // Both ends were reached: a kill before the context's commit, and after it.
  EXPECT_GT(resumedRuns, 0);
  EXPECT_LT(resumedRuns, syncs + 1);
  fs::remove_all(root);
  Log::SetEcho(true);
}

// The harness finds the fault it is there for: a purchase stored as two separate commits.
TEST(EconomyCrash, TheHarnessCatchesAPurchaseSplitInTwo) {
  Log::SetEcho(false);
  Action split = Actions()[2];
  split.name = "split purchase";
  split.run = [](ScreensFixture& f) {
    f.store().SetInt("Coins", kStart - 1000);
    f.store().SetInt("UnlockedStrikers", 0b11);
  };
  const Tally t = Harness(split, 14);
  EXPECT_GT(t.inconsistent, 0);
  Log::SetEcho(true);
}

}  // namespace
}  // namespace carrom::testing
