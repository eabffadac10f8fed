/*
 * Runs a world's 2D physics on Box2D. Rigidbody2D and Collider2D components mirror their entity
 * into bodies and fixtures, whose user data points back at the component. PhysicsWorld::Step first
 * pulls in changed settings, then steps Box2D, copies poses back to the transforms, and last
 * delivers the contacts recorded meanwhile as component callbacks. Queries go straight to Box2D's
 * broad phase or to a snapshot of it. A change count, raised by NoteChange, tells whether a
 * snapshot still matches the world, so code that alters bodies or fixtures has to raise it.
 */
#include "platform/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/world.h"

namespace carrom {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Box2D's default (1 m/s) would let slow pieces stick to cushions instead of bouncing.
constexpr float kRestitutionThreshold = 0.05f;
// Smallest size a shape is built with, so a collider scaled to zero stays a valid shape.
constexpr float kMinExtent = 1e-4f;

b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
Vec2 FromB2(b2Vec2 v) { return {v.x, v.y}; }

b2BodyType ToB2(BodyType t) {
  switch (t) {
    case BodyType::Kinematic: return b2_kinematicBody;
    case BodyType::Static: return b2_staticBody;
    case BodyType::Dynamic: break;
  }
  return b2_dynamicBody;
}

// Reads back the pointer Collider2D::Attach stores. The result can be null for a fixture made
// without one, so callers test it.
Collider2D* ColliderOf(const b2Fixture* f) { return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer); }

// Centre of a fixture's shape in world space.
Vec2 ShapeCentre(const b2Fixture* f) {
  // Circles use their own centre and polygons their centroid, so a collider's offset counts.
  // Another shape type would fall back to the body's origin.
  const b2Transform& xf = f->GetBody()->GetTransform();
  const b2Shape* s = f->GetShape();
  b2Vec2 local(0, 0);
  if (s->GetType() == b2Shape::e_circle) local = static_cast<const b2CircleShape*>(s)->m_p;
  else if (s->GetType() == b2Shape::e_polygon) local = static_cast<const b2PolygonShape*>(s)->m_centroid;
  return FromB2(b2Mul(xf, local));
}

// Entity layers are plain ints; one outside 0..31 is on no layer.
bool OnLayers(const Collider2D* c, uint32_t mask) {
  // The range test comes before LayerBit, so a layer such as -1 or 40 never becomes a shift. The
  // collider itself must not be null.
  const int l = c->entity().layer();
  return l >= 0 && l < 32 && (LayerBit(l) & mask) != 0;
}

// Accepts null, so it can be applied directly to what ColliderOf returns.
bool Usable(const Collider2D* c) { return c && c->isActiveAndEnabled() && !c->entity().destroyed(); }

}  // namespace

// ---- Contact recording ----------------------------------------------------------------

// Listener and filter in one: records contacts while Box2D is locked, and decides which
// fixture pairs collide from the layer matrix.
class PhysicsWorld::ContactRecorder : public b2ContactListener, public b2ContactFilter {
 public:
  enum class Kind : uint8_t { Collision, TriggerEnter, TriggerExit };
  // Holds handles rather than pointers: a callback for an earlier event may destroy an entity that
  // a later one names, and Deliver resolves each handle just before use.
  struct Event {
    Kind kind;
    EntityHandle self, other;
    Vec2 normal, point, relativeVelocity;
  };

  explicit ContactRecorder(PhysicsWorld& pw) : pw_(pw) {
    pending_.reserve(64);
    delivering_.reserve(64);
  }

  // Uses the layer cached in the collider, not the entity's current one. SyncBeforeStep updates
  // the cache and refilters together, so existing contacts and new pairs follow the same layers. A
  // fixture without a collider collides with nothing.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const Collider2D* ca = ColliderOf(a);
    const Collider2D* cb = ColliderOf(b);
    return ca && cb && pw_.LayersCollide(ca->layer_, cb->layer_);
  }

  // Box2D calls this before it solves the contact, so the velocities are those before the bounce.
  // Each touch is recorded twice, once from either side. The normal points towards the receiver
  // and the velocity is the receiver's minus the other's: if A moves at (2,0) into a resting B on
  // its right, A gets normal (-1,0) and velocity (2,0), B gets (1,0) and (-2,0).
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* ca = ColliderOf(fa);
    Collider2D* cb = ColliderOf(fb);
    if (!ca || !cb) return;
    const EntityHandle ha = ca->entity().handle(), hb = cb->entity().handle();
    if (fa->IsSensor() || fb->IsSensor()) {
      pending_.push_back({Kind::TriggerEnter, ha, hb, {}, {}, {}});
      pending_.push_back({Kind::TriggerEnter, hb, ha, {}, {}, {}});
      return;
    }
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    const int n = contact->GetManifold()->pointCount;
    Vec2 point = FromB2(wm.points[0]);
    // Two boxes meeting edge to edge touch at two points; the event reports the midpoint.
    if (n == 2) point = (point + FromB2(wm.points[1])) * 0.5f;
    const Vec2 normal = FromB2(wm.normal);  // from A towards B
    const Vec2 rel = FromB2(fa->GetBody()->GetLinearVelocity() - fb->GetBody()->GetLinearVelocity());
    pending_.push_back({Kind::Collision, ha, hb, -normal, point, rel});
    pending_.push_back({Kind::Collision, hb, ha, normal, point, -rel});
  }

  // Only contacts with a sensor have an exit event. Box2D also calls this outside a step, when a
  // fixture or body with a touching contact is destroyed or disabled, so exits can be recorded at
  // those times too.
  void EndContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (!fa->IsSensor() && !fb->IsSensor()) return;
    Collider2D* ca = ColliderOf(fa);
    Collider2D* cb = ColliderOf(fb);
    if (!ca || !cb) return;
    const EntityHandle ha = ca->entity().handle(), hb = cb->entity().handle();
    pending_.push_back({Kind::TriggerExit, ha, hb, {}, {}, {}});
    pending_.push_back({Kind::TriggerExit, hb, ha, {}, {}, {}});
  }

  // Events recorded from here on (by callbacks that switch colliders off) wait for the next step.
  std::vector<Event>& TakePending() {
    // Swapping keeps the capacity of both vectors and leaves the delivered list untouched while
    // callbacks record into the other. The reference holds good until the next call.
    delivering_.clear();
    delivering_.swap(pending_);
    return delivering_;
  }

 private:
  PhysicsWorld& pw_;
  std::vector<Event> pending_;
  std::vector<Event> delivering_;
};

