/*
 * Takes a shot from the strike to the next turn. CheckIt starts CallCheck, which waits until
 * nothing sinks, lies over a hole or moves, and then asks the rules for a decision; a turn that
 * runs out asks them without a wait. ApplyDecision puts pieces back, brings the counts in line
 * with the rules and tells the play screen. After that the turn changes here or, online, the
 * decision goes out through the match coordinator. The state worked on is the match manager's, so
 * each wait is followed by a fresh look at whether the match is decided.
 */
#include "match/settlement.h"

#include "ai/ai_striker.h"
#include "match/match_host.h"
#include "match/spawn_manager.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

void Settlement::CheckIt() {
  if (m_.Decided()) return;
  m_.TurnActive = true;
  m_.StartTask(CallCheck());
}

bool Settlement::AllAsleep() {
  for (Rigidbody2D* rb : m_._AllRigid)
    if (rb && rb->velocity().Magnitude() > SpawnManager::kRestSpeed) return false;
  // Bodies are stopped in a second pass, so one still moving at 0.3 leaves the slower ones
  // untouched. A speed of exactly 0.2 counts as rest.
  for (Rigidbody2D* rb : m_._AllRigid)
    if (rb) rb->SetVelocity({});
  return true;
}

Task Settlement::CallCheck() {
  // Online only the turn holder's rules hear the shot; the other device replays it.
  const bool deciding = !m_.Online() || m_.TurnMine;
  if (deciding) {
    // Comes before the first wait, so a piece that falls in the very next physics step already
    // belongs to this shot.
    m_.Rules.ShotStarted();
    m_.ShotLog.clear();
  }
  // Without this step, a board whose bodies have not yet picked up the strike's speed could pass
  // the rest test at once.
  co_await WaitForFixedUpdate{};
  // Every piece that went down a hole is scored before the turn is decided; a piece still
  // sinking, or lying over a hole and about to drop, would be credited to the next side.
  // Offline a striker that fell is seen going down before the turn passes.
  co_await WaitWhile{[this] {
    // The order matters, because || stops at the first true and two of these act on the board.
    // DropPieceOverHole sends a piece down and so prolongs the wait; AllAsleep stops the bodies
    // only when nothing is sinking or over a hole.
    return AnySinking() || DropPieceOverHole() || !AllAsleep() || (!m_.Online() && FallenStrikerSinking());
  }};
  ++m_.ShotsSettled;
  if (m_.Decided()) co_return;
  if (m_.Online()) {
    if (!m_.onlineGameManager || !deciding) co_return;
    // A man still sliding into a hole counts as at rest, but the state the other device
    // adopts must be the final one: wait until every sinking has ended.
    co_await WaitWhile{[this] { return SinkingUnderWay(); }};
    // Checked again because the match or the turn may have changed during the second wait.
    if (m_.Decided() || !m_.TurnMine) co_return;
  }
  ApplyDecision(m_.Rules.Settled());
}

void Settlement::TurnTimedOut() {
  if (m_.Decided() || (m_.Online() && !m_.TurnMine)) return;
  m_.ShotLog.clear();
  ApplyDecision(m_.Rules.TimedOut());
}

void Settlement::ApplyDecision(const rules::Decision& d) {
  m_.LastDecision = d;
  for (int n : d.back)
    if (Piece* p = m_.PieceAt(n)) m_.PutBack(p);
  MatchHost* host = m_.Host();
  AudioSource* fail = host ? host->Sounds().QueenCoverFail : nullptr;
  AudioSource* success = host ? host->Sounds().QueenCoverSuccess : nullptr;
  if (d.queenReturned) PlaySound(fail);
  if (d.queenCovered) PlaySound(success);
  m_.SyncFromRules();
  // Cleared only now: FallenStrikerSinking reads these flags during the wait, and one left set
  // would hold up the next shot for as long as that striker is active.
  m_.PlayerFouled = m_.AiFouled = false;
  if (m_.Events) m_.Events->OnDecision(d, m_.Rules);
  if (m_.Online()) {
    SendDecision(d);
    return;
  }
  if (d.decided) {
    m_.EndMatch(d.winner == 0 ? GameState::Win : GameState::Loss, !m_.OfflineTwoPlayer());
    return;
  }
  if (d.turnKept) SameTurn(m_.TurnMine);
  else ChangeTurn();
}

void Settlement::SendDecision(const rules::Decision& d) {
  OnlineMatchLink* ogm = m_.onlineGameManager;
  if (!ogm) return;
  Log::Info(d.turnKept ? "SameTurn" : d.foul ? "Fouled" : "Stopped Running");
  // The counts go out before the turn change, which is what starts the replay on the other device.
  ogm->PiecePlayer("BlackTeamCount", m_.Rules.score(0));
  ogm->PiecePlayer("WhiteTeamCount", m_.Rules.score(1));
  // The other device replays the shot from this turn change, the last one included.
  ogm->ChangeTurnMulti(d.toMove, d.why.empty() ? "end" : d.why.c_str());
  if (!d.decided) return;
  // Online the winner is a seat, so it is compared with this device's own: winner 1 is a Win on
  // seat 1 and a Loss on seat 0.
  m_.State = d.winner == m_.LocalSide() ? GameState::Win : GameState::Loss;
  ogm->Gameover(m_.State, ogm->LocalActorNumber());
  if (MatchHost* host = m_.Host()) host->ShowResult(m_.State, 0.2f);
}

