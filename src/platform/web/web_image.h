#pragma once
// Image files read by the page: the browser decodes them off the main thread (a worker with its
// own image decoder), and the pixels arrive in a later frame.
#include <SDL.h>

#include <future>
#include <string>

namespace carrom {

// The file's pixels, or null if it could not be decoded (SDL_GetError says why). Without a
// decoder in the page (under node) the file is read at once.
std::shared_future<SDL_Surface*> ReadImageInPage(const std::string& file);

}  // namespace carrom
