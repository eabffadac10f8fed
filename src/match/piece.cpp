/*
 * Takes a piece from its first hit to rest or into a hole. A collision sets gotHit, which lets the
 * physics step raise the drag until the body sleeps. Trigger contacts feed the hole watch, and
 * once the centre's path reaches the hole, Fall starts the sinking task and tells the match
 * manager. Fallen ends the sinking by deactivating the entity, and OnDisable then clears the
 * sinking state, so the piece can later be put back in play.
 */
#include "match/piece.h"

#include "ai/ai_striker.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "match/hole_sink.h"
#include "match/match_host.h"
#include "match/spawn_manager.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {
bool OnlineMatch(World& w) { return MatchHost::Of(w) && MatchHost::Of(w)->OnlineMatch(); }
GameMode ModeNow(World& w) { return MatchHost::Of(w) ? MatchHost::Of(w)->Mode() : GameMode::Carrom; }
AudioDifferent* Audios(World& w) { return MatchHost::Of(w) ? &MatchHost::Of(w)->Sounds() : nullptr; }
}  // namespace

bool Piece::IsQueen() const { return entity().name().find("Queen") != std::string::npos; }

void Piece::Start() { MyCollider = entity().GetComponent<CircleCollider2D>(); }

void Piece::Reset() {
  if (!_rigidbody) return;
  _rigidbody->SetDrag(0);
  _rigidbody->SetVelocity({});
  _rigidbody->SetAngularVelocity(0);
  transform().SetRotationZ(0);
  gotHit = false;
}

void Piece::OnEnable() {
  if (_rigidbody && _rigidbody->drag() > 0) {
    transform().SetLocalScale({kScale, kScale, 1});
    Reset();
  }
}

void Piece::OnDisable() {
  transform().SetLocalScale({kScale, kScale, 1});
  Reset();
  sinking_ = false;
  hole_.Clear();
}

bool Piece::Pocketed() const { return sinking_ || !entity().activeInHierarchy(); }

void Piece::ReturnTo(Vec2 at) {
  entity().SetActive(false);  // ends a sinking still under way
  transform().SetPosition({at, transform().position().z});
  PocketedBy = -1;
  entity().SetActive(true);
  Reset();
}

void Piece::FixedUpdate() {
  const Vec2 here = transform().position().xy();
  // Reached measures from the previous step's position, so it must run before Step overwrites that
  // position.
  const bool falls = !sinking_ && hole_.Reached(here);
  hole_.Step(here);
  if (falls) Fall(*hole_.hole());
  if (!gotHit || !_rigidbody) return;
  PlayMoveSound();
  // Drag grows linearly from 0 after the first hit: two seconds of movement bring it to 2.8. Reset
  // on sleep clears gotHit, which stops the growth and lets the next contact count as a first hit.
  _rigidbody->SetDrag(_rigidbody->drag() + world().time().fixedDeltaTime * kDragGrowth);
  if (_rigidbody->IsSleeping()) Reset();
}

void Piece::PlayMoveSound() {
  if (!MoveSoundPiece || !_rigidbody) return;
  float v = _rigidbody->velocity().Magnitude();
  if (!MoveSoundPiece->isPlaying()) MoveSoundPiece->Play();
  if (v < 0.01f) MoveSoundPiece->Stop();
  // At speed 16 the factor is 0.5, giving volume 0.5 and the lowest pitch, 0.9. Volume stops
  // rising at speed 24, pitch at 64.
  MoveSoundPiece->SetPitch(Clamp(v * 0.03125f, 0.9f, 2.0f));
  MoveSoundPiece->SetVolume(Clamp(v * 0.03125f, 0.0f, 0.75f));
}

void Piece::AudioPlayOfCollision(const std::vector<AudioClip>& Clips) { PlayOneOf(HitSounds, Clips, world().random()); }

namespace {
// The store outlives the world, so it may be held across the wait.
Task SaveFirstContact(Store* st) {
  co_await WaitForEndOfFrame{};
  st->SetInt(keys::kGSCollider, 1);
}
}  // namespace

