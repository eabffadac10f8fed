// The local player's striker: placement along the baseline from the play screen's slider,
// aiming and power by dragging away from it, the shot, rolling out, sounds, its own fall
// into a hole, and the reset.
#pragma once
#include <vector>

#include "match/hole_watch.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/types.h"
#include "strikers/finger_aim.h"

namespace carrom {

class SpawnManager;
class MatchHost;
class Piece;
class OnlineMatchLink;
class Laser;
class Slider;
class NetworkedView;
struct StrikerProperties;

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
  NetworkedView* phView = nullptr;  // online: the striker's networked view
  SpawnManager* sm = nullptr;
  MatchHost* UI = nullptr;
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
  // The aim guide's ghost striker at the first man it meets, and that man's way.
  Entity* GhostStriker = nullptr;
  std::vector<Entity*> StruckDots;
  Piece* LastScoredMine = nullptr;
  bool QueenScored = false;
  int Counts = 0;
  int CounterToCall = 0;
  // Development overlay (F3): traces the aimed path while the player aims.
  Laser* laser = nullptr;
  // Shown over the striker while it stands on a man, where it cannot be shot from.
  Entity* BlockedMark = nullptr;

  // How it answers a finger (configured): grab reach, dead zone, power curve, aim guide.
  FingerAim Feel;
  // From the striker's store ratings in a match against the computer (else 1 and 0).
  float PowerScale = 1;          // times the full-power impulse
  float ExtraTurnSeconds = 0;    // on top of the player's turn
  void TakeRatings(const StrikerProperties& striker);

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
  void OnTriggerExit2D(Entity& other) override;

  void SetInitialProperties();
  void AssignBothStrikers();
  void ColliderON();
  void Shoot(Vec2 dir, float forceMagnitude);
  void ResetStriker();
  void PlayMoveSound();
  void PlayDragSound(float distance);

  bool aiming() const { return aiming_; }
  // A finger holds the striker (placing it, aiming it, or not yet either).
  bool held() const { return held_; }
  // Whether it stands clear of every man where it is now.
  bool SpotClear();
  // Power from 0 (the softest shot) to 1 for a pull of this length; negative inside the dead zone.
  float PowerFor(float pull) const { return Feel.PowerFor(world(), pull); }
  float FullPowerPull() const { return Feel.FullPowerPull(world()); }
  // The impulse a release with this pull gives; 0 inside the dead zone.
  float ForceFor(float pull) const;
  // The shortest pull that gives this impulse (clamped to the striker's range).
  float PullFor(float force) const;
  // The press at a screen point this striker takes ahead of the widgets, or null.
  Entity* Reach(Vec2 screen);
  // The aim guide as last laid: its bounce off a cushion, and the first man it meets.
  const FingerAim::Guide& guide() const { return guide_; }

 private:
  bool Online() const;
  // The networked view's "mine"; a striker without a view is this device's own.
  bool IsMine() const;
  // Online: runs `method` here and on the other copies; offline only here.
  void CallOnAll(const char* method, Vec2 dir = {}, float force = 0);
  bool Moving() const;
  Slider* PlacementSlider() const;
  void Sunk();  // at the bottom of a hole
  void FallInto(Entity& hole);
  void PlaceGuide();
  bool TakesInput() const;
  void BeginAim();
  void SlideTo(float x);  // along the baseline, through the placement slider
  bool aiming_ = false;
  bool held_ = false;
  FingerAim::Gesture gesture_ = FingerAim::Gesture::Undecided;
  float placeFrom_ = 0;  // the striker's x when the finger pressed
  HoleWatch hole_;
  FingerAim::Guide guide_;
};

}  // namespace carrom
