// The atlases as the build makes them (the atlas tool run on a small set of sprites) and as the
// game draws from them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/audio.h"
#include "platform/sdl/software_canvas.h"
#include "platform/sdl/world_renderer.h"

namespace carrom {
namespace {

namespace fs = std::filesystem;

Uint32 PixelOf(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect& src, int x, int y) {
  // Copied alone onto a cleared output, then read back.
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(t, 255, 255, 255);
  SDL_SetTextureAlphaMod(t, 255);
  SDL_Rect dst{0, 0, src.w, src.h};
  SDL_RenderCopy(r, t, &src, &dst);
  Uint32 px = 0;
  SDL_Rect one{x, y, 1, 1};
  SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
  return px;
}

class SpriteAtlas : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("carrom-atlas-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::create_directories(dir / "sprites");
    // An opaque red square, a blue disc on transparency, and a sprite the sizes file leaves out.
    std::ofstream(dir / "sprites" / "square.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"90\" viewBox=\"0 0 90 90\">"
           "<rect width=\"90\" height=\"90\" fill=\"#ff0000\"/></svg>";
    std::ofstream(dir / "sprites" / "disc.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
           "<circle cx=\"32\" cy=\"32\" r=\"30\" fill=\"#0000ff\"/></svg>";
    std::ofstream(dir / "sprites" / "plain.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"24\" viewBox=\"0 0 48 24\">"
           "<rect width=\"48\" height=\"24\" fill=\"#00ff00\"/></svg>";
    std::ofstream(dir / "sizes.txt") << "# test\nsquare 300 150\nd* 600 600 150 150\n@pages discs d*\n@own plain\n@start discs\n";
    const std::string cmd = std::string(CARROM_ATLAS_PACK) + " " + (dir / "sprites").string() + " " +
                            (dir / "sizes.txt").string() + " " + (dir / "atlas").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Assets::SetRoots((dir / "sprites").string(), (dir / "sprites").string());
    Assets::SetAtlasDir((dir / "atlas").string());
  }
  void TearDown() override {
    Assets::SetRoots("assets/sprites", "assets/sounds");
    fs::remove_all(dir);
  }
};

TEST_F(SpriteAtlas, EachOutputScaleDrawsFromItsOwnAtlasWithoutRasterising) {
  struct Case {
    float scale;  // output pixels per reference pixel
    int level;
    float wanted;  // disc drawn this wide (output pixels)
    int discW;     // the variant it gets
  } cases[] = {
      {0.3f, 1, 40, 50},     // a third: 600 -> 200 and 150 -> 50
      {0.5f, 2, 90, 100},    // two thirds: 400 and 100
      {0.5f, 2, 300, 400},
      {1.0f, 3, 140, 150},
      {1.0f, 3, 500, 600},
      {1.5f, 3, 900, 600},  // larger than any: the largest, scaled up
  };
  SoftwareCanvas canvas(700, 700);
  ASSERT_TRUE(canvas.ok());
  for (const Case& c : cases) {
    SpriteCache cache(canvas.sdl());
    cache.SetScale(c.scale);
    EXPECT_EQ(cache.atlasLevel(), c.level) << c.scale;
    cache.Get("disc", c.wanted, c.wanted);  // starts reading the page
    cache.FinishReading();
    const SpriteRegion disc = cache.Get("disc", c.wanted, c.wanted);
    ASSERT_NE(disc.tex, nullptr);
    EXPECT_EQ(disc.src.w, c.discW) << c.scale << " " << c.wanted;
    EXPECT_FALSE(disc.opaque);
    // The square's one size, stretched as listed; the unlisted sprite at its own size.
    const SpriteRegion sq = cache.Get("square", 10, 10);
    EXPECT_EQ(sq.src.w, 100 * c.level);
    EXPECT_EQ(sq.src.h, 50 * c.level);
    EXPECT_TRUE(sq.opaque);
    EXPECT_EQ(cache.Get("plain", 16, 8).src.w, 16 * c.level);
    EXPECT_EQ(cache.rasterisations(), 0);
    EXPECT_EQ(cache.NaturalSize("square").x, 90);
    // The pixels are the sprite's: red filling the square, blue at the disc's centre and
    // nothing in its corner.
    EXPECT_EQ(PixelOf(canvas.sdl(), sq.tex, sq.src, sq.src.w / 2, sq.src.h - 1), 0xffff0000u);
    EXPECT_EQ(PixelOf(canvas.sdl(), disc.tex, disc.src, disc.src.w / 2, disc.src.h / 2), 0xff0000ffu);
    EXPECT_EQ(PixelOf(canvas.sdl(), disc.tex, disc.src, 0, 0) >> 24, 0u);
  }
}

// A build may carry one scale alone and no SVG (the browser's): every output draws from it.
TEST_F(SpriteAtlas, AnAtlasOfOneScaleServesEveryOutputWithoutTheSvgs) {
  const fs::path one = dir / "one";
  const std::string cmd = std::string(CARROM_ATLAS_PACK) + " " + (dir / "sprites").string() + " " +
                          (dir / "sizes.txt").string() + " " + one.string() + " 3";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::remove_all(dir / "sprites");
  Assets::SetAtlasDir(one.string());
  SoftwareCanvas canvas(700, 700);
  ASSERT_TRUE(canvas.ok());
  for (float scale : {0.3f, 0.5f, 1.0f}) {
    SpriteCache cache(canvas.sdl());
    cache.SetScale(scale);
    EXPECT_EQ(cache.atlasLevel(), 3) << scale;
    EXPECT_TRUE(cache.Exists("disc"));
    EXPECT_EQ(cache.NaturalSize("square").x, 90);
    const SpriteRegion disc = cache.Get("disc", 140, 140);
    ASSERT_NE(disc.tex, nullptr);
    EXPECT_EQ(disc.src.w, 150);
    EXPECT_EQ(PixelOf(canvas.sdl(), disc.tex, disc.src, disc.src.w / 2, disc.src.h / 2), 0xff0000ffu);
    EXPECT_EQ(cache.rasterisations(), 0);
    EXPECT_TRUE(cache.missing().empty());
  }
}

TEST_F(SpriteAtlas, ASpriteTheAtlasLacksIsRasterisedAndCounted) {
  std::ofstream(dir / "sprites" / "late.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\"><rect width=\"20\" height=\"20\" "
         "fill=\"#ffffff\"/></svg>";
  SoftwareCanvas canvas(200, 200);
  SpriteCache cache(canvas.sdl());
  cache.SetScale(1);
  EXPECT_NE(cache.Get("late", 20, 20).tex, nullptr);
  EXPECT_EQ(cache.rasterisations(), 1);
  EXPECT_TRUE(cache.Exists("disc"));
  EXPECT_FALSE(cache.Exists("nothing"));
}

// On a software renderer a size held for a few frames gets a texture of exactly that size
// (blitted unscaled), made from the atlas rather than from the SVG.
TEST_F(SpriteAtlas, ASteadySizeIsResizedOnceFromTheAtlas) {
  SoftwareCanvas canvas(400, 400);
  SpriteCache cache(canvas.sdl());
  cache.rescale = true;
  cache.SetScale(1);
  cache.Get("disc", 77, 77);
  cache.FinishReading();
  SpriteRegion r;
  for (int frame = 0; frame < 5; ++frame) {
    r = cache.Get("disc", 77, 77);
    cache.EndFrame();
  }
  EXPECT_EQ(r.src.w, 77);
  EXPECT_EQ(r.src.h, 77);
  EXPECT_EQ(cache.rescales(), 1);
  EXPECT_EQ(cache.rasterisations(), 0);
  EXPECT_EQ(PixelOf(canvas.sdl(), r.tex, r.src, 38, 38), 0xff0000ffu);
  // A size that changes every frame (an animation) keeps scaling the atlas' own.
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(cache.Get("disc", 60.0f + frame, 60.0f + frame).src.w, 150);
    cache.EndFrame();
  }
  EXPECT_EQ(cache.rescales(), 1);
}

// What is no longer drawn is let go: a page whose sprite is only drawn through its exact copy.
// A page let go is read again when needed, without waiting and without rasterising, the copy
// standing in meanwhile.
TEST_F(SpriteAtlas, PagesNoLongerDrawnAreLetGo) {
  SoftwareCanvas canvas(400, 400);
  SpriteCache cache(canvas.sdl());
  cache.rescale = true;
  cache.keepPageFrames = 5;
  cache.SetScale(1);
  for (int frame = 0; frame < 10; ++frame) {
    ASSERT_NE(cache.Get("disc", 77, 77).tex, nullptr) << frame;  // the first frame waits for the page
    cache.EndFrame();
  }
  EXPECT_EQ(cache.textureBytes(), 77u * 77u * 4u);
  SpriteRegion r = cache.Get("disc", 300, 300);
  if (r.src.w != 600) {
    EXPECT_EQ(r.src.w, 77);
    EXPECT_NE(r.tex, nullptr);
    cache.FinishReading();
    r = cache.Get("disc", 300, 300);
  }
  EXPECT_EQ(r.src.w, 600);
  EXPECT_EQ(cache.rasterisations(), 0);
}

// Sprites of a group share pages no other sprite is on; a sprite of its own has pages alone;
// the first screen's groups are marked, at every scale.
TEST_F(SpriteAtlas, GroupsKeepToPagesOfTheirOwn) {
  std::ifstream in(dir / "atlas" / "atlas.txt");
  std::map<std::pair<int, int>, std::set<std::string>> onPage;
  std::set<std::pair<int, int>> start;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string kind, name, file, flag;
    int level = 0, page = 0, w = 0, h = 0;
    ls >> kind;
    if (kind == "page" && ls >> level >> page >> file >> w >> h) {
      if (ls >> flag) {
        EXPECT_EQ(flag, "start") << line;
        start.insert({level, page});
      }
    } else if (kind == "sprite" && ls >> name >> level >> page) {
      onPage[{level, page}].insert(name);
    }
  }
  std::set<std::pair<int, int>> discPages;
  for (const auto& [page, names] : onPage) {
    if (names.count("disc")) {
      EXPECT_EQ(names, std::set<std::string>{"disc"});
      discPages.insert(page);
    }
    if (names.count("plain")) {
      EXPECT_EQ(names, std::set<std::string>{"plain"});
    }
  }
  EXPECT_EQ(discPages.size(), 3u);  // both sizes on one page at each scale
  EXPECT_EQ(start, discPages);
}

}  // namespace
}  // namespace carrom