// ---- Rigidbody2D ------------------------------------------------------------------------

Rigidbody2D::Rigidbody2D() { ListenToTransform(); }

// The mass floor keeps the density computed in ApplyMass above zero.
Rigidbody2D::Rigidbody2D(const BodyDef& def)
    : bodyType(def.type), bullet(def.bullet), mass_(std::max(def.mass, 1e-6f)), drag_(def.drag),
      angularDrag_(def.angularDrag) {
  ListenToTransform();
}

// Creates the body on first need, which may be a collider's HostBody before this component's own
// Awake. It starts disabled and OnEnable switches it on. Registration in bodies_ happens here
// alone, so an entry there has a body, and the step loops rely on that without testing.
b2Body* Rigidbody2D::EnsureBody() {
  if (body_) return body_;
  PhysicsWorld& pw = world().physics();
  b2BodyDef def;
  def.type = ToB2(bodyType);
  def.position = ToB2(transform().position().xy());
  def.angle = transform().rotationZ() * kDeg2Rad;
  def.linearDamping = drag_;
  def.angularDamping = angularDrag_;
  def.bullet = bullet && bodyType == BodyType::Dynamic;
  def.enabled = false;
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  body_ = pw.b2().CreateBody(&def);
  pw.bodies_.push_back(this);
  ResetPose();
  return body_;
}

// Setting both poses alike makes interpolation return the new pose at once, with no glide from the
// old one.
void Rigidbody2D::ResetPose() {
  currPos_ = prevPos_ = FromB2(body_->GetPosition());
  currRot_ = prevRot_ = body_->GetAngle() * kRad2Deg;
}

void Rigidbody2D::Awake() {
  EnsureBody();
  // Colliders that came first sit on static bodies of their own: move them onto this one.
  for (auto& c : entity().components())
    if (auto* col = dynamic_cast<Collider2D*>(c.get()); col && col->ownBody_) {
      // The order matters. The fixture goes first, so that fixture_ does not dangle when its body
      // dies. ownBody_ must be null before Rebuild, because HostBody prefers it over the
      // rigidbody. A collider that is switched off gets no shape here and builds it in its own
      // OnEnable.
      col->DestroyFixture();
      world().physics().b2().DestroyBody(col->ownBody_);
      col->ownBody_ = nullptr;
      col->Rebuild();
    }
  ApplyMass();
}

void Rigidbody2D::OnEnable() {
  if (!EnsureBody()) return;
  world().physics().NoteChange();
  // The entity may have been moved while it was off.
  body_->SetTransform(ToB2(transform().position().xy()), transform().rotationZ() * kDeg2Rad);
  ResetPose();
  body_->SetEnabled(true);
}

// A disabled body leaves the broad phase, so queries no longer find it, yet it keeps its fixtures.
// The colliders' fixture_ pointers therefore stay valid until it is enabled again.
void Rigidbody2D::OnDisable() {
  if (!body_) return;
  body_->SetEnabled(false);
  world().physics().NoteChange();
}

void Rigidbody2D::OnDestroy() {
  if (!body_) return;
  // Destroying the body takes its fixtures with it.
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext())
    if (Collider2D* c = ColliderOf(f)) c->fixture_ = nullptr;
  // Unregistering and clearing body_ go with the destruction, since Step and SyncBeforeStep
  // dereference the body of each entry in bodies_.
  PhysicsWorld& pw = world().physics();
  std::erase(pw.bodies_, this);
  pw.b2().DestroyBody(body_);
  pw.NoteChange();
  body_ = nullptr;
}

