// The lobby: create a private room with a fresh code or join one by code, see who is in it
// and whether they are ready, and let the room's master client start the match. It also
// brings both players back together for a rematch after the level reload.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/lobby_screen.h"
#include "platform/net/net_client.h"
#include "platform/per_world.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace carrom {

class OnlineGameManager;
class OnlineService;

// One entry of the in-room player list.
class PlayerinfoPrefab : public Component {
 public:
  Text* Playernamttxt = nullptr;
  Entity* Kickbtn = nullptr;
  Button* ReadyButton = nullptr;
  Sprite ReadyNow;
  Text* ReadyTxt = nullptr;  // "READY" once ready
  NetPlayer player;
  bool isReady = false;
  std::function<bool()> LocalIsMaster;
  std::function<void(int32_t actor)> Kick;
  std::function<void(bool ready)> PublishReady;  // sets the local player's "isready"

  void AddDetails(const NetPlayer& p);
  void ReadyPlayer();
  void SetPlayerReady();
  void Kickplayer();
};

// One entry of the lobby's room list (rooms made visible elsewhere; the lobby's own are not).
class RoominfoPrefab : public Component {
 public:
  NetRoomInfo currentRoominfo;
  Text* Roomnametxt = nullptr;
  Text* PlayersTxt = nullptr;
  Text* Roomtype = nullptr;
  Button* Joinbtn = nullptr;
  std::function<void(const std::string& name)> Join;

  void AddDetails(const NetRoomInfo& info);
  void OnJoinClick();
};

class LobbyManager : public LobbyScreen {
 public:
  // Room settings of the lobby's rooms.
  static constexpr int32_t kMaxPlayers = 2;
  static constexpr int32_t kPlayerTtlMs = 360000;
  // How long a dropped player keeps its seat in the lobby's rooms (kPlayerTtlMs; tests shorten it).
  static PerWorld<int32_t> PlayerTtlMs;
  static constexpr int kCreateAttempts = 5;   // fresh codes tried when a name is taken
  static constexpr int kRejoinAttempts = 30;  // play again: one a second while the old room closes
  static PerWorld<std::string> CurrentRoomname;
  // The window's clipboard (the desktop installs it); the copy button does nothing without it.
  static PerWorld<std::function<void(const std::string&)>> CopyToClipboard;
  // Where codes come from: the secure random source (tests put a taken code first).
  static PerWorld<std::function<std::string(int length)>> CodeSource;

  Entity* JoinWindow = nullptr;
  Entity* CreatedRoomWindow = nullptr;
  Transform* RoominfosContent = nullptr;
  std::string RoominfoPrefabName;  // template name of a room-list entry
  Entity* RoomsCaption = nullptr;  // shown while the list has rooms
  Transform* PlayerinfoContent = nullptr;
  std::string Playerinfoprefab;  // template name of a player entry
  float EntryHeight = 170;       // reference pixels between entries
  InputField* JoinRoomIF = nullptr;
  Text* CreatedRoomId = nullptr;
  std::vector<Entity*> PlayerinfosPrefabs;
  Entity* StartGameButton = nullptr;
  OnlineGameManager* onlineGameManager = nullptr;
  Text* roomname = nullptr;
  Text* MessageTxt = nullptr;  // a short line when something fails
  Text* StatusTxt = nullptr;   // the connection, in a word or two

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

  void OnCreateRoomClick(int i);
  void OnJoinRoomClick();
  void OnBackFromPanels();
  void OnBackKey() override;
  void OnStartBtnClick();
  void OnCopyClick();
  void PlayAgain() override;
  static std::string RandomString(int length);
  void ClearInstantiatedPlayerprefabs();
  void ClearInstantiatedRoomprefabs();
  void PlayerJoinedRoom();
  bool CheckPlayersReady() const;
  void RoomListUpdate(const std::vector<NetRoomInfo>& rooms);

  NetClient* client() const { return client_.get(); }
  const std::string& message() const { return message_; }
  void ShowMessage(const std::string& text);

 private:
  static NetRoomOptions RoomOptions(int level);
  void AddEntry(const NetPlayer& p, bool local);
  void ApplyStartRule();
  void RefreshKickControls();
  void Relayout();
  void ShowJoinPanel();
  void TryConnect();
  // Alone in a room that a started match closed: opened again, so the code works once more.
  void ReopenIfAlone();
  void ShowStatus();
  void ShowUnreachable();

  std::shared_ptr<NetClient> client_;
  int callbacks_ = 0;
  bool started_ = false;
  int createAttempts_ = 0;
  int createMode_ = 0;
  bool playAgainPending_ = false;
  int rejoinAttempts_ = 0;
  float rejoinWait_ = 0;
  std::string message_;
  bool checking_ = false;
};

}  // namespace carrom
