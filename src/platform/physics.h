// 2D rigid-body physics on Box2D. World units are metres; gravity is zero (top-down board).
//
// A body's pose is the truth for its entity's transform: physics writes the transform after
// each step, and setting the transform from game code teleports the body. Contacts are
// recorded during the step and delivered after it (the Box2D world is locked meanwhile).
// Delivery skips a receiver that is inactive or queued for destruction by then; an enter
// event is also skipped when the other side is. A trigger exit caused by switching a
// collider off (or destroying it) reaches the other side after the next step.
//
// Bodies and colliders take their settings as plain definitions with defaults, as Box2D's own
// do: e->AddComponent<Rigidbody2D>(BodyDef{.mass = 0.015f}). The Box2D objects behind them are
// reached only through platform/physics_internal.h, by the physics code and its tests.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/entity.h"
#include "platform/math.h"

class b2World;
class b2Body;
class b2Fixture;
class b2Shape;

namespace carrom {

constexpr uint32_t kAllLayers = 0xffffffffu;
constexpr int kIgnoreRaycastLayer = 2;  // colliders on this layer take no pointer events
inline constexpr uint32_t LayerBit(int layer) { return 1u << layer; }

enum class BodyType { Dynamic, Kinematic, Static };
enum class ForceMode2D { Force, Impulse };

struct Collision2D {
  Entity* other = nullptr;   // the entity hit; its tag says what it is
  Vec2 normal;               // unit contact normal, pointing from the other body towards this one
  Vec2 point;                // world contact point
  Vec2 relativeVelocity;     // this body's velocity minus the other's, at the start of the step
};

struct RaycastHit2D {
  Entity* entity = nullptr;
  Vec2 point;
  Vec2 normal;      // surface normal at the hit, facing the ray's origin
  float distance = 0;
  float fraction = 0;
  explicit operator bool() const { return entity != nullptr; }
};

struct ContactFilter2D {
  bool useLayerMask = false;
  uint32_t layerMask = kAllLayers;
  bool useTriggers = true;  // false: triggers are never reported
};

// A body's settings when it is added; each may change later through the component.
struct BodyDef {
  BodyType type = BodyType::Dynamic;
  float mass = 1;            // kg, spread over the attached colliders
  float drag = 0;            // linear damping, per second
  float angularDrag = 0.05f;
  bool bullet = true;        // continuous collision against other bodies
};
// A collider's settings when it is added (one struct per shape, so each reads in one line).
struct CircleColliderDef {
  float radius = 0.5f;  // before scaling
  bool isTrigger = false;
  float friction = 0.4f;
  float bounciness = 0;
  Vec2 offset{};
};
struct BoxColliderDef {
  Vec2 size{1, 1};  // before scaling
  bool isTrigger = false;
  float friction = 0.4f;
  float bounciness = 0;
  Vec2 offset{};
};

class Collider2D;
struct PhysicsInternal;

// The colliders that passed a filter, with their shapes, poses and broad-phase order as they
// were when it was taken: overlap queries answered from it later give what they would have
// given then, whatever has moved, turned on or off in between.
class OverlapSnapshot {
 public:
  OverlapSnapshot();
  ~OverlapSnapshot();
  OverlapSnapshot(const OverlapSnapshot&) = delete;
  OverlapSnapshot& operator=(const OverlapSnapshot&) = delete;
  double takenAt = -1;  // the taker's stamp (e.g. the physics time); -1: not taken
  ContactFilter2D filter;  // what it was taken with
  size_t size() const;

 private:
  friend class PhysicsWorld;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Rigidbody2D : public Component {
 public:
  Rigidbody2D();
  explicit Rigidbody2D(const BodyDef& def);
  // Configuration (may change at run time; applied before the next step).
  BodyType bodyType = BodyType::Dynamic;
  bool bullet = true;  // continuous collision against other bodies, so fast strikers never tunnel

  float mass() const { return mass_; }
  void SetMass(float kg);                 // spread over the attached colliders (sets their density)
  float drag() const { return drag_; }
  void SetDrag(float linearDamping);      // Box2D linear damping, per second
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float angularDamping);

  // Velocity, forces and sleep act on the Box2D body, which exists from Awake on (before that
  // they are ignored; mass and drag are kept and applied when it is made).
  Vec2 velocity() const;                  // units per second
  void SetVelocity(Vec2 v);
  float angularVelocity() const;          // degrees per second
  void SetAngularVelocity(float degPerSecond);
  Vec2 position() const;                  // world, the body's current pose
  float rotation() const;                 // degrees
  void AddForce(Vec2 f, ForceMode2D mode = ForceMode2D::Force);
  void AddTorque(float t, ForceMode2D mode = ForceMode2D::Force);  // Box2D units (N m or N m s)
  bool IsSleeping() const;
  void WakeUp();
  void Sleep();

  // Drawing position between the last two physics states (alpha from Time::renderAlpha).
  Vec2 InterpolatedPosition(float alpha) const;
  float InterpolatedRotation(float alpha) const;

  // Engine hooks.
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTransformChanged(bool scaleChanged) override;

 private:
  friend class PhysicsWorld;
  friend class Collider2D;
  friend struct PhysicsInternal;
  b2Body* EnsureBody();  // made on first need, disabled until OnEnable
  void ApplyMass();
  void ResetPose();
  float mass_ = 1;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  b2Body* body_ = nullptr;
  Vec2 prevPos_, currPos_;
  float prevRot_ = 0, currRot_ = 0;
};

class Collider2D : public Component {
 public:
  Collider2D();
  bool isTrigger() const { return isTrigger_; }
  // May change at run time: the fixture is rebuilt, so a trigger that turns solid reports its
  // exits, and a solid body that then overlaps reports a collision entry on the next step.
  void SetTrigger(bool on);
  float friction() const { return friction_; }
  void SetFriction(float f);
  float bounciness() const { return bounciness_; }
  void SetBounciness(float restitution);
  Vec2 offset;                            // local centre offset (set before activation)
  Rigidbody2D* attachedRigidbody() const;  // the one on the same entity, if any
  bool switchedOn() const { return fixture_ != nullptr; }  // has its shape in the physics now

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTransformChanged(bool scaleChanged) override;

