#include "strikers/player_striker.h"

#include <algorithm>
#include <cmath>

#include "game/room_protocol.h"
#include "match/hole_sink.h"
#include "match/match_host.h"
#include "match/networked_view.h"
#include "match/records.h"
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
  if (m == room::kShoot) args = {NetValue(dir), NetValue(force)};
  // A call to all runs here at once; without a room it runs here only.
  if (Online() && phView && phView->Rpc(m, NetTarget::All, args)) return;
  if (m == room::kShoot) Shoot(dir, force);
  else if (m == room::kResetStriker) ResetStriker();
}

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
      if (IsMine()) CallOnAll(room::kResetStriker);
      else ResetStriker();
    }
  } else if (Rigid && Rigid->drag() > 0) {
    ResetStriker();
  }
}

void PlayerStriker::OnDisable() {
  aiming_ = false;
  LetGo();
  // Through the world: when it is torn down the controller may already be gone.
  const bool online = MatchHost::Of(world()) && MatchHost::Of(world())->OnlineMatch();
  if (online && IsMine()) CallOnAll(room::kResetStriker);
  else ResetStriker();
}

void PlayerStriker::ColliderON() {
  if (col) col->SetTrigger(false);
}

void PlayerStriker::FixedUpdate() {
  if (WatchHoles()) return;
  const float dt = world().time().fixedDeltaTime;
  if (!ShotTaken) {
    const Vec3 here = transform().position();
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
    GlideTo(target, factor);
    return;
  }
  if (!Online() || IsMine()) PlayMoveSound();
  RollOut(1.2f);
}

void PlayerStriker::Update() {
  if (aiming_) PlaceGuide();
  // Only to the one who places it, and only while it is theirs to shoot.
  if (BlockedMark) ShowBlocked(TakesInput() && !SpotClear());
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

bool PlayerStriker::SpotClear() { return Feel.SpotClear(world(), transform().position().xy(), Rim()); }

// Nothing shows until the gesture is decided: a slide along the baseline leaves no circle behind.
void PlayerStriker::OnPointerDown(const PointerEvent& e) {
  if (!TakesInput()) return;
  Press(e.worldPosition);
  CurrentForce = 0;
}

void PlayerStriker::BeginAim() {
  if (powerCircle) powerCircle->SetActive(true);
  // Online "ColliderON" goes to the other copies only; this one turns solid just below.
  if (Online() && phView) phView->Rpc(room::kColliderON, NetTarget::Others);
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
  if (!held() || !TakesInput()) return;
  if (Drag(e.worldPosition, Feel) == FingerAim::Gesture::Aim) CurrentForce = ForceFor(ForceAtPos.xy().Magnitude());
}

// The guide hangs on the striker where it is drawn, so no dot leads it.
void PlayerStriker::PlaceGuide() {
  const Vec2 at = Rigid && Rigid->isActiveAndEnabled() ? Rigid->InterpolatedPosition(world().time().renderAlpha)
                                                       : transform().position().xy();
  guide_ = Feel.Place(world(), {&TrajectoryDots, GhostStriker, &StruckDots}, at, transform().position().z,
                      ForceAtPos.xy(), Rim());
}

void PlayerStriker::OnPointerUp(const PointerEvent&) {
  if ((Online() && !IsMine()) || Moving() || ShotTaken || (sm && sm->Decided())) return;
  if (!Release()) return;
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
    CallOnAll(room::kShoot, ForceAtPos.xy(), CurrentForce);
    if (sm) sm->CheckIt();
  }
  ForceAtPos = {};
}

void PlayerStriker::Shoot(Vec2 dir, float forceMagnitude) { Strike(dir, forceMagnitude); }

void PlayerStriker::ResetStriker() { ResetBody(StrikerInitialPosition); }

SpawnManager* PlayerStriker::Match() {
  if (!sm) sm = SpawnManager::instance;
  return sm;
}

void PlayerStriker::Fouled(SpawnManager& m) {
  if (Online()) {
    if (IsMine()) m.StrikerFell(m.LocalSide());  // the copy of the other's striker is not a foul here
  } else {
    m.StrikerFell(0);  // the penalty follows when the shot has settled
  }
  // The penalty is done (or there was none to give): the online settlement must not wait for ever.
  m.ResetingPiece = false;
  m.PlayerFouled = true;
}

void PlayerStriker::Sunk() {
  if (sm) sm->CurrentPieceScored = nullptr;
  SetEnabled(false);
  if (powerCircle) powerCircle->SetActive(false);
  if (TrajectParent) TrajectParent->SetActive(false);
  entity().SetActive(false);
}

}  // namespace carrom
