// The other side's striker: the computer's, or the second person's in a local two-player
// match. Here are the fields and resets the set-up and rules use; the computer's state
// machine and the touch controls arrive with their own issue.
#pragma once
#include <vector>

#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/types.h"

namespace carrom {

class SpawnManager;
class Piece;

class AiStriker : public Component {
 public:
  static constexpr float kScale = 0.039f;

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
  float Scale = 1;
  float MinForce = 1;
  std::vector<Entity*> TrajectoryDots;
  Vec2 StrikerInitialPosition;
  Piece* BestPiece = nullptr;
  Vec3 DirectionTarget, ForceAtPos;
  Piece* LastScoredMine = nullptr;
  bool QueenScored = false;
  int EnemyCurrentIndex = 0;
  bool ShotTaken = false;
  Vec3 StartPos, CurrentPos;
  float CForce = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter2D(Entity& other) override;

  void SetInitialProperties();
  void Reset();
  void AudioPlayOfCollision(const std::vector<AudioClip>& Clips, AudioSource* Source);

 private:
  Task SinkIntoHole(Transform* hole);
};

}  // namespace carrom
