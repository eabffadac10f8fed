#include "strikers/player_striker.h"

#include <algorithm>
#include <cmath>

#include "match/hole_sink.h"
#include "match/match_host.h"
#include "match/records.h"
#include "match/networked_view.h"
#include "match/spawn_manager.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "strikers/laser.h"
#include "strikers/striker_ratings.h"

namespace carrom {

void PlayerStriker::Awake() {
  sm = SpawnManager::instance;
  UI = MatchHost::Of(world());
}

bool PlayerStriker::Online() const { return UI && UI->OnlineMatch(); }

bool PlayerStriker::IsMine() const { return !phView || phView->IsMine(); }

void PlayerStriker::CallOnAll(const char* method, Vec2 dir, float force) {
  const std::string m = method;
  NetArray args;
  if (m == "Shoot") args = {NetValue(dir), NetValue(force)};
  // A call to all runs here at once; without a room it runs here only.
  if (Online() && phView && phView->Rpc(m, NetTarget::All, args)) return;
  if (m == "Shoot") Shoot(dir, force);
  else if (m == "ResetStriker") ResetStriker();
}

bool PlayerStriker::Moving() const { return Rigid && Rigid->velocity().SqrMagnitude() >= 1e-10f; }

Slider* PlayerStriker::PlacementSlider() const {
  return UI ? UI->PlayerSlider() : nullptr;
}

void PlayerStriker::SetInitialProperties() {
  if (Counts != 0) return;
  StrikerInitialPosition = transform().position();
  ++Counts;
}

void PlayerStriker::AssignBothStrikers() {
  if (CounterToCall <= 9 && !hahaOGM && sm) hahaOGM = sm->onlineGameManager;
  ++CounterToCall;
}

void PlayerStriker::TakeRatings(const StrikerProperties& striker) {
  PowerScale = StrikerRatings::PowerScale(striker.A_Power);
  Feel.GuideScale = StrikerRatings::AimScale(striker.A_Aim);
  ExtraTurnSeconds = static_cast<float>(StrikerRatings::ExtraSeconds(striker.A_Time));
}

float PlayerStriker::ForceFor(float pull) const {
  const float power = PowerFor(pull);
  if (power < 0) return 0;
  return MinForce + (MinForce * circleScaleMax / circleScaleMin * PowerScale - MinForce) * power;
}

float PlayerStriker::PullFor(float force) const {
  const float maxForce = MinForce * circleScaleMax / circleScaleMin * PowerScale;
  return Feel.PullFor(world(), maxForce > MinForce ? (force - MinForce) / (maxForce - MinForce) : 0);
}

Entity* PlayerStriker::Reach(Vec2 screen) {
  if ((Online() && !IsMine()) || Moving() || ShotTaken || !sm || !sm->TurnMine || sm->Decided()) return nullptr;
  return Feel.Reaches(world(), transform().position().xy(), screen) ? &entity() : nullptr;
}

void PlayerStriker::OnEnable() {
  InstallFingerReach(world());
  // Online the owner's reset goes to every copy ("ResetStriker" to all); every device turns
  // the strikers on and off itself, and a copy's reset sent from here could arrive after the
  // owner's next shot had begun.
  if (Online()) {
    if ((Rigid && Rigid->drag() > 0) || Counts > 0) {
      if (IsMine()) CallOnAll("ResetStriker");
      else ResetStriker();
    }
  } else if (Rigid && Rigid->drag() > 0) {
    ResetStriker();
  }
}

void PlayerStriker::OnDisable() {
  aiming_ = false;
  held_ = false;
  gesture_ = FingerAim::Gesture::Undecided;
  // Through the world: when it is torn down the controller may already be gone.
  const bool online = MatchHost::Of(world()) && MatchHost::Of(world())->OnlineMatch();
  if (online && IsMine()) CallOnAll("ResetStriker");
  else ResetStriker();
}

void PlayerStriker::ColliderON() {
  if (col) col->SetTrigger(false);
}

void PlayerStriker::FixedUpdate() {
  const Vec2 centre = transform().position().xy();
  const bool falls = hole_.Reached(centre);
  hole_.Step(centre);
  if (falls) {
    FallInto(*hole_.hole());
    return;
  }
  const float dt = world().time().fixedDeltaTime;
  if (!ShotTaken) {
    Vec3 here = transform().position();
    Vec3 target = here;
    float factor = dt * 25;
    Slider* slider = PlacementSlider();
    const float value = slider ? slider->value() : here.x;
    if (!Online()) {
      target = {value, here.y, here.z};
    } else {
      AssignBothStrikers();
      if (!IsMine()) return;
      factor = dt * 40;
      const int seat = hahaOGM ? hahaOGM->MyPosition() : -1;
      // The top player's camera is turned half a circle, so its slider runs the other way.
      if (seat == 0) target = {value, -3.4375f, 2};
      else if (seat == 2) target = {-value, 3.4375f, 2};
    }
    const Vec3 next = Vec3::Lerp(here, target, factor);
    if (!(next == here)) transform().SetPosition(next);
    PlayDragSound(Vec3::Distance(next, target));
    return;
  }
  if (!Online() || IsMine()) PlayMoveSound();
  if (Rigid) Rigid->SetDrag(Rigid->drag() + dt * 1.2f);
}

void PlayerStriker::Update() {
  if (aiming_) PlaceGuide();
  if (BlockedMark) {
    // Only to the one who places it, and only while it is theirs to shoot.
    const bool blocked = TakesInput() && !SpotClear();
    if (BlockedMark->activeSelf() != blocked) {
      BlockedMark->SetActive(blocked);
      // See-through, so the man under it shows.
      if (auto* r = entity().GetComponent<SpriteRenderer>()) r->color.a = blocked ? 0.6f : 1.0f;
    }
  }
  // The tracer is a development aid: only in the F3 overlay, only while aiming.
  if (!aiming_ || !laser || !world().debugOverlay) return;
  const Vec2 dir = -ForceAtPos.xy();
  if (dir.SqrMagnitude() < kMinDragLength * kMinDragLength) return;
  laser->DrawPredictedReflection(transform().position().xy(), dir, laser->maxReflectionCount, 0);
}

// Once shot, the striker is out of the player's hands until the turn is decided: it may rest
// while the men still roll, and a second pull then would be a second shot in one turn.
bool PlayerStriker::TakesInput() const {
  return !(Online() && !IsMine()) && !Moving() && !ShotTaken && sm && sm->TurnMine && !sm->Decided();
}

bool PlayerStriker::SpotClear() {
  return Feel.SpotClear(world(), transform().position().xy(), col ? col->worldRadius() : kScale * 5);
}

// Nothing shows until the gesture is decided: a slide along the baseline leaves no circle behind.
void PlayerStriker::OnPointerDown(const PointerEvent& e) {
  if (!TakesInput()) return;
  held_ = true;
  gesture_ = FingerAim::Gesture::Undecided;
  placeFrom_ = transform().position().x;
  StartPos = {e.worldPosition, transform().position().z};
  CurrentPos = StartPos;
  ForceAtPos = {0, 0, StartPos.z};
  CurrentForce = 0;
}

void PlayerStriker::BeginAim() {
  if (powerCircle) powerCircle->SetActive(true);
  // Online "ColliderON" goes to the other copies only; this one turns solid just below.
  if (Online() && phView) phView->Rpc("ColliderON", NetTarget::Others);
  if (TrajectParent) TrajectParent->SetActive(true);
  sm->TurnActive = true;
  ColliderON();
  if (powerCircle) powerCircle->transform().SetLocalScale({circleScaleMin, circleScaleMin, circleScaleMin});
  aiming_ = true;
}

void PlayerStriker::SlideTo(float x) {
  Slider* slider = PlacementSlider();
  if (!slider) return;
  // The top seat's slider runs the other way (see the placement step).
  const bool top = Online() && hahaOGM && hahaOGM->MyPosition() == 2;
  slider->SetValue(top ? -x : x);
}

void PlayerStriker::OnPointerDrag(const PointerEvent& e) {
  if (!held_ || !TakesInput()) return;
  const Vec2 moved = e.worldPosition - StartPos.xy();
  if (gesture_ == FingerAim::Gesture::Undecided) {
    gesture_ = Feel.Decide(moved);
    // On a man it cannot be shot: the pull is refused, and sliding it off still works.
    if (gesture_ == FingerAim::Gesture::Aim && !SpotClear()) gesture_ = FingerAim::Gesture::Nothing;
    if (gesture_ == FingerAim::Gesture::Aim) BeginAim();
  }
  if (gesture_ == FingerAim::Gesture::Place) {
    SlideTo(placeFrom_ + moved.x);
    return;
  }
  if (gesture_ != FingerAim::Gesture::Aim) return;
  const Vec3 at = transform().position();
  CurrentPos = {e.worldPosition, at.z};
  ForceAtPos = CurrentPos - StartPos;
  ForceAtPos.z = at.z;
  const float pull = ForceAtPos.xy().Magnitude();
  const float power = PowerFor(pull);
  Scale = circleScaleMin + (circleScaleMax - circleScaleMin) * std::max(power, 0.0f);
  CurrentForce = ForceFor(pull);
  if (powerCircle) {
    Transform& pc = powerCircle->transform();
    pc.SetLocalScale(Vec3::Lerp(pc.localScale(), {Scale, Scale, Scale}, 0.25f));
  }
}

// The guide hangs on the striker where it is drawn, so no dot leads it.
void PlayerStriker::PlaceGuide() {
  const Vec2 at = Rigid && Rigid->isActiveAndEnabled() ? Rigid->InterpolatedPosition(world().time().renderAlpha)
                                                       : transform().position().xy();
  guide_ = Feel.Place(world(), {&TrajectoryDots, GhostStriker, &StruckDots}, at, transform().position().z,
                      ForceAtPos.xy(), col ? col->worldRadius() : kScale * 5);
}

void PlayerStriker::OnPointerUp(const PointerEvent&) {
  if ((Online() && !IsMine()) || Moving() || ShotTaken || (sm && sm->Decided())) return;
  const bool aimed = gesture_ == FingerAim::Gesture::Aim;
  held_ = false;
  gesture_ = FingerAim::Gesture::Undecided;
  if (!aimed) {
    ForceAtPos = {};
    return;
  }
  aiming_ = false;
  if (sm) sm->TurnActive = false;
  // Out of the dead zone only: a tap, or a pull brought back to the striker, shoots nothing;
  // nor does a striker that has come to stand on a man.
  const bool shoots = PowerFor(ForceAtPos.xy().Magnitude()) >= 0 && SpotClear();
  if (powerCircle) {
    powerCircle->transform().SetLocalScale({circleScaleMin, circleScaleMin, circleScaleMin});
    powerCircle->SetActive(false);
  }
  if (TrajectParent) TrajectParent->SetActive(false);
  const Vec3 at = transform().position();
  for (Entity* dot : TrajectoryDots) dot->transform().SetPosition(at);
  if (shoots) {
    // Online "Shoot" goes to all, this device included.
    CallOnAll("Shoot", ForceAtPos.xy(), CurrentForce);
    if (sm) sm->CheckIt();
  }
  ForceAtPos = {};
}

void PlayerStriker::Shoot(Vec2 dir, float forceMagnitude) {
  if (Rigid) Rigid->AddForce(-dir.Normalized() * forceMagnitude, ForceMode2D::Impulse);
  ShotTaken = true;
  PlayOneOf(SoundPlay, ShootStrikerSound, world().random());
}

void PlayerStriker::PlayMoveSound() {
  if (!StrikerMoveSound || !Rigid) return;
  if (!StrikerMoveSound->isPlaying()) StrikerMoveSound->Play();
  const float speed = Rigid->velocity().Magnitude();
  if (speed < 0.01f) StrikerMoveSound->Stop();
  const float r = CurrentForce > 0 ? speed / CurrentForce : 0;
  StrikerMoveSound->SetPitch(Clamp(r, 0.9f, 2.0f));
  StrikerMoveSound->SetVolume(Clamp(r, 0.0f, 1.0f));
}

void PlayerStriker::PlayDragSound(float distance) {
  if (!DragWhileTurn) return;
  if (!DragWhileTurn->isPlaying()) DragWhileTurn->Play();
  if (distance < 0.01f) DragWhileTurn->Stop();
  Slider* slider = PlacementSlider();
  const float max = slider && slider->maxValue != 0 ? slider->maxValue : 2.7f;
  const float r = distance / max;
  DragWhileTurn->SetPitch(Clamp(r, 0.9f, 1.0f));
  DragWhileTurn->SetVolume(Clamp(r, 0.1f, 0.2f));
}

void PlayerStriker::OnCollisionEnter2D(const Collision2D& c) {
  if (!c.other) return;
  if (c.other->CompareTag("Walls")) PlayOneOf(SoundPlay, CollideWallClips, world().random());
  else if (c.other->CompareTag("Piece")) PlayOneOf(SoundPlay, CollidePuckClips, world().random());
}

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
  hole_.Clear();
  if (col) col->SetTrigger(true);
  PlayOneOf(SoundPlay, PlaceOnBoard, world().random());
}

