// Checks the shipped art and the generated sounds the way the game will use
// them: sprites through SDL2_image, sounds as the WAV files on disk.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace carrom {
namespace {

namespace fs = std::filesystem;

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an error, which ReadWav's length check then turns into an empty Wav.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Looks at the top level of dir only. ext includes the dot, as in ".svg".
std::vector<fs::path> Files(const char* dir, const std::string& ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(e.path());
  // directory_iterator promises no order, so sorting keeps the order of checks and failure
  // messages the same between runs.
  std::sort(out.begin(), out.end());
  return out;
}

// A positive w rasterises an SVG at w by h; otherwise h is ignored and the file loads at its own
// size. Either way the result is RGBA32, the layout At reads, or null on failure, so callers check
// it before touching pixels.
Surface Load(const fs::path& p, int w = 0, int h = 0) {
  SDL_Surface* raw = nullptr;
  if (w > 0) {
    SDL_RWops* rw = SDL_RWFromFile(p.c_str(), "rb");
    if (rw != nullptr) {
      raw = IMG_LoadSizedSVG_RW(rw, w, h);
      // The sized SVG loader leaves the stream open, so it is closed here whether or not the load
      // worked.
      SDL_RWclose(rw);
    }
  } else {
    raw = IMG_Load(p.c_str());
  }
  if (raw == nullptr) return Surface(nullptr, SDL_FreeSurface);
  // RGBA32 puts the bytes in memory as R, G, B, A on either endianness. The conversion makes a new
  // surface, so raw is freed separately.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  return Surface(rgba, SDL_FreeSurface);
}

struct Rgba {
  int r, g, b, a;
  // The weights 3, 6 and 1 add up to 10, so the result stays within 0..255: white gives 255 and
  // pure red 765 / 10 = 76.
  int Luma() const { return (r * 3 + g * 6 + b) / 10; }
};

// Needs a surface from Load and a point inside it, as nothing is bounds-checked. Rows are stepped
// by pitch, in bytes, because a row may be padded beyond w * 4.
Rgba At(const SDL_Surface* s, int x, int y) {
  const auto* px = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
  return {px[0], px[1], px[2], px[3]};
}

// Searching backwards from position 0 can match only at the very start, so the rest of the string
// is not scanned.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

TEST(Sprites, UseOnlyWhatTheRasteriserDrawsAndAreNotBlank) {
  const auto files = Files(CARROM_SPRITE_DIR, ".svg");
  // Without a minimum count, an empty or wrong directory would skip the loop and pass.
  ASSERT_GE(files.size(), 60u);
  for (const auto& p : files) {
    SCOPED_TRACE(p.filename().string());
    const std::string text = ReadAll(p);
    // This is a plain text search on the opening of a tag, so "<text" also catches "<textPath".
    for (const char* tag : {"<text", "<filter", "<mask", "<clipPath", "<pattern", "<style", "<use", "<symbol", "<image"}) {
      EXPECT_EQ(text.find(tag), std::string::npos) << tag;
    }
    Surface s = Load(p);
    ASSERT_TRUE(s) << IMG_GetError();
    // White sprites that the game tints vary in alpha rather than colour.
    int opaque = 0;
    // The minimums start high and the maximums low. If no sample is visible, the sum below is -255
    // + -255 = -510 and the check fails.
    int minLuma = 255, maxLuma = 0, minAlpha = 255, maxAlpha = 0;
    // Every third pixel in each direction is enough here, so the opaque count is in samples, each
    // standing for about nine pixels.
    for (int y = 0; y < s->h; y += 3) {
      for (int x = 0; x < s->w; x += 3) {
        const Rgba c = At(s.get(), x, y);
        if (c.a > 200) ++opaque;
        if (c.a > 10) {
          minLuma = std::min(minLuma, c.Luma());
          maxLuma = std::max(maxLuma, c.Luma());
          minAlpha = std::min(minAlpha, c.a);
          maxAlpha = std::max(maxAlpha, c.a);
        }
      }
    }
    EXPECT_GT(opaque, 20);
    // Adding both spreads lets either one pass: a pure white sprite has a luma spread of 0, but
    // alpha running from 60 to 255 adds 195.
    EXPECT_GT(maxLuma - minLuma + maxAlpha - minAlpha, 20) << "one flat colour";
  }
}

// Sizes that the drawing code relies on: boards map 100 px to a world unit,
// backdrops fill the portrait canvas, pieces are discs filling a square.
TEST(Sprites, ShapesMatchTheirUse) {
  struct Case {
    const char* prefix;
    int w, h;
  };
  const Case cases[] = {{"board_", 1000, 1000}, {"city_", 1080, 1920}, {"puck_", 200, 200},
                        {"striker_", 200, 200}, {"avatar_", 256, 256}};
  for (const Case& c : cases) {
    int seen = 0;
    for (const auto& p : Files(CARROM_SPRITE_DIR, ".svg")) {
      if (!StartsWith(p.filename().string(), c.prefix)) continue;
      SCOPED_TRACE(p.filename().string());
      ++seen;
      Surface s = Load(p);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->w, c.w);
      EXPECT_EQ(s->h, c.h);
      // Building a std::string makes this compare text, not pointers. It leaves the three round
      // kinds: pucks, strikers and avatars.
      if (c.w == c.h && c.prefix != std::string("board_")) {
        // For a 200 px disc centred on (100, 100), the point (1, 1) is about 140 px away, outside
        // the radius of 100, while (100, 1) is 99 px away, just inside.
        EXPECT_EQ(At(s.get(), 1, 1).a, 0) << "corner should be outside the disc";
        EXPECT_EQ(At(s.get(), s->w / 2, s->h / 2).a, 255);
        EXPECT_EQ(At(s.get(), s->w / 2, 1).a, 255) << "disc should reach the edge";
      }
    }
    // Also fails when a prefix matches no file, which would otherwise skip every check above.
    EXPECT_GE(seen, 5) << c.prefix;
  }
}

