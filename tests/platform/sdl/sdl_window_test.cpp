// The window class in-process under Xvfb: SDL events reach the world's pointer, back key,
// overlay toggle and the focused input field, in reference-frame pixels.
#include "platform/sdl/sdl_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/camera.h"
#include "platform/sdl/xvfb.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace carrom {
namespace {

// D-Bus and Xlib keep what they allocate for a window until the process ends; under the leak
// checker that memory is theirs to keep (the drawing code's own leaks are checked by the
// software-canvas tests).
struct DriverAllocations {
#if defined(__SANITIZE_ADDRESS__)
  DriverAllocations() { __lsan_disable(); }
  ~DriverAllocations() { __lsan_enable(); }
#endif
};

class SdlWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveXvfb()) return;
    x_ = new Xvfb();
    if (!x_->display().empty()) setenv("DISPLAY", x_->display().c_str(), 1);
    // Events are what is tested here; the software renderer keeps the GL driver out of it.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }
  void SetUp() override {
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps installs it)";
    ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
    world.CreateEntity("Main Camera")->AddComponent<Camera>()->orthographicSize = 8;
    std::string err;
    WindowOptions o;  // 540x960: half the reference frame
    o.vsync = false;
    driver = std::make_unique<DriverAllocations>();
    window = SdlWindow::Open(world, o, &err);
    ASSERT_TRUE(window) << err;
    // Let the server's own events (mapping, the pointer entering) arrive and drop them, so
    // only the events below drive the pointer.
    for (int i = 0; i < 5; ++i) {
      SDL_PumpEvents();
      SDL_Delay(10);
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void Frame() {
    window->PumpEvents();
    world.Frame(1 / 60.0);
  }
  void Push(SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }
  void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.which = which;
      e.motion.x = x;
      e.motion.y = y;
      e.motion.windowID = SDL_GetWindowID(window->sdlWindow());
    } else {
      e.button.which = which;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
      e.button.windowID = SDL_GetWindowID(window->sdlWindow());
    }
    Push(e);
  }
  void Key(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    Push(e);
  }
  void TearDown() override {
    window.reset();
    driver.reset();
  }
  static Xvfb* x_;
  World world;
  std::unique_ptr<DriverAllocations> driver;  // for as long as the window is open
  std::unique_ptr<SdlWindow> window;
};
Xvfb* SdlWindowTest::x_ = nullptr;

TEST_F(SdlWindowTest, MouseAndTouchDriveOnePointerInReferencePixels) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdlWindow(), &w, &h);
  ASSERT_EQ(w * 16, h * 9);  // portrait 9:16, no bars
  Mouse(SDL_MOUSEBUTTONDOWN, w / 2, h / 4);
  Frame();
  EXPECT_TRUE(world.input().pointerDownThisFrame());
  EXPECT_NEAR(world.input().pointerScreen().x, 540, 2);
  EXPECT_NEAR(world.input().pointerScreen().y, 480, 2);
  Mouse(SDL_MOUSEMOTION, w / 4, h / 4);
  Frame();
  EXPECT_NEAR(world.input().pointerScreen().x, 270, 2);
  Mouse(SDL_MOUSEBUTTONUP, w / 4, h / 4);
  Frame();
  EXPECT_TRUE(world.input().pointerUpThisFrame());
  EXPECT_FALSE(world.input().pointerHeld());

  // The mouse events SDL makes up from a touch are ignored: the finger's own events count.
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 7;
  f.tfinger.x = 0.25f;
  f.tfinger.y = 0.75f;
  Push(f);
  Mouse(SDL_MOUSEBUTTONDOWN, w / 4, h * 3 / 4, SDL_TOUCH_MOUSEID);
  Frame();
  EXPECT_TRUE(world.input().pointerHeld());
  EXPECT_NEAR(world.input().pointerScreen().x, 270, 2);
  EXPECT_NEAR(world.input().pointerScreen().y, 1440, 2);
  Mouse(SDL_MOUSEBUTTONUP, w / 4, h * 3 / 4, SDL_TOUCH_MOUSEID);
  Frame();
  EXPECT_TRUE(world.input().pointerHeld()) << "a synthetic mouse release must not end the touch";
  f.type = SDL_FINGERUP;
  Push(f);
  Frame();
  EXPECT_FALSE(world.input().pointerHeld());
}