void Piece::SetGroupCollide(bool Status) {
  Store& st = GameStore(world());
  SpawnManager* sm = SpawnManager::instance;
  if ((sm && sm->FirstContactMade) || st.GetInt(keys::kGSCollider) != 0) return;
  if (Status) {
    if (AudioDifferent* a = Audios(world()); a && !a->Breakshots.empty())
      PlaySound(a->Breakshots[world().random().Range(0, static_cast<int>(a->Breakshots.size()) - 1)]);
  }
  // Once a match, and not from inside the physics step: a commit there stalls the break.
  if (sm) sm->FirstContactMade = true;
  // The save runs on the match manager, so this piece being pocketed and deactivated meanwhile
  // does not cancel it. Without a manager, or when the task does not start, the flag is stored at
  // once.
  if (!sm || !sm->StartTask(SaveFirstContact(&st))) st.SetInt(keys::kGSCollider, 1);
}

void Piece::OnCollisionEnter2D(const Collision2D& c) {
  // Only the first contact of a movement makes a sound; later ones are ignored until Reset clears
  // gotHit.
  if (gotHit || !c.other) return;
  gotHit = true;
  if (c.other->CompareTag("Piece")) {
    AudioPlayOfCollision(PucktoPuck);
    SetGroupCollide(false);
  } else if (c.other->CompareTag("Player")) {
    SetGroupCollide(true);
  } else if (c.other->CompareTag("Walls")) {
    AudioPlayOfCollision(PuckToWalls);
    SetGroupCollide(false);
  }
}

void Piece::OnTriggerEnter2D(Entity& other) {
  if (!other.CompareTag("Hole") || sinking_) return;
  hole_.Enter(other);
  // Tested at the contact itself too, so a piece already far enough in falls without waiting for
  // the next physics step.
  if (hole_.Reached(transform().position().xy())) Fall(other);
}

void Piece::OnTriggerExit2D(Entity& other) { hole_.Exit(other); }

void Piece::Fall(Entity& other) {
  SpawnManager* sm = SpawnManager::instance;
  if (sm && sm->Decided()) return;  // the board is final once the match is decided
  sinking_ = true;
  hole_.Clear();
  if (_rigidbody) {
    _rigidbody->SetVelocity({});
    _rigidbody->SetDrag(25);
  }
  if (!sm) return;
  if (OnlineMatch(world())) {
    if (sm->TurnMine) {
      sm->CurrentPieceScored = this;
      AudioPlayOfCollision(PuckToHoles);
    }
  } else {
    if (ModeNow(world()) == GameMode::FreeStyle) {
      AudioPlayOfCollision(PuckToHoles);
    } else {
      // In Carrom the wrong colour for the side to move sounds as a foul.
      bool foul = sm->TurnMine ? color == TypeOfTeam::White : color == TypeOfTeam::Black;
      if (foul) PlaySound(Audios(world()) ? Audios(world())->Fouls : nullptr);
      else AudioPlayOfCollision(PuckToHoles);
    }
    sm->CurrentPieceScored = this;
  }
  // Capturing `this` relies on the task belonging to this component: deactivating the entity ends
  // it before Fallen could run.
  StartTask(SinkIntoHole(entity().handle(), other.handle(), {.speed = 125}, [this] { Fallen(); }));
  sm->PieceFell(this);  // online only the turn holder's rules hear it
}

void Piece::DropIntoNearestHole() {
  SpawnManager* sm = SpawnManager::instance;
  if (sinking_ || !sm || !sm->GameBoardC) return;
  Entity* nearest = nullptr;
  const Vec2 at = transform().position().xy();
  // The strict comparison keeps the earlier child on a tie: holes at 0.3, 0.2 and 0.2 give the
  // second.
  for (Entity* c : sm->GameBoardC->entity().children())
    if (c && c->CompareTag("Hole") &&
        (!nearest || Distance(at, c->transform().position().xy()) < Distance(at, nearest->transform().position().xy())))
      nearest = c;
  if (nearest) Fall(*nearest);
}

void Piece::Fallen() {
  Reset();
  SpawnManager* sm = SpawnManager::instance;
  if (sm) {
    sm->LastPieceScored = this;
    sm->AssignMyLastFallen(color, this);
  }
  // Deactivating runs OnDisable, which restores the scale and clears sinking_; Pocketed stays true
  // because the entity is now inactive.
  entity().SetActive(false);
}

}  // namespace carrom
