// Drawing cost of a full frame at 1080x1920 on the software renderer, against replaying the
// very same clears, texture copies, fills and triangles with bare SDL calls. The two run
// interleaved, frame by frame, so both see the same machine load and the ratio stays steady.
//
//   PlayScreen  a match against the computer in play: the board, every piece, both strikers,
//               both player panels with their score cards, the placement slider, and the aim
//               dots of a drag held on the player's striker
//   Showcase    the board showcase (a full-screen interface over the board)
//   Result      the result screen over the board at the end of a match against the computer
// Each at 1080x1920 and at a tall phone's 1080x2400.
//
// Counters: fps (the game's drawing), bare_fps (the replay), ratio = drawn / bare frame time.
//   build/bench/render_bench
//   build/bench/render_bench --shot=play.png   also writes the drawn play screen
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "demo/auto_player.h"
#include "flow/uim.h"
#include "levels/game_levels.h"
#include "levels/showcase_level.h"
#include "match/spawn_manager.h"
#include "platform/audio.h"
#include "platform/automation.h"
#include "platform/log.h"
#include "platform/sdl/software_canvas.h"
#include "platform/store.h"
#include "platform/world.h"
#include "screens/success_canvas.h"
#include "strikers/player_striker.h"

namespace carrom {
namespace {

std::string g_shot;

enum class What { Play, Showcase, Result };

struct Scene {
  Store store;
  World world{WorldOptions{3}};
  SoftwareCanvas canvas;
  bool ok = true;
  Scene(What what, int height) : canvas(1080, height) {
    // Every frame drawn in full: a still scene would otherwise be copied whole from the layer
    // cache, and the comparison is of the drawing itself.
    canvas.renderer().cacheLayers = false;
    world.SetStore(&store);
    if (what != What::Showcase) {
      RegisterGameLevels(world);
      world.LoadLevelNow(GameLevels::kGameLevel);
      world.Frame(Automation::kFrame);
      Demo::StartMatch(world, GameMode::Carrom);
      ok = HoldAnAim(what == What::Play);
      if (ok && what == What::Result) ok = EndTheMatch();
    } else {
      RegisterShowcaseLevel(world);
      world.LoadLevelNow(kShowcaseLevelIndex);
      world.Frame(Automation::kFrame);
    }
    for (int i = 0; i < 4; ++i) {  // every sprite and text made at its size
      canvas.Draw(world);
      canvas.renderer().sprites().FinishReading();
    }
  }

  // Won, as the match manager ends it; the result screen once its coins are counted.
  bool EndTheMatch() {
    SpawnManager* sm = SpawnManager::instance;
    UIM* ui = UIM::Instance;
    if (!sm || !ui || !ui->AllCanvas.Success) return false;
    sm->State = GameState::Win;
    ui->CanvasOnOffOnConditions(GameState::Win, 0.2f);
    for (int i = 0; i < 4 * 60; ++i) world.Frame(Automation::kFrame);
    return ui->AllCanvas.Success->entity().activeInHierarchy();
  }

