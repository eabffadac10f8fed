// The automation `state` answer's "Online" group: connection, room, seat and turn, the pieces,
// and every turn change this device applied.
#pragma once

namespace carrom {
void RegisterOnlineStateProvider();
}  // namespace carrom
