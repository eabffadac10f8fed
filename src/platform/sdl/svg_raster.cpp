/*
 * Turns SVG text into ARGB8888 pixels of an exact size, reads the size an SVG declares, and tests
 * a surface for transparency. The root tag is searched as plain text by FindAttr, with no XML
 * parser. RasteriseSvg rewrites that tag before SDL2_image sees it, so that the picture stretches
 * to the wanted size.
 */
#include "platform/sdl/svg_raster.h"

#include <SDL_image.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace carrom {

namespace {
// Where the attribute `name="..."` of an XML tag starts (at its name) and ends (after the quote).
bool FindAttr(const std::string& tag, const std::string& name, size_t& begin, size_t& end, std::string& value) {
  for (size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1)) {
    // Only a name that follows white space counts, so looking for "width" does not stop at the
    // tail of "stroke-width".
    if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
    size_t i = at + name.size();
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    const size_t close = tag.find(tag[i], i + 1);
    if (close == std::string::npos) return false;
    begin = at;
    end = close + 1;
    value = tag.substr(i + 1, close - i - 1);
    return true;
  }
  return false;
}
}  // namespace

Vec2 SvgNaturalSize(const std::string& src) {
  const size_t open = src.find("<svg");
  const size_t close = open == std::string::npos ? open : src.find('>', open);
  if (close == std::string::npos) return {};
  const std::string tag = src.substr(open, close - open);
  size_t b = 0, e = 0;
  std::string w, h, box;
  if (FindAttr(tag, "width", b, e, w) && FindAttr(tag, "height", b, e, h))
    return {std::strtof(w.c_str(), nullptr), std::strtof(h.c_str(), nullptr)};
  if (FindAttr(tag, "viewBox", b, e, box)) {
    float v[4] = {0, 0, 0, 0};
    std::istringstream in(box);
    for (float& f : v) {
      in >> f;
      // A view box may separate its numbers by commas or by spaces: "0,0,64,32" and "0 0 64 32"
      // both give 64x32.
      if (in.peek() == ',') in.get();
    }
    return {v[2], v[3]};
  }
  return {};
}

SDL_Surface* RasteriseSvg(const std::string& src, int w, int h) {
  std::string text = src;
  const size_t open = text.find("<svg");
  const size_t close = open == std::string::npos ? open : text.find('>', open);
  // Without a view box the text goes to SDL2_image as it is, because dropping its width and height
  // would leave nothing to say how large its own coordinates are.
  if (close != std::string::npos && text.find("viewBox", open) < close) {
    std::string tag = text.substr(open + 4, close - open - 4);
    for (const char* name : {"width", "height", "preserveAspectRatio"}) {
      size_t b = 0, e = 0;
      std::string v;
      while (FindAttr(tag, name, b, e, v)) tag.erase(b > 0 ? b - 1 : b, e - (b > 0 ? b - 1 : b));
    }
    // The old values were erased first, since an attribute given twice is not valid XML. "none"
    // lets the view box stretch unevenly to w x h.
    tag = " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" preserveAspectRatio=\"none\"" + tag;
    text = text.substr(0, open + 4) + tag + text.substr(close);
  }
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  if (!rw) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  // In the output's own pixel order, a blit needs no swizzle (and an opaque one is a copy).
  if (s && s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    s = conv;
  }
  return s;
}

bool SurfaceOpaque(SDL_Surface* s) {
  // A null surface, or a format without alpha bits, counts as not opaque, so the caller falls back
  // to blending.
  if (!s || s->format->Amask == 0 || SDL_LockSurface(s) != 0) return false;
  bool opaque = true;
  for (int y = 0; opaque && y < s->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] & s->format->Amask) != s->format->Amask) {
        opaque = false;
        break;
      }
  }
  SDL_UnlockSurface(s);
  return opaque;
}

}  // namespace carrom
