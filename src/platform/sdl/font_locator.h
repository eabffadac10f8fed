// Finds the game's TTF font at run time: an explicit override, then the usual font folders.
#pragma once
#include <string>

namespace carrom {

// `override` (from the settings or the command line) wins when it names a readable file; then
// $CARROM_FONT_DIR, then the standard font folders. Empty when nothing is found.
std::string FindFont(bool bold, const std::string& overrideDir = {});

}  // namespace carrom
