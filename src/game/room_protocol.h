// The names both devices and the room service must agree on, exactly as they go on the wire:
// the remote calls, the room's and the players' properties, and the networked templates.
#pragma once

namespace carrom::room {

// What the room service is told this game is; rooms of another version never meet this one.
inline constexpr const char* kGameVersion = "carrom-1";

// Remote calls on the coordinator's scene view.
inline constexpr const char* kStartGameAll = "StartGameAll";            // the master starts the match
inline constexpr const char* kChangeTurnForReal = "ChangeTurnForReal";  // a decided shot and the next turn
inline constexpr const char* kGameoverRPC = "GameoverRPC";              // the result, to the other device
// Remote calls on the puck set's view.
inline constexpr const char* kUpdatePucksPos = "UpdatePucksPos";
inline constexpr const char* kUpdatePucksActive = "UpdatePucksActive";
inline constexpr const char* kSpawnPenalty = "SpawnPenalty";
// Remote calls on each striker's view.
inline constexpr const char* kShoot = "Shoot";
inline constexpr const char* kResetStriker = "ResetStriker";
inline constexpr const char* kColliderON = "ColliderON";

// Room properties. The queen's holder is a room property too, named after the queen entity.
inline constexpr const char* kLevel = "level";  // the rule set (a GameMode), shown in the lobby
inline constexpr const char* CurrentTurnActor = "CurrentTurnActor";
inline constexpr const char* StartTimeStamp = "StartTimeStamp";
inline constexpr const char* WhiteTeamCount = "WhiteTeamCount";
inline constexpr const char* BlackTeamCount = "BlackTeamCount";
// Player properties.
inline constexpr const char* kIsReady = "isready";
inline constexpr const char* PlayerActive = "PlayerActive";
inline constexpr const char* PlayerTeam = "PlayerTeam";
inline constexpr const char* PlayerImg = "PlayerImg";

// Templates instantiated over the network: each device builds its copy by this name.
inline constexpr const char* kPlayerStrikerTemplate = "PlayerStriker";
inline constexpr const char* kPuckSetTemplate = "PuckParentOnline";

}  // namespace carrom::room