void Rigidbody2D::OnTransformChanged(bool) {
  if (!body_) return;
  world().physics().NoteChange();
  body_->SetTransform(ToB2(transform().position().xy()), transform().rotationZ() * kDeg2Rad);
  // SetTransform does not wake a sleeping body, and an unwoken one would not react to its new
  // surroundings.
  body_->SetAwake(true);
  ResetPose();  // a teleport is not interpolated
}

// Spreads the wanted mass over the fixtures by area. At density 1 a shape's mass equals its area,
// so for 2 kg on areas 1 and 3 the density is 2 / 4 = 0.5, giving 0.5 kg and 1.5 kg. Sensors count
// as well. It must run again whenever fixtures come or go; without fixtures it leaves the body
// alone.
void Rigidbody2D::ApplyMass() {
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  float area = 0;
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) {
    b2MassData md;
    f->GetShape()->ComputeMass(&md, 1.0f);
    area += md.mass;
  }
  if (area <= 0) return;
  const float density = mass_ / area;
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(density);
  body_->ResetMassData();
}

void Rigidbody2D::SetMass(float kg) {
  mass_ = std::max(kg, 1e-6f);
  ApplyMass();
}

void Rigidbody2D::SetDrag(float d) {
  drag_ = d;
  if (body_) body_->SetLinearDamping(d);
}

void Rigidbody2D::SetAngularDrag(float d) {
  angularDrag_ = d;
  if (body_) body_->SetAngularDamping(d);
}

Vec2 Rigidbody2D::velocity() const { return body_ ? FromB2(body_->GetLinearVelocity()) : Vec2{}; }
// Without a body the value is dropped, whereas mass and drag are kept in members and applied once
// a body exists.
void Rigidbody2D::SetVelocity(Vec2 v) {
  if (body_) body_->SetLinearVelocity(ToB2(v));
}
// Angles and angular speeds are in degrees on this side and in radians in Box2D, so they are
// converted at each crossing.
float Rigidbody2D::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRad2Deg : 0.0f; }
void Rigidbody2D::SetAngularVelocity(float deg) {
  if (body_) body_->SetAngularVelocity(deg * kDeg2Rad);
}
Vec2 Rigidbody2D::position() const { return body_ ? FromB2(body_->GetPosition()) : transform().position().xy(); }
float Rigidbody2D::rotation() const { return body_ ? body_->GetAngle() * kRad2Deg : transform().rotationZ(); }

// An impulse changes the velocity at once; a force is accumulated and takes effect over the next
// step. Both wake the body.
void Rigidbody2D::AddForce(Vec2 f, ForceMode2D mode) {
  if (!body_) return;
  if (mode == ForceMode2D::Impulse) body_->ApplyLinearImpulseToCenter(ToB2(f), true);
  else body_->ApplyForceToCenter(ToB2(f), true);
}

void Rigidbody2D::AddTorque(float t, ForceMode2D mode) {
  if (!body_) return;
  if (mode == ForceMode2D::Impulse) body_->ApplyAngularImpulse(t, true);
  else body_->ApplyTorque(t, true);
}

// A component without a body counts as asleep.
bool Rigidbody2D::IsSleeping() const { return body_ ? !body_->IsAwake() : true; }
void Rigidbody2D::WakeUp() {
  if (body_) body_->SetAwake(true);
}
void Rigidbody2D::Sleep() {
  if (body_) body_->SetAwake(false);
}

// Alpha 0 gives the pose before the last step and 1 the pose after it; values outside are clamped.
Vec2 Rigidbody2D::InterpolatedPosition(float alpha) const { return Vec2::Lerp(prevPos_, currPos_, Clamp01(alpha)); }
float Rigidbody2D::InterpolatedRotation(float alpha) const {
  // Box2D angles run on past a full turn instead of wrapping, so a plain blend is enough: from 350
  // to 370 degrees, alpha 0.5 gives 360.
  return prevRot_ + (currRot_ - prevRot_) * Clamp01(alpha);
}

// ---- Collider2D -------------------------------------------------------------------------

Collider2D::Collider2D() { ListenToTransform(); }

Collider2D::Collider2D(bool trigger, float friction, float bounciness, Vec2 at)
    : offset(at), isTrigger_(trigger), friction_(friction), bounciness_(bounciness) {
  ListenToTransform();
}

CircleCollider2D::CircleCollider2D(const CircleColliderDef& d)
    : Collider2D(d.isTrigger, d.friction, d.bounciness, d.offset), radius_(d.radius) {}

BoxCollider2D::BoxCollider2D(const BoxColliderDef& d)
    : Collider2D(d.isTrigger, d.friction, d.bounciness, d.offset), size_(d.size) {}

// Looks at this entity's own components only, not at its parents, and searches anew on each call.
Rigidbody2D* Collider2D::attachedRigidbody() const {
  for (auto& c : entity().components())
    if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get())) return rb;
  return nullptr;
}

