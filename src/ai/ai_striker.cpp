#include "ai/ai_striker.h"

#include <algorithm>
#include <cmath>

#include "game/game_store.h"
#include "match/hole_sink.h"
#include "match/match_host.h"
#include "match/piece.h"
#include "match/spawn_manager.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "strikers/finger_aim.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {
Vec3 PointerPoint(const PointerEvent& e) { return {e.worldPosition.x, e.worldPosition.y, 0}; }
}  // namespace

SpawnManager* AiStriker::sm() const { return SpawnManager::instance; }

Slider* AiStriker::PlacementSlider() const {
  MatchHost* host = MatchHost::Of(world());
  return host ? host->OpponentSlider() : nullptr;
}

bool AiStriker::FreeStyleRules() const {
  return MatchHost::Of(world()) && MatchHost::Of(world())->Mode() == GameMode::FreeStyle;
}

bool AiStriker::TwoPlayerMode() const { return MatchHost::Of(world()) && MatchHost::Of(world())->OfflineTwoPlayer(); }

bool AiStriker::IsStill() const { return !Rigid || Rigid->velocity().SqrMagnitude() < 1e-10f; }

void AiStriker::SetInitialProperties() {
  StrikerInitialPosition = {transform().position().x, transform().position().y};
  if (PowerCircle) PowerCircle->transform().SetLocalScale({circleScaleMin, circleScaleMin, circleScaleMin});
  if (Rigid) Rigid->SetDrag(0);
  if (col) col->SetTrigger(true);
}

void AiStriker::OnEnable() {
  if (Rigid && Rigid->drag() > 0) Reset();
  if (TwoPlayerMode()) {
    InstallFingerReach(world());  // a finger near this striker takes it while it is in play
    return;
  }
  EnemyCurrentIndex = 0;
  Planned = false;
  planning_ = false;
  // A stored value outside the three levels is the nearest of them.
  CurrentDifficulty = static_cast<DifficultyLevel>(Clamp(GameStore(world()).GetInt("Difficulty"), 0, 2));
  SetState(std::make_unique<carrom::Start>(this));
  InvokeRepeating("CallManualUpdate", kManualUpdateSeconds, kManualUpdateSeconds, [this] { CallManualUpdate(); });
}

void AiStriker::OnDisable() {
  held_ = false;
  gesture_ = FingerAim::Gesture::Undecided;
  Reset();
}

void AiStriker::SetState(std::unique_ptr<State> state) {
  if (currentState) {
    currentState->OnStateExit();
    retired_.push_back(std::move(currentState));
  }
  currentState = std::move(state);
  if (!currentState) return;
  entity().SetName(std::string("AI - ") + currentState->Name());
  currentState->OnStateEnter();
}

void AiStriker::CallManualUpdate() {
  if (currentState) currentState->ManualUpdate();
  RetireStates();
}

void AiStriker::FixedUpdate() {
  const Vec2 centre = transform().position().xy();
  const bool falls = hole_.Reached(centre);
  hole_.Step(centre);
  if (falls) FallInto(*hole_.hole());
  if (falling_) return;  // on its way down the hole nothing steers it
  RetireStates();
  const float dt = world().time().fixedDeltaTime;
  if (!TwoPlayerMode()) {
    if (currentState) currentState->Tick();
    RetireStates();
    return;
  }
  if (BlockedMark) {
    const bool blocked = !ShotTaken && IsStill() && !(sm() && sm()->Decided()) && !SpotClear();
    if (BlockedMark->activeSelf() != blocked) {
      BlockedMark->SetActive(blocked);
      if (auto* r = entity().GetComponent<SpriteRenderer>()) r->color.a = blocked ? 0.6f : 1.0f;
    }
  }
  if (!ShotTaken) {
    Slider* s = PlacementSlider();
    Vec3 p = transform().position();
    Vec3 target{s ? s->value() : p.x, p.y, p.z};
    Vec3 next = Vec3::Lerp(p, target, Clamp01(dt * 25));
    transform().SetPosition(next);
    PlayDragSound(Distance(next, target));
  } else if (Rigid) {
    Rigid->SetDrag(Rigid->drag() + dt * 1.2f);
  }
}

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
  falling_ = false;
  hole_.Clear();
  if (col) col->SetTrigger(true);
  PlayOneOf(SoundPlay, PlaceOnBoard, world().random());
}

