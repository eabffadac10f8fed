/*
 * Drives the opponent's striker, played by the computer or, in two-player mode, by the second
 * person. For the computer, OnEnable starts a chain of states that FixedUpdate ticks and a
 * repeating timer updates. Its shot search is spread over steps: BeginPlan sets it up, then
 * AdvancePlan is called until it returns true, with the result in Planned and Plan. In two-player
 * mode the pointer handlers place and aim the striker instead, and ForceAtPos and CForce carry the
 * pull from the drag to the shot.
 */
#include "ai/ai_striker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/game_store.h"
#include "game/store_keys.h"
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

SpawnManager* AiStriker::sm() const { return SpawnManager::instance; }

// Null when the world has no match host, so callers must check.
Slider* AiStriker::PlacementSlider() const {
  MatchHost* host = MatchHost::Of(world());
  return host ? host->OpponentSlider() : nullptr;
}

bool AiStriker::FreeStyleRules() const {
  return MatchHost::Of(world()) && MatchHost::Of(world())->Mode() == GameMode::FreeStyle;
}

bool AiStriker::TwoPlayerMode() const { return MatchHost::Of(world()) && MatchHost::Of(world())->OfflineTwoPlayer(); }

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
  CurrentDifficulty = static_cast<DifficultyLevel>(Clamp(GameStore(world()).GetInt(keys::kDifficulty), 0, 2));
  SetState(std::make_unique<carrom::Start>(this));
  InvokeRepeating("CallManualUpdate", kManualUpdateSeconds, kManualUpdateSeconds, [this] { CallManualUpdate(); });
}

void AiStriker::OnDisable() {
  LetGo();
  Reset();
}

// The old state is parked, not destroyed, because the call often comes from one of its own
// methods, which must still return. The new state is stored and named before OnStateEnter, so a
// state that switches again while entering leaves the later one and its name in place.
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
  WatchHoles();
  // A striker falling into a hole is left alone: no state tick, glide or roll-out until that is
  // over.
  if (falling()) return;
  RetireStates();
  if (!TwoPlayerMode()) {
    if (currentState) currentState->Tick();
    RetireStates();
    return;
  }
  if (BlockedMark) ShowBlocked(!ShotTaken && IsStill() && !(sm() && sm()->Decided()) && !SpotClear());
  if (!ShotTaken) {
    Slider* s = PlacementSlider();
    const Vec3 p = transform().position();
    // Covers a share of the remaining way to the slider each step: at a 0.02 s step that is 0.5,
    // half the distance. The clamp keeps steps above 0.04 s from overshooting.
    GlideTo({s ? s->value() : p.x, p.y, p.z}, Clamp01(world().time().fixedDeltaTime * 25));
  } else {
    RollOut(1.2f);
  }
}

// To the middle of its baseline, not to where it was spawned.
void AiStriker::Reset() { ResetBody({0, StrikerInitialPosition.y, 1}); }

// Takes a snapshot of the men as they should be when the shot is played, secondsToShot from now,
// and starts the search on it. If it returns early, planning_ stays false, so AdvancePlan reports
// done at once with Planned false.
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
    // Spin decays exponentially: with an angular drag of 1 and 2 seconds to go, about 0.135 of it
    // is left.
    men.push_back({p->transform().position().xy(), n, rolling ? rb.drag() + Piece::kDragGrowth * secondsToShot : rb.drag(),
                   rb.angularVelocity() * std::exp(-rb.angularDrag() * secondsToShot), rolling});
  }
  if (!planner_) {
    // Force grows in proportion to the circle's scale, so this is the force at full scale. With
    // scales 1 to 4 and MinForce 2 it is 8. A minimum of zero gives 0 rather than a division by
    // zero.
    const float full = circleScaleMin > 0 ? circleScaleMax * MinForce / circleScaleMin : 0;
    planner_ = std::make_unique<ShotPlanner>(PlannerTable, PlannerGeometry, full, world().time().fixedDeltaTime);
  }
  const int off = static_cast<int>(m->Rules.off().size());
  // Counts plans in a row with no change in the number of men off. Counts of 4, 5, 5, 5 give 0, 1,
  // 2 for the last three; once the limit is reached, safety play is switched off for this plan.
  dryTurns_ = off == lastOff_ ? dryTurns_ + 1 : 0;
  lastOff_ = off;
  AiSkill skill = Skill();
  if (dryTurns_ >= kDryTurnsBeforeBreak) skill.safety = false;
  planner_->Begin(std::move(men), m->Rules, 1, skill);  // offline the computer is the rules' side 1
  planning_ = true;
}

// True means there is nothing left to wait for, whether or not a shot was found.
bool AiStriker::AdvancePlan() {
  if (!planning_) return true;
  if (!planner_->Advance(PlannedShotsPerStep)) return false;
  planning_ = false;
  TurnRecord r;
  r.simulated = planner_->simulated();
  r.cpuSeconds = planner_->cpuSeconds();
  r.longestSlice = planner_->longestSlice();
  r.directPot = planner_->directPotSeen();
  // The search takes several steps, so the chosen man is looked up again. If he is missing,
  // Planned stays false, but the turn is still recorded.
  if (const PlannedShot* p = planner_->chosen(); p && sm() && sm()->PieceAt(p->shot.piece)) {
    Planned = true;
    Plan = *p;
    r.planned = true;
    r.kind = p->shot.kind;
    r.keeps = p->keeps;
  }
  Turns.push_back(r);
  return true;
}