// Picks the body to carry the fixture: an existing static body, else the rigidbody's, else a new
// static one. Because ownBody_ comes first, a rigidbody added later has to remove it, as its Awake
// does.
b2Body* Collider2D::HostBody() {
  if (ownBody_) return ownBody_;
  if (Rigidbody2D* rb = attachedRigidbody()) return rb->EnsureBody();
  b2BodyDef def;
  def.type = b2_staticBody;
  def.position = ToB2(transform().position().xy());
  def.angle = transform().rotationZ() * kDeg2Rad;
  ownBody_ = world().physics().b2().CreateBody(&def);
  return ownBody_;
}

// Replaces the collider's single fixture. Box2D copies the shape, so callers may pass one from the
// stack. Since the old fixture's contacts end with it, a trigger rebuilt while something is inside
// records an exit, and the overlap counts as new in the next step. Density 1 is only a start
// value: on a rigidbody ApplyMass replaces it.
void Collider2D::Attach(b2Body* body, const b2Shape& shape) {
  DestroyFixture();
  layer_ = entity().layer();
  b2FixtureDef def;
  def.shape = &shape;
  def.friction = friction_;
  def.restitution = bounciness_;
  def.restitutionThreshold = kRestitutionThreshold;
  def.isSensor = isTrigger_;
  def.density = 1;
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  fixture_ = body->CreateFixture(&def);
  world().physics().NoteChange();
  if (body != ownBody_)
    if (Rigidbody2D* rb = attachedRigidbody()) rb->ApplyMass();
}

void Collider2D::DestroyFixture() {
  if (!fixture_) return;
  b2Body* body = fixture_->GetBody();
  body->DestroyFixture(fixture_);
  fixture_ = nullptr;
  world().physics().NoteChange();
  // The remaining fixtures must share the full mass again. The comparison with rb->body_ makes
  // sure that the body just changed is the rigidbody's; a static body of the collider's own needs
  // no mass.
  if (body != ownBody_)
    if (Rigidbody2D* rb = attachedRigidbody(); rb && rb->body_ == body) rb->ApplyMass();
}

// Does nothing while the collider is off; OnEnable builds the shape from the current values
// anyway.
void Collider2D::Rebuild() {
  if (isActiveAndEnabled()) BuildShape();
}

// Registers for life, not just while enabled, so entries in colliders_ may have no fixture and
// loops over them check.
void Collider2D::Awake() { world().physics().colliders_.push_back(this); }

void Collider2D::OnEnable() {
  world().physics().NoteChange();
  if (ownBody_) ownBody_->SetTransform(ToB2(transform().position().xy()), transform().rotationZ() * kDeg2Rad);
  BuildShape();
}

void Collider2D::OnDisable() { DestroyFixture(); }

void Collider2D::OnDestroy() {
  // Goes before the static body, which would otherwise free the fixture and leave fixture_
  // dangling.
  DestroyFixture();
  PhysicsWorld& pw = world().physics();
  if (ownBody_) {
    pw.b2().DestroyBody(ownBody_);
    ownBody_ = nullptr;
  }
  std::erase(pw.colliders_, this);
}

void Collider2D::OnTransformChanged(bool scaleChanged) {
  if (ownBody_) {
    ownBody_->SetTransform(ToB2(transform().position().xy()), transform().rotationZ() * kDeg2Rad);
    world().physics().NoteChange();
  }
  // Scale is baked into the shape, so it needs a new one. Moves and turns do not: they act on the
  // body, either here or in Rigidbody2D::OnTransformChanged.
  if (scaleChanged && fixture_) BuildShape();
}

void Collider2D::SetTrigger(bool on) {
  if (isTrigger_ == on) return;
  isTrigger_ = on;
  // Rebuilding, rather than flipping the sensor flag, ends contacts in progress so that they begin
  // again as the other kind.
  if (fixture_) BuildShape();
}

// Contacts mix the two fixtures' values when they begin; refresh the ones in progress.
void Collider2D::RemixContacts() {
  // Requires a fixture; both callers check. The list covers the whole body, which may carry other
  // colliders, hence the test of each contact's fixtures.
  for (b2ContactEdge* ce = fixture_->GetBody()->GetContactList(); ce; ce = ce->next)
    if (ce->contact->GetFixtureA() == fixture_ || ce->contact->GetFixtureB() == fixture_) {
      ce->contact->ResetFriction();
      ce->contact->ResetRestitution();
    }
}

void Collider2D::SetFriction(float f) {
  friction_ = f;
  if (!fixture_) return;
  fixture_->SetFriction(f);
  RemixContacts();
}

void Collider2D::SetBounciness(float r) {
  bounciness_ = r;
  if (!fixture_) return;
  fixture_->SetRestitution(r);
  RemixContacts();
}

// A circle cannot become an ellipse, so the larger axis scale wins, sign ignored: radius 0.5 at
// scale (2, -3) gives 1.5.
float CircleCollider2D::worldRadius() const {
  const Vec3 s = transform().lossyScale();
  return radius_ * std::max(std::fabs(s.x), std::fabs(s.y));
}

void CircleCollider2D::SetRadius(float r) {
  radius_ = r;
  if (fixture_) BuildShape();
}

