/*
 * Keeps the pieces and strikers of an online match the same on both devices. At a turn change the
 * piece positions go out first and the active flags second; positions are only stored on arrival,
 * and the flags' arrival applies both and then reports to the game manager. The remote calls come
 * in through one dispatcher that checks argument types before acting. Between turn changes, small
 * per-component streams carry hit flags, the striker's team and its position before the shot,
 * which the other device eases towards.
 */
#include "online/net_sync.h"

#include <algorithm>

#include "game/room_protocol.h"
#include "match/piece.h"
#include "match/spawn_manager.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {
Piece* PieceOn(Transform* t) { return t ? t->entity().GetComponent<Piece>() : nullptr; }
}  // namespace

// Sends world positions by child index, with no piece identifiers, so both devices must keep the
// same child order under the parent. Call this before StartUpdatingPucksActive: the receiver holds
// the positions until flags arrive.
void PucksManagerOnline::StartUpdatingPucksPos() {
  if (!parent || !phView) return;
  NetArray poses;
  poses.reserve(static_cast<size_t>(parent->childCount()));
  for (int i = 0; i < parent->childCount(); ++i) poses.emplace_back(parent->GetChild(i)->position());
  phView->Rpc(room::kUpdatePucksPos, NetTarget::All, {NetValue(std::move(poses))});
}

void PucksManagerOnline::StartUpdatingPucksActive() {
  if (!parent || !phView) return;
  NetArray status;
  status.reserve(static_cast<size_t>(parent->childCount()));
  for (int i = 0; i < parent->childCount(); ++i) status.emplace_back(parent->GetChild(i)->entity().activeInHierarchy());
  phView->Rpc(room::kUpdatePucksActive, NetTarget::All, {NetValue(std::move(status))});
}

namespace {
// Still where it stands: a sinking under way ends (as a deactivation ends it), no speed is left.
void Stop(Piece* p) {
  // Only a piece that is itself switched on is toggled, so stopping never brings back one that is
  // already off.
  if (p->Sinking() && p->entity().activeSelf()) {
    p->entity().SetActive(false);
    p->entity().SetActive(true);
  }
  p->Reset();
}
}  // namespace

void PucksManagerOnline::Freeze() {
  if (!parent) return;
  for (int i = 0; i < parent->childCount(); ++i)
    if (Piece* p = PieceOn(parent->GetChild(i))) {
      Stop(p);
      p->transform().SetLocalScale({Piece::kScale, Piece::kScale, 1});
    }
}

// Keeps only the newest array: a second one arriving before any flags replaces the first.
void PucksManagerOnline::UpdatePucksPos(const NetArray& poses) {
  pendingPoses_ = poses;
  hasPending_ = true;
}

// Applies a turn change by child index. Extra entries are ignored and uncovered children keep
// their state: 10 flags for 19 children leave the last 9 as they were. An entry that is not a bool
// likewise leaves its piece alone.
void PucksManagerOnline::UpdatePucksActive(const NetArray& status, int32_t sender) {
  if (!parent) return;
  const int n = std::min(static_cast<int>(status.size()), parent->childCount());
  auto flag = [&](int i) -> const bool* { return i < n ? status[static_cast<size_t>(i)].Get<bool>() : nullptr; };
  // Off first, then every position, then on: a piece is never live where it does not stand.
  for (int i = 0; i < n; ++i)
    if (const bool* on = flag(i); on && !*on) parent->GetChild(i)->entity().SetActive(false);
  // Flags that arrive with no stored positions still switch pieces on and off where they stand.
  if (hasPending_) {
    const int m = std::min(static_cast<int>(pendingPoses_.size()), parent->childCount());
    for (int i = 0; i < m; ++i) {
      const Vec3* at = pendingPoses_[static_cast<size_t>(i)].Get<Vec3>();
      if (!at) continue;
      Transform* t = parent->GetChild(i);
      // The shooting device's pieces are at rest: a copy still rolling or sinking here stops
      // where it is sent, or it would drift from the board both devices now share.
      Piece* p = PieceOn(t);
      if (p) Stop(p);
      t->SetPosition(*at);
      if (p) p->Placed();
    }
    hasPending_ = false;
    pendingPoses_.clear();
  }
  for (int i = 0; i < n; ++i)
    if (const bool* on = flag(i); on && *on) parent->GetChild(i)->entity().SetActive(true);
  // Runs even when no positions were waiting, since the game manager gives the local player the
  // turn from here after a remote turn change.
  if (onPieceStateApplied) onPieceStateApplied(sender);
}

