#include "platform/sdl/world_renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/sdl/software_canvas.h"
#include "platform/world.h"

namespace carrom {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb Pixel(SDL_Surface* s, int x, int y) {
  const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
  Uint32 v = reinterpret_cast<const Uint32*>(row)[x];
  Uint8 r, g, b, a;
  SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
  return {r, g, b};
}
bool Near(Rgb p, int r, int g, int b, int tol = 12) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

// Solid test sprites in a folder of their own, and a 1080x1920 canvas (one pixel per
// reference pixel) under a camera that shows 10 units across 1920 pixels.
class RendererTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("carrom-sprites-" + std::to_string(::getpid()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  World world;
  Camera* cam = nullptr;
  void SetUp() override {
    std::filesystem::create_directories(dir);
    for (auto [name, colour] : {std::pair{"red", "#ff0000"}, {"blue", "#0000ff"}, {"green", "#00ff00"},
                                 {"blue_pressed", "#00ff00"}}) {
      std::ofstream(dir / (std::string(name) + ".svg"))
          << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><rect width=\"64\" "
             "height=\"64\" fill=\""
          << colour << "\"/></svg>";
    }
    std::ofstream(dir / "wide.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" "
                                       "viewBox=\"0 0 200 100\"><rect width=\"200\" height=\"100\" fill=\"#ff0000\"/></svg>";
    Assets::SetRoots(dir.string(), dir.string());
    Entity* c = world.CreateEntity("Main Camera");
    cam = c->AddComponent<Camera>();
    cam->orthographicSize = 5;  // 192 px per unit
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  SpriteRenderer* Sprite(const std::string& sprite, Vec2 at, int order = 0, float z = 0) {
    Entity* e = world.CreateEntity(sprite);
    e->transform().SetPosition({at.x, at.y, z});
    auto* s = e->AddComponent<SpriteRenderer>();
    s->sprite = sprite;
    s->sortingOrder = order;
    return s;
  }
  Entity* CanvasWith(const std::string& name) {
    Entity* root = world.CreateEntity(name);
    root->AddComponent<Canvas>();
    root->AddComponent<Widget>()->Stretch();
    return root;
  }
};

// A taller phone gets a taller frame, as wide as the output; bars only past 9:21 or wider than 9:16.
TEST(Viewport, FitsTheReferenceFrameWithBars) {
  struct Case {
    int w, h;
    float refH, scale, x, y;
  } cases[] = {
      {1080, 1920, 1920, 1, 0, 0},
      {540, 960, 1920, 0.5f, 0, 0},
      {1000, 1000, 1920, 1000 / 1920.0f, (1000 - 1080 * 1000 / 1920.0f) / 2, 0},  // bars left and right
      {540, 1200, 2400, 0.5f, 0, 0},                                             // 9:20
      {1080, 2340, 2340, 1, 0, 0},                                               // 9:19.5
      {1080, 2800, 2520, 1, 0, 140},                                             // past 9:21: bars top and bottom
  };
  for (const Case& c : cases) {
    Viewport v = Viewport::Fit(c.w, c.h);
    EXPECT_FLOAT_EQ(v.refH, c.refH) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(v.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_NEAR(v.x, c.x, 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(v.y, c.y, 1e-3) << c.w << "x" << c.h;
    const Vec2 back = v.ToReference(v.ToOutput({300, 700}));
    EXPECT_NEAR(back.x, 300, 1e-3);
    EXPECT_NEAR(back.y, 700, 1e-3);
  }
}

// The caches key textures by these numbers: a name must keep its number while anything holds
// it, and a number freed and reused must never find the old name.
TEST(InternTable, KeepsANameWhileHeldAndReusesItsNumberAfter) {
  InternTable t;
  EXPECT_EQ(t.Find("score 10"), InternTable::kNone);
  const uint32_t a = t.Intern("score 10");
  EXPECT_NE(a, InternTable::kNone);
  EXPECT_EQ(t.Intern("score 10"), a);
  EXPECT_EQ(t.Find("score 10"), a);
  t.Retain(a);
  t.Retain(a);  // two cache entries, say two sizes of one label
  t.Release(a);
  EXPECT_EQ(t.Find("score 10"), a);
  EXPECT_EQ(t.Name(a), "score 10");
  t.Release(a);
  EXPECT_EQ(t.Find("score 10"), InternTable::kNone);
  const uint32_t b = t.Intern("score 20");
  t.Retain(b);
  EXPECT_EQ(t.Name(b), "score 20");
  EXPECT_EQ(t.Find("score 10"), InternTable::kNone);
  EXPECT_EQ(t.size(), 1u);
}

TEST(SpriteCacheBucket, NeverSmallerAndAtMostAQuarterOctaveLarger) {
  int last = 0;
  for (float px = 5; px < 3000; px *= 1.07f) {
    const int b = SpriteCache::Bucket(px);
    EXPECT_GE(b, px);
    EXPECT_LE(b, px * 1.19f + 1);
    EXPECT_GE(b, last);
    last = b;
  }
}

TEST_F(RendererTest, SpritesDrawBySortingOrderThenDepthThroughTheCamera) {
  SoftwareCanvas canvas(1080, 1920);
  ASSERT_TRUE(canvas.ok());
  SpriteRenderer* red = Sprite("red", {0, 0}, 1);
  SpriteRenderer* blue = Sprite("blue", {0, 0}, 0);
  Sprite("green", {2, 3});  // 2 units right, 3 up of the centre
  world.Frame(1 / 60.0);
  canvas.Draw(world);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540, 960), 255, 0, 0));
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540 + 2 * 192, 960 - 3 * 192), 0, 255, 0));
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540 + 2 * 192 + 120, 960 - 3 * 192), 24, 18, 14));  // 1 unit wide

  red->sortingOrder = -1;
  canvas.Draw(world);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540, 960), 0, 0, 255));

  // Same order: the nearer one (smaller z) is drawn last.
  red->sortingOrder = blue->sortingOrder;
  blue->transform().SetPosition({0, 0, 1});
  canvas.Draw(world);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540, 960), 255, 0, 0));

  // The camera moving right shifts everything left; scale grows the drawn size.
  cam->transform().SetPosition({1, 0, -10});
  red->transform().SetLocalScale({2, 2, 1});
  canvas.Draw(world);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540 - 192 - 150, 960), 255, 0, 0));
  EXPECT_FALSE(Near(Pixel(canvas.surface(), 540 - 192 - 250, 960), 255, 0, 0));
}