void CircleCollider2D::BuildShape() {
  const Vec3 s = transform().lossyScale();
  b2CircleShape shape;
  shape.m_radius = std::max(worldRadius(), kMinExtent);
  // The offset keeps the sign of the scale, so a mirrored entity has its collider on the mirrored
  // side.
  shape.m_p = {offset.x * s.x, offset.y * s.y};
  Attach(HostBody(), shape);
}

void BoxCollider2D::SetSize(Vec2 sz) {
  size_ = sz;
  if (fixture_) BuildShape();
}

void BoxCollider2D::BuildShape() {
  const Vec3 s = transform().lossyScale();
  b2PolygonShape shape;
  // Box2D takes half extents: width 1 at scale 2 gives hx = 1. The floor keeps a box scaled flat
  // from collapsing into a line, which is no valid polygon.
  const float hx = std::max(std::fabs(size_.x * s.x) * 0.5f, b2_linearSlop);
  const float hy = std::max(std::fabs(size_.y * s.y) * 0.5f, b2_linearSlop);
  shape.SetAsBox(hx, hy, {offset.x * s.x, offset.y * s.y}, 0);
  Attach(HostBody(), shape);
}

// ---- PhysicsWorld -----------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world)
    : world_(world), b2world_(std::make_unique<b2World>(b2Vec2(0, 0))), recorder_(std::make_unique<ContactRecorder>(*this)) {
  // Every layer collides with every other until SetLayerCollision says otherwise.
  std::fill(std::begin(layerMatrix_), std::end(layerMatrix_), kAllLayers);
  b2world_->SetContactListener(recorder_.get());
  b2world_->SetContactFilter(recorder_.get());
  b2world_->SetContinuousPhysics(true);
  bodies_.reserve(64);
  colliders_.reserve(64);
}

PhysicsWorld::~PhysicsWorld() {
  // Components that outlive us (they should not) must not reach a dead world.
  for (Rigidbody2D* rb : bodies_) rb->body_ = nullptr;
  for (Collider2D* c : colliders_) {
    c->fixture_ = nullptr;
    c->ownBody_ = nullptr;
  }
  // Box2D holds the recorder by raw pointer and does not own it, so it is detached before both go
  // away.
  b2world_->SetContactListener(nullptr);
  b2world_->SetContactFilter(nullptr);
}

// Keeps the matrix symmetric by changing both rows: switching off 2 and 5 clears bit 5 in row 2
// and bit 2 in row 5. LayersCollide reads just one row and depends on this. Out-of-range layers
// and unchanged settings return early, sparing the refilter.
void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31 || LayersCollide(a, b) == collide) return;
  if (collide) {
    layerMatrix_[a] |= LayerBit(b);
    layerMatrix_[b] |= LayerBit(a);
  } else {
    layerMatrix_[a] &= ~LayerBit(b);
    layerMatrix_[b] &= ~LayerBit(a);
  }
  // Only pairs with a fixture on one of the two layers change.
  for (Collider2D* c : colliders_)
    if (c->fixture_ && (c->layer_ == a || c->layer_ == b)) c->fixture_->Refilter();
}

// Layers outside 0..31 collide with nothing.
bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (layerMatrix_[a] & LayerBit(b)) != 0;
}

void PhysicsWorld::SyncBeforeStep() {
  // Plain configuration fields and entity layers may have changed since the last step.
  for (Rigidbody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    const b2BodyType t = ToB2(rb->bodyType);
    if (b->GetType() != t) {
      b->SetType(t);
      // ApplyMass skips bodies that are not dynamic, so one that has just become dynamic may still
      // have fixtures at their start density.
      rb->ApplyMass();
      NoteChange();
    }
    const bool bullet = rb->bullet && t == b2_dynamicBody;
    if (b->IsBullet() != bullet) b->SetBullet(bullet);
  }
  for (Collider2D* c : colliders_)
    if (c->fixture_ && c->layer_ != c->entity().layer()) {
      c->layer_ = c->entity().layer();
      // Makes Box2D ask ShouldCollide again for this fixture's contacts, so the cached layer has
      // to be updated first.
      c->fixture_->Refilter();
      NoteChange();
    }
}

// Tells whether a step can move anything: sleeping, disabled and static bodies stay where they
// are.
bool PhysicsWorld::AnyAwake() const {
  for (const Rigidbody2D* rb : bodies_) {
    const b2Body* b = rb->body_;
    if (b->IsAwake() && b->IsEnabled() && b->GetType() != b2_staticBody) return true;
  }
  return false;
}

