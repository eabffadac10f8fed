// After a shot: the rest test and whose turn comes next.
#include "ai/ai_striker.h"
#include "flow/uim.h"
#include "match/spawn_manager.h"
#include "platform/log.h"
#include "platform/world.h"
#include "screens/play_canvas.h"
#include "strikers/player_striker.h"

namespace carrom {

void SpawnManager::CheckIt() {
  if (Decided()) return;
  TurnActive = true;
  StartTask(CallCheck());
}

bool SpawnManager::AllAsleep() {
  for (Rigidbody2D* rb : _AllRigid)
    if (rb && rb->velocity().Magnitude() > kRestSpeed) return false;
  for (Rigidbody2D* rb : _AllRigid)
    if (rb) rb->SetVelocity({});
  return true;
}

Task SpawnManager::CallCheck() {
  co_await WaitForFixedUpdate{};
  // Every piece that went down a hole is scored before the turn is decided; a piece still
  // sinking would be credited to the next side.
  WaitWhile moving{[this] { return AnySinking() || !AllAsleep(); }};  // named: see CheckInternetConnection
  co_await moving;
  ++ShotsSettled;
  if (Decided()) co_return;
  if (Online()) {
    OnlineMatchLink* ogm = onlineGameManager;
    if (!ogm) co_return;
    // A man still sliding into a hole counts as at rest, but the state the other device
    // adopts must be the final one: wait until every sinking has ended.
    WaitWhile sinking{[this] { return SinkingUnderWay(); }};
    co_await sinking;
    if (SettleClearedBoardOnline()) co_return;
    const int current = ogm->TurnIndex() == 1 ? 1 : 0;
    const int other = ogm->TurnIndex() == 0 ? 1 : 0;
    if (CurrentPieceScored) {
      Log::Info("SameTurn");
      ogm->ChangeTurnMulti(current, "pocket");
    } else if (PlayerFouled) {
      WaitWhile penalty{[this] { return ResetingPiece; }};
      co_await penalty;
      PlayerFouled = false;
      Log::Info("Fouled");
      ReturnUncoveredQueenOnline();
      ogm->ChangeTurnMulti(other, "foul");
    } else {
      Log::Info("Stopped Running");
      ReturnUncoveredQueenOnline();
      ogm->ChangeTurnMulti(other, "pass");
    }
    co_return;
  }
  if (SettleClearedBoard()) co_return;
  bool passed = false;
  Entity* mover = TurnMine ? (Player ? &Player->entity() : nullptr) : (AI ? &AI->entity() : nullptr);
  // A striker that fouled counts as fallen even while it is still sinking: the board can be at
  // rest before it has gone, and a fouled flag left standing would later stall the turn.
  const bool fouled = TurnMine ? PlayerFouled : AiFouled;
  if (mover && (!mover->activeInHierarchy() || fouled)) {
    (TurnMine ? PlayerFouled : AiFouled) = false;
    ChangeTurn();
    passed = true;
  }
  if (CurrentPieceScored) {
    if (Mode() == GameMode::FreeStyle) {
      SameTurn(TurnMine);
      co_return;
    }
    const TypeOfTeam c = CurrentPieceScored->color;
    const bool keep = c == TypeOfTeam::Queen || (TurnMine ? c == TypeOfTeam::Black : c == TypeOfTeam::White);
    if (keep) SameTurn(TurnMine);
    else ChangeTurn();
    co_return;
  }
  if (passed || (PlayerFouled && AiFouled)) co_return;
  mover = TurnMine ? (Player ? &Player->entity() : nullptr) : (AI ? &AI->entity() : nullptr);
  if (mover && mover->activeInHierarchy()) ChangeTurn();
}

bool SpawnManager::SinkingUnderWay() const {
  // The pieces, and the local striker sliding into a hole after a foul.
  if (AnySinking()) return true;
  Scheduler& sched = const_cast<SpawnManager*>(this)->world().scheduler();
  return Player && Player->entity().activeInHierarchy() && sched.RunningCount(Player) > 0;
}

bool SpawnManager::AnySinking() const {
  const PucksProperties* pp = CurrentPuckParent;
  if (!pp) return false;
  if (pp->Queen && pp->Queen->Sinking()) return true;
  for (const Piece* p : pp->BlackTeam)
    if (p && p->Sinking()) return true;
  for (const Piece* p : pp->WhiteTeam)
    if (p && p->Sinking()) return true;
  return false;
}

bool SpawnManager::OtherTurn(int currentIndex, bool Same) const { return Same ? currentIndex == 1 : currentIndex == 0; }

void SpawnManager::SetTurnDisplays() {
  PlayCanvas* play = UIM::Instance ? UIM::Instance->AllCanvas.PlayArea : nullptr;
  if (!play) return;
  if (ProfileProperties* prof = play->ProfileProperties) {
    if (prof->UserMineFillBar) prof->UserMineFillBar->entity().SetActive(TurnMine);
    if (prof->UserOtherFillBar) prof->UserOtherFillBar->entity().SetActive(!TurnMine);
  }
  play->SetTurn(TurnMine);
}

void SpawnManager::ChangeTurn() {
  if (Online() || Decided()) return;
  if (QueenPlayerIn || QueenAiIn) {
    // Not covered in time: the queen comes back, on a free spot like every returned piece.
    ReturnQueen();
    PlaySound(UIM::Instance ? UIM::Instance->UIPROPERTIES.Audios.QueenCoverFail : nullptr);
  }
  QueenPlayerIn = false;
  QueenAiIn = false;
  TurnActive = false;
  TurnMine = !TurnMine;
  SetTurnDisplays();
  if (Player) Player->SetEnabled(true);
  if (AI) AI->SetEnabled(true);
  if (Player) Player->entity().SetActive(TurnMine);
  if (AI) AI->entity().SetActive(!TurnMine);
  CurrentPieceScored = nullptr;
  PlayCanvas* play = UIM::Instance ? UIM::Instance->AllCanvas.PlayArea : nullptr;
  if (play && play->CarromSlider) UIM::MakeTF(&play->CarromSlider->entity());
  if (OfflineTwoPlayer() && play && play->CarromSlider1) play->CarromSlider1->entity().SetActive(!TurnMine);
}

void SpawnManager::SameTurn(bool Value) {
  if (Online() || Decided()) return;
  TurnActive = false;
  TurnMine = Value;
  SetTurnDisplays();
  if (Player) Player->SetEnabled(true);
  if (AI) AI->SetEnabled(true);
  if (Player) Player->entity().SetActive(false);
  if (AI) AI->entity().SetActive(false);
  CurrentPieceScored = nullptr;
  if (TurnMine && Player) Player->entity().SetActive(true);
  if (!TurnMine && AI) AI->entity().SetActive(true);
  PlayCanvas* play = UIM::Instance ? UIM::Instance->AllCanvas.PlayArea : nullptr;
  if (play && play->CarromSlider) play->CarromSlider->entity().SetActive(TurnMine);
  if (OfflineTwoPlayer() && play && play->CarromSlider1) play->CarromSlider1->entity().SetActive(!TurnMine);
}

void SpawnManager::AssignMyLastFallen(TypeOfTeam /*Team*/, Piece* Fallen) {
  if (Online()) {
    if (TurnMine && Player) Player->LastScoredMine = Fallen;
    return;
  }
  if (TurnMine) {
    if (Player) Player->LastScoredMine = Fallen;
  } else if (AI) {
    AI->LastScoredMine = Fallen;
  }
}

}  // namespace carrom