  // The player's first turn: a drag pulled back from the striker and held, so the aim shows.
  bool HoldAnAim(bool drag) {
    auto ready = [&] {
      SpawnManager* sm = SpawnManager::instance;
      return sm && sm->State == GameState::Play && sm->TurnMine && !sm->TurnActive && sm->Player &&
             sm->Player->isActiveAndEnabled() && world.time().timeSinceLevelLoad() > 1;
    };
    for (int i = 0; i < 60 * 60 && !ready(); ++i) world.Frame(Automation::kFrame);
    if (!ready()) return false;
    if (!drag) return true;
    SpawnManager* sm = SpawnManager::instance;
    const Vec2 at = sm->Player->transform().position().xy();
    world.input().PointerDownWorld(at);
    world.Frame(Automation::kFrame);
    world.input().PointerMoveWorld(at + Vec2{0.35f, -1.1f});
    for (int i = 0; i < 10; ++i) world.Frame(Automation::kFrame);
    return true;
  }
};

// Replays one recorded frame with bare SDL calls.
void Replay(SDL_Renderer* sdl, const std::vector<WorldRenderer::Op>& ops) {
  SDL_RenderSetClipRect(sdl, nullptr);
  for (const auto& op : ops) {
    switch (op.kind) {
      case WorldRenderer::Op::Clear: {
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, op.mod.r, op.mod.g, op.mod.b, op.mod.a);
        const SDL_Rect r{static_cast<int>(op.dst.x), static_cast<int>(op.dst.y), static_cast<int>(op.dst.w),
                         static_cast<int>(op.dst.h)};
        SDL_RenderFillRect(sdl, r.w > 0 ? &r : nullptr);  // no rectangle: the whole output
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        continue;
      }
      case WorldRenderer::Op::Geometry:
        SDL_RenderGeometry(sdl, op.tex, op.verts.data(), static_cast<int>(op.verts.size()), nullptr, 0);
        continue;
      case WorldRenderer::Op::Fill:
        SDL_SetRenderDrawBlendMode(sdl, op.blend);
        SDL_SetRenderDrawColor(sdl, op.mod.r, op.mod.g, op.mod.b, op.mod.a);
        SDL_RenderFillRectF(sdl, &op.dst);
        continue;
      case WorldRenderer::Op::Copy:
        break;
    }
    SDL_SetTextureColorMod(op.tex, op.mod.r, op.mod.g, op.mod.b);
    SDL_SetTextureAlphaMod(op.tex, op.mod.a);
    SDL_SetTextureBlendMode(op.tex, op.blend);
    const SDL_Rect* src = op.src.w > 0 ? &op.src : nullptr;
    if (op.angle == 0 && op.flip == SDL_FLIP_NONE)
      SDL_RenderCopyF(sdl, op.tex, src, &op.dst);
    else
      SDL_RenderCopyExF(sdl, op.tex, src, &op.dst, op.angle, nullptr, op.flip);
  }
  SDL_RenderFlush(sdl);
}

void BM_Interleaved(benchmark::State& state, What what, int height) {
  const bool play = what == What::Play;
  static std::map<std::pair<What, int>, std::unique_ptr<Scene>> scenes;
  auto& scene = scenes[{what, height}];
  if (!scene) scene = std::make_unique<Scene>(what, height);
  Scene& s = *scene;
  if (!s.ok || !s.canvas.ok()) {
    state.SkipWithError("the scene could not be set up");
    return;
  }
  WorldRenderer& r = s.canvas.renderer();
  r.recording = true;
  s.canvas.Draw(s.world);
  r.recording = false;
  const std::vector<WorldRenderer::Op> ops = r.ops;
  if (std::getenv("DUMP_OPS"))
    for (const auto& op : ops)
      if (op.dst.w * op.dst.h > 200000)
        std::printf("op kind %d %.0fx%.0f at %.0f,%.0f blend %d mod %d %d %d %d src %dx%d\n", op.kind, op.dst.w, op.dst.h, op.dst.x, op.dst.y, op.blend, op.mod.r, op.mod.g, op.mod.b, op.mod.a, op.src.w, op.src.h);
  if (play && !g_shot.empty()) s.canvas.SavePng(g_shot);
  using Clock = std::chrono::steady_clock;
  double drawn = 0, bare = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.canvas.Draw(s.world);
    const auto t1 = Clock::now();
    Replay(s.canvas.sdl(), ops);
    const auto t2 = Clock::now();
    drawn += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
    benchmark::ClobberMemory();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fps"] = drawn > 0 ? n / drawn : 0;
  state.counters["bare_fps"] = bare > 0 ? n / bare : 0;
  state.counters["ratio"] = bare > 0 ? drawn / bare : 0;
  state.counters["ops"] = static_cast<double>(ops.size());
  state.counters["frame_ms"] = n > 0 ? drawn / n * 1e3 : 0;
  std::printf("%s 1080x%d: drawn %.1f fps (%.2f ms), bare SDL replay %.1f fps, ratio drawn/bare = %.3f\n",
              what == What::Play ? "play screen" : what == What::Result ? "result screen" : "showcase", height, n / drawn,
              drawn / n * 1e3, n / bare, drawn / bare);
}
BENCHMARK_CAPTURE(BM_Interleaved, PlayScreen, What::Play, 1920)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_Interleaved, PlayScreenTall, What::Play, 2400)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_Interleaved, Result, What::Result, 1920)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Interleaved, ResultTall, What::Result, 2400)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Interleaved, Showcase, What::Showcase, 1920)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  carrom::Log::SetEcho(false);
  const std::filesystem::path root = CARROM_ASSETS_DIR;
  carrom::Assets::SetRoots((root / "sprites").string(), (root / "sounds").string());
  carrom::Assets::SetAtlasDir(CARROM_ATLAS_DIR);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--shot=", 7) == 0) {
      carrom::g_shot = argv[i] + 7;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