void PhysicsWorld::Step(float dt) {
  SyncBeforeStep();
  // A body that goes to sleep in a step may still have moved in it.
  if (AnyAwake()) NoteChange();
  if (timeBox2d) {
    const auto t0 = std::chrono::steady_clock::now();
    b2world_->Step(dt, kVelocityIterations, kPositionIterations);
    box2dSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } else {
    b2world_->Step(dt, kVelocityIterations, kPositionIterations);
  }
  for (Rigidbody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    // Shifted even for bodies skipped below, so that a body which stops being simulated has equal
    // poses after one step and interpolation comes to rest.
    rb->prevPos_ = rb->currPos_;
    rb->prevRot_ = rb->currRot_;
    if (!b->IsEnabled() || b->GetType() == b2_staticBody) continue;
    rb->currPos_ = FromB2(b->GetPosition());
    rb->currRot_ = b->GetAngle() * kRad2Deg;
    rb->transform().SetPoseFromPhysics(rb->currPos_, rb->currRot_);
  }
  // Asked again after the step, as a contact in it may have woken bodies that were asleep before.
  if (AnyAwake()) NoteChange();
  // Comes last: Box2D is unlocked by now, so callbacks can create and destroy bodies, and they see
  // the poses after the step.
  Deliver();
}

void PhysicsWorld::Deliver() {
  using Kind = ContactRecorder::Kind;
  std::vector<ContactRecorder::Event>& events = recorder_->TakePending();
  for (const auto& ev : events) {
    // Resolved per event, since a callback earlier in this loop may have destroyed either entity.
    Entity* self = world_.Resolve(ev.self);
    Entity* other = world_.Resolve(ev.other);
    if (!self || !other || !self->activeInHierarchy() || self->destroyed()) continue;
    // An exit is still delivered when the other entity has been switched off, because switching
    // off is itself a way to leave a trigger.
    if (ev.kind != Kind::TriggerExit && (!other->activeInHierarchy() || other->destroyed())) continue;
    Collision2D col;
    if (ev.kind == Kind::Collision) col = {other, ev.normal, ev.point, ev.relativeVelocity};
    // By index: a callback may add components to the entity.
    const auto& comps = self->components();
    // The count is fixed up front, so components added by a callback do not receive this event.
    // The second bound in the loop covers a list that shrank.
    const size_t n = comps.size();
    for (size_t i = 0; i < n && i < comps.size(); ++i) {
      Component* c = comps[i].get();
      if (!c->isActiveAndEnabled()) continue;
      switch (ev.kind) {
        case Kind::Collision: c->OnCollisionEnter2D(col); break;
        case Kind::TriggerEnter: c->OnTriggerEnter2D(*other); break;
        case Kind::TriggerExit: c->OnTriggerExit2D(*other); break;
      }
    }
  }
  events.clear();
}

// ---- Queries ----------------------------------------------------------------------------

RaycastHit2D PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask,
                                   bool hitTriggers) const {
  RaycastHit2D best;
  const Vec2 dir = direction.Normalized();
  // Written as !(distance > 0) so that NaN is refused as well. A zero direction counts as a miss.
  if (dir.SqrMagnitude() == 0 || !(distance > 0) || !std::isfinite(distance)) return best;
  struct Cb : b2RayCastCallback {
    uint32_t mask;
    bool triggers;
    b2Fixture* hit = nullptr;
    b2Vec2 point, normal;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fr) override {
      const Collider2D* c = ColliderOf(f);
      // Returning -1 tells Box2D to ignore this fixture and carry on with the ray at its current
      // length.
      if (!Usable(c) || (f->IsSensor() && !triggers) || !OnLayers(c, mask)) return -1;
      hit = f;
      point = p;
      normal = n;
      fraction = fr;
      return fr;  // clip the ray: only closer hits follow
    }
  } cb;
  cb.mask = layerMask;
  cb.triggers = hitTriggers;
  // Returning the fraction shortens the ray, so the last hit stored is the nearest: with distance
  // 10, a hit at fraction 0.3 leaves only fixtures nearer than 3. Box2D does not report shapes
  // that contain the origin.
  b2world_->RayCast(&cb, ToB2(origin), ToB2(origin + dir * distance));
  if (!cb.hit) return best;
  best.entity = &ColliderOf(cb.hit)->entity();
  best.point = FromB2(cb.point);
  best.normal = FromB2(cb.normal);
  best.fraction = cb.fraction;
  best.distance = cb.fraction * distance;
  return best;
}

namespace {

// Every usable fixture that passes `keep` and whose shape overlaps `shape` at `xf`, in
// broad-phase order. `keep` runs first: it is cheap and rejects most candidates, while the
// exact shape test is the costly part of a query.
template <class Keep, class Fn>
void ForEachOverlap(const b2World& w, const b2Shape& shape, const b2Transform& xf, Keep&& keep, Fn&& fn) {
  struct Cb : b2QueryCallback {
    const b2Shape* shape;
    const b2Transform* xf;
    Keep* keep;
    Fn* fn;
    bool ReportFixture(b2Fixture* f) override {
      const Collider2D* c = ColliderOf(f);
      if (!Usable(c) || !(*keep)(f, c)) return true;
      const b2Body* b = f->GetBody();
      // The first child that overlaps settles it, and the result of `fn` becomes Box2D's answer:
      // true continues the query, false ends it.
      for (int child = 0; child < f->GetShape()->GetChildCount(); ++child)
        if (b2TestOverlap(shape, 0, f->GetShape(), child, *xf, b->GetTransform())) return (*fn)(f);
      return true;
    }
  } cb;
  cb.shape = &shape;
  cb.xf = &xf;
  cb.keep = &keep;
  cb.fn = &fn;
  b2AABB box;
  // This box only selects candidates from the broad phase; b2TestOverlap above decides on the
  // actual shapes.
  shape.ComputeAABB(&box, xf, 0);
  w.QueryAABB(&cb, box);
}

}  // namespace