TEST_F(RendererTest, BodiesDrawBetweenTheirLastTwoPhysicsStates) {
  SoftwareCanvas canvas(1080, 1920);
  SpriteRenderer* s = Sprite("red", {0, 0});
  auto* rb = s->entity().AddComponent<Rigidbody2D>();
  s->entity().AddComponent<CircleCollider2D>();
  world.Frame(1 / 60.0);
  rb->SetVelocity({5, 0});
  for (int i = 0; i < 6; ++i) world.Frame(1 / 60.0);
  auto leftEdge = [&](float alpha) {
    canvas.Draw(world, alpha);
    for (int x = 0; x < 1080; ++x)
      if (Near(Pixel(canvas.surface(), x, 960), 255, 0, 0, 60)) return x;
    return -1;
  };
  const int from = leftEdge(0), to = leftEdge(1);
  ASSERT_GE(from, 0);
  const float step = 5 * world.time().fixedDeltaTime * 192;  // one physics step, in pixels
  EXPECT_NEAR(to - from, step, 2);
  EXPECT_NEAR(leftEdge(0.5f) - from, step / 2, 2);
  EXPECT_NEAR(to, 540 - 96 + rb->position().x * 192, 2);  // alpha 1: the body's own pose
}

// The clear is left out only under an opaque picture covering the whole frame; anything less
// (translucent, short of an edge) is drawn over a cleared frame, so nothing of the last frame shows.
TEST_F(RendererTest, TheFrameIsClearedUnlessAnOpaqueBackdropCoversIt) {
  SoftwareCanvas canvas(1080, 1920);
  WorldRenderer& r = canvas.renderer();
  r.recording = true;
  auto clears = [&] {
    int n = 0;
    for (const auto& op : r.ops) n += op.kind == WorldRenderer::Op::Clear;
    return n;
  };
  Entity* root = CanvasWith("Backdrop");
  root->GetComponent<Canvas>()->behindWorld = true;
  auto* backdrop = root->AddComponent<Image>();
  backdrop->sprite = "blue";
  Sprite("green", {0, 0});
  world.Frame(1 / 60.0);
  canvas.Draw(world);
  canvas.Draw(world);  // rasterised at its exact size: an opaque copy over the frame
  EXPECT_EQ(clears(), 0);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 10, 10), 0, 0, 255));

  struct Case {
    const char* what;
    float alpha;
    float inset;  // reference pixels left uncovered at the top
    Rgb corner;   // what the top left shows
  };
  for (const Case& c : {Case{"translucent", 0.5f, 0, {12, 9, 135}}, Case{"short of the top", 1, 4, {24, 18, 14}}}) {
    SCOPED_TRACE(c.what);
    backdrop->color.a = c.alpha;
    root->GetComponent<Widget>()->Stretch(0, c.inset, 0, 0);
    world.Frame(1 / 60.0);
    canvas.Draw(world);
    canvas.Draw(world);
    EXPECT_EQ(clears(), 1);
    EXPECT_TRUE(Near(Pixel(canvas.surface(), 2, 1), c.corner.r, c.corner.g, c.corner.b, 16));
  }
  // No backdrop at all: the last frame's picture is gone.
  root->SetActive(false);
  canvas.Draw(world);
  EXPECT_EQ(clears(), 1);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 10, 10), 24, 18, 14));
}