bool Settlement::SinkingUnderWay() const {
  // The pieces, and the local striker sliding into a hole after a foul.
  if (AnySinking()) return true;
  Scheduler& sched = m_.world().scheduler();
  return m_.Player && m_.Player->entity().activeInHierarchy() && sched.RunningCount(m_.Player) > 0;
}

bool Settlement::FallenStrikerSinking() const {
  // A striker that fell counts as sinking until its entity is deactivated.
  return (m_.PlayerFouled && m_.Player && m_.Player->entity().activeInHierarchy()) ||
         (m_.AiFouled && m_.AI && m_.AI->entity().activeInHierarchy());
}

Piece* Settlement::PieceOverHole() const {
  const PucksProperties* pp = m_.CurrentPuckParent;
  if (!pp || !m_.GameBoardC) return nullptr;
  std::vector<const Entity*> holes;
  for (const Entity* c : m_.GameBoardC->entity().children())
    if (c && c->CompareTag("Hole")) holes.push_back(c);
  auto over = [&](Piece* p) {
    // A sinking piece may still lie over its hole; without this test it would be found again on
    // each check.
    if (!p || p->Pocketed()) return false;
    const Vec2 at = p->transform().position().xy();
    for (const Entity* h : holes) {
      const auto* circle = h->GetComponent<CircleCollider2D>();
      // A centre exactly on the edge counts: 0.5 away from a hole of radius 0.5 is over it.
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

bool Settlement::DropPieceOverHole() {
  Piece* p = PieceOverHole();
  if (!p) return false;
  p->DropIntoNearestHole();
  return true;
}

bool Settlement::AnySinking() const {
  const PucksProperties* pp = m_.CurrentPuckParent;
  if (!pp) return false;
  if (pp->Queen && pp->Queen->Sinking()) return true;
  for (const Piece* p : pp->BlackTeam)
    if (p && p->Sinking()) return true;
  for (const Piece* p : pp->WhiteTeam)
    if (p && p->Sinking()) return true;
  return false;
}

// With Same, only index 1 gives true; without it, only index 0.
bool Settlement::OtherTurn(int currentIndex, bool Same) const { return Same ? currentIndex == 1 : currentIndex == 0; }

void Settlement::SetTurnDisplays() {
  if (MatchHost* host = m_.Host()) host->ShowTurn(m_.TurnMine);
}

void Settlement::ChangeTurn() {
  if (m_.Online() || m_.Decided()) return;
  m_.TurnActive = false;
  m_.TurnMine = !m_.TurnMine;
  SetTurnDisplays();
  if (m_.Player) m_.Player->SetEnabled(true);
  if (m_.AI) m_.AI->SetEnabled(true);
  if (m_.Player) m_.Player->entity().SetActive(m_.TurnMine);
  if (m_.AI) m_.AI->entity().SetActive(!m_.TurnMine);
  m_.CurrentPieceScored = nullptr;
  if (Slider* s = m_.Host() ? m_.Host()->PlayerSlider() : nullptr) s->entity().SetActive(!s->entity().activeInHierarchy());
  if (Slider* s = m_.Host() ? m_.Host()->OpponentSlider() : nullptr; s && m_.OfflineTwoPlayer()) s->entity().SetActive(!m_.TurnMine);
}

void Settlement::SameTurn(bool Value) {
  if (m_.Online() || m_.Decided()) return;
  m_.TurnActive = false;
  m_.TurnMine = Value;
  SetTurnDisplays();
  if (m_.Player) m_.Player->SetEnabled(true);
  if (m_.AI) m_.AI->SetEnabled(true);
  // Both go off first so that the striker keeping the turn passes through a disable and an enable,
  // which activating an already active entity would not cause.
  if (m_.Player) m_.Player->entity().SetActive(false);
  if (m_.AI) m_.AI->entity().SetActive(false);
  m_.CurrentPieceScored = nullptr;
  if (m_.TurnMine && m_.Player) m_.Player->entity().SetActive(true);
  if (!m_.TurnMine && m_.AI) m_.AI->entity().SetActive(true);
  if (Slider* s = m_.Host() ? m_.Host()->PlayerSlider() : nullptr) s->entity().SetActive(m_.TurnMine);
  if (Slider* s = m_.Host() ? m_.Host()->OpponentSlider() : nullptr; s && m_.OfflineTwoPlayer()) s->entity().SetActive(!m_.TurnMine);
}

}  // namespace carrom