Collider2D* PhysicsWorld::OverlapCircle(Vec2 centre, float radius, uint32_t layerMask, bool hitTriggers) const {
  b2CircleShape circle;
  circle.m_radius = std::max(radius, kMinExtent);
  b2Transform xf(ToB2(centre), b2Rot(0));
  Collider2D* found = nullptr;
  ForEachOverlap(
      *b2world_, circle, xf,
      [&](const b2Fixture* f, const Collider2D* c) { return OnLayers(c, layerMask) && (hitTriggers || !f->IsSensor()); },
      [&](b2Fixture* f) {
        found = ColliderOf(f);
        // Stops at the first overlap, so the result is the first in broad-phase order, not the
        // nearest.
        return false;
      });
  return found;
}

int PhysicsWorld::OverlapCircleAll(Vec2 centre, float radius, std::vector<Collider2D*>& out, uint32_t layerMask,
                                   bool hitTriggers) const {
  out.clear();
  b2CircleShape circle;
  circle.m_radius = std::max(radius, kMinExtent);
  b2Transform xf(ToB2(centre), b2Rot(0));
  ForEachOverlap(
      *b2world_, circle, xf,
      [&](const b2Fixture* f, const Collider2D* c) { return OnLayers(c, layerMask) && (hitTriggers || !f->IsSensor()); },
      [&](b2Fixture* f) {
        out.push_back(ColliderOf(f));
        return true;
      });
  return static_cast<int>(out.size());
}

int PhysicsWorld::OverlapCollider(const Collider2D& collider, const ContactFilter2D& filter,
                                  std::vector<Collider2D*>& out) const {
  out.clear();
  const b2Fixture* self = collider.fixture_;
  // A collider that is switched off has no fixture and overlaps nothing.
  if (!self) return 0;
  ForEachOverlap(
      *b2world_, *self->GetShape(), self->GetBody()->GetTransform(),
      [&](const b2Fixture* f, const Collider2D* c) {
        // Excludes just this fixture; other colliders on the same entity can still be reported.
        if (f == self) return false;
        if (filter.useLayerMask && !OnLayers(c, filter.layerMask)) return false;
        return filter.useTriggers || !f->IsSensor();
      },
      [&](b2Fixture* f) {
        out.push_back(ColliderOf(f));
        return true;
      });
  return static_cast<int>(out.size());
}

// ---- Overlap snapshots ------------------------------------------------------------------

struct OverlapSnapshot::Impl {
  // A copy of one fixture's shape and pose, so that tests against it need no access to the live
  // fixture. Of the two shape members, only the one named by `type` is filled.
  struct Entry {
    Collider2D* collider;
    EntityHandle entity;
    b2Transform xf;
    b2Shape::Type type;  // circle or polygon, the shapes colliders build
    b2CircleShape circle;
    b2PolygonShape polygon;
    const b2Shape& shape() const {
      return type == b2Shape::e_circle ? static_cast<const b2Shape&>(circle) : static_cast<const b2Shape&>(polygon);
    }
  };
  std::vector<Entry> entries;  // in broad-phase order
  bool taken = false;
  uint64_t changes = 0;  // the world's change count when taken
};

OverlapSnapshot::OverlapSnapshot() : impl_(std::make_unique<Impl>()) {}
OverlapSnapshot::~OverlapSnapshot() = default;
size_t OverlapSnapshot::size() const { return impl_->entries.size(); }

// Current means taken, no counted change since, the same filter, and no layer change or lost
// collider that the count has not seen. The last two need the loops below, because they do not
// raise the count by themselves.
bool PhysicsWorld::StillCurrent(const ContactFilter2D& filter, const OverlapSnapshot& snap) const {
  const OverlapSnapshot::Impl& s = *snap.impl_;
  if (!s.taken || s.changes != changes_) return false;
  const ContactFilter2D& f = snap.filter;
  if (f.useLayerMask != filter.useLayerMask || f.layerMask != filter.layerMask || f.useTriggers != filter.useTriggers)
    return false;
  // Layers and destruction are the entity's and reach no fixture at once.
  for (const Collider2D* c : colliders_)
    if (c->fixture_ && c->layer_ != c->entity().layer()) return false;
  for (const auto& e : s.entries)
    if (!Usable(e.collider)) return false;
  return true;
}