 protected:
  Collider2D(bool trigger, float friction, float bounciness, Vec2 offset);
  virtual void BuildShape() = 0;          // (re)creates the fixture on the current body
  void DestroyFixture();
  b2Body* HostBody();                     // the rigidbody's body, or a static body owned by this collider
  void Rebuild();                         // fixture again from the current settings, when switched on
  void Attach(b2Body* body, const b2Shape& shape);
  void RemixContacts();
  friend class PhysicsWorld;
  friend class Rigidbody2D;
  friend struct PhysicsInternal;
  int layer_ = 0;                         // the layer the fixture's filter was built for
  bool isTrigger_ = false;
  float friction_ = 0.4f;
  float bounciness_ = 0;
  b2Fixture* fixture_ = nullptr;
  b2Body* ownBody_ = nullptr;             // for colliders without a rigidbody (static)
};

class CircleCollider2D : public Collider2D {
 public:
  CircleCollider2D() = default;
  explicit CircleCollider2D(const CircleColliderDef& def);
  float radius() const { return radius_; }  // before scaling
  void SetRadius(float r);
  float worldRadius() const;                // radius times the entity's largest x/y scale
 protected:
  void BuildShape() override;
 private:
  float radius_ = 0.5f;
};

class BoxCollider2D : public Collider2D {
 public:
  BoxCollider2D() = default;
  explicit BoxCollider2D(const BoxColliderDef& def);
  Vec2 size() const { return size_; }       // before scaling
  void SetSize(Vec2 s);
 protected:
  void BuildShape() override;
 private:
  Vec2 size_{1, 1};
};

// The world's physics: one per World, reached as world.physics().
class PhysicsWorld {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // One fixed step: Box2D step, transforms written back, then the gathered contacts delivered.
  void Step(float dt);
  // With timeBox2d on, box2dSeconds() sums the wall-clock seconds spent inside Box2D's own
  // steps (what a match would cost if nothing else did); off by default, as reading the clock
  // costs a little every step.
  bool timeBox2d = false;
  double box2dSeconds() const { return box2dSeconds_; }

  // Queries see only switched-on colliders; layers are the entities' current ones.
  // The closest hit along the ray. Triggers are skipped unless `hitTriggers`; a collider that
  // contains the origin is not hit (so a ray cast from a body's centre does not hit itself).
  RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask = kAllLayers,
                       bool hitTriggers = false) const;
  // A collider whose shape overlaps the circle (exact test), or null. Triggers count unless told not.
  Collider2D* OverlapCircle(Vec2 centre, float radius, uint32_t layerMask = kAllLayers, bool hitTriggers = true) const;
  // Replaces `out` with every such collider; returns the count.
  int OverlapCircleAll(Vec2 centre, float radius, std::vector<Collider2D*>& out, uint32_t layerMask = kAllLayers,
                       bool hitTriggers = true) const;
  // Replaces `out` with the colliders (other than `collider`) overlapping it that pass the filter.
  int OverlapCollider(const Collider2D& collider, const ContactFilter2D& filter, std::vector<Collider2D*>& out) const;
  // Records into `snap` every collider passing `filter`, as it is now (a pass over the broad phase,
  // skipped when nothing it records can have changed since `snap` was last taken).
  void TakeSnapshot(const ContactFilter2D& filter, OverlapSnapshot& snap) const;
  // Counts what can change an overlap query's answer: fixtures made or removed, bodies moved by
  // the game, enabled or disabled, and steps in which any body was awake.
  uint64_t changeCount() const { return changes_; }
  // OverlapCollider with the snapshot's filter, as it would have answered when the snapshot was
  // taken (same colliders, same order); `collider`'s own shape and pose are its current ones.
  // Colliders destroyed since are left out.
  int OverlapCollider(const Collider2D& collider, const OverlapSnapshot& snap, std::vector<Collider2D*>& out) const;
  // The nearest collider under a world point on layers that take pointer events, or null.
  Entity* PickPointer(Vec2 worldPoint) const;

  // Which layers (0..31) collide with which (a symmetric matrix); all on by default. Box2D's
  // 16 filter bits are too few, so a contact filter reads this matrix.
  void SetLayerCollision(int layerA, int layerB, bool collide);
  bool LayersCollide(int layerA, int layerB) const;
  uint32_t pointerLayerMask = ~LayerBit(kIgnoreRaycastLayer);

  World& world() { return world_; }

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  friend struct PhysicsInternal;
  b2World& b2() { return *b2world_; }
  class ContactRecorder;
  void SyncBeforeStep();
  void Deliver();
  bool AnyAwake() const;
  bool StillCurrent(const ContactFilter2D& filter, const OverlapSnapshot& snap) const;
  World& world_;
  std::unique_ptr<b2World> b2world_;
  double box2dSeconds_ = 0;
  uint64_t changes_ = 0;
  void NoteChange() { ++changes_; }
  mutable OverlapSnapshot lastTaken_;  // the last walk of the broad phase, for the next group
  std::unique_ptr<ContactRecorder> recorder_;
  uint32_t layerMatrix_[32];
  std::vector<Rigidbody2D*> bodies_;       // awake rigidbodies
  std::vector<Collider2D*> colliders_;     // awake colliders
};

}  // namespace carrom
