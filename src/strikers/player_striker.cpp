#include "strikers/player_striker.h"

#include "flow/uim.h"
#include "match/spawn_manager.h"
#include "platform/render.h"
#include "platform/world.h"

namespace carrom {

void PlayerStriker::Awake() {
  sm = SpawnManager::instance;
  UI = UIM::Instance;
}

void PlayerStriker::SetInitialProperties() {
  if (Counts != 0) return;
  StrikerInitialPosition = transform().position();
  ++Counts;
}

void PlayerStriker::OnEnable() {
  if (Rigid && Rigid->drag() > 0) ResetStriker();
}

void PlayerStriker::OnDisable() { ResetStriker(); }

void PlayerStriker::ResetStriker() {
  transform().SetPosition(StrikerInitialPosition);
  transform().SetRotationZ(0);
  // Children go before their parent when the world tears down: touch the circle only while it is ours.
  for (Entity* c : entity().children())
    if (c == powerCircle)
      if (auto* r = c->GetComponent<SpriteRenderer>()) r->sortingOrder = 1;
  if (Rigid) {
    Rigid->SetVelocity({});
    Rigid->SetAngularVelocity(0);
    Rigid->SetDrag(0);
  }
  transform().SetLocalScale({kScale, kScale, 0});
  ShotTaken = false;
  if (col) col->SetTrigger(true);
  AudioPlayOfCollision(PlaceOnBoard, SoundPlay);
}

void PlayerStriker::AudioPlayOfCollision(const std::vector<AudioClip>& Clips, AudioSource* Source) {
  if (!Source || Clips.empty()) return;
  Source->clip = Clips[world().random().Range(0, static_cast<int>(Clips.size()) - 1)];
  Source->Play();
}

void PlayerStriker::OnTriggerEnter2D(Entity& other) {
  if (!other.CompareTag("Hole")) return;
  if (Rigid) {
    Rigid->SetVelocity({});
    Rigid->SetDrag(25);
  }
  if (auto* s = other.GetComponent<AudioSource>()) s->Play();
  if (!sm) sm = SpawnManager::instance;
  if (!sm) return;
  sm->ResetingPiece = true;
  int own = sm->BlackTeamCount;
  bool skip = false;
  if (UI && UI->OnlineMultiplayeGame) {
    if (TeamColor == TypeOfTeam::Black) own = sm->BlackTeamCount;
    else if (TeamColor == TypeOfTeam::White) own = sm->WhiteTeamCount;
    else skip = true;
  }
  if (!skip && own >= 1 && LastScoredMine) sm->ResetMyLastPiece(LastScoredMine);
  // The penalty is done (or there was none to give): the online settlement must not wait for ever.
  sm->ResetingPiece = false;
  sm->PlayerFouled = true;
  sm->CurrentPieceScored = nullptr;
  StartTask(SinkIntoHole(&other.transform()));
}

Task PlayerStriker::SinkIntoHole(Transform* hole) {
  for (;;) {
    co_await WaitForFixedUpdate{};
    Vec2 here{transform().position().x, transform().position().y};
    Vec2 target{hole->position().x, hole->position().y};
    if (Distance(here, target) <= 0.1f) break;
    Vec2 next = MoveTowards(here, target, world().time().fixedDeltaTime * 150);
    transform().SetPosition({next, transform().position().z});
  }
  transform().SetPosition({hole->position().x, hole->position().y, transform().position().z});
  if (sm) sm->CurrentPieceScored = nullptr;
  SetEnabled(false);
  if (powerCircle) powerCircle->SetActive(false);
  if (TrajectParent) TrajectParent->SetActive(false);
  entity().SetActive(false);
}

}  // namespace carrom
