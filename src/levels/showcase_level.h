// A showcase of the board, pieces, strikers and interface pieces, shown until the game's own
// screens exist: its buttons cycle the board themes, puck sets and strikers, and the slider
// moves the player's striker along its baseline.
#pragma once
#include <string>

namespace carrom {

class World;

constexpr int kShowcaseLevelIndex = 9;
inline const std::string kShowcaseLevelName = "Showcase";

void RegisterShowcaseLevel(World& world);

}  // namespace carrom
