// Rasterises every SVG sprite ahead of time into texture atlases at three scales of the
// 1080x1920 reference frame (1x = a third of it, 2x = two thirds, 3x = all of it), so the game
// draws sprites without rasterising any.
//
//   atlas_pack SPRITES_DIR SIZES_FILE OUT_DIR [LEVELS]
//
// SIZES_FILE gives, per sprite, the sizes it is drawn at in the reference frame ("name w h
// [w h ...]", # comments); a sprite it does not list is made at its own size. It also says which
// sprites share pages, so that a screen holds few of them: "@pages GROUP PATTERN..." packs the
// matching sprites together, "@own PATTERN..." gives each matching sprite pages of its own (its
// group is named NAME@W), the rest share pages; "NAME@W" in a pattern takes only the size W
// wide. "@start PATTERN..." marks the groups the first screen draws. OUT_DIR gets
// atlas_<L>x_<n>.png pages and atlas.txt:
//   page L N FILE W H [start]
//   sprite NAME L N X Y W H OPAQUE(0|1)
//   natural NAME W H    (the size the SVG gives itself)
#include <SDL.h>
#include <SDL_image.h>
#include <fnmatch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/svg_raster.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxPage = 2048;  // within what every phone's GPU takes
// Pages are kept small, so a screen's first frame waits for little: each is read on a thread
// of its own. A sprite larger than this has a page to itself.
constexpr int kPage = 1024;
constexpr int kGutter = 2;  // transparent pixels between entries: no bleeding when filtered

struct Entry {
  std::string name;
  SDL_Surface* pixels = nullptr;
  bool opaque = false;
  std::string group;
  int page = 0, x = 0, y = 0;
};