TEST_F(SdlWindowTest, KeysGoToBackOverlayAndTheFocusedField) {
  Key(SDL_SCANCODE_ESCAPE);
  Frame();
  EXPECT_TRUE(world.input().backDown());
  Key(SDL_SCANCODE_AC_BACK);
  Frame();
  EXPECT_TRUE(world.input().backDown());
  Frame();
  EXPECT_FALSE(world.input().backDown());

  EXPECT_FALSE(world.debugOverlay);
  Key(SDL_SCANCODE_F3);
  Frame();
  EXPECT_TRUE(world.debugOverlay);

  // A field in the middle of the screen, focused by a tap.
  Entity* canvas = world.CreateEntity("Form");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<Widget>()->Stretch();
  Entity* fe = world.CreateEntity("Name", canvas);
  auto* fw = fe->AddComponent<Widget>();
  fw->Place({0.5f, 0.5f}, {600, 120});
  fw->raycastTarget = true;
  auto* field = fe->AddComponent<InputField>();
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdlWindow(), &w, &h);
  Mouse(SDL_MOUSEBUTTONDOWN, w / 2, h / 2);
  Frame();
  Mouse(SDL_MOUSEBUTTONUP, w / 2, h / 2);
  Frame();
  ASSERT_TRUE(field->focused());
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  SDL_strlcpy(t.text.text, "Rav\xC3\xAD", sizeof t.text.text);
  Push(t);
  Frame();
  EXPECT_EQ(field->text, "Rav\xC3\xAD");
  Key(SDL_SCANCODE_BACKSPACE);
  Frame();
  EXPECT_EQ(field->text, "Rav");
  Key(SDL_SCANCODE_RETURN);
  Frame();
  EXPECT_FALSE(field->focused());
}

TEST(RendererChoiceTest, NamesAndCpuRasterisers) {
  struct Case {
    const char* value;
    RendererChoice choice;
  };
  for (const Case& c : {Case{"software", RendererChoice::Software}, Case{"Software", RendererChoice::Software},
                        Case{"GPU", RendererChoice::Gpu}, Case{"", RendererChoice::Auto}, Case{"opengl", RendererChoice::Auto}})
    EXPECT_EQ(ParseRendererChoice(c.value), c.choice) << c.value;
  struct Gl {
    const char* renderer;
    bool cpu;
  };
  for (const Gl& g : {Gl{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, Gl{"softpipe", true},
                      Gl{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false}, Gl{"Software Rasterizer", true},
                      Gl{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false}, Gl{"", false}})
    EXPECT_EQ(IsSoftwareRasteriser(g.renderer), g.cpu) << g.renderer;
}

// Under Xvfb OpenGL draws on the CPU: the window takes SDL's software renderer by itself, and
// the setting or CARROM_RENDERER still forces either (the setting first).
TEST_F(SdlWindowTest, WithoutAGpuTheSoftwareRendererUnlessForced) {
  SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  const std::string gl = ProbeGlRenderer();
  if (gl.empty()) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    GTEST_SKIP() << "no OpenGL under Xvfb";
  }
  ASSERT_TRUE(IsSoftwareRasteriser(gl)) << gl;
  struct Case {
    const char* option;
    const char* env;
    bool software;
  };
  for (const Case& c : {Case{"", nullptr, true}, Case{"gpu", nullptr, false}, Case{"", "gpu", false},
                        Case{"software", "gpu", true}}) {
    SCOPED_TRACE(std::string(c.option) + "/" + (c.env ? c.env : "-"));
    if (c.env) setenv("CARROM_RENDERER", c.env, 1);
    else unsetenv("CARROM_RENDERER");
    World w;
    WindowOptions o;
    o.vsync = false;
    o.renderer = c.option;
    std::string err;
    auto win = SdlWindow::Open(w, o, &err);
    ASSERT_TRUE(win) << err;
    EXPECT_EQ(win->rendererName() == "software", c.software) << win->rendererName();
  }
  unsetenv("CARROM_RENDERER");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
}

}  // namespace
}  // namespace carrom
