/*
 * Draws a world into a memory surface through SDL's software renderer, so a frame can be saved as
 * a PNG without a window. The surface, the SDL renderer and the WorldRenderer are built in that
 * order, each on the one before. If a step before the last fails, ok() stays false and Draw does
 * nothing.
 */
#include "platform/sdl/software_canvas.h"

#include <SDL_image.h>

#include "platform/log.h"
#include "platform/world.h"

namespace carrom {

SoftwareCanvas::SoftwareCanvas(int width, int height, const std::string& fontDir) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_) sdl_ = SDL_CreateSoftwareRenderer(surface_);
  if (!sdl_) {
    Log::Error(std::string("Software renderer unavailable: ") + SDL_GetError());
    return;
  }
  renderer_ = std::make_unique<WorldRenderer>(sdl_, fontDir);
}

SoftwareCanvas::~SoftwareCanvas() {
  // The textures it holds belong to sdl_, so they must go before that renderer does.
  renderer_.reset();
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (surface_) SDL_FreeSurface(surface_);
}

void SoftwareCanvas::Draw(World& world, float renderAlpha) {
  if (!renderer_) return;
  renderer_->Draw(world, renderAlpha);
  // SDL may still be batching commands; the surface holds the picture only once they have run.
  SDL_RenderFlush(sdl_);
}

bool SoftwareCanvas::SavePng(const std::string& file, std::string* error) const {
  if (!surface_ || IMG_SavePNG(surface_, file.c_str()) != 0) {
    if (error) *error = surface_ ? SDL_GetError() : "no surface";
    return false;
  }
  return true;
}

bool SoftwareCanvas::Screenshot(World& world, const std::string& file, std::string* error) {
  if (!ok()) {
    if (error) *error = "no renderer";
    return false;
  }
  // A few passes, so every sprite is drawn at its exact size and from its own scale's atlas
  // rather than from a stand-in.
  for (int i = 0; i < 3; ++i) {
    Draw(world, world.time().renderAlpha);
    renderer_->sprites().FinishReading();
  }
  return SavePng(file, error);
}

}  // namespace carrom
