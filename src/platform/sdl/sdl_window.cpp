/*
 * Opens the game's window, picks how to draw, and drives the world from SDL's events and clock.
 * Run loops over PumpEvents, which turns queued events into pointer, key and text calls, and
 * Frame, which advances the world; drawing comes back through the callback the constructor gave
 * the world. Positions go from window points to output pixels to reference pixels before the input
 * sees them. The window keeps a reference to the world and lends it a callback to itself, so the
 * world must outlive the window.
 */
#include "platform/sdl/sdl_window.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "platform/automation.h"
#include "platform/frame_trace.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"

extern char** environ;

namespace carrom {

// Case does not matter, and an empty or unknown value means Auto, so a mistyped setting still gets
// a renderer.
RendererChoice ParseRendererChoice(const std::string& value) {
  std::string v;
  for (char c : value) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "software") return RendererChoice::Software;
  if (v == "gpu") return RendererChoice::Gpu;
  return RendererChoice::Auto;
}

// Looks for a known CPU rasteriser's name anywhere in the string, ignoring case. An empty string,
// as from a failed probe, matches nothing and so counts as hardware.
bool IsSoftwareRasteriser(const std::string& glRenderer) {
  std::string v;
  for (char c : glRenderer) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
    if (v.find(cpu) != std::string::npos) return true;
  return false;
}

// A small hidden window: a context on the game's window would hold buffers of its size.
std::string ProbeGlRenderer() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return "";
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) return "";
  std::string name;
  if (SDL_GLContext ctx = SDL_GL_CreateContext(w)) {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    // Fetched at run time, so the program need not link against an OpenGL library. The string
    // belongs to the context and is copied into name before the context goes.
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (const unsigned char* s = get ? get(kGlRenderer) : nullptr) name = reinterpret_cast<const char*>(s);
    SDL_GL_DeleteContext(ctx);
  }
  SDL_DestroyWindow(w);
  // SDL counts subsystem starts, so this gives back the one made above and leaves video running
  // for a caller that had already started it.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return name;
}