void PucksManagerOnline::SpawnFoulPenalty() {
  SpawnManager* sm = SpawnManager::instance;
  PlayerStriker* ps = sm ? sm->Player : nullptr;
  // With nothing pocketed by the local striker there is no colour to bring back.
  if (!ps || !ps->LastScoredMine || !phView) return;
  // The call targets both devices, so the sender also brings pieces back through SpawnPenalty
  // rather than here.
  phView->Rpc(room::kSpawnPenalty, NetTarget::All,
              {NetValue(static_cast<int32_t>(ps->TeamColor)), NetValue(ps->LastScoredMine->color == TypeOfTeam::Black)});
}

void PucksManagerOnline::SpawnPenalty(TypeOfTeam team, bool black) {
  SpawnManager* sm = SpawnManager::instance;
  for (Entity* e : black ? blackPucks : whitePucks) {
    if (!e || e->activeInHierarchy()) continue;
    e->SetActive(true);
    e->transform().SetLocalPosition({0, 0, 0});
    Piece* p = e->GetComponent<Piece>();
    if (p) p->StopAllTasks();
    e->transform().SetLocalScale({Piece::kScale, Piece::kScale, 0});
    if (p) p->Reset();
    if (sm) sm->TeamValueDecrease(team);
  }
}

void PucksManagerOnline::OnCall(const std::string& method, const NetArray& args, const NetCallInfo& info) {
  const NetArray* first = !args.empty() ? args[0].Get<NetArray>() : nullptr;
  if (method == room::kUpdatePucksPos && first) {
    UpdatePucksPos(*first);
  } else if (method == room::kUpdatePucksActive && first) {
    UpdatePucksActive(*first, info.sender);
  } else if (method == room::kSpawnPenalty && args.size() == 2 && args[0].Is<int32_t>() && args[1].Is<bool>()) {
    const int32_t team = *args[0].Get<int32_t>();
    // Checked before the cast to the enum: a team of 3 is dropped here without the warning below.
    if (team < 0 || team > 2) return;
    SpawnPenalty(static_cast<TypeOfTeam>(team), *args[1].Get<bool>());
  } else {
    Log::Warning("Puck set: ignored remote call " + method);
  }
}

void SyncPiece::Start() {
  if (!piece) piece = entity().GetComponent<Piece>();
}

void SyncPiece::Serialize(NetStream& stream) {
  if (!piece) return;
  if (stream.IsWriting()) {
    stream.Send(piece->gotHit);
    return;
  }
  const NetValue v = stream.Receive();
  // The shooting device's own simulation decides the shot; the other's flags lag behind it.
  SpawnManager* sm = SpawnManager::instance;
  // While this device holds the turn, the received flag is discarded and the local one stays.
  if (sm && sm->TurnMine) return;
  if (const bool* hit = v.Get<bool>()) piece->gotHit = *hit;
}

void OwnOnlinePlayer::Serialize(NetStream& stream) {
  if (!playerStriker) return;
  if (stream.IsWriting()) {
    stream.Send(static_cast<int32_t>(playerStriker->TeamColor));
    return;
  }
  const NetValue v = stream.Receive();
  if (const int32_t* t = v.Get<int32_t>(); t && *t >= 0 && *t <= 2) playerStriker->TeamColor = static_cast<TypeOfTeam>(*t);
}

void LagFreePlayerSync::Start() {
  if (!strikerScript) strikerScript = entity().GetComponent<PlayerStriker>();
  if (!phView) phView = entity().GetComponent<NetworkedView>();
  latestPos = transform().position();
}

void LagFreePlayerSync::Serialize(NetStream& stream) {
  if (!strikerScript) return;
  if (stream.IsWriting()) {
    // Position is sent only while the striker is being placed; once the shot is taken, neither
    // side streams it.
    if (!strikerScript->ShotTaken) stream.Send(transform().position());
    return;
  }
  if (strikerScript->ShotTaken) return;
  const NetValue v = stream.Receive();
  if (const Vec3* p = v.Get<Vec3>()) {
    latestPos = *p;
    received_ = true;
  }
}

// Moves the other player's striker a share of the remaining way each physics step. With a step of
// 0.02 s the share is 0.7, so a gap of 10 becomes 3, then 0.9; from about 0.029 s the clamp makes
// it land at once. Nothing moves until a first position has arrived.
void LagFreePlayerSync::FixedUpdate() {
  if (!phView || phView->IsMine() || !strikerScript || strikerScript->ShotTaken || !received_) return;
  const float k = Clamp(world().time().fixedDeltaTime * 35, 0.0f, 1.0f);
  const Vec3 here = transform().position();
  const Vec3 next = Vec3::Lerp(here, latestPos, k);
  if (!(next == here)) transform().SetPosition(next);
}

}  // namespace carrom