std::string AiStriker::ThinkingFigures(const std::vector<TurnRecord>& turns) {
  std::vector<double> shots, ms, slice;
  for (const TurnRecord& t : turns) {
    shots.push_back(t.simulated);
    ms.push_back(t.cpuSeconds * 1000);
    slice.push_back(t.longestSlice * 1000);
  }
  // Gives the median and the maximum. The list is taken by value because it is sorted; for an even
  // count the upper middle is used, so 1, 2, 3, 9 gives 3 and 9.
  auto mm = [](std::vector<double> v, const char* f) {
    if (v.empty()) return std::string("0/0");
    std::sort(v.begin(), v.end());
    char b[64];
    std::snprintf(b, sizeof b, f, v[v.size() / 2], v.back());
    return std::string(b);
  };
  return "thinking turns " + std::to_string(turns.size()) + " shots " + mm(shots, "%.0f/%.0f") + " ms " +
         mm(ms, "%.2f/%.2f") + " slice_ms " + mm(slice, "%.2f/%.2f");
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
  // Ten times the pull's length, held within the circle's limits; the circle then moves a quarter
  // of the way there per call, which smooths it.
  Scale = Clamp(10 * Distance(P.xy(), p.xy()), circleScaleMin, circleScaleMax);
  if (PowerCircle) {
    Vec3 s = PowerCircle->transform().localScale();
    PowerCircle->transform().SetLocalScale(Vec3::Lerp(s, {Scale, Scale, Scale}, 0.25f));
  }
  ForceAtPos = P - p;
  ForceAtPos.z = p.z;
  for (size_t i = 0; i < TrajectoryDots.size(); ++i) {
    // Dots lie at even steps along the pull: dot 0 on the striker, dot 10 at 0.3 × 0.75 = 0.225 of
    // it.
    const float t = 0.03f * static_cast<float>(i);
    if (TrajectoryDots[i])
      TrajectoryDots[i]->transform().SetPosition(p + Vec3{0.75f * ForceAtPos.x, 0.75f * ForceAtPos.y, p.z} * t);
  }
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

bool AiStriker::SpotClear() {
  const PlayerStriker* p = Partner();
  // With no partner there is no Feel to ask, and the spot counts as clear.
  return !p || p->Feel.SpotClear(world(), transform().position().xy(), Rim());
}

void AiStriker::OnPointerDown(const PointerEvent& e) {
  if (!TwoPlayerMode() || !IsStill() || ShotTaken || (sm() && sm()->Decided())) return;
  Press(e.worldPosition);
  // Clears the last force, so a release without a drag cannot reuse it.
  CForce = 0;
}

void AiStriker::BeginAim() {
  if (SpawnManager* m = sm()) m->TurnActive = true;
  if (col) col->SetTrigger(false);
  PowerToMinimum(true);
}

// Moves only the slider; FixedUpdate then glides the striker to its value.
void AiStriker::SlideTo(float x) {
  if (Slider* s = PlacementSlider()) s->SetValue(x);
}

void AiStriker::OnPointerDrag(const PointerEvent& e) {
  const PlayerStriker* partner = Partner();
  if (!held() || !TwoPlayerMode() || !IsStill() || ShotTaken || !partner || (sm() && sm()->Decided())) return;
  // Only an aiming gesture goes on to set the force and draw the guide; a slide ends here.
  if (Drag(e.worldPosition, partner->Feel) != FingerAim::Gesture::Aim) return;
  CForce = partner->ForceFor(ForceAtPos.xy().Magnitude());
  const Vec3 p = transform().position();
  // Uses the position between physics steps that is drawn, so the guide starts where the striker
  // is seen.
  const Vec2 at = Rigid && Rigid->isActiveAndEnabled() ? Rigid->InterpolatedPosition(world().time().renderAlpha) : p.xy();
  partner->Feel.Place(world(), {GuideDots.empty() ? &TrajectoryDots : &GuideDots, GhostStriker, &StruckDots}, at, p.z, ForceAtPos.xy(), Rim());
}

void AiStriker::OnPointerUp(const PointerEvent&) {
  const PlayerStriker* partner = Partner();
  if (!TwoPlayerMode() || !IsStill() || ShotTaken || (sm() && sm()->Decided())) return;
  if (!Release()) return;
  SpawnManager* m = sm();
  if (m) m->TurnActive = false;
  PowerToMinimum(true);
  // The guide goes with the release: the dots under the striker, the ghost and the man's way out.
  if (partner) partner->Feel.Place(world(), {GuideDots.empty() ? &TrajectoryDots : &GuideDots, GhostStriker, &StruckDots}, transform().position().xy(),
                                   transform().position().z, {}, Rim());
  DotsOnStriker();
  // Out of the dead zone only: a tap, or a pull brought back to the striker, shoots nothing.
  if (partner && partner->PowerFor(ForceAtPos.xy().Magnitude()) >= 0 && SpotClear()) {
    // Must come before ForceAtPos is cleared below, since Shoot reads its direction from there.
    Shoot();
    if (m) m->CheckIt();
  }
  ForceAtPos = {};
}

void AiStriker::Shoot() { Strike(ForceAtPos.xy(), CForce); }

void AiStriker::Fouled(SpawnManager& m) { m.StrikerFell(1); }

}  // namespace carrom
