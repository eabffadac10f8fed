// After a shot: the rest test and whose turn comes next.
#include "ai/ai_striker.h"
#include "match/match_host.h"
#include "match/spawn_manager.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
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
  // Online only the turn holder's rules hear the shot; the other device replays it.
  const bool deciding = !Online() || TurnMine;
  if (deciding) {
    Rules.ShotStarted();
    ShotLog.clear();
  }
  co_await WaitForFixedUpdate{};
  // Every piece that went down a hole is scored before the turn is decided; a piece still
  // sinking, or lying over a hole and about to drop, would be credited to the next side.
  // Offline a striker that fell is seen going down before the turn passes.
  co_await WaitWhile{[this] {
    return AnySinking() || DropPieceOverHole() || !AllAsleep() || (!Online() && FallenStrikerSinking());
  }};
  ++ShotsSettled;
  if (Decided()) co_return;
  if (Online()) {
    if (!onlineGameManager || !deciding) co_return;
    // A man still sliding into a hole counts as at rest, but the state the other device
    // adopts must be the final one: wait until every sinking has ended.
    co_await WaitWhile{[this] { return SinkingUnderWay(); }};
    if (Decided() || !TurnMine) co_return;
  }
  ApplyDecision(Rules.Settled());
}

void SpawnManager::TurnTimedOut() {
  if (Decided() || (Online() && !TurnMine)) return;
  ShotLog.clear();
  ApplyDecision(Rules.TimedOut());
}

void SpawnManager::ApplyDecision(const rules::Decision& d) {
  LastDecision = d;
  for (int n : d.back)
    if (Piece* p = PieceAt(n)) PutBack(p);
  MatchHost* host = Host();
  AudioSource* fail = host ? host->Sounds().QueenCoverFail : nullptr;
  AudioSource* success = host ? host->Sounds().QueenCoverSuccess : nullptr;
  if (d.queenReturned) PlaySound(fail);
  if (d.queenCovered) PlaySound(success);
  SyncFromRules();
  PlayerFouled = AiFouled = false;
  if (Events) Events->OnDecision(d, Rules);
  if (Online()) {
    SendDecision(d);
    return;
  }
  if (d.decided) {
    EndMatch(d.winner == 0 ? GameState::Win : GameState::Loss, !OfflineTwoPlayer());
    return;
  }
  if (d.turnKept) SameTurn(TurnMine);
  else ChangeTurn();
}

void SpawnManager::SendDecision(const rules::Decision& d) {
  OnlineMatchLink* ogm = onlineGameManager;
  if (!ogm) return;
  Log::Info(d.turnKept ? "SameTurn" : d.foul ? "Fouled" : "Stopped Running");
  ogm->PiecePlayer("BlackTeamCount", Rules.score(0));
  ogm->PiecePlayer("WhiteTeamCount", Rules.score(1));
  // The other device replays the shot from this turn change, the last one included.
  ogm->ChangeTurnMulti(d.toMove, d.why.empty() ? "end" : d.why.c_str());
  if (!d.decided) return;
  State = d.winner == LocalSide() ? GameState::Win : GameState::Loss;
  ogm->Gameover(State, ogm->LocalActorNumber());
  if (MatchHost* host = Host()) host->ShowResult(State, 0.2f);
}

bool SpawnManager::SinkingUnderWay() const {
  // The pieces, and the local striker sliding into a hole after a foul.
  if (AnySinking()) return true;
  Scheduler& sched = const_cast<SpawnManager*>(this)->world().scheduler();
  return Player && Player->entity().activeInHierarchy() && sched.RunningCount(Player) > 0;
}

bool SpawnManager::FallenStrikerSinking() const {
  return (PlayerFouled && Player && Player->entity().activeInHierarchy()) ||
         (AiFouled && AI && AI->entity().activeInHierarchy());
}

Piece* SpawnManager::PieceOverHole() const {
  const PucksProperties* pp = CurrentPuckParent;
  if (!pp || !GameBoardC) return nullptr;
  std::vector<const Entity*> holes;
  for (const Entity* c : GameBoardC->entity().children())
    if (c && c->CompareTag("Hole")) holes.push_back(c);
  auto over = [&](Piece* p) {
    if (!p || p->Pocketed()) return false;
    const Vec2 at = p->transform().position().xy();
    for (const Entity* h : holes) {
      const auto* circle = h->GetComponent<CircleCollider2D>();
      if (circle && Distance(at, h->transform().position().xy()) <= circle->worldRadius()) return true;
    }
    return false;
  };
  if (over(pp->Queen)) return pp->Queen;
  for (Piece* p : pp->BlackTeam)
    if (over(p)) return p;
  for (Piece* p : pp->WhiteTeam)
    if (over(p)) return p;
  return nullptr;
}

bool SpawnManager::DropPieceOverHole() {
  Piece* p = PieceOverHole();
  if (!p) return false;
  p->DropIntoNearestHole();
  return true;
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
  if (MatchHost* host = Host()) host->ShowTurn(TurnMine);
}

void SpawnManager::ChangeTurn() {
  if (Online() || Decided()) return;
  TurnActive = false;
  TurnMine = !TurnMine;
  SetTurnDisplays();
  if (Player) Player->SetEnabled(true);
  if (AI) AI->SetEnabled(true);
  if (Player) Player->entity().SetActive(TurnMine);
  if (AI) AI->entity().SetActive(!TurnMine);
  CurrentPieceScored = nullptr;
  if (Slider* s = Host() ? Host()->PlayerSlider() : nullptr) s->entity().SetActive(!s->entity().activeInHierarchy());
  if (Slider* s = Host() ? Host()->OpponentSlider() : nullptr; s && OfflineTwoPlayer()) s->entity().SetActive(!TurnMine);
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
  if (Slider* s = Host() ? Host()->PlayerSlider() : nullptr) s->entity().SetActive(TurnMine);
  if (Slider* s = Host() ? Host()->OpponentSlider() : nullptr; s && OfflineTwoPlayer()) s->entity().SetActive(!TurnMine);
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
