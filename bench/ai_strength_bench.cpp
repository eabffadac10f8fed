// The computer's strength at each difficulty level against a fixed reference, the automatic
// player (the area search from the bottom baseline at its fixed impulse), over whole seeded
// matches in both rule sets; and what its thinking costs per turn.
//
//   build/bench/ai_strength_bench [--matches N] [--jobs J] [--first S] [--hard-aim DEGREES]
//                                 [--mode 0|1] [--difficulty 0|1|2]
//
// Per cell (rule set x level): the computer's win rate, its pot rate on the shots where a clear
// straight pot (cut at most 45 degrees) was on (a pot: the rules kept the turn), its striker's falls per shot, and per turn the
// shots played out in the scratch table and the CPU time spent thinking (median and max).
// Matches run in child processes, J at a time.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_striker.h"
#include "demo/auto_player.h"
#include "game/game_store.h"
#include "levels/game_levels.h"
#include "match/spawn_manager.h"
#include "platform/audio.h"
#include "platform/headless_app.h"

namespace carrom {
namespace {

struct Cell {
  int matches = 0, won = 0, unfinished = 0;
  int shots = 0, fouls = 0, directShots = 0, directPots = 0;
  int plannedKeeps = 0, keptAsPlanned = 0;  // shots whose scratch outcome kept the turn, and of those kept in play
  int directNoPot = 0;                      // shots with a direct pot on where it chose no pot at all
  int kisses = 0, kissPots = 0;             // kiss shots played, and those that kept the turn or won
  std::vector<int> sims;
  std::vector<double> cpu, slice;
};

// One match; its figures go to `out` as text lines.
void PlayOne(uint64_t seed, GameMode mode, int difficulty, float hardAim, FILE* out) {
  HeadlessOptions options;
  options.seed = seed;
  options.inMemoryStore = true;
  HeadlessApp app(options);
  World& world = app.world();
  world.SetAudioBackend(std::make_unique<SilentAudioBackend>());
  RegisterGameLevels(world);
  world.LoadLevelNow(GameLevels::kGameLevel);
  AutoPlayer* player = Demo::Prepare(world, mode);
  app.Step();
  GameStore(world).SetInt("Difficulty", difficulty);
  SpawnManager* sm = SpawnManager::instance;
  if (!sm) return;
  if (hardAim >= 0 && sm->AI) sm->AI->Skills[2].aimSigma = hardAim;
  int settled = sm->ShotsSettled;
  size_t turnsSeen = 0;
  DemoResult r;
  for (;;) {
    app.Step();
    if (sm->ShotsSettled != settled) {
      settled = sm->ShotsSettled;
      // A pot: the rules kept the turn for it, so it dropped a piece of its own (or the queen)
      // and did not foul; or it won the match.
      const rules::Decision& d = sm->LastDecision;
      const bool potted = d.turnKept || (d.decided && d.winner == d.shooter && !d.foul);
      if (d.shooter == 1 && d.why != "timeout" && sm->AI) {
        const bool fresh = sm->AI->Turns.size() > turnsSeen;
        const AiStriker::TurnRecord t = fresh ? sm->AI->Turns.back() : AiStriker::TurnRecord{};
        turnsSeen = sm->AI->Turns.size();
        const bool pot = t.planned && t.kind != ShotCandidate::Kind::Safety;
        const bool kiss = t.planned && t.kind == ShotCandidate::Kind::Kiss;
        std::fprintf(out, "S %d %d %d %d %d %d %d %d\n", static_cast<int>(mode), difficulty, d.foul ? 1 : 0,
                     t.directPot ? (potted ? 2 : 1) : 0, t.keeps ? 1 : 0, pot ? 1 : 0, potted ? 1 : 0, kiss ? 1 : 0);
      }
    }
    r = Demo::Read(world, player);
    if (r.finished() || r.simulated > Demo::kMaxSeconds) break;
  }
  if (sm->AI)
    for (const AiStriker::TurnRecord& t : sm->AI->Turns)
      std::fprintf(out, "T %d %d %d %.1f %.1f\n", static_cast<int>(mode), difficulty, t.simulated, t.cpuSeconds * 1e6,
                   t.longestSlice * 1e6);
  std::fprintf(out, "M %d %d %d\n", static_cast<int>(mode), difficulty,
               r.state == GameState::Loss ? 1 : r.state == GameState::Win ? 0 : -1);
}

template <class T>
T Median(std::vector<T> v) {
  if (v.empty()) return T{};
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  using namespace carrom;
  int matches = 600, jobs = 15;
  float hardAim = -1;  // degrees; below zero Hard keeps its own aim
  int onlyMode = -1, onlyLevel = -1;  // one rule set (0 Carrom, 1 FreeStyle) or one level alone
  uint64_t first = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--matches")) matches = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--jobs")) jobs = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--first")) first = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--mode")) onlyMode = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--difficulty")) onlyLevel = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--hard-aim")) hardAim = static_cast<float>(std::atof(argv[i + 1]));
  }
  struct Work {
    uint64_t seed;
    GameMode mode;
    int difficulty;
  };
  std::vector<Work> work;
  for (GameMode mode : {GameMode::Carrom, GameMode::FreeStyle})
    for (int d = 0; d < 3; ++d) {
      if ((onlyMode >= 0 && onlyMode != static_cast<int>(mode)) || (onlyLevel >= 0 && onlyLevel != d)) continue;
      for (int k = 0; k < matches; ++k) work.push_back({first + static_cast<uint64_t>(k), mode, d});
    }
  std::vector<FILE*> pipes;
  std::vector<pid_t> kids;
  for (int j = 0; j < jobs; ++j) {
    int fd[2];
    if (pipe(fd) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      FILE* out = fdopen(fd[1], "w");
      for (size_t i = static_cast<size_t>(j); i < work.size(); i += static_cast<size_t>(jobs))
        PlayOne(work[i].seed, work[i].mode, work[i].difficulty, hardAim, out);
      std::fclose(out);
      _exit(0);
    }
    close(fd[1]);
    pipes.push_back(fdopen(fd[0], "r"));
    kids.push_back(pid);
  }
  std::map<std::pair<int, int>, Cell> cells;
  auto take = [&](const char* line) {
    char kind = 0;
    int mode = 0, d = 0, a = 0, b = 0, e = 0, f = 0, k = 0, x = 0;
    double c = 0, l = 0;
    if (std::sscanf(line, "%c %d %d", &kind, &mode, &d) < 3) return;
    Cell& cell = cells[{mode, d}];
    if (kind == 'S' && std::sscanf(line, "S %d %d %d %d %d %d %d %d", &mode, &d, &a, &b, &e, &f, &k, &x) == 8) {
      cell.kisses += x;
      if (x) cell.kissPots += k;
      ++cell.shots;
      cell.fouls += a;
      if (b > 0) ++cell.directShots;
      if (b == 2) ++cell.directPots;
      if (b > 0 && !f) ++cell.directNoPot;
      if (e) {
        ++cell.plannedKeeps;
        cell.keptAsPlanned += k;
      }
    } else if (kind == 'T' && std::sscanf(line, "T %d %d %d %lf %lf", &mode, &d, &a, &c, &l) == 5) {
      cell.sims.push_back(a);
      cell.cpu.push_back(c);
      cell.slice.push_back(l);
    } else if (kind == 'M' && std::sscanf(line, "M %d %d %d", &mode, &d, &a) == 3) {
      ++cell.matches;
      if (a == 1) ++cell.won;
      if (a < 0) ++cell.unfinished;
    }
  };
  // Every child's pipe at once: one left unread would fill and stall its child.
  std::vector<pollfd> fds;
  std::vector<std::string> partial(pipes.size());
  for (FILE* f : pipes) fds.push_back({fileno(f), POLLIN, 0});
  size_t open = fds.size();
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) break;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      partial[i].append(buf, static_cast<size_t>(n));
      size_t at;
      while ((at = partial[i].find('\n')) != std::string::npos) {
        take(partial[i].substr(0, at).c_str());
        partial[i].erase(0, at + 1);
      }
    }
  }
  for (FILE* f : pipes) std::fclose(f);
  for (pid_t p : kids) waitpid(p, nullptr, 0);
  const char* levels[3] = {"Easy", "Medium", "Hard"};
  for (int mode = 0; mode < 2; ++mode) {
    std::printf("%s, %d matches per level against the automatic player\n", mode ? "FreeStyle" : "Carrom", matches);
    std::printf("| what | Easy | Medium | Hard |\n|---|---|---|---|\n");
    auto row = [&](const char* what, auto f) {
      std::printf("| %s |", what);
      for (int d = 0; d < 3; ++d) std::printf(" %s |", f(cells[{mode, d}]).c_str());
      std::printf("\n");
    };
    auto pct = [](int a, int b) {
      char s[32];
      std::snprintf(s, sizeof s, "%.1f %%", b ? 100.0 * a / b : 0.0);
      return std::string(s);
    };
    row("win rate", [&](const Cell& c) { return pct(c.won, c.matches); });
    row("pot rate on available direct pots", [&](const Cell& c) { return pct(c.directPots, c.directShots); });
    row("direct pot on, but no pot chosen", [&](const Cell& c) { return pct(c.directNoPot, c.directShots); });
    row("turn kept in play where the scratch table kept it", [&](const Cell& c) { return pct(c.keptAsPlanned, c.plannedKeeps); });
    row("kiss shots per shot (kept the turn)", [&](const Cell& c) {
      return pct(c.kisses, c.shots) + " (" + pct(c.kissPots, c.kisses) + ")";
    });
    row("striker fouls per shot", [&](const Cell& c) { return pct(c.fouls, c.shots); });
    row("unfinished matches", [&](const Cell& c) { return std::to_string(c.unfinished); });
    row("simulated shots per turn (median / max)", [&](const Cell& c) {
      return std::to_string(Median(c.sims)) + " / " +
             std::to_string(c.sims.empty() ? 0 : *std::max_element(c.sims.begin(), c.sims.end()));
    });
    auto ms = [](const std::vector<double>& v) {
      char s[64];
      std::snprintf(s, sizeof s, "%.2f / %.2f", Median(v) / 1000, v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()) / 1000);
      return std::string(s);
    };
    row("thinking CPU per turn, ms (median / max)", [&](const Cell& c) { return ms(c.cpu); });
    row("longest slice of a turn, ms (median / max)", [&](const Cell& c) { return ms(c.slice); });
    std::printf("\n");
  }
  // The same figures per cell on one line each, as the browser build's demo prints them.
  for (const auto& [key, c] : cells) {
    std::vector<AiStriker::TurnRecord> turns(c.sims.size());
    for (size_t i = 0; i < turns.size(); ++i) turns[i] = {.simulated = c.sims[i], .cpuSeconds = c.cpu[i] / 1e6, .longestSlice = c.slice[i] / 1e6};
    std::printf("%s %s %s\n", key.first ? "FreeStyle" : "Carrom", levels[key.second], AiStriker::ThinkingFigures(turns).c_str());
  }
  return 0;
}