void AiStriker::BeginPlan(float secondsToShot) {
  Planned = false;
  planning_ = false;
  SpawnManager* m = sm();
  if (!PlannerTable.ready() || TwoPlayerMode() || !m || !m->CurrentPuckParent) return;
  std::vector<Disc> men;
  for (int n = 0; n < rules::kPieces; ++n) {
    Piece* p = m->PieceAt(n);
    if (!p || !p->entity().activeInHierarchy() || p->Pocketed() || !p->_rigidbody) continue;
    const Rigidbody2D& rb = *p->_rigidbody;
    // A man that rolls out grows its drag each step until it sleeps; its spin fades meanwhile.
    const bool rolling = p->gotHit && !rb.IsSleeping();
    men.push_back({p->transform().position().xy(), n, rolling ? rb.drag() + Piece::kDragGrowth * secondsToShot : rb.drag(),
                   rb.angularVelocity() * std::exp(-rb.angularDrag() * secondsToShot), rolling});
  }
  if (!planner_) {
    const float full = circleScaleMin > 0 ? circleScaleMax * MinForce / circleScaleMin : 0;
    planner_ = std::make_unique<ShotPlanner>(PlannerTable, PlannerGeometry, full, world().time().fixedDeltaTime);
  }
  const int off = static_cast<int>(m->Rules.off().size());
  dryTurns_ = off == lastOff_ ? dryTurns_ + 1 : 0;
  lastOff_ = off;
  AiSkill skill = Skill();
  if (dryTurns_ >= kDryTurnsBeforeBreak) skill.safety = false;
  planner_->Begin(std::move(men), m->Rules, 1, skill);  // offline the computer is the rules' side 1
  planning_ = true;
}

bool AiStriker::AdvancePlan() {
  if (!planning_) return true;
  if (!planner_->Advance(PlannedShotsPerStep)) return false;
  planning_ = false;
  TurnRecord r;
  r.simulated = planner_->simulated();
  r.cpuSeconds = planner_->cpuSeconds();
  r.directPot = planner_->directPotSeen();
  if (const PlannedShot* p = planner_->chosen(); p && sm() && sm()->PieceAt(p->shot.piece)) {
    Planned = true;
    Plan = *p;
    r.planned = true;
    r.kind = p->shot.kind;
  }
  Turns.push_back(r);
  return true;
}

Vec3 AiStriker::GetDirection(Vec3 destination) const { return (destination - transform().position()).Normalized(); }

void AiStriker::DotsOnStriker() {
  const Vec3 p = transform().position();
  for (Entity* d : TrajectoryDots)
    if (d) d->transform().SetPosition(p);
}

void AiStriker::PowerToMinimum(bool allAxes) {
  if (PowerCircle) PowerCircle->transform().SetLocalScale({circleScaleMin, circleScaleMin, allAxes ? circleScaleMin : 0});
}

void AiStriker::ScaledUpdate(Vec3 P) {
  const Vec3 p = transform().position();
  Scale = Clamp(10 * Distance(P.xy(), p.xy()), circleScaleMin, circleScaleMax);
  if (PowerCircle) {
    Vec3 s = PowerCircle->transform().localScale();
    PowerCircle->transform().SetLocalScale(Vec3::Lerp(s, {Scale, Scale, Scale}, 0.25f));
  }
  ForceAtPos = P - p;
  ForceAtPos.z = p.z;
  for (size_t i = 0; i < TrajectoryDots.size(); ++i) {
    const float t = 0.03f * static_cast<float>(i);
    if (TrajectoryDots[i])
      TrajectoryDots[i]->transform().SetPosition(p + Vec3{0.75f * ForceAtPos.x, 0.75f * ForceAtPos.y, p.z} * t);
  }
}

