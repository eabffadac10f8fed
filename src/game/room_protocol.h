// The names both devices and the room service must agree on, exactly as they go on the wire.
#pragma once

namespace carrom::room {

// Templates instantiated over the network: each device builds its copy by this name.
inline constexpr const char* kPlayerStrikerTemplate = "PlayerStriker";
inline constexpr const char* kPuckSetTemplate = "PuckParentOnline";

}  // namespace carrom::room
