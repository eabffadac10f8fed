// Shared enumerations and small math used everywhere in the game.
#pragma once
#include <cstdint>

namespace carrom {

enum class TypeOfTeam : int32_t { Black = 0, White = 1, Queen = 2 };
enum class GameMode : int32_t { Carrom = 0, FreeStyle = 1 };
enum class GameState : int32_t { Splash = 0, Play = 1, Win = 2, Loss = 3 };
enum class CityType : int32_t { Delhi = 0, Dubai = 1, Karachi = 2, Mumbai = 3, Paris = 4 };
enum class DifficultyLevel : int32_t { Easy = 0, Medium = 1, Hard = 2 };
enum class PriorityFinder : int32_t { Max1 = 0, Max2 = 1, High1 = 2, High2 = 3, Medium1 = 4, Medium2 = 5, Low = 6 };

}  // namespace carrom

#include "platform/math.h"
