// The match manager: the running match's state, and the face of its parts: the board's set-up
// (BoardSetup), the settlement of each shot and the turns (Settlement), and the scoring.
#pragma once
#include <vector>

#include "platform/per_world.h"
#include "match/board_setup.h"
#include "match/game_board.h"
#include "match/match_events.h"
#include "match/online_match_link.h"
#include "match/pucks_properties.h"
#include "match/records.h"
#include "match/settlement.h"
#include "platform/physics.h"
#include "platform/types.h"
#include "rules/match_rules.h"

namespace carrom {

class PlayerStriker;
class AiStriker;
class MatchHost;

class SpawnManager : public Component {
 public:
  static PerWorld<SpawnManager*> instance;

  // The rest test: every registered body slower than this counts as still (units per second).
  static constexpr float kRestSpeed = 0.2f;
  static constexpr float kBoardWidthShare = 0.9f;  // of the screen width the board fills
  // FreeStyle ends: offline above this, online at it.
  static constexpr int kFreeStyleOfflineWin = 161;
  static constexpr int kFreeStyleOnlineWin = 160;

  std::vector<Rigidbody2D*> _AllRigid;
  Spawn SpawnProperties;
  Transform* BlankPositionsParent = nullptr;
  carrom::Properties Properties;
  GameBoard* GameBoardC = nullptr;
  PucksProperties* CurrentPuckParent = nullptr;
  PlayerStriker* Player = nullptr;
  AiStriker* AI = nullptr;
  bool TurnMine = false;
  bool TurnActive = false;
  int BlackTeamCount = 0;
  int WhiteTeamCount = 0;
  int ScoreSys = 0;
  Piece* LastPieceScored = nullptr;
  Piece* CurrentPieceScored = nullptr;
  TaskHandle ChangeT;
  bool QueenPlayerIn = false;
  bool QueenAiIn = false;
  uint32_t LayerForReset = kAllLayers;
  // A return spot is taken when a piece lies within this distance of it (about one man's diameter).
  float ResetOverlapRadius = 0.35f;
  bool PlayerFouled = false;
  bool AiFouled = false;
  GameState State = GameState::Splash;
  PucksProperties* PuckParentOnline = nullptr;
  OnlineMatchLink* onlineGameManager = nullptr;
  bool ResetingPiece = false;
  bool FirstContactMade = false;  // a piece has touched something this match (kept as GSCollider)
  // Pockets so far (each pocketed piece's PocketOrder) and shots whose board came to rest.
  int PocketCount = 0;
  int ShotsSettled = 0;
  int StrikerFalls = 0;  // every time a striker was seen dropping into a hole
  // The rules of this match: every pocket, striker fall, rest and time-out goes through them,
  // and their decisions are what the board, the counts and the turn follow.
  rules::MatchRules Rules;
  MatchEvents* Events = nullptr;  // the play screen, when there is one
  // The last decision applied, for whoever looks back at the shot.
  rules::Decision LastDecision;
  // Online, on the turn holder's device: what the rules heard in the running shot (piece
  // numbers, kStrikerFell), sent with the decision so that the other device can replay it.
  static constexpr int kStrikerFell = -1;
  std::vector<int> ShotLog;

  // Win or Loss: from then on nothing changes the score, the turn or the board.
  bool Decided() const { return State == GameState::Win || State == GameState::Loss; }

  void Awake() override;
  void OnDestroy() override;

  // Set-up.
  void LoadLevel(int City, int CurrentStriker);
  void SpawnCarromBoard(int City);
  void SetBoardSize(const SpriteRenderer& graphic);
  void SpawnAllPlayers(int Index);
  void SpawnAllPlayersOffline(int Index);
  void SpawnAllPlayersOnline(int Index);
  void SpOFF(const StrikerProperties& CStriker);
  void SpOFFOnline(const StrikerProperties& CStriker);
  // Online: makes the networked puck set this match's (parent = the board, team textures).
  void AdoptOnlinePuckSet(PucksProperties* pucks);
  void SpawnPlayerStriker(int index, const StrikerProperties& CStriker);
  void SpawnAiStriker(int index);
  void SpawnPucks();
  int ReturnEquippedPucks() const;
  int ReturnEquippedStrikers() const;

  // The rules for the match being laid out (mode, target, who opens).
  void StartRules();
  // Pieces by the rules' numbers: 0 the queen, 1..9 the black team, 10..18 the white team.
  int PieceNumber(const Piece* p) const;
  Piece* PieceAt(int number) const;
  // What happened, as the rules hear it.
  void PieceFell(Piece* p);
  void StrikerFell(int side);  // 0 the player's striker, 1 the other; online the seat
  // The rules' side of this device's player: 0 offline, online its seat (0 black, 1 white).
  int LocalSide() const;
  void TurnTimedOut();
  // Puts the decision on the board: pieces back, counts, queen, then the turn or the end.
  void ApplyDecision(const rules::Decision& d);
  // Counts, queen flags and score labels as the rules have them.
  void SyncFromRules();

  // Settlement and turns.
  void CheckIt();
  Task CallCheck();
  bool AllAsleep();
  // A piece or the local striker is still sliding into a hole.
  bool SinkingUnderWay() const;
  bool OtherTurn(int currentIndex, bool Same) const;
  void ChangeTurn();
  void SameTurn(bool Value);
  void AssignMyLastFallen(TypeOfTeam Team, Piece* Fallen);
  // A piece is on its way down a hole: the shot is not settled yet.
  bool AnySinking() const;
  // A piece on the board with its centre over a hole: it drops before the shot is settled.
  Piece* PieceOverHole() const;
  // A striker that fell this shot is still on its way down.
  bool FallenStrikerSinking() const;
  // Such a piece is dropped into its hole; true when there was one.
  bool DropPieceOverHole();

  // Scoring and penalties.
  void TeamValueDecrease(TypeOfTeam TeamValue);
  Piece* ResetRandomFromTeam(const std::array<Piece*, 9>& AllPieces) const;
  Piece* ResetRandomFromTeamOnline(const std::array<Piece*, 9>& AllPieces) const;
  Piece* ResetRandomFromTeamOffline(const std::array<Piece*, 9>& AllPieces, TypeOfTeam Team) const;
  Transform* ResetPieceToOriginal();
  bool CheckOverlap(const Transform& Current) const;
  bool OccupiedAt(Vec2 at) const;
  // Where a piece comes back: the first free return spot, else a free point around the first
  // spot, else (a crowded board) one of the first four spots.
  Vec2 ReturnPoint();
  // The uncovered queen comes back to a free place (its sinking, if still under way, ends).
  void ReturnQueen();
  void VerifyDifficulty(bool Win);

  // Shared by the hole handler and the scoring: a score label of the play screen (side 0 or 1).
  void ShowScoreCount(int side, int value);
  void ShowScoreTxt(int side, int value);

 private:
  friend class BoardSetup;
  friend class Settlement;
  BoardSetup setup_{*this};
  Settlement settlement_{*this};
  MatchHost* Host() const;  // the game around the match, or null
  bool Online() const;
  bool OfflineTwoPlayer() const;
  GameMode Mode() const;
  void ShowFoul();
  void EndMatch(GameState result, bool adaptDifficulty);
  void PutBack(Piece* p);
  void RegisterBody(Rigidbody2D* rb);
};

}  // namespace carrom
