// The local player's striker: placement along the baseline from the play screen's slider,
// aiming and power by dragging away from it, the shot, rolling out, sounds, its own fall
// into a hole, and the reset.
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
class Laser;
class Slider;

class PlayerStriker : public Component {
 public:
  static constexpr float kScale = 0.039f;
  // Below this drag length (world units) a release has no direction: a tap, not a shot.
  static constexpr float kMinDragLength = 0.05f;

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
  // Development overlay (F3): traces the aimed path while the player aims.
  Laser* laser = nullptr;

  // The feel of the controls (configured). A press within GrabRadius of the centre takes the
  // striker unless a control lies nearer. The pull is the pointer's distance from where it
  // pressed: under DeadZone a release shoots nothing (and the aim is too coarse to use); power
  // rises from the softest shot there to full power at FullPowerShare of the visible height,
  // along the PowerCurve exponent (above 1: finer control of the soft shots).
  float GrabRadius = 0.5f;
  float DeadZone = 0.9f;
  float FullPowerShare = 0.3f;
  float PowerCurve = 1.6f;
  // The aim guide: its length beyond the rim, from the softest shot to full power, and the
  // layers it bounces off (the cushions).
  float GuideMin = 0.9f, GuideMax = 3.6f;
  uint32_t CushionMask = 0;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void Update() override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnCollisionEnter2D(const Collision2D& c) override;
  void OnTriggerEnter2D(Entity& other) override;

  void SetInitialProperties();
  void AssignBothStrikers();
  void ColliderON();
  void Shoot(Vec2 dir, float forceMagnitude);
  void ResetStriker();
  void PlayMoveSound();
  void PlayDragSound(float distance);
  void AudioPlayOfCollision(const std::vector<AudioClip>& Clips, AudioSource* Source);

  bool aiming() const { return aiming_; }
  // Power from 0 (the softest shot) to 1 for a pull of this length; negative inside the dead zone.
  float PowerFor(float pull) const;
  float FullPowerPull() const;  // world units
  // The impulse a release with this pull gives; 0 inside the dead zone.
  float ForceFor(float pull) const;
  // The shortest pull that gives this impulse (clamped to the striker's range).
  float PullFor(float force) const;
  // The press at a screen point this striker takes ahead of the widgets, or null.
  Entity* Reach(Vec2 screen);
  // Where the aim guide's bounce off a cushion lies, when it shows one.
  bool guideBounces() const { return guideBounces_; }
  Vec2 guideBounce() const { return guideBounce_; }

 private:
  bool Online() const;
  // The networked view's "mine": every striker on this device is its own until online play
  // brings networked copies of the other player's.
  bool IsMine() const { return true; }
  bool Moving() const;
  Slider* PlacementSlider() const;
  Task SinkIntoHole(Transform* hole);
  void PlaceGuide();
  bool aiming_ = false;
  bool guideBounces_ = false;
  Vec2 guideBounce_;
};

}  // namespace carrom
