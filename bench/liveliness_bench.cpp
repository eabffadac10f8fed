// The board's liveliness, measured through the player's real pointer controls on the game
// level: a full-power shot from the baseline straight at the far cushion on an empty board,
// the gentlest shot that counts, and a full-power break of each opening layout aimed at the
// queen from five points of the baseline (the break table: men moved, per point).
// Distances are path lengths (speed x step time summed over physics steps until the striker is
// slower than the rest speed), in board lengths of the playing surface (8.5 units).
// Timings are per simulated shot; the figures are the counters.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "flow/uim.h"
#include "levels/game_levels.h"
#include "match/piece.h"
#include "match/spawn_manager.h"
#include "platform/audio.h"
#include "platform/headless_app.h"
#include "platform/world.h"
#include "screens/play_canvas.h"
#include "strikers/player_striker.h"

namespace carrom {
namespace {

constexpr float kSurfaceLength = 8.5f;
constexpr float kBaselineY = -3.4375f;

// Sums the striker's path in every physics step.
class PathProbe : public Component {
 public:
  Rigidbody2D* body = nullptr;
  double path = 0;
  void FixedUpdate() override {
    if (body) path += body->velocity().Magnitude() * world().time().fixedDeltaTime;
  }
};

struct Match {
  HeadlessApp app{HeadlessOptions{1, {}, true}};
  SpawnManager* sm = nullptr;
  PlayerStriker* striker = nullptr;
  PathProbe* probe = nullptr;

  explicit Match(bool emptyBoard, float spot = 0, int layout = 0) {
    app.world().SetAudioBackend(std::make_unique<SilentAudioBackend>());
    app.world().settings.internet_check_url = "http://127.0.0.1:1/";
    RegisterGameLevels(app.world());
    app.world().LoadLevelNow(GameLevels::kGameLevel);
    app.Step();
    SpawnManager::instance->Properties.AllPuckParents = {GameLevels::PuckSetTemplates().at(layout)};
    UIM& ui = *UIM::Instance;
    ui.SetGameMode(static_cast<int>(GameMode::Carrom));
    ui.SetCityMode(0);
    ui.RandomMulti = true;
    ui.PlayGame();
    ui.CanvasOnOffOnConditions(GameState::Play, 0);
    app.Step();
    sm = SpawnManager::instance;
    striker = sm->Player;
    if (emptyBoard) sm->CurrentPuckParent->entity().SetActive(false);
    probe = striker->entity().AddComponent<PathProbe>();
    probe->body = striker->Rigid;
    ui.AllCanvas.PlayArea->CarromSlider->SetValue(spot);
    app.RunFor(1);  // glide onto the slider's spot
  }

  // Press on the striker, pull back by `pull` away from `target`, hold, release; then wait for rest.
  double Shot(float pull, Vec2 target = {0, 100}) {
    const Vec2 at = striker->transform().position().xy();
    const Vec2 aim = (target - at).Normalized();
    app.Press(at);
    for (int i = 0; i < 4; ++i) app.Drag(at - aim * pull);
    app.Release();
    probe->path = 0;
    app.RunUntil([this] { return striker->Rigid->velocity().Magnitude() < SpawnManager::kRestSpeed; }, 30);
    return probe->path;
  }
};

void BM_FullPowerEmptyBoard(benchmark::State& state) {
  double lengths = 0, impulse = 0;
  for (auto _ : state) {
    Match m(true);
    lengths = m.Shot(m.striker->FullPowerPull() + 0.2f) / kSurfaceLength;
    impulse = m.striker->CurrentForce;
  }
  state.counters["board_lengths"] = lengths;
  state.counters["impulse"] = impulse;
}

// The smallest pull whose release still shoots: just past the dead zone.
void BM_GentlestShot(benchmark::State& state) {
  double lengths = 0, impulse = 0, shot = 0;
  for (auto _ : state) {
    Match m(true);
    const float pull = m.striker->Feel.DeadZone + 0.005f;
    lengths = m.Shot(pull) / kSurfaceLength;
    impulse = m.striker->CurrentForce;
    shot = m.striker->ShotTaken || m.sm->TurnMine == false ? 1 : 0;
  }
  state.counters["board_lengths"] = lengths;
  state.counters["impulse"] = impulse;
  state.counters["shot_taken"] = shot;
}

// From the slider spot given as the first argument in tenths of a unit, on the opening layout
// given as the second, aimed at the queen.
void BM_FullPowerBreak(benchmark::State& state) {
  double moved = 0, meanRadius = 0, extent = 0, pocketed = 0, quadrants = 0;
  for (auto _ : state) {
    Match m(false, static_cast<float>(state.range(0)) / 10, static_cast<int>(state.range(1)));
    std::vector<Vec2> before;
    PucksProperties& pp = *m.sm->CurrentPuckParent;
    std::vector<Piece*> men;
    for (Piece* p : pp.BlackTeam) men.push_back(p);
    for (Piece* p : pp.WhiteTeam) men.push_back(p);
    for (Piece* p : men) before.push_back(p->transform().position().xy());
    m.Shot(m.striker->FullPowerPull() + 0.2f, {0, 0});
    // Let the men finish rolling too.
    m.app.RunUntil([&] { return !m.sm->TurnActive; }, 30);
    moved = meanRadius = extent = pocketed = 0;
    bool quad[4] = {};
    int onBoard = 0;
    for (size_t i = 0; i < men.size(); ++i) {
      const Vec2 p = men[i]->transform().position().xy();
      if (Vec2::Distance(p, before[i]) > 0.5f) ++moved;  // a pocketed man moved too
      if (!men[i]->entity().activeSelf()) {
        ++pocketed;
        continue;
      }
      meanRadius += p.Magnitude();
      extent = std::max<double>(extent, std::max(std::fabs(p.x), std::fabs(p.y)));
      quad[(p.x > 0 ? 1 : 0) + (p.y > 0 ? 2 : 0)] = true;
      ++onBoard;
    }
    if (onBoard) meanRadius /= onBoard;
    quadrants = quad[0] + quad[1] + quad[2] + quad[3];
  }
  state.counters["men_moved_over_half_unit"] = moved;
  state.counters["mean_distance_from_centre"] = meanRadius;
  state.counters["max_extent"] = extent;
  state.counters["quadrants_reached"] = quadrants;
  state.counters["pocketed"] = pocketed;
}

BENCHMARK(BM_FullPowerEmptyBoard)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GentlestShot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPowerBreak)
    ->ArgsProduct({{-27, -10, 0, 10, 27}, {0, 1, 2}})
    ->ArgNames({"spot", "layout"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carrom

BENCHMARK_MAIN();
