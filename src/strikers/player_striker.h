// The local player's striker: driven by the player's finger, placed along the baseline from the
// play screen's slider, and online mirrored on the other devices by remote calls.
#pragma once
#include "strikers/striker.h"

namespace carrom {

class SpawnManager;
class MatchHost;
class OnlineMatchLink;
class Laser;
class NetworkedView;
struct StrikerProperties;

class PlayerStriker : public Striker {
 public:
  // Below this drag length (world units) a release has no direction: a tap, not a shot.
  static constexpr float kMinDragLength = 0.05f;

  OnlineMatchLink* hahaOGM = nullptr;
  NetworkedView* phView = nullptr;  // online: the striker's networked view
  SpawnManager* sm = nullptr;
  MatchHost* UI = nullptr;
  Vec3 StrikerInitialPosition;
  Entity* powerCircle = nullptr;
  float CurrentForce = 0;
  Entity* TrajectParent = nullptr;
  int Counts = 0;
  int CounterToCall = 0;
  // Development overlay (F3): traces the aimed path while the player aims.
  Laser* laser = nullptr;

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

  void SetInitialProperties();
  void AssignBothStrikers();
  void ColliderON();
  void Shoot(Vec2 dir, float forceMagnitude);
  void ResetStriker();

  bool aiming() const { return aiming_; }
  bool SpotClear() override;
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

 protected:
  SpawnManager* Match() override;
  Slider* PlacementSlider() const override;
  Entity* PowerDisplay() const override { return powerCircle; }
  float ShotForce() const override { return CurrentForce; }
  void Fouled(SpawnManager& match) override;
  HoleSink SinkStyle() const override { return {.speed = 150, .snapToCentre = true}; }
  void Sunk() override;
  void BeginAim() override;
  void SlideTo(float x) override;  // along the baseline, through the placement slider

 private:
  bool Online() const;
  // The networked view's "mine"; a striker without a view is this device's own.
  bool IsMine() const;
  // Online: runs `method` here and on the other copies; offline only here.
  void CallOnAll(const char* method, Vec2 dir = {}, float force = 0);
  void PlaceGuide();
  bool TakesInput() const;
  bool aiming_ = false;
  FingerAim::Guide guide_;
};

}  // namespace carrom