void AiStriker::PlayMoveSound() {
  if (!StrikerMoveSound || !Rigid) return;
  if (!StrikerMoveSound->isPlaying()) StrikerMoveSound->Play();
  const float speed = Rigid->velocity().Magnitude();
  if (speed < 0.01f) StrikerMoveSound->Stop();
  const float f = CurrentForce();
  const float r = f > 0 ? speed / f : 0;
  StrikerMoveSound->SetPitch(Clamp(r, 0.9f, 2.0f));
  StrikerMoveSound->SetVolume(Clamp(r, 0.0f, 1.0f));
}

void AiStriker::PlayDragSound(float distance) {
  if (!DragWhileTurn) return;
  if (!DragWhileTurn->isPlaying()) DragWhileTurn->Play();
  if (distance < 0.01f) DragWhileTurn->Stop();
  Slider* s = PlacementSlider();
  const float max = s && s->maxValue != 0 ? s->maxValue : kBaselineHalf;
  const float r = distance / max;
  DragWhileTurn->SetPitch(Clamp(r, 0.9f, 1.0f));
  DragWhileTurn->SetVolume(Clamp(r, 0.1f, 0.2f));
}

void AiStriker::OnCollisionEnter2D(const Collision2D& c) {
  if (!c.other) return;
  if (c.other->CompareTag("Walls")) PlayOneOf(SoundPlay, CollideWallClips, world().random());
  else if (c.other->CompareTag("Piece")) PlayOneOf(SoundPlay, CollidePuckClips, world().random());
}

// ----- the second person's touch control -----
// The same feel and the same power as the player's striker: on one device both people play
// the same striker.

const PlayerStriker* AiStriker::Partner() const {
  const SpawnManager* m = sm();
  return m ? m->Player : nullptr;
}

Entity* AiStriker::Reach(Vec2 screen) {
  const PlayerStriker* p = Partner();
  if (!TwoPlayerMode() || !IsStill() || ShotTaken || !p || (sm() && sm()->Decided())) return nullptr;
  return p->Feel.Reaches(world(), transform().position().xy(), screen) ? &entity() : nullptr;
}

bool AiStriker::SpotClear() const {
  const PlayerStriker* p = Partner();
  return !p || p->Feel.SpotClear(world(), transform().position().xy(), col ? col->worldRadius() : kScale * 5);
}

void AiStriker::OnPointerDown(const PointerEvent& e) {
  if (!TwoPlayerMode() || !IsStill() || ShotTaken || (sm() && sm()->Decided())) return;
  held_ = true;
  gesture_ = FingerAim::Gesture::Undecided;
  placeFrom_ = transform().position().x;
  StartPos = PointerPoint(e);
  CurrentPos = StartPos;
  ForceAtPos = {0, 0, StartPos.z};
  CForce = 0;
}

