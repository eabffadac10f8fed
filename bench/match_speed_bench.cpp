// Whole headless matches against the computer, played by the automatic player exactly as
// `carrom --headless --demo --seed N` plays them (fixed 1/60 s frames, a fresh profile in memory
// for each match), over a fixed set of seeds. The figure is realtime_ratio: simulated seconds per
// wall-clock second over all the matches of one iteration; box2d_only_ratio is the same with only
// the time inside Box2D's steps counted (the matches played again with those steps timed), and
// of_box2d_only the share of it the whole game reaches.
//
// The process pins itself to one core (the one it starts on, unless it is already pinned, e.g.
// by `taskset -c 3`), so the figure is a single core's.
//   build/bench/match_speed_bench
//   taskset -c 3 build/bench/match_speed_bench --benchmark_filter=Carrom
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/auto_player.h"
#include "levels/game_levels.h"
#include "platform/audio.h"
#include "platform/automation.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/store.h"
#include "platform/world.h"

namespace carrom {
namespace {

constexpr uint64_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// The core this process runs on, after pinning it there; -1 if pinning failed.
int PinToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1) {
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &set)) return i;
  }
  const int cpu = sched_getcpu();
  if (cpu < 0) return -1;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

struct MatchRun {
  DemoResult result;
  double wall = 0;
  double box2d = 0;  // of it, inside Box2D's steps
};

MatchRun PlayMatch(uint64_t seed, GameMode mode, bool timeBox2d) {
  Store store;
  MatchRun run;
  const auto t0 = std::chrono::steady_clock::now();
  {
    World world(WorldOptions{seed});
    world.SetStore(&store);
    world.physics().timeBox2d = timeBox2d;
    RegisterGameLevels(world);
    world.LoadLevelNow(GameLevels::kGameLevel);
    AutoPlayer* player = Demo::Prepare(world, mode);
    for (;;) {
      run.result = Demo::Read(world, player);
      if (run.result.finished() || run.result.simulated > Demo::kMaxSeconds) break;
      world.Frame(Automation::kFrame);
    }
    run.box2d = world.physics().box2dSeconds();
  }
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return run;
}

void BM_DemoMatches(benchmark::State& state, GameMode mode) {
  const int cpu = PinToOneCore();
  double simulated = 0, wall = 0, box2d = 0, turns = 0, unfinished = 0;
  for (auto _ : state) {
    for (uint64_t seed : kSeeds) {
      const MatchRun r = PlayMatch(seed, mode, false);
      simulated += r.result.simulated;
      wall += r.wall;
      turns += r.result.turns;
      if (!r.result.finished()) ++unfinished;
    }
    // Again with Box2D's steps timed (the clock costs a little, so not in the figure above).
    for (uint64_t seed : kSeeds) box2d += PlayMatch(seed, mode, true).box2d;
  }
  const double iters = static_cast<double>(state.iterations());
  state.counters["realtime_ratio"] = wall > 0 ? simulated / wall : 0;
  // The same matches if only Box2D's steps cost anything, and the share of that reached.
  state.counters["box2d_only_ratio"] = box2d > 0 ? simulated / box2d : 0;
  state.counters["of_box2d_only"] = box2d > 0 && wall > 0 ? box2d / wall : 0;
  state.counters["simulated_s"] = simulated / iters;
  state.counters["turns"] = turns / iters;
  state.counters["unfinished"] = unfinished / iters;
  state.counters["matches"] = static_cast<double>(std::size(kSeeds));
  state.counters["cpu"] = cpu;
}
BENCHMARK_CAPTURE(BM_DemoMatches, Carrom, GameMode::Carrom)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DemoMatches, FreeStyle, GameMode::FreeStyle)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  carrom::Log::SetEcho(false);
  // The sounds' lengths time some of the match, as in the game: the ones the build generates.
  const std::filesystem::path root = CARROM_ASSETS_DIR;
  if (!std::filesystem::is_directory(CARROM_SOUNDS_DIR)) {
    std::fprintf(stderr, "match_speed_bench: no sounds in %s (build the carrom_sounds target)\n", CARROM_SOUNDS_DIR);
    return 1;
  }
  carrom::Assets::SetRoots((root / "sprites").string(), CARROM_SOUNDS_DIR);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
