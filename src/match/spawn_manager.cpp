/*
 * Holds the running match's state and passes calls on to two parts, one for laying out the board
 * and one for settling shots and turns. Both are built with a reference to this object, so they
 * share its fields instead of keeping copies in step. Other code reaches the manager through one
 * pointer per world, set in Awake and cleared in OnDestroy, so it can be null. The host is looked
 * up on each query; without one the match counts as offline Carrom.
 */
#include "match/spawn_manager.h"

#include "match/match_host.h"
#include "platform/world.h"

namespace carrom {

PerWorld<SpawnManager*> SpawnManager::instance;

void SpawnManager::Awake() { instance = this; }

void SpawnManager::OnDestroy() {
  // Clears the pointer only if it is still this one, so a manager that woke later in the same
  // world keeps its place.
  if (instance == this) instance = nullptr;
}

MatchHost* SpawnManager::Host() const { return MatchHost::Of(world()); }
bool SpawnManager::Online() const { return Host() && Host()->OnlineMatch(); }
bool SpawnManager::OfflineTwoPlayer() const { return Host() && Host()->OfflineTwoPlayer(); }
GameMode SpawnManager::Mode() const { return Host() ? Host()->Mode() : GameMode::Carrom; }

void SpawnManager::RegisterBody(Rigidbody2D* rb) {
  if (rb) _AllRigid.push_back(rb);
}

// Set-up.
void SpawnManager::LoadLevel(int City, int CurrentStriker) { setup_.LoadLevel(City, CurrentStriker); }
void SpawnManager::SpawnCarromBoard(int City) { setup_.SpawnCarromBoard(City); }
void SpawnManager::SetBoardSize(const SpriteRenderer& graphic) { setup_.SetBoardSize(graphic); }
void SpawnManager::SpawnAllPlayers(int Index) { setup_.SpawnAllPlayers(Index); }
void SpawnManager::SpawnAllPlayersOffline(int Index) { setup_.SpawnAllPlayersOffline(Index); }
void SpawnManager::SpawnAllPlayersOnline(int Index) { setup_.SpawnAllPlayersOnline(Index); }
void SpawnManager::SpOFF(const StrikerProperties& CStriker) { setup_.SpOFF(CStriker); }
void SpawnManager::SpOFFOnline(const StrikerProperties& CStriker) { setup_.SpOFFOnline(CStriker); }
void SpawnManager::AdoptOnlinePuckSet(PucksProperties* pucks) { setup_.AdoptOnlinePuckSet(pucks); }
void SpawnManager::SpawnPlayerStriker(int index, const StrikerProperties& CStriker) { setup_.SpawnPlayerStriker(index, CStriker); }
void SpawnManager::SpawnAiStriker(int index) { setup_.SpawnAiStriker(index); }
void SpawnManager::SpawnPucks() { setup_.SpawnPucks(); }
int SpawnManager::ReturnEquippedPucks() const { return setup_.ReturnEquippedPucks(); }
int SpawnManager::ReturnEquippedStrikers() const { return setup_.ReturnEquippedStrikers(); }

// Settlement and turns.
void SpawnManager::CheckIt() { settlement_.CheckIt(); }
// Returns the task to the caller; CheckIt is what starts it on this component, after marking the
// turn active.
Task SpawnManager::CallCheck() { return settlement_.CallCheck(); }
bool SpawnManager::AllAsleep() { return settlement_.AllAsleep(); }
void SpawnManager::TurnTimedOut() { settlement_.TurnTimedOut(); }
void SpawnManager::ApplyDecision(const rules::Decision& d) { settlement_.ApplyDecision(d); }
bool SpawnManager::SinkingUnderWay() const { return settlement_.SinkingUnderWay(); }
bool SpawnManager::AnySinking() const { return settlement_.AnySinking(); }
Piece* SpawnManager::PieceOverHole() const { return settlement_.PieceOverHole(); }
bool SpawnManager::FallenStrikerSinking() const { return settlement_.FallenStrikerSinking(); }
// Changes the board, unlike the queries around it: true means a piece over a hole was found and
// told to drop.
bool SpawnManager::DropPieceOverHole() { return settlement_.DropPieceOverHole(); }
bool SpawnManager::OtherTurn(int currentIndex, bool Same) const { return settlement_.OtherTurn(currentIndex, Same); }
void SpawnManager::ChangeTurn() { settlement_.ChangeTurn(); }
void SpawnManager::SameTurn(bool Value) { settlement_.SameTurn(Value); }

}  // namespace carrom