void AiStriker::OnPointerDrag(const PointerEvent& e) {
  const PlayerStriker* partner = Partner();
  if (!held_ || !TwoPlayerMode() || !IsStill() || ShotTaken || !partner || (sm() && sm()->Decided())) return;
  const Vec2 moved = e.worldPosition - StartPos.xy();
  if (gesture_ == FingerAim::Gesture::Undecided) {
    gesture_ = partner->Feel.Decide(moved);
    if (gesture_ == FingerAim::Gesture::Aim && !SpotClear()) gesture_ = FingerAim::Gesture::Nothing;
    if (gesture_ == FingerAim::Gesture::Aim) {
      if (SpawnManager* m = sm()) m->TurnActive = true;
      if (col) col->SetTrigger(false);
      PowerToMinimum(true);
    }
  }
  if (gesture_ == FingerAim::Gesture::Place) {
    if (Slider* s = PlacementSlider()) s->SetValue(placeFrom_ + moved.x);
    return;
  }
  if (gesture_ != FingerAim::Gesture::Aim) return;
  const Vec3 p = transform().position();
  CurrentPos = PointerPoint(e);
  ForceAtPos = CurrentPos - StartPos;
  ForceAtPos.z = p.z;
  const float pull = ForceAtPos.xy().Magnitude();
  const float power = partner->PowerFor(pull);
  Scale = circleScaleMin + (circleScaleMax - circleScaleMin) * std::max(power, 0.0f);
  CForce = partner->ForceFor(pull);
  if (PowerCircle) {
    Vec3 s = PowerCircle->transform().localScale();
    PowerCircle->transform().SetLocalScale(Vec3::Lerp(s, {Scale, Scale, Scale}, 0.25f));
  }
  const Vec2 at = Rigid && Rigid->isActiveAndEnabled() ? Rigid->InterpolatedPosition(world().time().renderAlpha) : p.xy();
  partner->Feel.Place(world(), {GuideDots.empty() ? &TrajectoryDots : &GuideDots, GhostStriker, &StruckDots}, at, p.z, ForceAtPos.xy(),
                      col ? col->worldRadius() : kScale * 5);
}

void AiStriker::OnPointerUp(const PointerEvent&) {
  const PlayerStriker* partner = Partner();
  if (!TwoPlayerMode() || !IsStill() || ShotTaken || (sm() && sm()->Decided())) return;
  const bool aimed = gesture_ == FingerAim::Gesture::Aim;
  held_ = false;
  gesture_ = FingerAim::Gesture::Undecided;
  if (!aimed) {
    ForceAtPos = {};
    return;
  }
  SpawnManager* m = sm();
  if (m) m->TurnActive = false;
  PowerToMinimum(true);
  // The guide goes with the release: the dots under the striker, the ghost and the man's way out.
  if (partner) partner->Feel.Place(world(), {GuideDots.empty() ? &TrajectoryDots : &GuideDots, GhostStriker, &StruckDots}, transform().position().xy(),
                                   transform().position().z, {}, col ? col->worldRadius() : kScale * 5);
  DotsOnStriker();
  // Out of the dead zone only: a tap, or a pull brought back to the striker, shoots nothing.
  if (partner && partner->PowerFor(ForceAtPos.xy().Magnitude()) >= 0 && SpotClear()) {
    Shoot();
    if (m) m->CheckIt();
  }
  ForceAtPos = {};
}

void AiStriker::Shoot() {
  Vec2 d = ForceAtPos.xy();
  d = d.Magnitude() > 0 ? d.Normalized() : Vec2{};
  if (Rigid) Rigid->AddForce(d * -CForce, ForceMode2D::Impulse);
  ShotTaken = true;
  PlayOneOf(SoundPlay, ShootStrikerSound, world().random());
}

// ----- into a hole -----

void AiStriker::OnTriggerEnter2D(Entity& other) {
  if (!other.CompareTag("Hole")) return;
  hole_.Enter(other);
  if (hole_.Reached(transform().position().xy())) FallInto(other);
}

void AiStriker::OnTriggerExit2D(Entity& other) { hole_.Exit(other); }

void AiStriker::FallInto(Entity& other) {
  SpawnManager* m = sm();
  if (m && m->Decided()) return;  // the board is final once the match is decided
  // Shrinking into the hole it meets the hole's edge again: one fall is one foul.
  if (falling_) return;
  falling_ = true;
  hole_.Clear();
  if (Rigid) {
    Rigid->SetVelocity({});
    Rigid->SetDrag(25);
  }
  if (auto* s = other.GetComponent<AudioSource>()) s->Play();
  if (!m) return;
  m->StrikerFell(1);
  m->CurrentPieceScored = nullptr;
  StartTask(SinkIntoHole(entity().handle(), other.handle(), {.speed = 75, .arriveWithin = 0.01f, .shrinkAway = true},
                         [this] {
                           SetEnabled(false);
                           entity().SetActive(false);
                         }));
}

}  // namespace carrom
