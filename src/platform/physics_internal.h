// The Box2D objects behind the physics components: for the physics code and its tests only.
// Game code goes through physics.h, whose settings and queries keep the world's rules (layers,
// deferred contacts, poses written back) that direct Box2D calls would bypass.
#pragma once
#include <box2d/box2d.h>

#include "platform/physics.h"

namespace carrom {

struct PhysicsInternal {
  static b2Body* Body(const Rigidbody2D& rb) { return rb.body_; }           // from Awake on
  static b2Fixture* Fixture(const Collider2D& c) { return c.fixture_; }    // null while switched off
  static b2World& World(PhysicsWorld& pw) { return pw.b2(); }
};

}  // namespace carrom