TEST_F(RendererTest, UprightSpritesIgnoreTheirTurn) {
  SoftwareCanvas canvas(1080, 1920);
  SpriteRenderer* s = Sprite("wide", {0, 0});
  s->size = {2, 1};  // 384 x 192 pixels
  s->transform().SetRotationZ(90);
  world.Frame(1 / 60.0);
  for (bool upright : {false, true}) {
    SCOPED_TRACE(upright);
    s->upright = upright;
    canvas.Draw(world);
    EXPECT_EQ(Near(Pixel(canvas.surface(), 540 + 150, 960), 255, 0, 0), upright);  // wide
    EXPECT_EQ(Near(Pixel(canvas.surface(), 540, 960 - 150), 255, 0, 0), !upright);  // tall
  }
}

TEST_F(RendererTest, MissingSpriteIsMagentaWithOneWarning) {
  LogCapture log;
  SoftwareCanvas canvas(1080, 1920);
  Sprite("no_such_sprite", {0, 0});
  Sprite("no_such_sprite", {-1.5f, 0});
  world.Frame(1 / 60.0);
  canvas.Draw(world);
  canvas.Draw(world);
  const Rgb p = Pixel(canvas.surface(), 540 + 48, 960 - 48);  // a magenta square of the checker
  const Rgb q = Pixel(canvas.surface(), 540 - 48, 960 + 48);
  EXPECT_TRUE(Near(p, 255, 0, 255, 30));
  EXPECT_TRUE(Near(q, 255, 0, 255, 30));
  int warnings = 0;
  for (const auto& l : log.Lines())
    if (l.level == LogLevel::Warning && l.text.find("no_such_sprite") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

TEST_F(RendererTest, ImageFillsAndLetterbox) {
  SoftwareCanvas canvas(1000, 1000);  // wider than 9:16: bars at the sides
  Entity* root = CanvasWith("Hud");
  auto band = [&](const std::string& name, float top, FillMethod m, float amount, bool fromEnd = false) {
    Entity* e = world.CreateEntity(name, root);
    e->AddComponent<Widget>()->Stretch(0, top, 0, 1920 - top - 400);
    auto* img = e->AddComponent<Image>();
    img->color = Color::RGBA8(0, 200, 0);
    img->fillMethod = m;
    img->fillAmount = amount;
    img->fillFromEnd = fromEnd;
    return img;
  };
  band("Plain", 0, FillMethod::None, 1);
  band("Half", 400, FillMethod::Horizontal, 0.5f);
  band("HalfFromEnd", 800, FillMethod::Horizontal, 0.5f, true);
  band("Quarter", 1200, FillMethod::Radial360, 0.25f);
  world.Frame(1 / 60.0);
  canvas.Draw(world);
  const Viewport& v = canvas.renderer().viewport();
  auto at = [&](float rx, float ry) {
    Vec2 o = v.ToOutput({rx, ry});
    return Pixel(canvas.surface(), static_cast<int>(o.x), static_cast<int>(o.y));
  };
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 5, 100), 14, 10, 8));  // the bar
  EXPECT_TRUE(Near(at(100, 200), 0, 200, 0));
  EXPECT_TRUE(Near(at(100, 600), 0, 200, 0));
  EXPECT_FALSE(Near(at(980, 600), 0, 200, 0));
  EXPECT_FALSE(Near(at(100, 1000), 0, 200, 0));
  EXPECT_TRUE(Near(at(980, 1000), 0, 200, 0));
  // A quarter of a radial fill from the top, clockwise: the upper right quadrant only.
  EXPECT_TRUE(Near(at(800, 1300), 0, 200, 0));
  EXPECT_FALSE(Near(at(300, 1300), 0, 200, 0));
  EXPECT_FALSE(Near(at(800, 1500), 0, 200, 0));
}

