// Nearest-neighbour queries through KdTree against a brute-force scan over the same components,
// in the same run.
//
//   Kd/N, Scan/N:        one nearest query from a random board point, over N components
//                        (19: the opening flower; 200: random points on the board).
//   Paired/N:            the two above interleaved in batches of 64 queries, so a busy machine
//                        slows both alike; its `ratio` counter is kd / scan per query.
//   SearchKd, SearchScan: what the computer's target search does per turn: a fresh tree over
//                        the 19 pieces, rebuilt, then one query per board area (7).
// Both sides read positions from the transforms the same way. `allocs_per_query` counts heap
// allocations on the tree's side once its scratch queue has grown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "ai/kd_tree.h"
#include "platform/world.h"

#include "alloc_counter.h"

namespace carrom {
namespace {

struct Spot : Component {};

struct Scene {
  World world;
  std::vector<Spot*> spots;
  std::vector<Vec3> queries;

  explicit Scene(int n) {
    Random& rnd = world.random();
    auto add = [&](Vec2 p) {
      Entity* e = world.CreateEntity("spot");
      e->transform().SetPosition({p.x, p.y, 0});
      spots.push_back(e->AddComponent<Spot>());
    };
    if (n == 19) {
      // The flower: the queen, 6 men touching it, 12 around those.
      add({0, 0});
      for (int i = 0; i < 6; ++i) add(Rot2::FromDegrees(60.0f * i).Apply({0.35f, 0}));
      for (int i = 0; i < 12; ++i) add(Rot2::FromDegrees(30.0f * i).Apply({i % 2 ? 0.6062f : 0.7f, 0}));
    } else {
      for (int i = 0; i < n; ++i) add({rnd.Range(-4.0f, 4.0f), rnd.Range(-4.0f, 4.0f)});
    }
    for (int i = 0; i < 1024; ++i) queries.push_back({rnd.Range(-4.25f, 4.25f), rnd.Range(-4.25f, 4.25f), 0});
  }
  Spot* Scan(Vec3 q) const {
    Spot* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    for (Spot* s : spots) {
      const float d = (s->transform().position() - q).SqrMagnitude();
      if (d < bestD) {
        bestD = d;
        best = s;
      }
    }
    return best;
  }
};

void Kd(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  KdTree<Spot> tree;
  tree.AddAll(scene.spots);
  tree.FindClosest({0, 0, 0});  // grows the scratch queue
  size_t i = 0;
  const long long allocs0 = g_allocations;
  for (auto _ : state) benchmark::DoNotOptimize(tree.FindClosest(scene.queries[i++ & 1023]));
  state.counters["allocs_per_query"] = static_cast<double>(g_allocations - allocs0) / static_cast<double>(state.iterations());
  state.counters["nodes_examined"] = tree.AverageSearchLength();
}

void Scan(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(scene.Scan(scene.queries[i++ & 1023]));
}

void Paired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Scene scene(static_cast<int>(state.range(0)));
  KdTree<Spot> tree;
  tree.AddAll(scene.spots);
  tree.FindClosest({0, 0, 0});
  Clock::duration tKd{}, tScan{};
  size_t i = 0;
  long long mismatches = 0;
  for (auto _ : state) {
    const size_t base = i;
    const auto t0 = Clock::now();
    for (size_t k = 0; k < 64; ++k) benchmark::DoNotOptimize(tree.FindClosest(scene.queries[(base + k) & 1023]));
    const auto t1 = Clock::now();
    for (size_t k = 0; k < 64; ++k) benchmark::DoNotOptimize(scene.Scan(scene.queries[(base + k) & 1023]));
    const auto t2 = Clock::now();
    tKd += t1 - t0;
    tScan += t2 - t1;
    i += 64;
  }
  // Same answers (the random points have no ties), checked outside the timed batches.
  for (const Vec3& q : scene.queries) mismatches += tree.FindClosest(q) != scene.Scan(q);
  const double n = static_cast<double>(state.iterations()) * 64;
  const double kdNs = std::chrono::duration<double, std::nano>(tKd).count() / n;
  const double scanNs = std::chrono::duration<double, std::nano>(tScan).count() / n;
  state.counters["kd_ns"] = kdNs;
  state.counters["scan_ns"] = scanNs;
  state.counters["ratio"] = kdNs / scanNs;
  state.counters["mismatches"] = static_cast<double>(mismatches);
}

void SearchKd(benchmark::State& state) {
  Scene scene(19);
  size_t i = 0;
  for (auto _ : state) {
    KdTree<Spot> tree;
    tree.AddAll(scene.spots);
    tree.UpdatePositions();
    for (int a = 0; a < 7; ++a) benchmark::DoNotOptimize(tree.FindClosest(scene.queries[i++ & 1023]));
  }
}

void SearchScan(benchmark::State& state) {
  Scene scene(19);
  size_t i = 0;
  for (auto _ : state)
    for (int a = 0; a < 7; ++a) benchmark::DoNotOptimize(scene.Scan(scene.queries[i++ & 1023]));
}

BENCHMARK(Kd)->Name("Kd")->Arg(19)->Arg(200);
BENCHMARK(Scan)->Name("Scan")->Arg(19)->Arg(200);
BENCHMARK(Paired)->Name("Paired")->Arg(19)->Arg(200);
BENCHMARK(SearchKd);
BENCHMARK(SearchScan);

// Console output as usual, plus each benchmark's time per iteration (the median when repeated)
// for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns, pairedRatio;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const bool take = r.run_type == Run::RT_Iteration ? !r.repetitions || r.repetitions == 1
                                                         : r.aggregate_name == "median";
      if (!take || r.iterations <= 0) continue;
      const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
      ns[name] = r.GetAdjustedRealTime();
      if (auto it = r.counters.find("ratio"); it != r.counters.end()) pairedRatio[name] = it->second;
    }
  }
};

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  carrom::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const std::string& a, const std::string& b) {
    if (reporter.ns.count(a) && reporter.ns.count(b))
      std::printf("%s / %s: %.3f\n", a.c_str(), b.c_str(), reporter.ns[a] / reporter.ns[b]);
  };
  ratio("Kd/19", "Scan/19");
  ratio("Kd/200", "Scan/200");
  ratio("SearchKd", "SearchScan");
  for (const auto& [name, r] : reporter.pairedRatio) std::printf("%s, interleaved, kd / scan: %.3f\n", name.c_str(), r);
  return 0;
}
