// A carrom man or the queen: rolling drag, sounds, and what happens in a hole.
#pragma once
#include <vector>

#include "match/hole_watch.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/types.h"

namespace carrom {

class Piece : public Component {
 public:
  static constexpr float kScale = 0.035f;
  static constexpr float kDragGrowth = 1.4f;  // per second of movement since the first hit

  Rigidbody2D* _rigidbody = nullptr;
  SpriteRenderer* MyRender = nullptr;
  CircleCollider2D* MyCollider = nullptr;
  std::vector<AudioClip> PucktoPuck;
  std::vector<AudioClip> PuckToWalls;
  std::vector<AudioClip> PuckToHoles;
  AudioSource* HitSounds = nullptr;
  AudioSource* MoveSoundPiece = nullptr;
  bool gotHit = false;
  TypeOfTeam color = TypeOfTeam::Black;
  // Who pocketed it (0 the player's side, 1 the other side, -1 nobody) and when (the match
  // manager's running pocket number): the record the fouls and the points are checked against.
  int PocketedBy = -1;
  int PocketOrder = 0;

  bool IsQueen() const;  // the entity's name contains "Queen"
  // In a hole: sinking, or gone from the board.
  bool Pocketed() const;
  bool Sinking() const { return sinking_; }
  // Back on the board at `at`, at rest: ends a sinking still under way and clears the record.
  void ReturnTo(Vec2 at);

  // Set where another device's board has it: it did not roll there, so the hole watch's path
  // starts again at its new place.
  void Placed() { hole_.Step(transform().position().xy()); }

  void Reset();
  void PlayMoveSound();
  void AudioPlayOfCollision(const std::vector<AudioClip>& Clips);
  void SetGroupCollide(bool Status);
  void Fallen();  // at the bottom of the hole: out of play
  // Lying over a hole at rest: it drops into the nearest one, as if it had rolled in.
  void DropIntoNearestHole();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void OnCollisionEnter2D(const Collision2D& c) override;
  void OnTriggerEnter2D(Entity& other) override;
  void OnTriggerExit2D(Entity& other) override;

 private:
  void Fall(Entity& hole);
  HoleWatch hole_;
  bool sinking_ = false;
};

}  // namespace carrom
