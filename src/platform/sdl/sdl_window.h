// The game's window: portrait, resizable, high-DPI aware. Pumps SDL events into the world's
// input and widgets, draws each frame the world runs, and paces the frame loop.
#pragma once
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/sdl/world_renderer.h"

namespace carrom {

class World;

struct WindowOptions {
  int width = 540;  // window points; the reference frame is fitted inside
  int height = 960;
  std::string title = "Carrom";
  std::string fontDir;  // overrides where the font is looked up
  bool vsync = true;
  // "software" (SDL's own), "gpu" (the accelerated one), or empty: $CARROM_RENDERER, else the
  // accelerated one unless its OpenGL draws on the CPU, where SDL's software renderer is
  // several times faster and lighter.
  std::string renderer;
  // A command that prints ProbeGlRenderer()'s answer (the game's own binary with a flag): the
  // probe then runs in a process of its own, so the OpenGL driver never loads into this one.
  // Empty: the probe runs here.
  std::vector<std::string> glProbeCommand;
};

enum class RendererChoice { Auto, Software, Gpu };
// "software" / "gpu" (any case); anything else is Auto.
RendererChoice ParseRendererChoice(const std::string& value);
// Whether an OpenGL renderer string (GL_RENDERER) names a rasteriser that runs on the CPU.
bool IsSoftwareRasteriser(const std::string& glRenderer);
// The GL_RENDERER string of an OpenGL context on a small hidden window, or "" without OpenGL.
// Initialises SDL's video.
std::string ProbeGlRenderer();

class SdlWindow {
 public:
  // Null (with the reason in `error`) when there is no display to open a window on.
  static std::unique_ptr<SdlWindow> Open(World& world, const WindowOptions& options, std::string* error = nullptr);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Handles every pending event; false once the window was asked to close.
  bool PumpEvents();
  // Runs frames with the measured wall delta until the window closes.
  void Run();
  // One frame of `delta` seconds, drawn and shown, timed into the world's FrameTrace.
  void Frame(double delta);
  // The next frame follows a pause that is no part of the game (a script's turn): its interval
  // is not counted.
  void ForgetInterval() { lastStart_ = 0; }
  // Closes the window at the next event pump, as its close button would (the game's "quit").
  void RequestClose() { quit_ = true; }
  bool closing() const { return quit_; }
  // The current frame as a PNG, read back from the window's renderer.
  bool Screenshot(const std::string& file, std::string* error = nullptr);

  // Window points to the reference frame (what Input expects).
  Vec2 WindowToReference(float x, float y) const;
  WorldRenderer& renderer() { return *renderer_; }
  SDL_Window* sdlWindow() const { return window_; }
  float fps() const { return fps_; }
  // Told when the app goes to the background (true: minimised, or a phone's app switch) and
  // comes back (false).
  std::function<void(bool paused)> onPause;
  // The SDL renderer drawing the window ("software", "opengl", ...).
  const std::string& rendererName() const { return rendererName_; }

 private:
  SdlWindow(World& world, const WindowOptions& options);
  void DrawAndPresent(float alpha);
  void HandleEvent(const SDL_Event& e);
  void CreateRenderer();

  World& world_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<WorldRenderer> renderer_;
  bool quit_ = false;
  bool mouseDown_ = false;
  SDL_FingerID finger_ = 0;
  bool fingerDown_ = false;
  bool focused_ = false;  // a window that never had focus (a bare X server) never loses it
  bool vsync_ = false;
  float fps_ = 0;
  float lastAlpha_ = 1;
  Uint64 lastStart_ = 0;
  int rasterisedBefore_ = 0;
  std::string rendererName_;
};

}  // namespace carrom
