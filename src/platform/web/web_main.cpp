// The game in the browser: the frame loop handed to requestAnimationFrame, the page's life
// cycle (back, hidden page) fed into the world, and the automation protocol exposed to the page.
// Under node (no document) it runs the headless demo, for the simulation-speed figure.
#include <emscripten.h>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_striker.h"
#include "demo/auto_player.h"
#include "demo/quick_match.h"
#include "flow/uim.h"
#include "levels/game_levels.h"
#include "match/spawn_manager.h"
#include "online/online_game_manager.h"
#include "online/online_service.h"
#include "platform/automation.h"
#include "platform/camera.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/sdl/openal_audio_backend.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/world_renderer.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/web/web_page.h"
#include "platform/world.h"
#include "screens/profile_notice.h"

namespace carrom {
namespace {

struct Options {
  bool headless = false, demo = false, freestyle = false, autoPlayer = false;
  uint64_t seed = 0, lastSeed = 0;  // --seeds A-B: the demo plays each
  int difficulty = -1;              // --difficulty 0-2: the computer's level in the demo
  std::string renderer;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--headless") o.headless = true;
    else if (a == "--demo") o.demo = true;
    else if (a == "--freestyle") o.freestyle = true;
    else if (a == "--auto-player") o.autoPlayer = true;
    else if (a == "--renderer" && more) o.renderer = argv[++i];
    else if (a == "--difficulty" && more) {
      const std::string v = argv[++i];
      std::from_chars(v.data(), v.data() + v.size(), o.difficulty);
    }
    else if (a == "--seed" && more) {
      const std::string v = argv[++i];
      std::from_chars(v.data(), v.data() + v.size(), o.seed);
    } else if (a == "--seeds" && more) {
      const std::string v = argv[++i];
      const size_t dash = v.find('-');
      if (dash != std::string::npos) {
        std::from_chars(v.data(), v.data() + dash, o.seed);
        std::from_chars(v.data() + dash + 1, v.data() + v.size(), o.lastSeed);
      }
    }
  }
  return o;
}

struct App {
  std::unique_ptr<WebProfile> profile;
  std::unique_ptr<World> world;
  std::unique_ptr<SdlWindow> window;
  std::unique_ptr<Automation> automation;
  double lastMs = 0;
  bool hidden = false;
  int framesHidden = 0;  // drawn under the loading cover, while the first screen's pages arrive
};
App* g_app = nullptr;

void Frame(void*) {
  App& app = *g_app;
  const double now = emscripten_get_now();
  // A frame after a hidden stretch counts as one frame, not the whole time away.
  const double delta = app.lastMs > 0 ? std::min(0.25, (now - app.lastMs) / 1000.0) : 1.0 / 60.0;
  app.lastMs = now;
  app.window->PumpEvents();
  app.world->Frame(delta);
  app.profile->Flush();
  // The cover goes once a frame has drawn the first screen whole (or after about two seconds).
  if (app.framesHidden >= 0 && (!app.window->renderer().sprites().reading() || ++app.framesHidden > 120)) {
    app.framesHidden = -1;
    WebPage::Started(app.window->rendererName());
  }
}

// Whole matches of the automatic player on fresh profiles in memory, as the native build's
// match_speed_bench plays them; prints each result, the realtime_ratio over all of them, and
// what the computer's thinking cost per turn.
int RunDemo(const Options& o) {
  Log::SetEcho(false);  // the results alone on stdout
  const uint64_t first = o.seed ? o.seed : 1, last = std::max(first, o.lastSeed);
  double simulated = 0, wall = 0;
  bool allFinished = true;
  std::vector<AiStriker::TurnRecord> turns;
  for (uint64_t seed = first; seed <= last; ++seed) {
    Store store;
    DemoResult r;
    const double start = emscripten_get_now();
    {
      World world(WorldOptions{seed});
      world.SetStore(&store);
      RegisterGameLevels(world);
      world.LoadLevelNow(GameLevels::kGameLevel);
      AutoPlayer* demo = Demo::Prepare(world, o.freestyle ? GameMode::FreeStyle : GameMode::Carrom);
      for (bool first = true;; first = false) {
        r = Demo::Read(world, demo);
        if (r.finished() || r.simulated > Demo::kMaxSeconds) break;
        world.Frame(Automation::kFrame);
        // Once the new profile is made: its making sets the level.
        if (first && o.difficulty >= 0) store.SetInt("Difficulty", o.difficulty);
      }
      if (SpawnManager::instance && SpawnManager::instance->AI)
        turns.insert(turns.end(), SpawnManager::instance->AI->Turns.begin(), SpawnManager::instance->AI->Turns.end());
    }
    wall += (emscripten_get_now() - start) / 1000.0;
    simulated += r.simulated;
    allFinished = allFinished && r.finished();
    std::printf("%s\n", r.Line().c_str());
  }
  std::printf("matches %llu simulated %.3f wall %.3f realtime_ratio %.2f\n",
              static_cast<unsigned long long>(last - first + 1), simulated, wall, wall > 0 ? simulated / wall : 0.0);
  std::printf("%s\n", AiStriker::ThinkingFigures(turns).c_str());
  std::fflush(stdout);
  return allFinished ? 0 : 1;
}

}  // namespace
}  // namespace carrom