// "NAME" or "NAME@W": a sprite's name pattern, and the reference width of its one size taken.
bool Matches(const std::string& pattern, const std::string& name, float w) {
  const size_t at = pattern.find('@');
  if (fnmatch(pattern.substr(0, at).c_str(), name.c_str(), 0) != 0) return false;
  return at == std::string::npos || std::lround(w) == std::atol(pattern.c_str() + at + 1);
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Shelves, tallest first, each page as wide and as tall as its contents need; a group starts
// a page of its own.
std::vector<std::pair<int, int>> Pack(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.group != b.group) return a.group < b.group;
    return a.pixels->h != b.pixels->h ? a.pixels->h > b.pixels->h : a.name < b.name;
  });
  std::vector<std::pair<int, int>> pages;
  int x = 0, y = 0, shelf = 0;
  const std::string* group = nullptr;
  for (Entry& e : entries) {
    const bool newGroup = !group || *group != e.group;
    group = &e.group;
    const int w = e.pixels->w + kGutter, h = e.pixels->h + kGutter;
    if (w > kPage || h > kPage) {
      e.page = static_cast<int>(pages.size());
      e.x = e.y = 0;
      pages.push_back({w, h});
      continue;
    }
    bool fresh = newGroup || pages.empty() || pages.back().first > kPage || pages.back().second > kPage;
    if (!fresh && x + w > kPage) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    if (fresh || y + h > kPage) {
      pages.push_back({0, 0});
      x = y = shelf = 0;
    }
    e.page = static_cast<int>(pages.size()) - 1;
    e.x = x;
    e.y = y;
    x += w;
    shelf = std::max(shelf, h);
    pages.back().first = std::max(pages.back().first, x);
    pages.back().second = std::max(pages.back().second, y + h);
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  // LEVELS: the scales to make, as digits (e.g. "2"); all three by default.
  const std::string levels = argc == 5 ? argv[4] : "123";
  if ((argc != 4 && argc != 5) || levels.empty() || levels.find_first_not_of("123") != std::string::npos) {
    std::fprintf(stderr, "usage: atlas_pack SPRITES_DIR SIZES_FILE OUT_DIR [LEVELS]\n");
    return 2;
  }
  const fs::path spritesDir = argv[1], outDir = argv[3];
  using Sizes = std::vector<std::pair<float, float>>;
  std::map<std::string, Sizes> sizes;
  std::vector<std::pair<std::string, Sizes>> patterns;
  std::vector<std::pair<std::string, std::string>> groups;  // pattern -> group ("" : its own)
  std::vector<std::string> start;
  {
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ls(line);
      std::string name;
      ls >> name;
      if (name == "@pages" || name == "@own") {
        std::string group;
        if (name == "@pages") ls >> group;
        for (std::string p; ls >> p;) groups.push_back({p, group});
        continue;
      }
      if (name == "@start") {
        for (std::string p; ls >> p;) start.push_back(p);
        continue;
      }
      Sizes v;
      for (float w, h; ls >> w >> h;) v.push_back({w, h});
      if (name.find_first_of("*?") != std::string::npos) patterns.push_back({name, v});
      else sizes[name] = v;
    }
  }
  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(spritesDir))
    if (f.path().extension() == ".svg") files.push_back(f.path());
  std::sort(files.begin(), files.end());
  fs::create_directories(outDir);
  for (const auto& f : fs::directory_iterator(outDir))  // pages of an earlier run
    if (f.path().extension() == ".png" && f.path().filename().string().rfind("atlas_", 0) == 0) fs::remove(f.path());
  std::ofstream index(outDir / "atlas.txt.tmp");
  bool first = true;  // the first scale made also gives the natural sizes
  for (int level = 1; level <= 3; ++level) {
    if (levels.find(static_cast<char>('0' + level)) == std::string::npos) continue;
    const float scale = level / 3.0f;
    std::vector<Entry> entries;
    for (const fs::path& f : files) {
      const std::string name = f.stem().string();
      const std::string svg = Slurp(f);
      Sizes variants;
      if (sizes.count(name)) {
        variants = sizes[name];
      } else {
        for (const auto& [pattern, v] : patterns)
          if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
            variants = v;
            break;
          }
      }
      const carrom::Vec2 n = carrom::SvgNaturalSize(svg);
      if (first) index << "natural " << name << ' ' << n.x << ' ' << n.y << '\n';
      if (variants.empty()) variants.push_back({n.x > 0 ? n.x : 64, n.y > 0 ? n.y : 64});
      for (auto [w, h] : variants) {
        const int pw = std::clamp(static_cast<int>(std::ceil(w * scale - 0.01f)), 1, kMaxPage - kGutter);
        const int ph = std::clamp(static_cast<int>(std::ceil(h * scale - 0.01f)), 1, kMaxPage - kGutter);
        SDL_Surface* s = carrom::RasteriseSvg(svg, pw, ph);
        if (!s) {
          std::fprintf(stderr, "atlas_pack: cannot rasterise %s\n", f.c_str());
          return 1;
        }
        std::string group;
        for (const auto& [pattern, g] : groups)
          if (Matches(pattern, name, w)) {
            group = g.empty() ? name + "@" + std::to_string(std::lround(w)) : g;
            break;
          }
        entries.push_back({name, s, carrom::SurfaceOpaque(s), group});
      }
    }
    first = false;
    const auto pages = Pack(entries);
    for (size_t p = 0; p < pages.size(); ++p) {
      bool startPage = false;
      SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, pages[p].first, pages[p].second, 32, SDL_PIXELFORMAT_ARGB8888);
      SDL_FillRect(page, nullptr, 0);
      for (Entry& e : entries) {
        if (e.page != static_cast<int>(p)) continue;
        for (const std::string& pattern : start) startPage = startPage || fnmatch(pattern.c_str(), e.group.c_str(), 0) == 0;
        SDL_SetSurfaceBlendMode(e.pixels, SDL_BLENDMODE_NONE);
        SDL_Rect at{e.x, e.y, e.pixels->w, e.pixels->h};
        SDL_BlitSurface(e.pixels, nullptr, page, &at);
      }
      const std::string file = "atlas_" + std::to_string(level) + "x_" + std::to_string(p) + ".png";
      if (IMG_SavePNG(page, (outDir / file).c_str()) != 0) {
        std::fprintf(stderr, "atlas_pack: cannot write %s: %s\n", file.c_str(), SDL_GetError());
        return 1;
      }
      index << "page " << level << ' ' << p << ' ' << file << ' ' << page->w << ' ' << page->h << (startPage ? " start" : "")
            << '\n';
      SDL_FreeSurface(page);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (Entry& e : entries) {
      index << "sprite " << e.name << ' ' << level << ' ' << e.page << ' ' << e.x << ' ' << e.y << ' ' << e.pixels->w
            << ' ' << e.pixels->h << ' ' << (e.opaque ? 1 : 0) << '\n';
      SDL_FreeSurface(e.pixels);
    }
  }
  index.close();
  fs::rename(outDir / "atlas.txt.tmp", outDir / "atlas.txt");
  return 0;
}