void PhysicsWorld::TakeSnapshot(const ContactFilter2D& filter, OverlapSnapshot& snap) const {
  if (StillCurrent(filter, snap)) return;
  // Groups with the same filter in one step record the same: the walk is done once for them.
  if (&snap != &lastTaken_ && StillCurrent(filter, lastTaken_)) {
    *snap.impl_ = *lastTaken_.impl_;
    snap.filter = filter;
    return;
  }
  // The walk fills the shared lastTaken_ and the result is copied to the caller's snapshot, so the
  // next group with this filter can copy instead of walking. If the caller passes lastTaken_
  // itself, no copy is needed.
  OverlapSnapshot& into = &snap == &lastTaken_ ? snap : lastTaken_;
  auto& entries = into.impl_->entries;
  entries.clear();
  into.filter = filter;
  into.impl_->taken = true;
  into.impl_->changes = changes_;
  // A query reports the leaves of the broad phase's tree in one fixed walk, skipping the
  // subtrees outside its box: the whole world's walk holds every smaller query's in order.
  struct Cb : b2QueryCallback {
    const ContactFilter2D* filter;
    std::vector<OverlapSnapshot::Impl::Entry>* out;
    bool ReportFixture(b2Fixture* f) override {
      // Cheapest first: the search regions themselves are sensors.
      if (f->IsSensor() && !filter->useTriggers) return true;
      Collider2D* c = ColliderOf(f);
      if (!c || (filter->useLayerMask && !OnLayers(c, filter->layerMask)) || !Usable(c)) return true;
      const b2Shape* shape = f->GetShape();
      if (shape->GetType() != b2Shape::e_circle && shape->GetType() != b2Shape::e_polygon) return true;
      OverlapSnapshot::Impl::Entry& e = out->emplace_back();
      e.collider = c;
      e.entity = c->entity().handle();
      e.xf = f->GetBody()->GetTransform();
      e.type = shape->GetType();
      if (e.type == b2Shape::e_circle) e.circle = *static_cast<const b2CircleShape*>(shape);
      else e.polygon = *static_cast<const b2PolygonShape*>(shape);
      return true;
    }
  } cb;
  cb.filter = &filter;
  cb.out = &entries;
  // A quarter of the float range each way, so that the width of the box, half the range, still
  // fits in a float.
  constexpr float kFar = std::numeric_limits<float>::max() / 4;
  b2AABB all;
  all.lowerBound = {-kFar, -kFar};
  all.upperBound = {kFar, kFar};
  b2world_->QueryAABB(&cb, all);
  if (&into != &snap) {
    *snap.impl_ = *into.impl_;
    snap.filter = filter;
  }
}

// Tests the collider's live shape and pose against the stored ones, giving results in the
// snapshot's order. The filter was applied when the snapshot was taken and is not looked at here.
int PhysicsWorld::OverlapCollider(const Collider2D& collider, const OverlapSnapshot& snap,
                                  std::vector<Collider2D*>& out) const {
  out.clear();
  const b2Fixture* self = collider.fixture_;
  if (!self) return 0;
  const b2Shape& shape = *self->GetShape();
  const b2Transform& xf = self->GetBody()->GetTransform();
  b2AABB box;
  shape.ComputeAABB(&box, xf, 0);
  // The box test only skips shapes too far apart to touch: the broad phase's boxes are larger
  // still, and the shape test decides as in a query.
  constexpr float kTouch = 1e-4f;  // more than the shape test's tolerance
  box.lowerBound -= b2Vec2(kTouch, kTouch);
  box.upperBound += b2Vec2(kTouch, kTouch);
  for (const auto& e : snap.impl_->entries) {
    if (e.collider == &collider) continue;
    b2AABB other;
    e.shape().ComputeAABB(&other, e.xf, 0);
    // Cheap tests first: the boxes rule out distant entries before the handle is resolved and the
    // exact shape test runs.
    if (!b2TestOverlap(other, box)) continue;
    // Skips entries whose entity has gone since the snapshot was taken.
    if (!world_.Resolve(e.entity)) continue;
    if (b2TestOverlap(&shape, 0, &e.shape(), 0, xf, e.xf)) out.push_back(e.collider);
  }
  return static_cast<int>(out.size());
}

// Among the colliders under the point, picks the entity whose shape centre is nearest: with
// centres 0.1 and 0.3 away, the first wins. On a tie the one reported earlier stays. Triggers can
// be picked too, since sensors are not filtered out.
Entity* PhysicsWorld::PickPointer(Vec2 p) const {
  struct Cb : b2QueryCallback {
    b2Vec2 p;
    uint32_t mask;
    Entity* best = nullptr;
    float bestDist = std::numeric_limits<float>::max();
    bool ReportFixture(b2Fixture* f) override {
      Collider2D* c = ColliderOf(f);
      if (!Usable(c) || !OnLayers(c, mask) || !f->TestPoint(p)) return true;
      const float d = Vec2::Distance(ShapeCentre(f), FromB2(p));
      if (d < bestDist) {
        bestDist = d;
        best = &c->entity();
      }
      return true;
    }
  } cb;
  cb.p = ToB2(p);
  cb.mask = pointerLayerMask;
  b2AABB box;
  // The broad phase takes a box, not a point, so a tiny one stands in for it; TestPoint then
  // decides exactly.
  box.lowerBound = cb.p - b2Vec2(1e-4f, 1e-4f);
  box.upperBound = cb.p + b2Vec2(1e-4f, 1e-4f);
  b2world_->QueryAABB(&cb, box);
  return cb.best;
}

}  // namespace carrom
