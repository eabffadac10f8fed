// The online lobby screen and the coordinator of the level's online match.
#pragma once

namespace carrom {
class World;
class UIM;
class LobbyManager;
class OnlineGameManager;
namespace GameLevels {
struct Screens;
inline const char* kPlayerEntry = "PlayerinfoPrefab";
inline const char* kRoomEntry = "RoominfoPrefab";
void RegisterLobbyTemplates(World& world);
LobbyManager* BuildLobby(World& w, Screens& s);
void WireLobby(Screens& s, UIM* ui);
// Made after the flow controller, whose hooks it installs.
OnlineGameManager* BuildOnlineCoordinator(World& w, Screens& s);
}  // namespace GameLevels
}  // namespace carrom
