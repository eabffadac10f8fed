// The other side's striker: the computer's, run by the state machine of ai/state.h, or the
// second person's in a local two-player match, played by touch like the player's striker.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ai/shot_planner.h"
#include "ai/state.h"
#include "strikers/striker.h"

namespace carrom {

class PlayerStriker;

class AiStriker : public Striker {
 public:
  static constexpr float kManualUpdateSeconds = 0.07f;

  AiStriker() { TeamColor = TypeOfTeam::White; }

  DifficultyLevel CurrentDifficulty = DifficultyLevel::Easy;
  Entity* PowerCircle = nullptr;
  Vec2 StrikerInitialPosition;
  Piece* BestPiece = nullptr;
  Vec3 DirectionTarget;
  std::unique_ptr<State> currentState;
  int EnemyCurrentIndex = 0;
  float CForce = 0;
  // Two-player mode: the aim guide's dots (the computer's own show its aim).
  std::vector<Entity*> GuideDots;

  // The shot planner: how its scratch table is built, the table's geometry, and the skill of
  // each difficulty level (Easy, Medium, Hard).
  TableSetup PlannerTable;
  TableGeometry PlannerGeometry;
  std::array<AiSkill, 3> Skills{};
  int PlannedShotsPerStep = 2;
  static constexpr int kDryTurnsBeforeBreak = 6;  // shots played out in the scratch table per physics step
  bool Planned = false;         // this turn's shot is the planner's
  PlannedShot Plan;
  // One line per turn it thought about, for the benchmarks.
  struct TurnRecord {
    int simulated = 0;
    double cpuSeconds = 0;
    bool directPot = false;  // a clear straight pot was on
    bool planned = false;
    ShotCandidate::Kind kind = ShotCandidate::Kind::Direct;
    bool keeps = false;  // the scratch table's outcome of the shot chosen kept the turn
    double longestSlice = 0;  // seconds of the longest single slice of the thinking
  };
  std::vector<TurnRecord> Turns;
  // "thinking turns N shots M/M ms M/M slice_ms M/M": per turn the shots played out and the
  // time spent, and the longest slice, as median/max.
  static std::string ThinkingFigures(const std::vector<TurnRecord>& turns);
  // The turn's thinking: begun on the board at rest, advanced a slice per physics step.
  // `secondsToShot`: how long until the shot, about, so that men still rolling out their drag
  // are judged as they will be then.
  void BeginPlan(float secondsToShot);
  bool AdvancePlan();  // true when it is over (or there is nothing to think about)
  bool Thinking() const { return planning_; }
  const AiSkill& Skill() const { return Skills[static_cast<size_t>(CurrentDifficulty)]; }

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

  void SetInitialProperties();
  // Exit the current state, rename the entity "AI - <state>", enter the new one.
  void SetState(std::unique_ptr<State> state);
  void CallManualUpdate();
  void Reset();
  Vec3 GetDirection(Vec3 destination) const;
  float CurrentForce() const { return Scale * MinForce / circleScaleMin; }
  // The power display, its force offset and the aiming dots for a power point P.
  void ScaledUpdate(Vec3 P);
  // The second person's shot (two-player mode).
  void Shoot();
  // The press at a screen point the second person's striker takes ahead of the widgets, or null.
  Entity* Reach(Vec2 screen);

  // Helpers the states share.
  void DotsOnStriker();
  void PowerToMinimum(bool allAxes);
  SpawnManager* sm() const;
  Slider* PlacementSlider() const override;  // the play screen's second slider, or null
  bool TwoPlayerMode() const;
  bool FreeStyleRules() const;
  bool SpotClear() override;

 protected:
  SpawnManager* Match() override { return sm(); }
  Entity* PowerDisplay() const override { return PowerCircle; }
  float ShotForce() const override { return CurrentForce(); }
  void Fouled(SpawnManager& match) override;
  HoleSink SinkStyle() const override { return {.speed = 75, .arriveWithin = 0.01f, .shrinkAway = true}; }
  void BeginAim() override;
  void SlideTo(float x) override;

 private:
  bool IsStill() const { return !Moving(); }
  const PlayerStriker* Partner() const;  // the player's striker, whose feel this one shares
  void RetireStates() { retired_.clear(); }
  std::vector<std::unique_ptr<State>> retired_;
  std::unique_ptr<ShotPlanner> planner_;
  bool planning_ = false;
  // Turns in a row that changed nothing in the counts: a safe game that goes nowhere is broken open.
  int dryTurns_ = 0;
  int lastOff_ = -1;  // a state replaced while one of its hooks runs
};

}  // namespace carrom
