// One target search of the computer on a full board (the opening flower, 19 pieces), against a
// brute-force scan over the same men of the region the search settles on.
//
//   TargetSearch       the Find state's whole search: the area walk, the index built from the
//                      region's targets, its rebuild and the nearest query
//   IndexOnly          the index part alone, over the same men
//   BruteForceSameMen  a plain scan of the same men for the one nearest the region's centre
#include <benchmark/benchmark.h>

#include <memory>

#include "ai/ai_striker.h"
#include "ai/finder_script.h"
#include "ai/kd_tree.h"
#include "ai/state.h"
#include "demo/auto_player.h"
#include "flow/uim.h"
#include "levels/game_levels.h"
#include "match/piece.h"
#include "match/spawn_manager.h"
#include "platform/audio.h"
#include "platform/headless_app.h"

namespace carrom {
namespace {

struct Board {
  Board() : app(HeadlessOptions{7, {}, true}) {
    app.world().SetAudioBackend(std::make_unique<SilentAudioBackend>());
    RegisterGameLevels(app.world());
    app.world().LoadLevelNow(GameLevels::kGameLevel);
    app.Step();
    Demo::StartMatch(app.world(), GameMode::Carrom);
    app.RunFor(0.1);  // the regions fill
    ai = SpawnManager::instance->AI;
    Find probe(ai);
    probe.OnStateEnter();
    region = probe.FindC;
    for (Collider2D* c : region->Found())
      if (FinderScript::IsTarget(FinderScript::PieceOf(c), GameMode::Carrom, TypeOfTeam::White)) men.push_back(c);
  }
  HeadlessApp app;
  AiStriker* ai = nullptr;
  FinderScript* region = nullptr;
  std::vector<Collider2D*> men;
};

Board& TheBoard() {
  static Board b;
  return b;
}

void TargetSearch(benchmark::State& state) {
  Board& b = TheBoard();
  for (auto _ : state) {
    Find f(b.ai);
    f.OnStateEnter();
    benchmark::DoNotOptimize(b.ai->BestPiece);
  }
  state.counters["men"] = static_cast<double>(b.men.size());
  state.counters["area"] = b.ai->EnemyCurrentIndex;
}
BENCHMARK(TargetSearch);

void IndexOnly(benchmark::State& state) {
  Board& b = TheBoard();
  const Vec3 centre = b.region->transform().position();
  for (auto _ : state) {
    KdTree<Collider2D> t(false);
    for (Collider2D* c : b.men) t.Add(c);
    t.UpdatePositions();
    benchmark::DoNotOptimize(t.FindClosest(centre));
  }
}
BENCHMARK(IndexOnly);

void BruteForceSameMen(benchmark::State& state) {
  Board& b = TheBoard();
  const Vec3 centre = b.region->transform().position();
  for (auto _ : state) {
    Collider2D* best = nullptr;
    float bestD = 3.4028235e38f;
    for (Collider2D* c : b.men) {
      const float d = (c->transform().position() - centre).SqrMagnitude();
      if (d < bestD) {
        bestD = d;
        best = c;
      }
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BruteForceSameMen);

}  // namespace
}  // namespace carrom

BENCHMARK_MAIN();