using carrom::g_app;

extern "C" {
// One automation command from the page (window.carrom.command); the answer lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* carrom_command(const char* line) {
  static std::string answer;
  answer = g_app && g_app->automation ? g_app->automation->Execute(line) : "error not running";
  if (g_app) g_app->profile->Flush();
  return answer.c_str();
}
// Where a widget's centre ("widget PATH") or a board point ("world X Y") is on the page, in CSS
// pixels from the canvas's top left: "ok X Y", or "error ..." (tests touch the page there).
EMSCRIPTEN_KEEPALIVE const char* carrom_locate(const char* what) {
  using namespace carrom;
  static std::string answer;
  if (!g_app || !g_app->window) return "error not running";
  std::istringstream in(what);
  std::string kind;
  in >> kind;
  Vec2 ref{};
  if (kind == "widget") {
    std::string path;
    in >> path;
    Entity* e = g_app->world->Find(path);
    Widget* w = e ? e->GetComponent<Widget>() : nullptr;
    if (!w) return "error no active widget there";
    ref = w->WorldRect().Center();
  } else if (kind == "world") {
    float x = 0, y = 0;
    Camera* cam = g_app->world->mainCamera();
    if (!(in >> x >> y) || !cam) return "error no camera or no point";
    ref = cam->WorldToScreen({x, y});
  } else {
    return "error widget PATH | world X Y";
  }
  SDL_Window* win = g_app->window->sdlWindow();
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(win, &ww, &wh);
  SDL_GetRendererOutputSize(SDL_GetRenderer(win), &ow, &oh);
  const Vec2 px = Viewport::Fit(ow, oh).ToOutput(ref);
  char buf[64];
  std::snprintf(buf, sizeof buf, "ok %.2f %.2f", px.x * ww / std::max(ow, 1), px.y * wh / std::max(oh, 1));
  answer = buf;
  return answer.c_str();
}
// Runs the game for `seconds` of fixed frames at once, without drawing them (tests play whole
// matches this way); returns the frames run. The page shows the last state at the next frame.
EMSCRIPTEN_KEEPALIVE int carrom_fast_forward(double seconds) {
  if (!g_app) return 0;
  carrom::World& w = *g_app->world;
  const carrom::World::DrawFn draw = w.drawCallback();
  w.SetDrawCallback({});
  int frames = 0;
  for (; frames * carrom::Automation::kFrame < seconds; ++frames) w.Frame(carrom::Automation::kFrame);
  w.SetDrawCallback(draw);
  g_app->profile->Flush();
  return frames;
}
// The browser's back (popstate): the device's back key.
EMSCRIPTEN_KEEPALIVE void carrom_back() {
  if (g_app) g_app->world->input().Back();
}
// The page was hidden (another tab, the phone's app switcher, the screen off) or shown again.
EMSCRIPTEN_KEEPALIVE void carrom_page_hidden(int hidden) {
  if (!g_app || g_app->hidden == (hidden != 0)) return;
  g_app->hidden = hidden != 0;
  if (hidden) g_app->world->input().FocusLost();
  if (carrom::OnlineGameManager::instance) carrom::OnlineGameManager::instance->OnApplicationPause(hidden != 0);
  g_app->profile->Flush();
  g_app->lastMs = 0;
}
// The tab or window is closing for good: as when the desktop game closes, the seat in an
// online room goes with it, so the other player wins at once rather than wait for a return.
EMSCRIPTEN_KEEPALIVE void carrom_page_closed() {
  if (!g_app) return;
  if (auto* online = g_app->world->FindObjectOfType<carrom::OnlineService>(true)) {
    carrom::NetClient& c = online->client();
    if (c.InRoom()) c.LeaveRoom(false);
    c.Disconnect();
  }
  g_app->profile->Flush();
}
// The page could not write the profile's record (storage full, private browsing): what changed
// since the last record that was written is lost when the page closes, so the player is told.
EMSCRIPTEN_KEEPALIVE void carrom_save_failed(const char* why) {
  carrom::Log::Warning(std::string("The profile could not be saved in the browser: ") + why);
  carrom::ProfileNotice::Show(std::string("Could not save your game in this browser (") + why +
                              ").\nWhat changed since the last save is lost when this page closes.");
}
// The canvas's size in CSS pixels changed (rotation, the address bar, a resized window).
EMSCRIPTEN_KEEPALIVE void carrom_resize(int width, int height) {
  if (g_app && g_app->window && width > 0 && height > 0) SDL_SetWindowSize(g_app->window->sdlWindow(), width, height);
}
}