// Pockets where the physics holes are, a light surface inside the cushions
// and a darker frame outside them, on every theme.
TEST(Sprites, BoardsFollowTheBoardGeometry) {
  constexpr int kPx = 100;  // px per world unit
  // World 0 is the image centre, so -1.5 maps to 350 and 2.5 to 750. Only -5 up to but not
  // including 5 lands inside the 1000 px image.
  auto px = [](double world) { return static_cast<int>(500 + world * kPx); };
  int boards = 0;
  for (const auto& p : Files(CARROM_SPRITE_DIR, ".svg")) {
    if (!StartsWith(p.filename().string(), "board_")) continue;
    SCOPED_TRACE(p.filename().string());
    ++boards;
    Surface s = Load(p);
    ASSERT_TRUE(s);
    for (double sx : {-3.95, 3.95}) {
      for (double sy : {-3.95, 3.95}) {
        EXPECT_LT(At(s.get(), px(sx), px(sy)).Luma(), 40) << sx << "," << sy;
      }
    }
    // One point of open playing surface serves as the reference for the frame checks: at a luma of
    // 200, the frame must be below 140.
    const int surface = At(s.get(), px(-1.5), px(2.5)).Luma();
    EXPECT_GT(surface, 170);
    for (double edge : {-4.6, 4.6}) {
      EXPECT_LT(At(s.get(), px(edge), px(0.3)).Luma(), surface - 60);
      EXPECT_LT(At(s.get(), px(0.3), px(edge)).Luma(), surface - 60);
    }
    // the baseline's end circles are red, at x = +-2.7 on all four sides
    for (double e : {-2.7, 2.7}) {
      // 3.4375 maps to 843.75, which px truncates to row 843.
      const Rgba c = At(s.get(), px(e), px(3.4375));
      EXPECT_GT(c.r, c.g + 80) << "end circle at " << e;
    }
  }
  // The count is exact, so adding or removing a board means changing it here.
  EXPECT_EQ(boards, 5);
}

// The zero defaults double as the failure result: a file ReadWav rejects keeps rate 0.
struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;
};

// Little-endian, so the bytes 44 AC 00 00 give 44100. The uint8_t casts stop a negative char from
// sign-extending, and the top byte is widened first so that its shift cannot overflow int. The
// caller guarantees four bytes at this offset.
uint32_t U32(const std::string& d, size_t at) {
  return uint8_t(d[at]) | uint8_t(d[at + 1]) << 8 | uint8_t(d[at + 2]) << 16 | uint32_t(uint8_t(d[at + 3])) << 24;
}

