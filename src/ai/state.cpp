#include "ai/state.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ai/ai_striker.h"
#include "ai/finder_script.h"
#include "match/game_board.h"
#include "match/hole_sink.h"
#include "match/match_host.h"
#include "match/piece.h"
#include "match/spawn_manager.h"
#include "platform/world.h"

namespace carrom {

namespace {
float StepTime(const AiStriker* ai) { return ai->world().time().fixedDeltaTime; }
Random& Rng(const AiStriker* ai) { return ai->world().random(); }
constexpr float kPlannedDotsReach = 4.5f;  // board units the dots of a full-power planned shot reach
void GlideTowards(AiStriker* ai, Vec3 target, float maxDelta) {
  ai->transform().SetPosition(Vec3::MoveTowards(ai->transform().position(), target, maxDelta));
}
}  // namespace

// ----- Start -----

void Start::OnStateEnter() {
  WaitTimer = static_cast<float>(Rng(Ai).Range(1, 3));
  const Vec3 p = Ai->transform().position();
  RandomPos = {Rng(Ai).Range(-26.0f, 27.0f) / 10, p.y, p.z};
  timer = 0;
  Ai->DotsOnStriker();
  Ai->PowerToMinimum(false);
  // It thinks while it glides; the shot follows after about two seconds of moving and aiming.
  Ai->BeginPlan(WaitTimer + 2.5f);
}

void Start::Tick() {
  const float dt = StepTime(Ai);
  timer += dt;
  Ai->AdvancePlan();
  GlideTowards(Ai, RandomPos, dt * WaitTimer);
  if (timer >= WaitTimer) Ai->SetState(std::make_unique<Find>(Ai));
}

// ----- Find -----

void Find::OnStateEnter() {
  Ai->BestPiece = nullptr;
  CurrentIndex = Ai->EnemyCurrentIndex;
  Ai->DirectionTarget = {};
  FindC = nullptr;
  if (!Ai->Thinking()) Ai->Planned ? TakePlan() : FindIt();
}

void Find::TakePlan() {
  SpawnManager* sm = Ai->sm();
  Ai->BestPiece = sm ? sm->PieceAt(Ai->Plan.shot.piece) : nullptr;
}

void Find::Tick() {
  if (Ai->Thinking()) {
    if (!Ai->AdvancePlan()) return;
    Ai->Planned ? TakePlan() : FindIt();
  }
  // Without a target the state waits; the turn timer ends the turn (TurnActive is still false).
  if (Ai->BestPiece) Ai->SetState(std::make_unique<Move>(Ai));
}

void Find::FindIt() {
  SpawnManager* sm = Ai->sm();
  GameBoard* board = sm ? sm->GameBoardC : nullptr;
  if (!board) return;
  for (;;) {
    board->FindInThisArea(static_cast<PriorityFinder>(CurrentIndex), FindC);
    if (FindC) break;
    if (CurrentIndex >= static_cast<int>(board->Areas.size())) return;
    ++CurrentIndex;
    Ai->EnemyCurrentIndex = CurrentIndex;
  }
  MatchHost* host = MatchHost::Of(Ai->world());
  const GameMode mode = host ? host->Mode() : GameMode::Carrom;
  for (Collider2D* c : FindC->Found())
    if (mode == GameMode::FreeStyle || FinderScript::IsTarget(FinderScript::PieceOf(c), mode, TypeOfTeam::White))
      KDT.Add(c);
  Ai->BestPiece = FindClosest();
}

// Nearest means nearest to the region's own position, not to the striker.
Piece* Find::FindClosest() {
  KDT.UpdatePositions();
  Collider2D* c = KDT.FindClosest(FindC->transform().position());
  return FinderScript::PieceOf(c);
}

// ----- Move -----

void Move::OnStateEnter() {
  if (SpawnManager* sm = Ai->sm()) sm->TurnActive = true;
  if (Ai->col) Ai->col->SetTrigger(true);
  movetime = static_cast<float>(Rng(Ai).Range(1, 4));
  const Vec3 p = Ai->transform().position();
  const float x = Ai->Planned ? Ai->Plan.shot.x : Ai->BestPiece ? Ai->BestPiece->transform().position().x : p.x;
  TargetPos = {Clamp(x, -AiStriker::kBaselineHalf, AiStriker::kBaselineHalf), p.y, p.z};
  Ai->DotsOnStriker();
  Ai->PowerToMinimum(false);
}

void Move::Tick() {
  GlideTowards(Ai, TargetPos, StepTime(Ai) * movetime);
  const float d = Distance(Ai->transform().position(), TargetPos);
  Ai->PlayDragSound(d);
  // A planned shot is aimed from its spot exactly: a tenth off would spoil the cut.
  if (d < (Ai->Planned ? 1e-4f : 0.1f)) {
    if (Ai->DragWhileTurn) Ai->DragWhileTurn->Stop();
    Ai->SetState(std::make_unique<carrom::Scale>(Ai));
  }
}

void Move::OnStateExit() {
  if (Ai->col) Ai->col->SetTrigger(false);
  Ai->DotsOnStriker();
  Ai->PowerToMinimum(false);
}

// ----- Scale -----

void Scale::OnStateEnter() {
  ShouldGoforShot = false;
  switch (Ai->CurrentDifficulty) {
    case DifficultyLevel::Hard: distanceval = 30; break;
    case DifficultyLevel::Medium: distanceval = static_cast<float>(Rng(Ai).Range(29, 31)); break;
    case DifficultyLevel::Easy: distanceval = static_cast<float>(Rng(Ai).Range(28, 32)); break;
  }
  WaitTimer = static_cast<float>(Rng(Ai).Range(1, 2));
  if (Ai->Planned) {
    // The level's hand: the line it chose, off by its aim error, at its power give or take.
    const AiSkill& skill = Ai->Skill();
    const float off = Gaussian(Rng(Ai)) * skill.aimSigma / 57.29578f;
    const Vec2 d = Ai->Plan.shot.dir;
    const float c = std::cos(off), s = std::sin(off);
    Ai->DirectionTarget = {d.x * c - d.y * s, d.x * s + d.y * c, 0};
    const float power = Ai->Plan.power * (1 + skill.powerError * Gaussian(Rng(Ai)));
    distanceval = Clamp(power * Ai->circleScaleMax, Ai->circleScaleMin, Ai->circleScaleMax) / 10;
  } else if (Ai->BestPiece) {
    Ai->DirectionTarget = Ai->GetDirection(Ai->BestPiece->transform().position());
    // Without a plan the level's hand still shakes.
    if (Ai->PlannerTable.ready()) {
      const float off = Gaussian(Rng(Ai)) * Ai->Skill().aimSigma / 57.29578f;
      const Vec3 d = Ai->DirectionTarget;
      const float c = std::cos(off), s = std::sin(off);
      Ai->DirectionTarget = {d.x * c - d.y * s, d.x * s + d.y * c, 0};
    }
  }
  Rot = std::atan2(Ai->DirectionTarget.y, Ai->DirectionTarget.x) * 57.29578f;
  Ai->transform().SetRotationZ(Rot);
  CDir = Ai->transform().position();
}

void Scale::ManualUpdate() {
  if (Ai->Planned) {
    // The power point walks out to the planned power in tenths and stops there; the circle
    // keeps growing to it, and the dots lay out the line of the shot, longer the harder it is.
    const float left = distanceval - Distance(Ai->transform().position(), CDir);
    if (left > 1e-4f) CDir = CDir + Ai->DirectionTarget * std::min(distanceval / 10, left);
    else ShouldGoforShot = true;
    Ai->ScaledUpdate(CDir);
    const Vec3 p = Ai->transform().position();
    const float reach = kPlannedDotsReach * Distance(p, CDir) / (Ai->circleScaleMax / 10);
    const size_t n = Ai->TrajectoryDots.size();
    for (size_t i = 0; i < n; ++i)
      if (Entity* d = Ai->TrajectoryDots[i])
        d->transform().SetPosition(p + Ai->DirectionTarget * (reach * static_cast<float>(i + 1) / static_cast<float>(n)));
    return;
  }
  // The slack keeps rounding in the summed unit steps from adding an extra step: the point
  // walks exactly distanceval units.
  if (Distance(Ai->transform().position(), CDir) < distanceval - 1e-3f) {
    CDir = CDir + Ai->DirectionTarget;
    Ai->ScaledUpdate(CDir);
  } else {
    ShouldGoforShot = true;
  }
}

void Scale::Tick() {
  if (!ShouldGoforShot) return;
  timer += StepTime(Ai);
  if (timer < WaitTimer) return;
  if (Ai->Planned) {
    Ai->transform().SetRotationZ(Rot);
    Ai->SetState(std::make_unique<carrom::Shoot>(Ai));
    return;
  }
  // The sprite turns away by the difficulty's error; the shot still follows DirectionTarget.
  int k = 0;
  switch (Ai->CurrentDifficulty) {
    case DifficultyLevel::Medium: k = Rng(Ai).Range(-7, 7); break;
    case DifficultyLevel::Easy: k = Rng(Ai).Range(-15, 15); break;
    default: break;
  }
  if (Ai->CurrentDifficulty == DifficultyLevel::Hard) Ai->transform().SetRotationZ(Rot);
  else if (Ai->CurrentDifficulty == DifficultyLevel::Medium || Ai->CurrentDifficulty == DifficultyLevel::Easy)
    Ai->transform().SetRotationZ(Ai->transform().rotationZ() - static_cast<float>(k));
  Ai->SetState(std::make_unique<carrom::Shoot>(Ai));
}

void Scale::OnStateExit() {
  if (Ai->col) Ai->col->SetTrigger(false);
}

// ----- Shoot -----

void Shoot::OnStateEnter() {
  Ai->PowerToMinimum(true);
  Ai->DotsOnStriker();
  Vec2 d = Ai->DirectionTarget.xy();
  // A zero direction stays zero, since normalizing it would divide by zero; the shot then gets no
  // impulse.
  d = d.Magnitude() > 0 ? d.Normalized() : Vec2{};
  PlayOneOf(Ai->SoundPlay, Ai->ShootStrikerSound, Ai->world().random());
  if (Ai->Rigid) Ai->Rigid->AddForce(d * Ai->CurrentForce(), ForceMode2D::Impulse);
  if (SpawnManager* sm = Ai->sm()) {
    sm->TurnActive = false;
    sm->TurnActive = true;
    sm->StartTask(sm->CallCheck());
  }
}

void Shoot::Tick() {
  Ai->PlayMoveSound();
  // Drag grows by 1 per second on top of its starting value, so the striker is braked more
  // strongly the longer it rolls.
  if (Ai->Rigid) Ai->Rigid->SetDrag(Ai->Rigid->drag() + StepTime(Ai) * 1);
}

}  // namespace carrom
