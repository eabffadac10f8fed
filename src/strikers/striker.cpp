/*
 * Runs a striker through its turn: the glide into place, the finger's gesture, the shot, the
 * slowing roll and the fall into a hole. Press, Drag and Release run in that order and share the
 * gesture and the pull vector, while virtual hooks let the derived striker place, aim and foul in
 * its own way. Strike marks the shot as taken and ResetBody makes the striker ready again. Trigger
 * entry and the WatchHoles poll both end in FallInto, which counts a fall once until the next
 * reset.
 */
#include "strikers/striker.h"

#include <algorithm>

#include "match/spawn_manager.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace carrom {

void Striker::OnCollisionEnter2D(const Collision2D& c) {
  if (!c.other) return;
  if (c.other->CompareTag("Walls")) PlayOneOf(SoundPlay, CollideWallClips, world().random());
  else if (c.other->CompareTag("Piece")) PlayOneOf(SoundPlay, CollidePuckClips, world().random());
}

void Striker::PlayMoveSound() {
  if (!StrikerMoveSound || !Rigid) return;
  if (!StrikerMoveSound->isPlaying()) StrikerMoveSound->Play();
  const float speed = Rigid->velocity().Magnitude();
  if (speed < 0.01f) StrikerMoveSound->Stop();
  const float f = ShotForce();
  // Speed relative to the shot's impulse: force 10 at speed 5 gives 0.5, so volume 0.5 and pitch
  // held at 0.9. Without a force the ratio is 0, which mutes the sound and avoids a division by
  // zero.
  const float r = f > 0 ? speed / f : 0;
  StrikerMoveSound->SetPitch(Clamp(r, 0.9f, 2.0f));
  StrikerMoveSound->SetVolume(Clamp(r, 0.0f, 1.0f));
}

void Striker::PlayDragSound(float distance) {
  if (!DragWhileTurn) return;
  if (!DragWhileTurn->isPlaying()) DragWhileTurn->Play();
  if (distance < 0.01f) DragWhileTurn->Stop();
  Slider* s = PlacementSlider();
  const float max = s && s->maxValue != 0 ? s->maxValue : kBaselineHalf;
  const float r = distance / max;
  DragWhileTurn->SetPitch(Clamp(r, 0.9f, 1.0f));
  DragWhileTurn->SetVolume(Clamp(r, 0.1f, 0.2f));
}

void Striker::Strike(Vec2 drag, float force) {
  // The drag gives only the direction, and the shot goes opposite to it; strength comes from force
  // alone.
  if (Rigid) Rigid->AddForce(-drag.Normalized() * force, ForceMode2D::Impulse);
  ShotTaken = true;
  PlayOneOf(SoundPlay, ShootStrikerSound, world().random());
}

void Striker::ResetBody(Vec3 at) {
  transform().SetPosition(at);
  transform().SetRotationZ(0);
  transform().SetLocalScale({kScale, kScale, 0});
  // Children go before their parent when the world tears down: touch the circle only while it is ours.
  Entity* display = PowerDisplay();
  for (Entity* c : entity().children())
    if (c == display)
      if (auto* r = c->GetComponent<SpriteRenderer>()) r->sortingOrder = 1;
  if (Rigid) {
    Rigid->SetDrag(0);
    Rigid->SetVelocity({});
    Rigid->SetAngularVelocity(0);
  }
  ShotTaken = false;
  falling_ = false;
  hole_.Clear();
  // As a trigger the striker passes through the men while it is being placed; it has to be made
  // solid again before a shot.
  if (col) col->SetTrigger(true);
  PlayOneOf(SoundPlay, PlaceOnBoard, world().random());
}

// Covers a share of the remaining gap per call: with 0.5, a gap of 4 becomes 2, then 1. The sound
// follows the gap left after the step.
void Striker::GlideTo(Vec3 target, float share) {
  const Vec3 here = transform().position();
  const Vec3 next = Vec3::Lerp(here, target, share);
  if (!(next == here)) transform().SetPosition(next);
  PlayDragSound(Vec3::Distance(next, target));
}

void Striker::RollOut(float rate) {
  // Drag builds up by rate per second, so call this once per fixed step: at 1.2, two seconds add
  // 2.4. ResetBody takes it back to 0.
  if (Rigid) Rigid->SetDrag(Rigid->drag() + world().time().fixedDeltaTime * rate);
}

