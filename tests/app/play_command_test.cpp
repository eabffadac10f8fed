// The README's first command, scripts/play, as a newcomer runs it: it builds (nothing left to do
// here), finds the game it built and opens its window, which stays up until it is closed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/xvfb.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exit code once the child has ended, -1 while it runs, -2 when a signal ended it.
int Poll(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(PlayCommand, BuildsStartsTheGameInAWindowAndClosesCleanly) {
  if (!CARROM_SCRIPTS_BUILD)
    GTEST_SKIP() << "this build folder was not made by scripts/build, so scripts/play would reconfigure it";
  if (!carrom::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps installs it)";
  carrom::Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const fs::path work = fs::temp_directory_path() / ("carrom-play-" + std::to_string(getpid()));
  fs::create_directories(work / "data");
  const fs::path out = work / "out.txt";

  std::vector<std::string> args = {"/bin/bash", std::string(CARROM_SOURCE_DIR) + "/scripts/play", "--data",
                                   (work / "data").string(), "--settings", (work / "none.json").string()};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("CARROM_BUILD_DIR=", 0) != 0) env.push_back(v);
  }
  for (std::string v : {"DISPLAY=" + x.display(), std::string("CARROM_BUILD_DIR=") + CARROM_BUILD_DIR,
                        std::string("SDL_AUDIODRIVER=dummy"), std::string("ALSOFT_DRIVERS=null"),
                        // The X and GL driver stacks keep memory until exit; that is theirs.
                        std::string("ASAN_OPTIONS=detect_leaks=0")})
    env.push_back(v);
  std::vector<char*> av, ev;
  for (auto& a : args) av.push_back(a.data());
  av.push_back(nullptr);
  for (auto& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data()), 0);
  posix_spawn_file_actions_destroy(&fa);

  // The build step has nothing to do, so the game opens its profile within a minute at most.
  int code = -1;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while ((code = Poll(pid)) == -1 && !fs::exists(work / "data" / "store.db") && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(code, -1) << "scripts/play ended with " << code << " before the game was up:\n" << Slurp(out);
  ASSERT_TRUE(fs::exists(work / "data" / "store.db")) << Slurp(out);

  // A few seconds of the sign-in screen in a window of its own.
  const auto until = Clock::now() + std::chrono::seconds(3);
  while ((code = Poll(pid)) == -1 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(code, -1) << "the game ended by itself with " << code << ":\n" << Slurp(out);

  // Closed like any desktop program: it leaves with status 0.
  if (code == -1) {
    kill(pid, SIGTERM);
    const auto closeBy = Clock::now() + std::chrono::seconds(20);
    while ((code = Poll(pid)) == -1 && Clock::now() < closeBy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (code == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(code, 0) << Slurp(out);
  }
  fs::remove_all(work);
}

}  // namespace
