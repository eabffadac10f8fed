// The real `carrom` binary: its options, a headless automation session, and the window under
// Xvfb, each finding its screenshot neither blank nor one colour.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_window.h"
#include "platform/sdl/xvfb.h"

extern char** environ;

namespace carrom {
namespace {

namespace fs = std::filesystem;

struct Result {
  int exitCode = -1;  // -1: killed after the time limit
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `argv` with `input` on stdin, for at most `limit` seconds.
Result RunProgram(const std::vector<std::string>& argv, const std::string& input, const fs::path& work,
           const std::vector<std::string>& extraEnv = {}, int limit = 120) {
  const fs::path in = work / "stdin.txt", out = work / "stdout.txt", err = work / "stderr.txt";
  std::ofstream(in) << input;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Extra variables replace inherited ones of the same name.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    bool replaced = false;
    for (const auto& x : extraEnv) replaced |= var.substr(0, var.find('=') + 1) == x.substr(0, x.find('=') + 1);
    if (!replaced) env.push_back(var);
  }
  for (const auto& e : extraEnv) env.push_back(e);
  std::vector<char*> av, ev;
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (const auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);
  pid_t pid = 0;
  Result r;
  if (posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data()) != 0) return r;
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.out = Slurp(out);
      r.err = Slurp(err);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

// Distinct colours on a coarse grid of a PNG, and its size.
struct PngFacts {
  int w = 0, h = 0;
  size_t colours = 0;
};
PngFacts Inspect(const fs::path& png) {
  PngFacts f;
  SDL_Surface* raw = IMG_Load(png.c_str());
  if (!raw) return f;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  f.w = s->w;
  f.h = s->h;
  std::set<Uint32> seen;
  for (int y = 0; y < s->h; y += 7)
    for (int x = 0; x < s->w; x += 7)
      seen.insert(reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x]);
  SDL_FreeSurface(s);
  f.colours = seen.size();
  return f;
}

class CarromBinary : public ::testing::Test {
 protected:
  fs::path work = fs::temp_directory_path() / ("carrom-bin-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(work / "data"); }
  void TearDown() override { fs::remove_all(work); }
  std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> a = {CARROM_BIN, "--data", (work / "data").string(), "--settings",
                                  (work / "none.json").string()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
};

TEST_F(CarromBinary, UnknownOptionsExitWithUsage) {
  for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus"}, {"--seed"}, {"--seed", "x1"},
                                       {"--headless", "extra"}}) {
    Result r = RunProgram(Args(bad), "", work);
    EXPECT_EQ(r.exitCode, 2) << bad[0];
    EXPECT_NE(r.err.find("usage: carrom"), std::string::npos) << r.err;
  }
  Result unknown = RunProgram(Args({"--bogus"}), "", work);
  EXPECT_NE(unknown.err.find("unknown option: --bogus"), std::string::npos);
}

TEST_F(CarromBinary, HeadlessAutomationSessionAndScreenshot) {
  const fs::path shot = work / "frame.png";
  Result r = RunProgram(Args({"--headless", "--automation", "--showcase", "--seed", "7"}),
                 "step 2\nclick Showcase/Buttons/PiecesBtn\nstate\nclick Showcase/Nope\nprefs set Coins 12\n"
                 "screenshot " + shot.string() + "\nquit\nstep 1\n",
                 work);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> answers;
  for (std::string l; std::getline(lines, l);) answers.push_back(l);
  ASSERT_EQ(answers.size(), 7u) << r.out;  // nothing after quit, and no log echo on stdout
  EXPECT_EQ(answers[1], "ok");
  EXPECT_NE(answers[2].find("\"PuckSet\":\"ebony\""), std::string::npos) << answers[2];
  EXPECT_EQ(answers[3], "error no such path: Showcase/Nope");
  EXPECT_EQ(answers[5], "ok " + shot.string());
  PngFacts f = Inspect(shot);
  EXPECT_EQ(f.w, 1080);
  EXPECT_EQ(f.h, 1920);
  EXPECT_GT(f.colours, 200u);

  // The store kept what was set, for the next run on the same folder.
  Result again = RunProgram(Args({"--headless", "--automation"}), "prefs get Coins\nquit\n", work);
  EXPECT_EQ(again.out, "ok 12\nok\n");
}

TEST_F(CarromBinary, RealWindowUnderXvfbShowsTheShowcase) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps installs it)";
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const fs::path shot = work / "window.png";
  Result r = RunProgram(Args({"--automation", "--showcase", "--size", "540x960"}),
                 "step 20\nclick Showcase/Buttons/BoardBtn\nstep 5\nscreenshot " + shot.string() + "\nquit\n", work,
                 {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null",
                  // Under the sanitizers: D-Bus and the X and GL driver stacks keep memory until
                  // exit, which is theirs, not ours (the headless run above checks our own leaks).
                  "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ok\nok\nok\nok " + shot.string() + "\nok\n") << r.err;
  PngFacts f = Inspect(shot);
  EXPECT_EQ(f.w, 540);
  EXPECT_EQ(f.h, 960);
  EXPECT_GT(f.colours, 200u);  // neither blank nor one colour
}

// YES on the home screen's leave prompt ends the app with status 0: no further command is
// answered, headless and with a real window alike.
TEST_F(CarromBinary, YesOnTheLeavePromptQuits) {
  // From a match: back pauses, leaving (once confirmed) goes home, back there asks, YES ends it all.
  const std::string script =
      "prefs set TipsSeen 1\nstep 5\nkey back\nclick Pause/LeaveBtn\nclick LeaveMatch/YesBtn\nstep 3\nkey back\n"
      "click ExitPrompt/YesBtn\nstep 1\nstate\n";
  const std::string answers = "ok\nok\nok\nok\nok\nok\nok\nok\n";
  Result headless = RunProgram(Args({"--headless", "--automation", "--quick-match"}), script, work);
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  EXPECT_EQ(headless.out, answers) << headless.err;
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps installs it)";
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  Result window = RunProgram(Args({"--automation", "--quick-match", "--size", "540x960"}), script, work,
                             {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null",
                              "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(window.exitCode, 0) << window.err;
  EXPECT_EQ(window.out, answers) << window.err;
}

// The window's renderer choice asks the game's own binary for the OpenGL renderer's name, so
// the driver loads in that short-lived process only: one line, empty without a display.
TEST_F(CarromBinary, GlProbePrintsTheOpenGlRendererInOneLine) {
  Result none = RunProgram(Args({"--gl-probe"}), "", work, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "\n");
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps installs it)";
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  Result r = RunProgram(Args({"--gl-probe"}), "", work, {"DISPLAY=" + x.display(), "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  if (r.out != "\n") {
    EXPECT_TRUE(IsSoftwareRasteriser(r.out)) << "Xvfb's OpenGL runs on the CPU: " << r.out;
  }
}

}  // namespace
}  // namespace carrom
