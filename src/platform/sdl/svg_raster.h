// Our SVG sprites to pixels, as the atlas tool and the game's fallback both do it.
#pragma once
#include <SDL.h>

#include <string>

#include "platform/math.h"

namespace carrom {

// The sprite stretched to exactly w x h (its aspect let go, as an image stretched over its
// rectangle would be), in ARGB8888; null when the text is no SVG SDL2_image can read.
SDL_Surface* RasteriseSvg(const std::string& svg, int w, int h);
// The root element's width and height, else its view box's; 0x0 if neither is given.
Vec2 SvgNaturalSize(const std::string& svg);
// Whether every pixel of an ARGB8888 surface is fully opaque.
bool SurfaceOpaque(SDL_Surface* s);

}  // namespace carrom