int main(int argc, char** argv) {
  using namespace carrom;
  const Options o = Parse(argc, argv);
  Assets::SetRoots("/assets/sprites", "/assets/sounds");
  Assets::SetAtlasDir("/assets/atlas");  // the site carries the sprites only as atlas pages
  if (o.demo || o.headless) return RunDemo(o);

  g_app = new App;
  App& app = *g_app;
  app.profile = WebProfile::Open();
  app.world = std::make_unique<World>(WorldOptions{o.seed ? o.seed : static_cast<uint64_t>(emscripten_random() * 4e9) + 1});
  World& world = *app.world;
  // The site's own settings (sign-in client, service addresses), when it carries them.
  world.settings = Settings::Load("/settings.json");
  world.SetStore(&app.profile->store());
  RegisterGameLevels(world);
  world.LoadLevelNow(GameLevels::kSignInLevel);
  // Online play goes through the room service's WebSocket door.
  world.settings.room_server_host = WebPage::RoomServer();
  // The desktop's check address is on another origin, which a page may not read: by default the
  // site's own server answers the check. A browser that knows it is offline is not asked.
  if (world.settings.internet_check_url == Settings{}.internet_check_url)
    world.settings.internet_check_url = WebPage::SiteAddress("settings.json");
  UIM::HooksOf(world).InternetProbe = [&world](std::function<void(bool)> answer) {
    if (!WebPage::Online()) return answer(false);
    world.http().Get(world.settings.internet_check_url, world.settings.internet_check_timeout_seconds,
                     [answer](const HttpResult& r) { answer(r.status != 0); });
  };
  if (o.autoPlayer) {
    Entity* keeper = world.CreateEntity("KeepAutoPlayer");
    world.DontDestroyOnLoad(keeper);
    keeper->AddComponent<KeepAutoPlayer>();
  }

  WindowOptions wo;
  WebPage::CanvasSize(wo.width, wo.height);
  SpriteCache::ReadAhead(wo.width, wo.height);
  wo.renderer = o.renderer.empty() ? "gpu" : o.renderer;
  std::string err;
  app.window = SdlWindow::Open(world, wo, &err);
  if (!app.window) {
    WebPage::Fail("This browser cannot draw the game (" + err + ").");
    return 1;
  }
  world.SetAudioBackend(OpenAlAudioBackend::Create());
  // A game in a tab is never closed by the game itself.
  UIM::HooksOf(world).QuitApp = [] {};
  AutomationHooks hooks;
  hooks.screenshot = [](const std::string&) { return std::string("screenshots come from the browser"); };
  app.automation = std::make_unique<Automation>(world, hooks);
  emscripten_set_main_loop_arg(Frame, nullptr, 0, 0);
  return 0;
}