void Striker::ShowBlocked(bool blocked) {
  if (!BlockedMark || BlockedMark->activeSelf() == blocked) return;
  BlockedMark->SetActive(blocked);
  if (auto* r = entity().GetComponent<SpriteRenderer>()) r->color.a = blocked ? 0.6f : 1.0f;
}

// ----- the finger -----

void Striker::Press(Vec2 at) {
  held_ = true;
  gesture_ = FingerAim::Gesture::Undecided;
  // Sliding is relative to this x: a striker at 1.0 pressed at 1.2 and dragged to 1.7 goes to 1.5,
  // without jumping under the finger.
  placeFrom_ = transform().position().x;
  StartPos = {at, transform().position().z};
  CurrentPos = StartPos;
  ForceAtPos = {0, 0, StartPos.z};
}

FingerAim::Gesture Striker::Drag(Vec2 at, const FingerAim& feel) {
  const Vec2 moved = at - StartPos.xy();
  // Decided once per press; later movement cannot turn a placement into an aim.
  if (gesture_ == FingerAim::Gesture::Undecided) {
    gesture_ = feel.Decide(moved);
    // On a man it cannot be shot: the pull is refused, and sliding it off still works.
    if (gesture_ == FingerAim::Gesture::Aim && !SpotClear()) gesture_ = FingerAim::Gesture::Nothing;
    if (gesture_ == FingerAim::Gesture::Aim) BeginAim();
  }
  if (gesture_ == FingerAim::Gesture::Place) SlideTo(placeFrom_ + moved.x);
  if (gesture_ != FingerAim::Gesture::Aim) return gesture_;
  const Vec3 p = transform().position();
  CurrentPos = {at, p.z};
  ForceAtPos = CurrentPos - StartPos;
  // z carries the striker's depth, not a difference, so measure the pull on xy only.
  ForceAtPos.z = p.z;
  const float power = feel.PowerFor(world(), ForceAtPos.xy().Magnitude());
  Scale = circleScaleMin + (circleScaleMax - circleScaleMin) * std::max(power, 0.0f);
  if (Entity* display = PowerDisplay()) {
    Transform& t = display->transform();
    // Each drag event closes a quarter of the gap, so the circle trails Scale.
    t.SetLocalScale(Vec3::Lerp(t.localScale(), {Scale, Scale, Scale}, 0.25f));
  }
  return gesture_;
}

bool Striker::Release() {
  // Read before LetGo wipes the gesture. After an aim the pull stays in ForceAtPos for the caller
  // to shoot with and clear.
  const bool aimed = gesture_ == FingerAim::Gesture::Aim;
  LetGo();
  if (!aimed) ForceAtPos = {};
  return aimed;
}

void Striker::LetGo() {
  held_ = false;
  gesture_ = FingerAim::Gesture::Undecided;
}

// ----- into a hole -----

bool Striker::WatchHoles() {
  const Vec2 centre = transform().position().xy();
  const bool falls = hole_.Reached(centre);
  hole_.Step(centre);
  if (falls) FallInto(*hole_.hole());
  // True even when FallInto ignored the fall, so callers skip the rest of their step either way.
  return falls;
}

void Striker::OnTriggerEnter2D(Entity& other) {
  if (!other.CompareTag("Hole")) return;
  hole_.Enter(other);
  if (hole_.Reached(transform().position().xy())) FallInto(other);
}

void Striker::OnTriggerExit2D(Entity& other) { hole_.Exit(other); }

void Striker::FallInto(Entity& hole) {
  SpawnManager* m = Match();
  if (m && m->Decided()) return;  // the board is final once the match is decided
  // Sinking, it meets the hole's edge again: one fall is one foul.
  if (falling_) return;
  falling_ = true;
  hole_.Clear();
  if (Rigid) {
    Rigid->SetVelocity({});
    Rigid->SetDrag(25);
  }
  if (auto* s = hole.GetComponent<AudioSource>()) s->Play();
  if (!m) return;
  Fouled(*m);
  m->CurrentPieceScored = nullptr;
  StartTask(SinkIntoHole(entity().handle(), hole.handle(), SinkStyle(), [this] { Sunk(); }));
}

void Striker::Sunk() {
  SetEnabled(false);
  entity().SetActive(false);
}

}  // namespace carrom