// Reads fields at the fixed offsets of a 44-byte header, the layout the generator's WriteWav
// produces, instead of walking the chunks.
Wav ReadWav(const fs::path& p) {
  const std::string d = ReadAll(p);
  Wav w;
  if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) return w;
  w.channels = uint8_t(d[22]) | uint8_t(d[23]) << 8;
  w.rate = static_cast<int>(U32(d, 24));
  w.bits = uint8_t(d[34]) | uint8_t(d[35]) << 8;
  // Takes the smaller of the declared size and the bytes present, so a truncated file is not read
  // past its end. With 1000 declared and 501 present, n is 250 and the odd byte is dropped. The
  // length check above keeps the subtraction from wrapping.
  const size_t n = std::min<size_t>(U32(d, 40), d.size() - 44) / 2;
  for (size_t i = 0; i < n; ++i) w.samples.push_back(static_cast<int16_t>(uint8_t(d[44 + 2 * i]) | uint8_t(d[45 + 2 * i]) << 8));
  return w;
}

// Every clip the game's sound fields are wired to, with sensible lengths.
// The player's men wear the equipped set's man: at the size a man is drawn on the board each
// set must read as its own, and none as the other side's plain white man.
TEST(Sprites, EveryPuckSetLooksItsOwnOnTheBoard) {
  constexpr int kSize = 34;  // a man's width in pixels on the 1080-wide board
  const char* sets[] = {"classic", "ebony", "marble", "neon", "royal"};
  // Rasterises the SVG directly at board size, so both surfaces handed to apart are kSize square.
  auto man = [&](const std::string& name) { return Load(fs::path(CARROM_SPRITE_DIR) / (name + ".svg"), kSize, kSize); };
  // Mean difference per colour channel over the disc, 0..255.
  auto apart = [&](const SDL_Surface* a, const SDL_Surface* b) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const Rgba p = At(a, x, y), q = At(b, x, y);
        // Only pixels at least about half opaque in both are compared, so the transparent corners
        // do not dilute the mean.
        if (p.a < 128 || q.a < 128) continue;
        sum += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b)) / 3.0;
        ++n;
      }
    // With no pixels in common the answer is 0, which fails the thresholds below instead of
    // dividing by zero.
    return n > 0 ? sum / n : 0.0;
  };
  std::vector<Surface> men;
  for (const char* set : sets) {
    men.push_back(man(std::string("puck_") + set + "_black"));
    ASSERT_TRUE(men.back()) << set;
  }
  const Surface white = man("puck_classic_white");
  ASSERT_TRUE(white);
  for (size_t i = 0; i < men.size(); ++i) {
    EXPECT_GT(apart(men[i].get(), white.get()), 60) << sets[i] << " against the other side's men";
    // Starting at i + 1 compares each pair once, ten pairs for the five sets.
    for (size_t j = i + 1; j < men.size(); ++j)
      EXPECT_GT(apart(men[i].get(), men[j].get()), 20) << sets[i] << " and " << sets[j];
  }
}

