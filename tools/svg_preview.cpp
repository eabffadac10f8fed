// Rasterises our SVG sprites the same way the game does (SDL2_image's SVG
// loader) so each one can be checked as a PNG, and lays many out on one sheet.
//
//   svg_preview IN.svg OUT.png [WIDTH HEIGHT]
//   svg_preview --sheet OUT.png CELL COLUMNS IN.svg...
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace carrom {
namespace {

// nanosvg gives no size without parsing, so load once at natural size to learn
// the aspect ratio, then again at the size wanted.
SDL_Surface* LoadSvg(const char* path, int width, int height) {
  if (width <= 0 || height <= 0) return IMG_Load(path);
  SDL_RWops* rw = SDL_RWFromFile(path, "rb");
  if (rw == nullptr) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, width, height);
  SDL_RWclose(rw);
  return s;
}

SDL_Surface* LoadFitted(const char* path, int box) {
  SDL_Surface* natural = IMG_Load(path);
  if (natural == nullptr) return nullptr;
  const double sx = static_cast<double>(box) / natural->w;
  const double sy = static_cast<double>(box) / natural->h;
  const double k = std::min(sx, sy);
  const int w = std::max(1, static_cast<int>(natural->w * k));
  const int h = std::max(1, static_cast<int>(natural->h * k));
  SDL_FreeSurface(natural);
  return LoadSvg(path, w, h);
}

int Single(int argc, char** argv) {
  const int w = argc > 3 ? std::atoi(argv[3]) : 0;
  const int h = argc > 4 ? std::atoi(argv[4]) : 0;
  SDL_Surface* s = LoadSvg(argv[1], w, h);
  if (s == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  const int rc = IMG_SavePNG(s, argv[2]) == 0 ? 0 : 1;
  SDL_FreeSurface(s);
  return rc;
}

int Sheet(int argc, char** argv) {
  if (argc < 6) return 2;
  const char* out = argv[2];
  const int cell = std::atoi(argv[3]);
  const int cols = std::max(1, std::atoi(argv[4]));
  std::vector<const char*> files(argv + 5, argv + argc);
  const int n = static_cast<int>(files.size());
  const int rows = (n + cols - 1) / cols;
  const int pad = 8;
  const int pitch = cell + pad;
  SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(
      0, cols * pitch + pad, rows * pitch + pad, 32, SDL_PIXELFORMAT_RGBA32);
  if (sheet == nullptr) return 1;
  SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 40, 44, 56, 255));
  int failed = 0;
  for (int i = 0; i < n; ++i) {
    const int cx = pad + (i % cols) * pitch;
    const int cy = pad + (i / cols) * pitch;
    // A checker behind each cell shows where a sprite is transparent.
    SDL_Rect back{cx, cy, cell, cell};
    SDL_FillRect(sheet, &back, SDL_MapRGBA(sheet->format, 58, 63, 78, 255));
    SDL_Surface* s = LoadFitted(files[i], cell);
    if (s == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", files[i], IMG_GetError());
      ++failed;
      continue;
    }
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_Rect dst{cx + (cell - s->w) / 2, cy + (cell - s->h) / 2, s->w, s->h};
    SDL_BlitSurface(s, nullptr, sheet, &dst);
    SDL_FreeSurface(s);
  }
  const int rc = IMG_SavePNG(sheet, out) == 0 && failed == 0 ? 0 : 1;
  SDL_FreeSurface(sheet);
  return rc;
}

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s IN.svg OUT.png [WIDTH HEIGHT]\n"
                 "       %s --sheet OUT.png CELL COLUMNS IN.svg...\n",
                 argv[0], argv[0]);
    return 2;
  }
  IMG_Init(IMG_INIT_PNG);
  const int rc = std::string(argv[1]) == "--sheet" ? carrom::Sheet(argc, argv)
                                                     : carrom::Single(argc, argv);
  IMG_Quit();
  return rc;
}
