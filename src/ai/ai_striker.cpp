#include "ai/ai_striker.h"

#include "flow/game_store.h"
#include "match/spawn_manager.h"
#include "platform/render.h"
#include "platform/world.h"

namespace carrom {

void AiStriker::SetInitialProperties() {
  StrikerInitialPosition = {transform().position().x, transform().position().y};
  if (PowerCircle) PowerCircle->transform().SetLocalScale({circleScaleMin, circleScaleMin, circleScaleMin});
  if (Rigid) Rigid->SetDrag(0);
  if (col) col->SetTrigger(true);
}

void AiStriker::OnEnable() {
  int d = GameStore(world()).GetInt("Difficulty");
  CurrentDifficulty = static_cast<DifficultyLevel>(Clamp(d, 0, 2));
  EnemyCurrentIndex = 0;
}

void AiStriker::OnDisable() { Reset(); }

void AiStriker::Reset() {
  transform().SetPosition({0, StrikerInitialPosition.y, 1});
  transform().SetRotationZ(0);
  transform().SetLocalScale({kScale, kScale, 0});
  // Children go before their parent when the world tears down: touch the circle only while it is ours.
  for (Entity* c : entity().children())
    if (c == PowerCircle)
      if (auto* r = c->GetComponent<SpriteRenderer>()) r->sortingOrder = 1;
  if (Rigid) {
    Rigid->SetDrag(0);
    Rigid->SetVelocity({});
    Rigid->SetAngularVelocity(0);
  }
  ShotTaken = false;
  if (col) col->SetTrigger(true);
  AudioPlayOfCollision(PlaceOnBoard, SoundPlay);
}

void AiStriker::AudioPlayOfCollision(const std::vector<AudioClip>& Clips, AudioSource* Source) {
  if (!Source || Clips.empty()) return;
  Source->clip = Clips[world().random().Range(0, static_cast<int>(Clips.size()) - 1)];
  Source->Play();
}

void AiStriker::OnTriggerEnter2D(Entity& other) {
  if (!other.CompareTag("Hole")) return;
  if (Rigid) {
    Rigid->SetVelocity({});
    Rigid->SetDrag(25);
  }
  if (auto* s = other.GetComponent<AudioSource>()) s->Play();
  SpawnManager* sm = SpawnManager::instance;
  if (!sm) return;
  if (sm->WhiteTeamCount >= 1) sm->ResetMyLastPiece(LastScoredMine);
  sm->AiFouled = true;
  sm->CurrentPieceScored = nullptr;
  StartTask(SinkIntoHole(&other.transform()));
}

Task AiStriker::SinkIntoHole(Transform* hole) {
  for (;;) {
    co_await WaitForFixedUpdate{};
    Vec2 here{transform().position().x, transform().position().y};
    Vec2 target{hole->position().x, hole->position().y};
    if (Distance(here, target) <= 0.01f) break;
    float step = std::max(world().time().smoothDeltaTime, world().time().fixedDeltaTime) * 75;
    Vec2 next = MoveTowards(here, target, step);
    transform().SetPosition({next, transform().position().z});
  }
  for (;;) {
    co_await WaitForFixedUpdate{};
    Vec3 s = transform().localScale();
    if (Vec2{s.x, s.y}.Magnitude() <= 0) break;
    float step = std::max(world().time().smoothDeltaTime, world().time().fixedDeltaTime) / 3;
    Vec2 n = MoveTowards(Vec2{s.x, s.y}, Vec2{}, step);
    transform().SetLocalScale({n.x, n.y, 0});
  }
  SetEnabled(false);
  entity().SetActive(false);
}

}  // namespace carrom