TEST_F(RendererTest, ImageSpritesStretchUnlessTheyKeepTheirAspect) {
  SoftwareCanvas canvas(1080, 1920);
  Entity* root = CanvasWith("Hud");
  auto square = [&](const std::string& name, float x, bool keep) {
    Entity* e = world.CreateEntity(name, root);
    e->AddComponent<Widget>()->Place({0, 0}, {400, 400}, {x, 300});
    auto* img = e->AddComponent<Image>();
    img->sprite = "wide";
    img->preserveAspect = keep;
  };
  square("Stretched", 300, false);
  square("Kept", 800, true);
  world.Frame(1 / 60.0);
  for (int i = 0; i < 4; ++i) canvas.Draw(world);  // through the bucket to the exact raster
  SDL_Surface* s = canvas.surface();
  EXPECT_TRUE(Near(Pixel(s, 300, 120), 255, 0, 0));  // the wide sprite fills the square
  EXPECT_TRUE(Near(Pixel(s, 300, 480), 255, 0, 0));
  EXPECT_TRUE(Near(Pixel(s, 800, 300), 255, 0, 0));  // kept: a 400x200 band in the middle
  EXPECT_FALSE(Near(Pixel(s, 800, 130), 255, 0, 0));
  EXPECT_FALSE(Near(Pixel(s, 800, 470), 255, 0, 0));
}

TEST_F(RendererTest, ButtonsShowPressedAndDisabledLooks) {
  SoftwareCanvas canvas(1080, 1920);
  Entity* root = CanvasWith("Hud");
  Entity* e = world.CreateEntity("Btn", root);
  auto* w = e->AddComponent<Widget>();
  w->Place({0.5f, 0.5f}, {400, 200});
  w->raycastTarget = true;
  e->AddComponent<Image>()->sprite = "blue";
  auto* b = e->AddComponent<Button>();
  world.Frame(1 / 60.0);
  canvas.Draw(world);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540, 960), 0, 0, 255));
  world.input().PointerDown({540, 960});
  world.Frame(1 / 60.0);
  ASSERT_TRUE(b->pressed());
  canvas.Draw(world);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540, 960), 0, 255, 0));  // its "_pressed" sprite
  world.input().PointerUp({540, 960});
  world.Frame(1 / 60.0);
  b->interactable = false;
  canvas.Draw(world);
  // Disabled: the normal sprite, darkened and faded by the disabled colour (0.55 grey, 0.6 alpha).
  const Rgb d = Pixel(canvas.surface(), 540, 960);
  EXPECT_TRUE(Near(d, 24 * 0.4f, 18 * 0.4f, 255 * 0.55f * 0.6f + 14 * 0.4f, 6));
}

TEST_F(RendererTest, AnOpenDropdownListsItsOptionsOverEverything) {
  SoftwareCanvas canvas(1080, 1920);
  Entity* root = CanvasWith("Hud");
  Entity* e = world.CreateEntity("Mode", root);
  e->AddComponent<Widget>()->Place({0.5f, 0}, {600, 100}, {0, 300});  // y 250..350
  auto* d = e->AddComponent<Dropdown>();
  d->options = {"Easy", "Medium", "Hard"};
  d->SetValue(1);
  Entity* cover = world.CreateEntity("Cover", CanvasWith("Above"));
  cover->AddComponent<Widget>()->Stretch();
  cover->AddComponent<Image>()->color = Color::RGBA8(0, 0, 120);
  world.Frame(1 / 60.0);
  canvas.Draw(world);
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 260, 400), 0, 0, 120));  // closed: nothing drawn
  d->Show();
  canvas.Draw(world);
  // Rows of 90 px below the caption; the chosen one (the second) is highlighted.
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 250, 360), 255, 250, 240));
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 250, 350 + 90 + 45), 255, 196, 64));
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 250, 350 + 180 + 45), 255, 250, 240));
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 260, 900), 0, 0, 120));
}

TEST_F(RendererTest, TextTakesItsColourAlignmentAndAlpha) {
  SoftwareCanvas canvas(1080, 1920);
  Entity* root = CanvasWith("Hud");
  Entity* e = world.CreateEntity("Label", root);
  auto* w = e->AddComponent<Widget>();
  w->Place({0.5f, 0.5f}, {1000, 300});
  auto* t = e->AddComponent<Text>();
  t->text = "MMMM";
  t->fontSize = 200;
  t->bold = true;
  t->color = Color::RGBA8(255, 255, 0);
  t->alignment = TextAnchor::MiddleLeft;
  world.Frame(1 / 60.0);
  canvas.Draw(world);
  if (!canvas.renderer().texts().ready()) GTEST_SKIP() << "no font installed";
  auto yellowIn = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; x += 2)
      for (int y = 860; y < 1060; y += 4) n += Near(Pixel(canvas.surface(), x, y), 255, 255, 0, 40);
    return n;
  };
  EXPECT_GT(yellowIn(40, 540), 200);
  EXPECT_EQ(yellowIn(1000, 1080), 0);  // left-aligned: the right end is empty
  w->alpha = 0;
  canvas.Draw(world);
  EXPECT_EQ(yellowIn(40, 540), 0);
}

