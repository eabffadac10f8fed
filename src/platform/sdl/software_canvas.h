// The same drawing into memory: an SDL software renderer on a surface, for screenshots
// without a display (headless automation) and for the drawing benchmark.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/sdl/world_renderer.h"

namespace carrom {

class SoftwareCanvas {
 public:
  SoftwareCanvas(int width, int height, const std::string& fontDir = {});
  ~SoftwareCanvas();
  SoftwareCanvas(const SoftwareCanvas&) = delete;
  SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;

  bool ok() const { return renderer_ != nullptr; }
  void Draw(World& world, float renderAlpha = 1);
  // Draws the world's current frame and writes it as a PNG.
  bool Screenshot(World& world, const std::string& file, std::string* error = nullptr);
  bool SavePng(const std::string& file, std::string* error = nullptr) const;

  SDL_Surface* surface() const { return surface_; }
  SDL_Renderer* sdl() const { return sdl_; }
  WorldRenderer& renderer() { return *renderer_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<WorldRenderer> renderer_;
};

}  // namespace carrom
