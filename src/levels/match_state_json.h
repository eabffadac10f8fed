// What automation's `state` reports about the match: the flow controller, the match manager
// and every piece of the current puck set.
#pragma once
#include <nlohmann/json.hpp>

namespace carrom {

class World;

nlohmann::json UimStateJson(World& world);
nlohmann::json SpawnManagerStateJson(World& world);
nlohmann::json PiecesStateJson(World& world);
// Registers the three under "UIM", "SpawnManager" and "Pieces".
void RegisterMatchStateProviders(World& world);

}  // namespace carrom