TEST_F(RendererTest, DebugShapesOnlyWithTheOverlayForTheirDuration) {
  SoftwareCanvas canvas(1080, 1920);
  world.Frame(1 / 60.0);
  DebugDraw::Line(world, {-2, 0}, {2, 0}, Color::RGBA8(255, 0, 0));
  EXPECT_TRUE(world.debugShapes().empty());  // overlay off: nothing kept
  world.debugOverlay = true;
  DebugDraw::Line(world, {-2, 0}, {2, 0}, Color::RGBA8(255, 0, 0));
  DebugDraw::WireCircle(world, {0, 0}, 1, Color::RGBA8(0, 255, 0), 5);
  canvas.Draw(world);
  canvas.Draw(world);  // a second pass in the same frame still shows both
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540 - 300, 960), 255, 0, 0, 30));
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540 + 192, 960), 0, 255, 0, 60) ||
              Near(Pixel(canvas.surface(), 540 + 191, 960), 0, 255, 0, 60));
  ASSERT_EQ(world.debugShapes().size(), 2u);
  world.Frame(1 / 60.0);
  DebugDraw::Line(world, {0, -2}, {0, 2}, Color::RGBA8(0, 0, 255));  // new this frame: shown
  canvas.Draw(world);
  EXPECT_FALSE(Near(Pixel(canvas.surface(), 540 - 300, 960), 255, 0, 0, 30));  // the old line went
  EXPECT_TRUE(Near(Pixel(canvas.surface(), 540, 960 - 300), 0, 0, 255, 30));
  ASSERT_EQ(world.debugShapes().size(), 2u);  // the circle lasts 5 s
  EXPECT_EQ(world.debugShapes()[0].kind, DebugShape::Circle);
}

}  // namespace
}  // namespace carrom

namespace carrom {
namespace {

// A screen whose backdrop, veil and panel stay put while a marker moves over them: drawn with the
// steady layers cached, every frame must match the same frame drawn in full, also on the frame
// after a cached layer changes.
TEST_F(RendererTest, CachedLayersDrawTheSamePixelsAndFollowAChange) {
  Entity* root = CanvasWith("Screen");
  Entity* back = world.CreateEntity("Back", root);
  back->AddComponent<Widget>()->Stretch();
  back->AddComponent<Image>()->sprite = "red";
  Entity* veil = world.CreateEntity("Veil", root);
  veil->AddComponent<Widget>()->Stretch();
  Image* veilImg = veil->AddComponent<Image>();
  veilImg->color = Color{0, 0, 0, 0.5f};
  Entity* panel = world.CreateEntity("Panel", root);
  panel->AddComponent<Widget>()->Place({0.5f, 0.5f}, {800, 1200});
  panel->AddComponent<Image>()->sprite = "blue";
  Entity* marker = world.CreateEntity("Marker", root);
  auto* mw = marker->AddComponent<Widget>();
  mw->Place({0, 0}, {60, 60});
  marker->AddComponent<Image>()->sprite = "green";

  SoftwareCanvas cached(270, 480), full(270, 480);
  ASSERT_TRUE(cached.ok() && full.ok());
  cached.renderer().cacheLayers = true;
  full.renderer().cacheLayers = false;
  auto differing = [&] {
    SDL_Surface* a = cached.surface();
    SDL_Surface* b = full.surface();
    int n = 0;
    for (int y = 0; y < a->h; ++y)
      for (int x = 0; x < a->w; ++x) {
        const Rgb p = Pixel(a, x, y), q = Pixel(b, x, y);
        n += !Near(p, q.r, q.g, q.b, 1);
      }
    return n;
  };
  for (int frame = 0; frame < 12; ++frame) {
    mw->anchoredPosition = {100.0f + 40 * frame, 200.0f + 60 * frame};
    if (frame == 8) veilImg->color = Color{0, 0, 0, 0.2f};  // a cached layer changes
    cached.Draw(world);
    full.Draw(world);
    EXPECT_EQ(differing(), 0) << "frame " << frame;
  }
  // The steady layers were cached: the panel's centre shows the blue sprite, the veil's change included.
  EXPECT_TRUE(Near(Pixel(cached.surface(), 135, 300), 0, 0, 255, 12));
  EXPECT_TRUE(Near(Pixel(cached.surface(), 5, 470), 204, 0, 0, 12));
}

}  // namespace
}  // namespace carrom
