// The online match coordinator: starts the match on both devices, hands the turn from device
// to device, mirrors the scores and the queen's holder that the shooting device publishes,
// ends the match on both, and makes the remaining player the winner when the other leaves.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "match/online_match_link.h"
#include "platform/entity.h"
#include "platform/net/net_client.h"
#include "platform/per_world.h"

namespace carrom {

class UIM;
class SpawnManager;
class PlayerStriker;
class PucksManagerOnline;
class PucksProperties;
class OwnOnlinePlayer;
class OnlineService;
class Text;

// Shared key names of the room protocol.
// One turn change as this device saw it once the piece state was applied: what both devices
// must agree on.
struct OnlineTurnRecord {
  int seq = 0;        // 1 for the first turn change of the match
  int index = 0;      // the turn index handed to
  int sender = 0;     // actor number of the device that decided it
  std::string why;    // on the sender: "pocket", "pass", "foul" or "timeout"
  std::vector<Vec3> positions;  // world positions of the puck set's children, in child order
  std::vector<bool> active;
  int black = 0, white = 0;
  bool decided = false;  // the shot that ended the match
  // The shot the change carried, as sent (a resume carries none): pieces by the rules' numbers,
  // SpawnManager::kStrikerFell for the striker; and the pieces this board then has off.
  bool shot = false;
  std::vector<int> events, off;
  double wallMs = 0;  // the machine's clock when it was applied, to time the hand-over
};

class OnlineGameManager : public Component, public OnlineMatchLink {
 public:
  static PerWorld<OnlineGameManager*> instance;
  static constexpr int32_t kViewId = 1;  // the coordinator's scene view

  UIM* uim = nullptr;
  SpawnManager* spawnManager = nullptr;
  OwnOnlinePlayer* ownOnlinePlayer = nullptr;
  Text* OtherLeftTxt = nullptr;  // on the win screen: why the match ended
  Text* LostTxt = nullptr;       // on the loss screen: why the match ended
  Text* LinkTxt = nullptr;       // over the board while either side's connection is lost
  float reconnectEvery = 2;      // seconds between attempts to reach the room service again
  PucksManagerOnline* pucksManagerScript = nullptr;
  std::array<PlayerStriker*, 2> AllPlayerStriker{};
  int32_t myPosition = -1;
  int32_t myRank = -1;
  int32_t onlineId = 0;
  int32_t turnIndex = 0;
  std::vector<int32_t> onlineViews;  // actor numbers, ascending

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // OnlineMatchLink.
  int TurnIndex() const override { return turnIndex; }
  int MyPosition() const override { return myPosition; }
  int MyRank() const override { return myRank; }
  int OnlineId() const override { return onlineId; }
  int LocalActorNumber() const override;
  bool IsMasterClient() const override;
  void ChangeTurnMulti(int ID) override;
  void ChangeTurnMulti(int ID, const char* why) override;
  void PiecePlayer(const std::string& key, int value) override;
  void Gameover(GameState gamestate, int winnerteamacrorid) override;
  void PublishTeam(TypeOfTeam team) override;
  Entity* InstantiateNetworked(const std::string& templateName, Vec3 position) override;
  PucksProperties* FindOnlinePuckSet() override;
  bool isQueenScorebyAlly() const override;
  bool isQueenScorebyOpponent() const override;
  void ClearQueenHolder() override;

  void StartGame();
  void PlayerPropertiesSet(const std::string& key, int value);
  void SetNextTurn(bool next);
  void ResetAllPieces();
  // The app went to the background (true) or came back (false).
  void OnApplicationPause(bool paused);
  // A networked puck set was built on this device (set-up, or its late arrival).
  void OnPuckSetBuilt(PucksManagerOnline* mgr);

  NetClient* client() const { return client_.get(); }
  const std::vector<OnlineTurnRecord>& turnRecords() const { return records_; }
  bool started() const { return started_; }
  bool connectionLost() const { return lost_; }
  bool otherAway() const { return otherAway_; }
  int linkLosses() const { return linkLosses_; }  // times this device's connection dropped mid-match
  // Shots whose replay here decided otherwise than the turn holder (logged; the holder's stands).
  int ruleDifferences() const { return ruleDifferences_; }

 private:
  void OnCall(const std::string& method, const NetArray& args, const NetCallInfo& info);
  Task StartSequence();
  void TakeSeat();
  void ChangeTurnForReal(int index, int32_t sender);
  // The turn holder's shot, fed to this device's rules and compared with the holder's decision
  // and state; then the holder's state, when it sent one, becomes this device's.
  void ReplayShot(const std::string& why, const NetArray& events, const NetArray& decision, const NetArray* standing);
  // Exactly the turn holder's striker shown, and the slider on the holder's device.
  void ShowTurnStrikers();
  void GameoverRPC(int gamestate);
  void OnRoomProperties(const NetProps& changed);
  void OnPlayerProperties(const NetPlayer& player, const NetProps& changed);
  void OnPlayerLeft(const NetPlayer& player);
  void Record(int32_t sender);
  void OnPieceStateApplied(int32_t sender);
  void ShowLocalProfile();
  // The turn change itself, with the piece state, to both devices.
  void SendTurn(int ID, const char* why);
  bool MatchRunning() const;
  // Connection loss: this device's own, and the other player's.
  void OnConnectionLost();
  void OnRejoined();
  void OnOtherAway(const NetPlayer& player);
  void OnOtherBack(const NetPlayer& player);
  void HoldPlay();
  void Resume();
  void EndAsLeave();
  void ShowLink(const std::string& text);

  OnlineService* service_ = nullptr;
  std::shared_ptr<NetClient> client_;
  int callbacks_ = 0;
  bool started_ = false;
  std::string pendingWhy_;
  // A turn handed over by the other device is taken once its piece state has been applied.
  bool awaitingPieces_ = false;
  bool seated_ = false;       // the start sequence knows both strikers
  bool turnChanged_ = false;  // a turn change has come
  bool pendingMine_ = false;
  std::vector<OnlineTurnRecord> records_;
  bool shotSent_ = false;  // the last turn change's shot, for its record
  std::vector<int> shotEvents_;
  // While a side is away nothing is played; a turn change decided meanwhile waits here.
  bool lost_ = false;
  int linkLosses_ = 0;
  int ruleDifferences_ = 0;
  bool otherAway_ = false;
  std::string awayName_;
  float timeLeft_ = 0;  // of the player's time to live in the room
  float retryIn_ = 0;
  bool rejoining_ = false;
  bool resumeDue_ = false;  // the turn holder sends its board once its shot is over
  int heldTurn_ = -1;
  std::string heldWhy_;
  std::string roomName_;
  int32_t ttlMs_ = 0;
};

}  // namespace carrom
