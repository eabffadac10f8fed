/*
 * Has the page decode image files and pairs each answer with its request by ticket.
 * ReadImageInPage files a promise under a new ticket; the page then gets a buffer from
 * carrom_image_pixels, fills it and calls carrom_image_read, which fulfils the promise and drops
 * the ticket. Without a page decoder, IMG_Load fulfils it at once.
 */
#include "platform/web/web_image.h"

#include <SDL_image.h>
#include <emscripten.h>

#include <map>

namespace carrom {
namespace {

struct Reading {
  std::promise<SDL_Surface*> done;
  SDL_Surface* pixels = nullptr;
};
std::map<int, Reading>& Readings() {
  static std::map<int, Reading> readings;
  return readings;
}
int g_nextTicket = 1;

EM_JS(int, page_decode_image, (const char* file, int ticket), {
  if (!Module.carromDecodeImage) return 0;
  Module.carromDecodeImage(UTF8ToString(file), ticket);
  return 1;
});

}  // namespace

std::shared_future<SDL_Surface*> ReadImageInPage(const std::string& file) {
  const int ticket = g_nextTicket++;
  Reading& r = Readings()[ticket];
  // Taken before the page is asked, because the fallback below erases the entry and its promise.
  std::shared_future<SDL_Surface*> pixels = r.done.get_future().share();
  if (!page_decode_image(file.c_str(), ticket)) {
    r.done.set_value(IMG_Load(file.c_str()));
    Readings().erase(ticket);
  }
  return pixels;
}

}  // namespace carrom

extern "C" {
// The page asks for room for a decoded image's RGBA rows, writes them there, then reports.
EMSCRIPTEN_KEEPALIVE void* carrom_image_pixels(int ticket, int width, int height) {
  auto it = carrom::Readings().find(ticket);
  if (it == carrom::Readings().end() || width < 1 || height < 1) return nullptr;
  SDL_Surface*& s = it->second.pixels;
  if (!s) s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  // The page is told no pitch, so rows must be packed: width 100 needs exactly 400 bytes.
  if (s->pitch != width * 4) {
    SDL_FreeSurface(s);
    s = nullptr;
    return nullptr;
  }
  return s->pixels;
}

EMSCRIPTEN_KEEPALIVE void carrom_image_read(int ticket, const char* error) {
  auto it = carrom::Readings().find(ticket);
  if (it == carrom::Readings().end()) return;
  SDL_Surface* s = it->second.pixels;
  if (error && *error) {
    if (s) SDL_FreeSurface(s);
    s = nullptr;
    SDL_SetError("the browser could not decode it (%s)", error);
  }
  // On success the surface now belongs to the future's holders; nothing here frees it.
  it->second.done.set_value(s);
  carrom::Readings().erase(it);
}
}
