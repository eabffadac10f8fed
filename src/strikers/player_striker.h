// The local player's striker: the fields and resets the match set-up and rules rely on.
// Placement, aiming and the shot arrive with the striker controls.
#pragma once
#include <vector>

#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/types.h"

namespace carrom {

class SpawnManager;
class UIM;
class Piece;
class OnlineMatchLink;

class PlayerStriker : public Component {
 public:
  static constexpr float kScale = 0.039f;

  Rigidbody2D* Rigid = nullptr;
  CircleCollider2D* col = nullptr;
  AudioSource* SoundPlay = nullptr;
  AudioSource* StrikerMoveSound = nullptr;
  std::vector<AudioClip> CollideWallClips, CollidePuckClips, ShootStrikerSound, PlaceOnBoard;
  AudioSource* DragWhileTurn = nullptr;
  OnlineMatchLink* hahaOGM = nullptr;
  SpawnManager* sm = nullptr;
  UIM* UI = nullptr;
  TypeOfTeam TeamColor = TypeOfTeam::Black;
  Vec3 StrikerInitialPosition;
  Vec3 StartPos, CurrentPos, ForceAtPos;
  bool ShotTaken = false;
  Entity* powerCircle = nullptr;
  float circleScaleMin = 1, circleScaleMax = 3;
  float Scale = 1;
  float MinForce = 1;
  float CurrentForce = 0;
  std::vector<Entity*> TrajectoryDots;
  Entity* TrajectParent = nullptr;
  Piece* LastScoredMine = nullptr;
  bool QueenScored = false;
  int Counts = 0;
  int CounterToCall = 0;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter2D(Entity& other) override;

  void SetInitialProperties();
  void ResetStriker();
  void AudioPlayOfCollision(const std::vector<AudioClip>& Clips, AudioSource* Source);

 private:
  Task SinkIntoHole(Transform* hole);
};

}  // namespace carrom
