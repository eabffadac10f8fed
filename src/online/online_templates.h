// Networked instantiation: the templates the room service builds by name on every device,
// each with its networked views in the fixed order both devices agree on.
#pragma once
#include <vector>

#include "platform/net/net_client.h"

namespace carrom {

class World;
class OnlineService;

namespace OnlineTemplates {
// "PlayerStriker": one view observing OwnOnlinePlayer then LagFreePlayerSync.
// "PuckParentOnline": the puck set's view (PucksManagerOnline), then one per piece (SyncPiece)
// in child order. Any other name builds nothing and has no views.
std::vector<NetView> Build(World& world, OnlineService& service, const NetInstantiation& inst);
}  // namespace OnlineTemplates

}  // namespace carrom
