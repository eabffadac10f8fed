// What both strikers are, whoever drives them: the body on the board, its sounds, the shot's
// impulse, the watch for a hole, the fall and the sink, the reset, and the finger's gesture
// (placing or aiming). The player's striker and the computer's add only who drives them.
#pragma once
#include <vector>

#include "match/hole_sink.h"
#include "match/hole_watch.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/types.h"
#include "strikers/finger_aim.h"

namespace carrom {

class SpawnManager;
class Piece;
class Slider;

class Striker : public Component {
 public:
  static constexpr float kScale = 0.039f;
  static constexpr float kBaselineHalf = 2.7f;  // the striker's x stays within +-this

  Rigidbody2D* Rigid = nullptr;
  CircleCollider2D* col = nullptr;
  AudioSource* SoundPlay = nullptr;
  AudioSource* StrikerMoveSound = nullptr;
  AudioSource* DragWhileTurn = nullptr;
  std::vector<AudioClip> CollideWallClips, CollidePuckClips, ShootStrikerSound, PlaceOnBoard;
  TypeOfTeam TeamColor = TypeOfTeam::Black;
  float circleScaleMin = 1, circleScaleMax = 3;
  float Scale = 1;  // the power display's scale
  float MinForce = 1;
  std::vector<Entity*> TrajectoryDots;
  Vec3 StartPos, CurrentPos, ForceAtPos;
  bool ShotTaken = false;
  // The aim guide's ghost striker at the first man it meets, and that man's way.
  Entity* GhostStriker = nullptr;
  std::vector<Entity*> StruckDots;
  // Shown over the striker while it stands on a man, where it cannot be shot from.
  Entity* BlockedMark = nullptr;
  Piece* LastScoredMine = nullptr;
  bool QueenScored = false;

  void OnCollisionEnter2D(const Collision2D& c) final;
  void OnTriggerEnter2D(Entity& other) final;
  void OnTriggerExit2D(Entity& other) final;

  // The rolling sound, by the speed against the shot's impulse.
  void PlayMoveSound();
  // The sliding sound while it glides `distance` to its place on the baseline.
  void PlayDragSound(float distance);
  // A finger holds the striker (placing it, aiming it, or not yet either).
  bool held() const { return held_; }
  // On its way down a hole: it falls once, and nothing steers it meanwhile.
  bool falling() const { return falling_; }
  // Whether it stands clear of every man where it is now.
  virtual bool SpotClear() = 0;

 protected:
  virtual SpawnManager* Match() = 0;
  virtual Slider* PlacementSlider() const = 0;
  virtual Entity* PowerDisplay() const = 0;
  virtual float ShotForce() const = 0;  // the impulse of the pending or last shot
  // The fall's consequence for the match, and how it sinks and ends at the bottom.
  virtual void Fouled(SpawnManager& match) = 0;
  virtual HoleSink SinkStyle() const = 0;
  virtual void Sunk();

  // Called first every physics step: true on the step it falls into a hole.
  bool WatchHoles();
  // The shot: an impulse of `force` against the pull `drag`.
  void Strike(Vec2 drag, float force);
  // Back to `at` at rest, full size, a trigger again, with the placing sound.
  void ResetBody(Vec3 at);
  // Placement: a step of `share` of the way to `target`, with the sliding sound.
  void GlideTo(Vec3 target, float share);
  // Rolling out: the drag grows by `rate` a second, so it brakes harder the longer it rolls.
  void RollOut(float rate);
  // The blocked mark, and the striker see-through under it so the man shows.
  void ShowBlocked(bool blocked);
  bool Moving() const { return Rigid && Rigid->velocity().SqrMagnitude() >= 1e-10f; }
  float Rim() const { return col ? col->worldRadius() : kScale * 5; }

  // The finger's gesture, decided by `feel` on the first stretch of movement.
  void Press(Vec2 at);
  // A drag to `at`: decides the gesture, slides the striker (SlideTo) or, aiming, sets
  // ForceAtPos, Scale and the power display. Returns the gesture.
  FingerAim::Gesture Drag(Vec2 at, const FingerAim& feel);
  // The release: true when it ends an aim; otherwise the pull is forgotten.
  bool Release();
  void LetGo();  // the finger's hold and gesture forgotten
  virtual void BeginAim() = 0;
  virtual void SlideTo(float x) = 0;

 private:
  void FallInto(Entity& hole);
  HoleWatch hole_;
  bool falling_ = false;
  bool held_ = false;
  FingerAim::Gesture gesture_ = FingerAim::Gesture::Undecided;
  float placeFrom_ = 0;  // the striker's x when the finger pressed
};

}  // namespace carrom
