// Drawing cost of a full frame at 1080x1920 on the software renderer: the board, 19 men, two
// strikers and a full-screen interface (the showcase), against replaying the very same texture
// copies and triangles with bare SDL calls. The ratio is printed at the end of the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "levels/showcase_level.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/sdl/software_canvas.h"
#include "platform/world.h"

namespace carrom {
namespace {

struct Scene {
  World world;
  SoftwareCanvas canvas{1080, 1920};
  Scene() {
    const auto root = std::filesystem::path(__FILE__).parent_path().parent_path();
    Assets::SetRoots((root / "assets" / "sprites").string(), (root / "assets" / "sounds").string());
    RegisterShowcaseLevel(world);
    world.LoadLevelNow(kShowcaseLevelIndex);
    world.Frame(1 / 60.0);
    for (int i = 0; i < 4; ++i) canvas.Draw(world);  // every sprite and text rasterised at its size
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

double g_drawSeconds = 0, g_bareSeconds = 0;

void BM_DrawFrame(benchmark::State& state) {
  Scene& s = TheScene();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    s.canvas.Draw(s.world);
    benchmark::ClobberMemory();
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  g_drawSeconds = secs / static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_BareReplay(benchmark::State& state) {
  Scene& s = TheScene();
  WorldRenderer& r = s.canvas.renderer();
  r.recording = true;
  s.canvas.Draw(s.world);
  r.recording = false;
  const auto ops = r.ops;
  SDL_Renderer* sdl = s.canvas.sdl();
  state.counters["ops"] = static_cast<double>(ops.size());
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_SetRenderDrawColor(sdl, 24, 18, 14, 255);
    SDL_RenderClear(sdl);
    for (const auto& op : ops) {
      if (op.kind == WorldRenderer::Op::Geometry) {
        SDL_RenderGeometry(sdl, op.tex, op.verts.data(), static_cast<int>(op.verts.size()), nullptr, 0);
        continue;
      }
      if (op.kind == WorldRenderer::Op::Fill) {
        SDL_SetRenderDrawColor(sdl, op.mod.r, op.mod.g, op.mod.b, op.mod.a);
        SDL_RenderFillRectF(sdl, &op.dst);
        continue;
      }
      SDL_SetTextureColorMod(op.tex, op.mod.r, op.mod.g, op.mod.b);
      SDL_SetTextureAlphaMod(op.tex, op.mod.a);
      const SDL_Rect* src = op.src.w > 0 ? &op.src : nullptr;
      if (op.angle == 0 && op.flip == SDL_FLIP_NONE)
        SDL_RenderCopyF(sdl, op.tex, src, &op.dst);
      else
        SDL_RenderCopyExF(sdl, op.tex, src, &op.dst, op.angle, nullptr, op.flip);
    }
    SDL_RenderFlush(sdl);
    benchmark::ClobberMemory();
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  g_bareSeconds = secs / static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareReplay)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  carrom::Log::SetEcho(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (carrom::g_drawSeconds > 0 && carrom::g_bareSeconds > 0)
    std::printf("full frame: %.1f fps; bare SDL replay: %.1f fps; cost ratio drawn/bare = %.3f\n",
                1 / carrom::g_drawSeconds, 1 / carrom::g_bareSeconds, carrom::g_drawSeconds / carrom::g_bareSeconds);
  return 0;
}