namespace {
// The first line `command` prints, or "" if it fails or takes longer than a few seconds.
std::string RunProbe(const std::vector<std::string>& command) {
  if (command.empty()) return "";
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that adddup2 puts on
  // descriptor 1 stays open and becomes its standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the command's first word has to be a path to the program.
  const bool spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end must go, or read would never report the end of the output once the
  // child has exited.
  close(fds[1]);
  std::string out;
  if (spawned) {
    pollfd p{fds[0], POLLIN, 0};
    char buf[256];
    const Uint64 end = SDL_GetTicks64() + 5000;
    while (out.find('\n') == std::string::npos) {
      // The remaining time is worked out afresh each round, so output arriving in pieces cannot
      // stretch the limit: after 1200 ms, poll waits at most 3800.
      const Uint64 now = SDL_GetTicks64();
      if (now >= end || poll(&p, 1, static_cast<int>(end - now)) <= 0) break;
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    // One line is enough, so the child is not left to finish. Until waitpid collects it, its pid
    // cannot pass to another process, so the kill cannot hit a stranger even if the child has
    // already exited.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  const size_t nl = out.find('\n');
  // A line counts once its newline has arrived; partial output gives "".
  return nl == std::string::npos ? "" : out.substr(0, nl);
}
}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(World& world, const WindowOptions& options, std::string* error) {
  // Touch gives its own events; mouse events SDL makes up from touches would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Makes Android's back button arrive as the AC_BACK key, which HandleEvent treats like Escape.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow(world, options));
  // The constructor reports failure by leaving renderer_ null. The error text is taken before w is
  // destroyed, since the destructor makes further SDL calls; it also undoes whatever had been
  // opened.
  if (!w->renderer_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  return w;
}

SdlWindow::SdlWindow(World& world, const WindowOptions& options) : world_(world), options_(options) {
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                             options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return;
  SDL_SetWindowMinimumSize(window_, 180, 320);
  // The striker as the window's icon.
  const std::string icon = Assets::SpritesDir() + "/striker_classic.svg";
  if (SDL_RWops* rw = SDL_RWFromFile(icon.c_str(), "rb")) {
    if (SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, 64, 64)) {
      SDL_SetWindowIcon(window_, s);
      SDL_FreeSurface(s);
    }
    SDL_RWclose(rw);
  }
  CreateRenderer();
  if (!sdl_) return;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdl_, &info);
  // Read back from the renderer, because asking for vsync does not mean getting it.
  vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  rendererName_ = info.name ? info.name : "";
  renderer_ = std::make_unique<WorldRenderer>(sdl_, options.fontDir);
  SDL_StartTextInput();
  world_.headless = false;
  // The callback captures this, so the destructor has to clear it before anything it draws with
  // goes away.
  world_.SetDrawCallback([this](float alpha) { DrawAndPresent(alpha); });
  AutomationState::Register(world_, "frames", [](World& w) { return w.Local<FrameTrace>().SinceMark().ToJson(); });
}

// The option wins over the environment variable, and with neither the choice is Auto. Auto probes
// OpenGL first and takes the software renderer if OpenGL would draw on the CPU. Otherwise, Auto
// and Gpu both try an accelerated renderer, and software remains the last resort for both.
void SdlWindow::CreateRenderer() {
  const char* env = std::getenv("CARROM_RENDERER");
  const RendererChoice choice = ParseRendererChoice(!options_.renderer.empty() ? options_.renderer : env ? env : "");
  auto software = [&] {
    // The window's own X11 framebuffer, not a texture of a GL context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  };
  // A render driver already chosen through SDL's own hint is respected, so the probe is skipped.
  if (choice == RendererChoice::Auto && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
    const std::string gl = options_.glProbeCommand.empty() ? ProbeGlRenderer() : RunProbe(options_.glProbeCommand);
    if (IsSoftwareRasteriser(gl)) {
      Log::Info("OpenGL draws on the CPU (" + gl + "): using SDL's software renderer (CARROM_RENDERER=gpu keeps OpenGL)");
      software();
      if (sdl_) return;
    }
  }
  if (choice != RendererChoice::Software)
    sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | (options_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
  if (!sdl_) software();
}

// Teardown runs against the order of creation: the WorldRenderer goes before the SDL renderer it
// was built on, and that before its window.
SdlWindow::~SdlWindow() {
  world_.SetDrawCallback({});
  AutomationState::Unregister(world_, "frames");
  renderer_.reset();
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

Vec2 SdlWindow::WindowToReference(float x, float y) const {
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(sdl_, &ow, &oh);
  // High-DPI: the renderer has more pixels than the window has points.
  const Vec2 px{x * ow / std::max(ww, 1), y * oh / std::max(wh, 1)};
  return Viewport::Fit(ow, oh).ToReference(px);
}

void SdlWindow::DrawAndPresent(float alpha) {
  lastAlpha_ = alpha;
  // Density in reference pixels: the display's dots per inch over the frame's scale on it.
  float ddpi = 0;
  int ww = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, nullptr);
  SDL_GetRendererOutputSize(sdl_, &ow, &oh);
  // For example, 96 dots per inch with one pixel per point and a frame scale of 0.5 gives 96 * 1 /
  // 0.5 = 192 reference pixels per inch. If the display does not tell its density, the earlier
  // value stays.
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_), &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
    world_.screen().dpi = ddpi * (static_cast<float>(ow) / std::max(ww, 1)) / Viewport::Fit(ow, oh).scale;
  renderer_->SetFps(fps_);
  renderer_->Draw(world_, alpha);
  SDL_RenderPresent(sdl_);
}

bool SdlWindow::Screenshot(const std::string& file, std::string* error) {
  // Drawn twice with FinishReading between, so that the second pass can show sprites the first
  // found still being read. Reusing lastAlpha_ repeats the pose last shown.
  renderer_->Draw(world_, lastAlpha_);
  renderer_->sprites().FinishReading();
  renderer_->Draw(world_, lastAlpha_);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  // The pixels are read before SDL_RenderPresent, since the back buffer's contents are undefined
  // after it. A failed surface stops the chain before s is used.
  bool ok = s && SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 &&
            IMG_SavePNG(s, file.c_str()) == 0;
  if (!ok && error) *error = SDL_GetError();
  if (s) SDL_FreeSurface(s);
  SDL_RenderPresent(sdl_);
  return ok;
}

void SdlWindow::HandleEvent(const SDL_Event& e) {
  Input& in = world_.input();
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = true;
      in.PointerDown(WindowToReference(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      // Motion counts while the left button is held, so a hovering mouse does not move the
      // pointer.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
      in.PointerMove(WindowToReference(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      // A release whose press did not arrive here is dropped, which keeps PointerDown and
      // PointerUp paired.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      in.PointerUp(WindowToReference(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // One finger drives the pointer; touch positions are fractions of the window.
      int ww = 1, wh = 1;
      SDL_GetWindowSize(window_, &ww, &wh);
      // A touch at x = 0.5 in a window 400 points wide becomes point 200, and then takes the same
      // path as the mouse.
      const Vec2 ref = WindowToReference(e.tfinger.x * ww, e.tfinger.y * wh);
      // While one finger is down, others are ignored by their id. If the first lifts, a finger
      // still resting does not take over; the next new touch does.
      if (e.type == SDL_FINGERDOWN && !fingerDown_) {
        fingerDown_ = true;
        finger_ = e.tfinger.fingerId;
        in.PointerDown(ref);
      } else if (fingerDown_ && e.tfinger.fingerId == finger_) {
        if (e.type == SDL_FINGERMOTION) {
          in.PointerMove(ref);
        } else if (e.type == SDL_FINGERUP) {
          fingerDown_ = false;
          in.PointerUp(ref);
        }
      }
      break;
    }
    case SDL_KEYDOWN: {
      const SDL_Scancode sc = e.key.keysym.scancode;
      // Key repeats are dropped for Back and for the overlay, so holding the key acts once;
      // Backspace accepts them, so holding it keeps deleting.
      if ((sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_AC_BACK) && !e.key.repeat) in.Back();
      else if (sc == SDL_SCANCODE_F3 && !e.key.repeat) world_.debugOverlay = !world_.debugOverlay;
      else if (sc == SDL_SCANCODE_BACKSPACE) world_.ui().KeyBackspace();
      else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) world_.ui().KeyEnter();
      break;
    }
    case SDL_TEXTINPUT:
      world_.ui().TextInput(e.text.text);
      break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      // Input is told before onPause runs, and the pause callback gets true on leaving and false
      // on coming back.
      if (e.type == SDL_APP_WILLENTERBACKGROUND) in.FocusLost();
      if (onPause) onPause(e.type == SDL_APP_WILLENTERBACKGROUND);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focused_ = true;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && focused_) {
        // A window that never had focus (a bare X server) never loses it.
        focused_ = false;
        in.FocusLost();
      }
      if (onPause && (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED))
        onPause(e.window.event == SDL_WINDOWEVENT_MINIMIZED);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // Every cached texture is gone with the device: start the caches afresh.
      renderer_ = std::make_unique<WorldRenderer>(sdl_, options_.fontDir);
      // The count belongs to the replaced renderer; keeping the old one, say 40, would make the
      // next frame's difference negative.
      rasterisedBefore_ = 0;
      break;
    default:
      break;
  }
}

// Empties the whole queue before answering, so events queued behind a quit are still handled. The
// result is false once a quit has come.
bool SdlWindow::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  return !quit_;
}

void SdlWindow::Frame(double delta) {
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  const Uint64 start = SDL_GetPerformanceCounter();
  // The frame's layout and input at the window's own aspect.
  int ow = 1, oh = 1;
  SDL_GetRendererOutputSize(sdl_, &ow, &oh);
  // Set before the world's frame so that a resize takes effect in the same frame's layout.
  world_.screen().height = static_cast<int>(Viewport::Fit(ow, oh).refH);
  world_.Frame(delta);
  const Uint64 end = SDL_GetPerformanceCounter();
  const int rasterised = renderer_->sprites().rasterisations();
  FrameTrace::Frame f;
  f.cpu = static_cast<double>(end - start) / freq;
  // Measured from start to start, so it includes the waiting in Run that cpu leaves out. The first
  // frame has no predecessor and records 0.
  f.interval = lastStart_ ? static_cast<double>(start - lastStart_) / freq : 0;
  f.rasterised = rasterised - rasterisedBefore_;
  rasterisedBefore_ = rasterised;
  lastStart_ = start;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  world_.Local<FrameTrace>().Record(f, ns.count());
}

void SdlWindow::Run() {
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  Uint64 last = SDL_GetPerformanceCounter();
  while (PumpEvents()) {
    const Uint64 start = SDL_GetPerformanceCounter();
    const double delta = (start - last) / freq;
    last = start;
    // A running average: at 60 fps, one frame of 0.05 s gives 60 * 0.95 + 0.05 / 0.05 = 58. The
    // first measurement is taken whole, and a zero delta is skipped to avoid dividing by it.
    if (delta > 0) fps_ = fps_ <= 0 ? static_cast<float>(1 / delta) : fps_ * 0.95f + static_cast<float>(0.05 / delta);
    Frame(delta);
    // Vsync paces on its own at the display's rate; without it (or above the target) wait out the budget.
    const int target = world_.time().targetFrameRate > 0 ? world_.time().targetFrameRate : 60;
    const double spent = (SDL_GetPerformanceCounter() - start) / freq;
    // At a target of 60 with 5 ms spent, about 11.7 ms are left, and the cast to whole
    // milliseconds sleeps 11. A sleep that overruns is not lost to the game, because the next
    // delta is measured from start to start.
    const double left = 1.0 / target - spent;
    if (left > 0.001) SDL_Delay(static_cast<Uint32>(left * 1000));
  }
}

}  // namespace carrom