void PlayerStriker::OnTriggerEnter2D(Entity& other) {
  if (!other.CompareTag("Hole")) return;
  hole_.Enter(other);
  if (hole_.Reached(transform().position().xy())) FallInto(other);
}

void PlayerStriker::OnTriggerExit2D(Entity& other) { hole_.Exit(other); }

void PlayerStriker::FallInto(Entity& other) {
  if (!sm) sm = SpawnManager::instance;
  if (sm && sm->Decided()) return;  // the board is final once the match is decided
  hole_.Clear();
  if (Rigid) {
    Rigid->SetVelocity({});
    Rigid->SetDrag(25);
  }
  if (auto* s = other.GetComponent<AudioSource>()) s->Play();
  if (!sm) return;
  if (Online()) {
    if (IsMine()) sm->StrikerFell(sm->LocalSide());  // the copy of the other's striker is not a foul here
  } else {
    sm->StrikerFell(0);  // the penalty follows when the shot has settled
  }
  // The penalty is done (or there was none to give): the online settlement must not wait for ever.
  sm->ResetingPiece = false;
  sm->PlayerFouled = true;
  sm->CurrentPieceScored = nullptr;
  StartTask(SinkIntoHole(entity().handle(), other.handle(), {.speed = 150, .snapToCentre = true}, [this] { Sunk(); }));
}

void PlayerStriker::Sunk() {
  if (sm) sm->CurrentPieceScored = nullptr;
  SetEnabled(false);
  if (powerCircle) powerCircle->SetActive(false);
  if (TrajectParent) TrajectParent->SetActive(false);
  entity().SetActive(false);
}

}  // namespace carrom