TEST(Sounds, EveryClipIsThereAtASaneLevelWithoutClipping) {
  struct Case {
    const char* name;
    double minSeconds, maxSeconds;
  };
  const Case cases[] = {
      {"piece_hit_1", 0.03, 0.3},        {"piece_hit_2", 0.03, 0.3},       {"piece_hit_3", 0.03, 0.3},
      {"piece_hit_4", 0.03, 0.3},        {"cushion_knock_1", 0.05, 0.5},   {"cushion_knock_2", 0.05, 0.5},
      {"cushion_knock_3", 0.05, 0.5},    {"pocket_drop_1", 0.15, 1.0},     {"pocket_drop_2", 0.15, 1.0},
      {"pocket_drop_3", 0.15, 1.0},      {"rolling_loop", 1.0, 4.0},       {"striker_shot_soft", 0.1, 0.8},
      {"striker_shot_hard", 0.1, 0.8},   {"striker_place_1", 0.05, 0.5},   {"striker_place_2", 0.05, 0.5},
      {"striker_slide_loop", 0.5, 3.0},  {"break_shot_1", 0.3, 1.5},       {"break_shot_2", 0.3, 1.5},
      {"foul", 0.3, 1.5},                {"queen_covered", 0.5, 2.5},      {"queen_returned", 0.5, 2.5},
      {"only_queen", 0.5, 2.5},          {"coins_in", 0.5, 2.5},           {"coins_out", 0.2, 1.5},
      {"finding_players_loop", 1.0, 4.0}, {"found_player", 0.5, 2.5},      {"button_click", 0.02, 0.2},
      {"win_jingle", 1.0, 4.0},          {"loss_jingle", 1.0, 4.0},       {"music_loop", 15.0, 30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Wav w = ReadWav(fs::path(CARROM_SOUND_DIR) / (std::string(c.name) + ".wav"));
    // Must stop the test, not just record a failure: an unreadable file has rate 0, and the rate
    // is the divisor below.
    ASSERT_EQ(w.rate, 44100);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    const double seconds = static_cast<double>(w.samples.size()) / w.rate;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    int peak = 0;
    for (int16_t v : w.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The generator normalises its clips to peaks between 0.45 and 0.9 of full scale, which sits
    // inside this window.
    EXPECT_GT(peak, 0.2 * 32767);
    EXPECT_LT(peak, 0.96 * 32767) << "too hot: would clip once pitched or mixed";
    // one-shots fade to silence so they never end on a click
    if (std::string(c.name).find("_loop") == std::string::npos) {
      EXPECT_LT(std::abs(static_cast<int>(w.samples.back())), 200);
    }
  }
}

// A looping clip's last sample must lead into its first like any other pair.
TEST(Sounds, LoopsJoinWithoutASeam) {
  for (const char* name : {"rolling_loop", "striker_slide_loop", "finding_players_loop", "music_loop"}) {
    SCOPED_TRACE(name);
    const Wav w = ReadWav(fs::path(CARROM_SOUND_DIR) / (std::string(name) + ".wav"));
    ASSERT_GT(w.samples.size(), 1000u);
    int maxStep = 0;
    // The largest step inside the clip sets the allowance for the jump from last sample to first,
    // so no fixed threshold is needed.
    for (size_t i = 1; i < w.samples.size(); ++i)
      maxStep = std::max(maxStep, std::abs(w.samples[i] - w.samples[i - 1]));
    EXPECT_LE(std::abs(w.samples.front() - w.samples.back()), maxStep);
  }
}

TEST(Sounds, GeneratorIsDeterministic) {
  const fs::path dir = fs::temp_directory_path() / ("carrom_sounds_" + std::to_string(::getpid()));
  // The generator opens its files straight inside this directory and does not create it.
  fs::create_directories(dir);
  const std::string cmd = std::string("\"") + CARROM_GEN_SOUNDS + "\" \"" + dir.string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto fresh = Files(dir.c_str(), ".wav");
  // The loop below walks only the fresh files, so this count is what notices a shipped clip the
  // generator no longer makes.
  EXPECT_EQ(fresh.size(), Files(CARROM_SOUND_DIR, ".wav").size());
  for (const auto& p : fresh) {
    EXPECT_EQ(ReadAll(p), ReadAll(fs::path(CARROM_SOUND_DIR) / p.filename())) << p.filename();
  }
  fs::remove_all(dir);
}

// The build's atlases hold every sprite at each of the three scales, on pages that load.
TEST(SpriteAtlas, HoldsEverySpriteAtEachScale) {
  std::ifstream in(fs::path(CARROM_ATLAS_DIR) / "atlas.txt");
  ASSERT_TRUE(in) << CARROM_ATLAS_DIR;
  // A sprite drawn at several sizes has several lines per level; the set folds them into one.
  std::map<std::string, std::set<int>> levels;
  std::set<std::string> natural;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string kind, name, file;
    int level = 0, n = 0, w = 0, h = 0;
    ls >> kind;
    if (kind == "page") {
      // A page line may end in "start", which is left unread.
      ASSERT_TRUE(ls >> level >> n >> file >> w >> h) << line;
      EXPECT_LE(std::max(w, h), 2048) << line;
      Surface page = Load(fs::path(CARROM_ATLAS_DIR) / file);
      ASSERT_TRUE(page) << file;
      EXPECT_EQ(page->w, w) << file;
      EXPECT_EQ(page->h, h) << file;
    } else if (kind == "sprite") {
      ls >> name >> level;
      levels[name].insert(level);
    } else if (kind == "natural") {
      ls >> name;
      natural.insert(name);
    }
  }
  for (const fs::path& svg : Files(CARROM_SPRITE_DIR, ".svg")) {
    const std::string name = svg.stem().string();
    // Indexing a name the atlas lacks creates an empty set, so a missing sprite shows up as a
    // failed comparison under its name.
    EXPECT_EQ(levels[name], (std::set<int>{1, 2, 3})) << name;
    EXPECT_TRUE(natural.count(name)) << name;
  }
}

}  // namespace
}  // namespace carrom
