// The game binary on one data folder: a second start while the first runs is turned away with
// a plain message, and the folder is free again once the first has gone, even killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Starts the game headless in automation mode; it waits on its standard input.
struct Running {
  pid_t pid = -1;
  int input = -1;
  explicit Running(const fs::path& dir) {
    int in[2];
    if (pipe(in) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      close(in[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(CARROM_BIN, CARROM_BIN, "--headless", "--automation", "--data", dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    input = in[1];
  }
  void Send(const std::string& line) { (void)!write(input, line.data(), line.size()); }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    close(input);
    return status;
  }
};

// Runs the game to its end (a one-second smoke run) and returns its exit code and its stderr.
std::pair<int, std::string> RunOnce(const fs::path& dir) {
  const std::string cmd = std::string(CARROM_BIN) + " --headless --data '" + dir.string() + "' 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 256> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool HasProfile(const fs::path& dir) { return fs::exists(dir / "store.db"); }

TEST(CarromMain, ASecondGameOnTheSameFolderIsTurnedAway) {
  std::string tmpl = (fs::temp_directory_path() / "carrom-lock-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl, other = dir / "other";

  struct Case { const char* name; bool firstRunning; bool killFirst; fs::path secondDir; int exitCode; } cases[] = {
      {"same folder while the first runs", true, false, dir, 3},
      {"another folder while the first runs", true, false, other, 0},
      {"same folder after the first was killed", false, true, dir, 0},
      {"same folder after the first quit", false, false, dir, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running first(dir);
    ASSERT_GT(first.pid, 0);
    // The first game has its profile (and its lock) once it answers.
    for (int i = 0; i < 200 && !HasProfile(dir); ++i) usleep(10000);
    usleep(100000);
    if (!c.firstRunning) {
      if (c.killFirst) kill(first.pid, SIGKILL);
      else first.Send("quit\n");
      first.Wait();
    }
    const auto [code, err] = RunOnce(c.secondDir);
    EXPECT_EQ(code, c.exitCode) << err;
    if (c.exitCode == 3) {
      EXPECT_NE(err.find("is in use by another running game"), std::string::npos) << err;
      EXPECT_NE(err.find("--data DIR"), std::string::npos) << err;
    }
    if (c.firstRunning) {
      first.Send("quit\n");
      first.Wait();
    }
  }
  fs::remove_all(dir);
}


// The game in automation mode, fed these commands; its answers, one per line.
std::vector<std::string> Session(const fs::path& dir, const std::string& commands) {
  const fs::path script = dir.parent_path() / (dir.filename().string() + ".commands");
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(commands.c_str(), f);
    std::fclose(f);
  }
  const std::string cmd = std::string(CARROM_BIN) + " --headless --automation --data '" + dir.string() + "' < '" +
                          script.string() + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<std::string> lines;
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) {
    std::string l = buf.data();
    if (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  if (p) pclose(p);
  fs::remove(script);
  return lines;
}

// Without its lock the game cannot keep a second one out: it shows the profile, says why
// nothing can be saved, and changes nothing.
TEST(CarromMain, WithoutItsLockTheGameOnlyReadsTheProfile) {
  std::string tmpl = (fs::temp_directory_path() / "carrom-nolock-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const std::string toHome = "step 5\nclick SignIn/GuestBtn\nstep 10\n";
  ASSERT_EQ(Session(dir, toHome + "prefs get Coins\nquit\n").at(3), "ok 7000");
  fs::remove(dir / "lock");
  fs::create_directory(dir / "lock");  // cannot be opened as a file; the store itself can be written
  const auto a = Session(dir, toHome + "prefs set Coins 1\ntext ProfileNotice/Message\nclick Home/DailyRewardBtn\n"
                                       "step 5\nprefs get Coins\nquit\n");
  ASSERT_EQ(a.size(), 9u);
  EXPECT_EQ(a[3].rfind("error not stored", 0), 0u) << a[3];
  EXPECT_NE(a[4].find("cannot be saved"), std::string::npos) << a[4];
  EXPECT_EQ(a[7], "ok 7000");
  fs::remove_all(dir);
}


// A refused second start is told where the player sees it: the system's message box, or, when
// that cannot be shown (no helper program under a bare X server), the game's own window, which
// waits for its OK.
TEST(CarromMain, ARefusedStartIsShownEvenWithoutAMessageBox) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  std::string tmpl = (fs::temp_directory_path() / "carrom-refused-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  Running first(dir);
  ASSERT_GT(first.pid, 0);
  for (int i = 0; i < 200 && !HasProfile(dir); ++i) usleep(10000);
  usleep(100000);

  // The window's desktop libraries (D-Bus through SDL) keep memory to the end; under the leak
  // checker that would be the exit code instead of the game's.
  const char* before = std::getenv("ASAN_OPTIONS");
  const std::string asanBefore = before ? before : "";
  setenv("ASAN_OPTIONS", (asanBefore.empty() ? "" : asanBefore + ":") .append("detect_leaks=0").c_str(), 1);
  // Display numbers of this test's own, away from other X servers started at the same time.
  const std::string display = std::to_string(200 + getpid() % 500);
  // Left alone, the refusal stays on screen.
  const pid_t shown = fork();
  if (shown == 0) {
    setsid();
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("xvfb-run", "xvfb-run", "-a", "-n", display.c_str(), CARROM_BIN, "--data", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 30 && ended == 0; ++i) {
    usleep(100000);
    ended = waitpid(shown, &status, WNOHANG);
  }
  EXPECT_EQ(ended, 0) << "the refused start ended unseen with status " << status;
  kill(-shown, SIGKILL);
  if (ended == 0) waitpid(shown, &status, 0);

  // The game's window says why, and its OK closes the game as refused.
  const fs::path script = dir.string() + ".commands";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fputs("step 3\ntext Refusal/Message\nclick Refusal/OkBtn\nstep 2\n", f);
    std::fclose(f);
  }
  // The game's own exit code, as xvfb-run's may tell of its clean-up instead.
  const std::string cmd = "xvfb-run -a -n " + std::to_string(std::stoi(display) + 1) + " sh -c '\"$0\" --automation --data \"$1\" < \"$2\"; echo exit $?' " +
                          std::string(CARROM_BIN) + " '" + dir.string() + "' '" + script.string() + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  if (p) pclose(p);
  EXPECT_NE(out.find("\nexit 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("is in use by another running game"), std::string::npos) << out;
  first.Send("quit\n");
  first.Wait();
  if (before) setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  else unsetenv("ASAN_OPTIONS");
  fs::remove(script);
  fs::remove_all(dir);
}


TEST(CarromMain, AnEmptyDataFolderIsRefused) {
  const auto [code, err] = RunOnce("");
  EXPECT_EQ(code, 2) << err;
  EXPECT_NE(err.find("--data needs a folder"), std::string::npos) << err;
}

}  // namespace
