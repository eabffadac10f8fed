// The other side's striker: the computer's, run by the state machine of ai/state.h, or the
// second person's in a local two-player match, played by touch like the player's striker.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "ai/shot_planner.h"
#include "ai/state.h"
#include "match/hole_watch.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/types.h"
#include "strikers/finger_aim.h"

namespace carrom {

class SpawnManager;
class Piece;
class Slider;
class PlayerStriker;

class AiStriker : public Component {
 public:
  static constexpr float kScale = 0.039f;
  static constexpr float kManualUpdateSeconds = 0.07f;
  static constexpr float kBaselineHalf = 2.7f;  // the striker's x stays within +-this

  Rigidbody2D* Rigid = nullptr;
  CircleCollider2D* col = nullptr;
  DifficultyLevel CurrentDifficulty = DifficultyLevel::Easy;
  AudioSource* SoundPlay = nullptr;
  AudioSource* StrikerMoveSound = nullptr;
  AudioSource* DragWhileTurn = nullptr;
  std::vector<AudioClip> CollideWallClips, CollidePuckClips, ShootStrikerSound, PlaceOnBoard;
  TypeOfTeam TeamColor = TypeOfTeam::White;
  Entity* PowerCircle = nullptr;
  float circleScaleMin = 1, circleScaleMax = 3;
  float Scale = 1;  // the power scale (not the state)
  float MinForce = 1;
  std::vector<Entity*> TrajectoryDots;
  Vec2 StrikerInitialPosition;
  Piece* BestPiece = nullptr;
  Vec3 DirectionTarget, ForceAtPos;
  std::unique_ptr<State> currentState;
  Piece* LastScoredMine = nullptr;
  bool QueenScored = false;
  int EnemyCurrentIndex = 0;
  bool ShotTaken = false;
  Vec3 StartPos, CurrentPos;
  float CForce = 0;
  // Two-player mode: shown over the striker while it stands on a man; the aim guide's ghost
  // striker and the struck man's way.
  Entity* BlockedMark = nullptr;
  Entity* GhostStriker = nullptr;
  std::vector<Entity*> GuideDots, StruckDots;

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
  };
  std::vector<TurnRecord> Turns;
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
  void OnCollisionEnter2D(const Collision2D& c) override;
  void OnTriggerEnter2D(Entity& other) override;
  void OnTriggerExit2D(Entity& other) override;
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
  void PlayMoveSound();
  void PlayDragSound(float distance);
  // The second person's shot (two-player mode).
  void Shoot();
  // The press at a screen point the second person's striker takes ahead of the widgets, or null.
  Entity* Reach(Vec2 screen);

  // Helpers the states share.
  void DotsOnStriker();
  void PowerToMinimum(bool allAxes);
  SpawnManager* sm() const;
  Slider* PlacementSlider() const;  // the play screen's second slider, or null
  bool TwoPlayerMode() const;
  bool FreeStyleRules() const;

 private:
  bool IsStill() const;
  const PlayerStriker* Partner() const;  // the player's striker, whose feel this one shares
  void RetireStates() { retired_.clear(); }
  void FallInto(Entity& hole);
  bool SpotClear() const;
  HoleWatch hole_;
  bool falling_ = false;  // on its way down a hole: it falls once
  // The second person's gesture: placing or aiming, decided as for the player's striker.
  FingerAim::Gesture gesture_ = FingerAim::Gesture::Undecided;
  bool held_ = false;
  float placeFrom_ = 0;
  std::vector<std::unique_ptr<State>> retired_;
  std::unique_ptr<ShotPlanner> planner_;
  bool planning_ = false;
  // Turns in a row that changed nothing in the counts: a safe game that goes nowhere is broken open.
  int dryTurns_ = 0;
  int lastOff_ = -1;  // a state replaced while one of its hooks runs
};

}  // namespace carrom
