// The automation `state` answer's "Online" group: connection, room, seat and turn, the pieces,
// and every turn change this device applied.
#pragma once

namespace carrom {
class World;
void RegisterOnlineStateProvider(World& world);
}  // namespace carrom
