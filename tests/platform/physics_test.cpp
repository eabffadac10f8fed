#include "platform/physics.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics_internal.h"
#include "platform/world.h"

namespace carrom {
namespace {

constexpr float kStep = 0.02f;

// Remembers every contact hook it hears, and whether Box2D was still locked at the time.
struct Recorder : Component {
  struct Hit {
    std::string otherTag;
    Vec2 normal, point, relativeVelocity;
    Vec2 ownPosition;  // transform at delivery
  };
  std::vector<Hit> hits;
  std::vector<std::string> enters, exits;
  bool sawLockedWorld = false;
  std::function<void(Entity& other)> onContact;  // runs after recording, for hits and enters

  void Note() { sawLockedWorld |= PhysicsInternal::World(world().physics()).IsLocked(); }
  void OnCollisionEnter2D(const Collision2D& c) override {
    Note();
    hits.push_back({c.other->tag(), c.normal, c.point, c.relativeVelocity, transform().position().xy()});
    if (onContact) onContact(*c.other);
  }
  void OnTriggerEnter2D(Entity& other) override {
    Note();
    enters.push_back(other.tag());
    if (onContact) onContact(other);
  }
  void OnTriggerExit2D(Entity& other) override {
    Note();
    exits.push_back(other.tag());
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  World world;
  PhysicsWorld& physics = world.physics();

  Entity* Disc(const std::string& name, Vec2 pos, float radius, Vec2 velocity = {}, const std::string& tag = "Piece") {
    Entity* e = world.CreateEntity(name);
    e->SetTag(tag);
    e->transform().SetPosition({pos.x, pos.y, 0});
    auto* rb = e->AddComponent<Rigidbody2D>();
    auto* c = e->AddComponent<CircleCollider2D>();
    c->SetRadius(radius);
    c->SetBounciness(0.75f);
    e->AddComponent<Recorder>();
    rb->SetVelocity(velocity);
    return e;
  }
  Entity* Wall(const std::string& name, Vec2 pos, Vec2 size) {
    Entity* e = world.CreateEntity(name);
    e->SetTag("Walls");
    e->transform().SetPosition({pos.x, pos.y, 0});
    e->AddComponent<BoxCollider2D>()->SetSize(size);
    e->AddComponent<Recorder>();
    return e;
  }
  Entity* Hole(Vec2 pos, float radius = 0.26f) {
    Entity* e = world.CreateEntity("hole");
    e->SetTag("Hole");
    e->transform().SetPosition({pos.x, pos.y, 0});
    auto* c = e->AddComponent<CircleCollider2D>();
    c->SetRadius(radius);
    c->SetTrigger(true);
    e->AddComponent<Recorder>();
    return e;
  }
  static Recorder& Rec(Entity* e) { return *e->GetComponent<Recorder>(); }
  static Rigidbody2D& Body(Entity* e) { return *e->GetComponent<Rigidbody2D>(); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) physics.Step(kStep);
  }
};

// ---- Contacts ---------------------------------------------------------------------------

TEST_F(PhysicsTest, CollisionEntryReachesBothSidesAfterTheStepWithNormalsTowardsTheReceiver) {
  Entity* piece = Disc("piece", {0, 0}, 0.175f, {5, 0});
  Entity* wall = Wall("wall", {1, 0}, {0.2f, 4});
  int stepsUntilHit = 0;
  while (Rec(piece).hits.empty() && stepsUntilHit < 50) {
    physics.Step(kStep);
    ++stepsUntilHit;
  }
  ASSERT_EQ(Rec(piece).hits.size(), 1u);
  ASSERT_EQ(Rec(wall).hits.size(), 1u);
  const auto& ph = Rec(piece).hits[0];
  const auto& wh = Rec(wall).hits[0];
  EXPECT_EQ(ph.otherTag, "Walls");
  EXPECT_EQ(wh.otherTag, "Piece");
  EXPECT_NEAR(ph.normal.x, -1, 1e-4f);
  EXPECT_NEAR(ph.normal.y, 0, 1e-4f);
  EXPECT_NEAR(wh.normal.x, 1, 1e-4f);
  EXPECT_NEAR(ph.point.x, 0.9f, 0.05f);
  EXPECT_NEAR(ph.relativeVelocity.x, 5, 0.2f);  // the piece's velocity minus the wall's (zero)
  EXPECT_NEAR(wh.relativeVelocity.x, -5, 0.2f);
  // Delivered after Box2D unlocked and after the pose was written back.
  EXPECT_FALSE(Rec(piece).sawLockedWorld);
  EXPECT_FALSE(Rec(wall).sawLockedWorld);
  EXPECT_EQ(ph.ownPosition, Body(piece).position());
  // It bounced (restitution survives a slow-ish impact).
  Steps(5);
  EXPECT_LT(Body(piece).velocity().x, -1.0f);
  EXPECT_EQ(Rec(piece).hits.size(), 1u);  // entry, not stay
}

TEST_F(PhysicsTest, SlowImpactStillBounces) {
  Entity* piece = Disc("piece", {0, 0}, 0.175f, {0.3f, 0});
  Wall("wall", {0.5f, 0}, {0.2f, 4});
  Steps(100);
  EXPECT_LT(Body(piece).velocity().x, -0.1f);
}

TEST_F(PhysicsTest, PieceToPieceNormalFollowsTheLineOfCentres) {
  Entity* a = Disc("a", {0, 0}, 0.175f, {3, 3});
  Entity* b = Disc("b", {1, 1}, 0.175f);
  Steps(30);
  ASSERT_EQ(Rec(a).hits.size(), 1u);
  ASSERT_EQ(Rec(b).hits.size(), 1u);
  const float k = 1 / std::sqrt(2.0f);
  EXPECT_NEAR(Rec(a).hits[0].normal.x, -k, 0.02f);
  EXPECT_NEAR(Rec(a).hits[0].normal.y, -k, 0.02f);
  EXPECT_NEAR(Rec(b).hits[0].normal.x, k, 0.02f);
  EXPECT_NEAR(Rec(b).hits[0].normal.y, k, 0.02f);
  EXPECT_GT(Body(b).velocity().x, 1.0f);
}

TEST_F(PhysicsTest, TriggerEntryAndExitReachBothSides) {
  Entity* piece = Disc("piece", {-1, 0}, 0.175f, {4, 0});
  Entity* hole = Hole({0, 0});
  Steps(10);
  EXPECT_EQ(Rec(piece).enters, std::vector<std::string>{"Hole"});
  EXPECT_EQ(Rec(hole).enters, std::vector<std::string>{"Piece"});
  EXPECT_TRUE(Rec(piece).hits.empty());
  EXPECT_EQ(Body(piece).velocity(), Vec2(4, 0));  // a trigger does not stop anything
  Steps(10);
  EXPECT_EQ(Rec(piece).exits, std::vector<std::string>{"Hole"});
  EXPECT_EQ(Rec(hole).exits, std::vector<std::string>{"Piece"});
  EXPECT_FALSE(Rec(piece).sawLockedWorld);
}

TEST_F(PhysicsTest, CallbacksMayDeactivateDestroyOrFlipTriggersDuringDelivery) {
  // Two discs meet head on and each handler switches the other off: whichever hears first
  // wins, and the other's entry is not delivered.
  Entity* a = Disc("a", {0, 0}, 0.175f, {5, 0});
  Entity* b = Disc("b", {1, 0}, 0.175f, {-5, 0});
  Rec(a).onContact = [b](Entity&) { b->SetActive(false); };
  Rec(b).onContact = [a](Entity&) { a->SetActive(false); };
  // A disc that destroys itself on hitting a wall.
  Entity* c = Disc("c", {0, -1}, 0.175f, {5, 0});
  Wall("wall", {1.5f, -1}, {0.2f, 0.5f});
  Rec(c).onContact = [c](Entity&) { c->world().Destroy(c); };
  // A hole that turns solid when entered.
  Entity* hole = Hole({0, 2});
  Entity* d = Disc("d", {-1, 2}, 0.175f, {6, 0});
  Rec(hole).onContact = [hole](Entity&) { hole->GetComponent<CircleCollider2D>()->SetTrigger(false); };

  Steps(20);
  EXPECT_EQ(Rec(a).hits.size() + Rec(b).hits.size(), 1u);
  EXPECT_NE(a->activeSelf(), b->activeSelf());
  Entity* off = a->activeSelf() ? b : a;
  EXPECT_EQ(Rec(c).hits.size(), 1u);
  EXPECT_EQ(Rec(hole).enters, std::vector<std::string>{"Piece"});
  EXPECT_EQ(Rec(d).enters, std::vector<std::string>{"Hole"});
  EXPECT_FALSE(hole->GetComponent<CircleCollider2D>()->isTrigger());
  EXPECT_FALSE(PhysicsInternal::Fixture(*hole->GetComponent<CircleCollider2D>())->IsSensor());
  // Turning solid ended the trigger contact; the disc then met a solid circle.
  EXPECT_EQ(Rec(d).exits, std::vector<std::string>{"Hole"});
  ASSERT_EQ(Rec(d).hits.size(), 1u);
  EXPECT_EQ(Rec(d).hits[0].otherTag, "Hole");
  // The switched-off disc's body neither moves nor shows up in queries.
  const Vec2 offAt = Body(off).position();
  Steps(5);
  EXPECT_EQ(Body(off).position(), offAt);
  EXPECT_EQ(physics.OverlapCircle(offAt, 0.05f), nullptr);
  world.Frame(1.0 / 60);  // c goes at the end of the frame
  EXPECT_EQ(world.FindIncludingInactive("c"), nullptr);
  Steps(5);
}

TEST_F(PhysicsTest, InactiveEntityNeitherCollidesNorMovesAndComesBackWhereItWasPut) {
  Entity* blocker = Disc("blocker", {1, 0}, 0.175f);
  Entity* mover = Disc("mover", {0, 0}, 0.175f, {5, 0});
  blocker->SetActive(false);
  Steps(20);
  EXPECT_TRUE(Rec(mover).hits.empty());
  EXPECT_GT(Body(mover).position().x, 1.5f);
  EXPECT_EQ(Body(blocker).position(), Vec2(1, 0));
  // Moved while off, then switched on: the body starts where the transform says and collides.
  blocker->transform().SetPosition({3, 0, 0});
  blocker->SetActive(true);
  EXPECT_EQ(Body(blocker).position(), Vec2(3, 0));
  Steps(20);
  EXPECT_EQ(Rec(mover).hits.size(), 1u);
  EXPECT_EQ(Rec(blocker).hits.size(), 1u);
}

TEST_F(PhysicsTest, LayerMatrixDecidesWhoCollides) {
  Entity* a = Disc("a", {0, 0}, 0.175f, {5, 0});
  Entity* b = Disc("b", {1, 0}, 0.175f);
  a->SetLayer(8);
  b->SetLayer(20);  // beyond Box2D's 16 filter bits
  physics.SetLayerCollision(8, 20, false);
  EXPECT_FALSE(physics.LayersCollide(20, 8));
  Steps(20);
  EXPECT_TRUE(Rec(a).hits.empty());
  EXPECT_GT(Body(a).position().x, 1.5f);
  // Moving b to a colliding layer at run time takes effect from the next step.
  b->SetLayer(9);
  Body(a).SetVelocity({-5, 0});
  Steps(20);
  EXPECT_EQ(Rec(a).hits.size(), 1u);
}

// ---- Fast bodies --------------------------------------------------------------------------

TEST_F(PhysicsTest, StrikerAtFortyUnitsPerSecondDoesNotTunnel) {
  // Start points chosen so that one step ends just short of contact and the next would be
  // past the obstacle: only continuous collision catches these.
  struct Case {
    const char* obstacle;
    float startX;
  };
  for (const Case& k : {Case{"cushion", -3.3f}, Case{"piece", -2.8f}}) {
    SCOPED_TRACE(k.obstacle);
    World w;
    PhysicsWorld& pw = w.physics();
    Entity* striker = w.CreateEntity("striker");
    striker->SetTag("Player");
    striker->transform().SetPosition({k.startX, 0, 0});
    striker->transform().SetLocalScale({0.039f, 0.039f, 0});
    auto* rb = striker->AddComponent<Rigidbody2D>();
    auto* sc = striker->AddComponent<CircleCollider2D>();
    sc->SetRadius(5);  // 0.195 after scaling
    sc->SetBounciness(0.5f);
    ASSERT_NEAR(striker->GetComponent<CircleCollider2D>()->worldRadius(), 0.195f, 1e-6f);
    rb->SetVelocity({40, 0});
    Entity* obstacle = w.CreateEntity(k.obstacle);
    Rigidbody2D* piece = nullptr;
    if (std::string(k.obstacle) == "cushion") {
      obstacle->transform().SetPosition({1, 0, 0});
      obstacle->AddComponent<BoxCollider2D>()->SetSize({0.1f, 4});
    } else {
      piece = obstacle->AddComponent<Rigidbody2D>();
      obstacle->AddComponent<CircleCollider2D>()->SetRadius(0.175f);
    }
    for (int i = 0; i < 25; ++i) {
      pw.Step(kStep);
      // Never through: behind the piece, or short of the cushion's face (0.95) by the radius.
      const float limit = piece ? piece->position().x - 0.3f : 0.95f - 0.195f + 0.01f;
      ASSERT_LT(rb->position().x, limit) << "step " << i;
    }
    if (piece) EXPECT_GT(piece->velocity().x, 15.0f);
    else EXPECT_LT(rb->velocity().x, 0.0f);
  }
}

// ---- Transforms -------------------------------------------------------------------------

TEST_F(PhysicsTest, SettingTheTransformTeleportsTheBodyAndItsChildren) {
  Entity* e = Disc("e", {0, 0}, 0.175f, {2, 0});
  Entity* child = world.CreateEntity("child", e);
  child->transform().SetLocalPosition({1, 0, 0});
  auto* crb = child->AddComponent<Rigidbody2D>();
  crb->bodyType = BodyType::Kinematic;
  child->AddComponent<CircleCollider2D>()->SetRadius(0.1f);
  Steps(5);
  EXPECT_NEAR(e->transform().position().x, 0.2f, 1e-4f);  // the body wrote its pose back
  // The child's body held its own world pose, so its transform now sits 0.8 from the parent.
  const Vec2 offset = child->transform().position().xy() - e->transform().position().xy();
  EXPECT_NEAR(offset.x, 0.8f, 1e-4f);
  e->transform().SetPosition({-2, 3, 0});
  EXPECT_EQ(Body(e).position(), Vec2(-2, 3));
  EXPECT_NEAR(crb->position().x, -2 + offset.x, 1e-5f);
  EXPECT_NEAR(crb->position().y, 3, 1e-5f);
  EXPECT_EQ(Body(e).InterpolatedPosition(0.5f), Vec2(-2, 3));  // no smear across a teleport
  Steps(1);
  EXPECT_NEAR(Body(e).position().x, -2 + 2 * kStep, 1e-4f);  // and keeps its velocity
  e->transform().SetLocalEulerAngles({0, 0, 90});
  EXPECT_NEAR(Body(e).rotation(), 90, 1e-3f);
}

TEST_F(PhysicsTest, InterpolationRunsBetweenTheLastTwoSteps) {
  Entity* e = Disc("e", {0, 0}, 0.175f, {1, 0});
  Steps(2);
  const Vec2 prev = Body(e).InterpolatedPosition(0);
  const Vec2 curr = Body(e).InterpolatedPosition(1);
  EXPECT_NEAR(curr.x - prev.x, kStep, 1e-5f);
  EXPECT_NEAR(Body(e).InterpolatedPosition(0.25f).x, prev.x + 0.25f * kStep, 1e-5f);
  EXPECT_EQ(curr, Body(e).position());
}

TEST_F(PhysicsTest, CircleRadiusFollowsTheLargestScaleAxis) {
  Entity* parent = world.CreateEntity("parent");
  Entity* e = Disc("e", {0, 0}, 5, {}, "Piece");
  e->SetParent(parent);
  auto* c = e->GetComponent<CircleCollider2D>();
  auto radius = [&] { return PhysicsInternal::Fixture(*c)->GetShape()->m_radius; };
  struct Case {
    Vec3 local, parent;
    float expected;
  };
  for (const Case& k : {Case{{0.035f, 0.035f, 1}, {1, 1, 1}, 0.175f}, Case{{0.039f, 0.039f, 0}, {1, 1, 1}, 0.195f},
                        Case{{0.02f, -0.05f, 1}, {1, 1, 1}, 0.25f}, Case{{0.035f, 0.035f, 1}, {2, 1, 1}, 0.35f}}) {
    e->transform().SetLocalScale(k.local);
    parent->transform().SetLocalScale(k.parent);
    EXPECT_NEAR(c->worldRadius(), k.expected, 1e-6f);
    EXPECT_NEAR(radius(), k.expected, 1e-6f);
  }
  // The mass stays what was set, whatever the size.
  EXPECT_NEAR(PhysicsInternal::Body(Body(e))->GetMass(), 1, 1e-5f);
}

TEST_F(PhysicsTest, InFramesContactsArriveInsideTheFixedStepAndDrawingIsSmooth) {
  // 50 Hz physics under 60 Hz frames: some frames step once, some not at all, yet the
  // interpolated position advances evenly every frame.
  struct Journal : Component {
    std::string* log;
    explicit Journal(std::string* l) : log(l) {}
    void FixedUpdate() override { *log += 'F'; }
    void Update() override { *log += 'U'; }
    void OnCollisionEnter2D(const Collision2D&) override { *log += 'C'; }
  };
  std::string log;
  Entity* disc = Disc("disc", {0, 0}, 0.175f, {3, 0});
  disc->AddComponent<Journal>(&log);
  Wall("wall", {2, 0}, {0.2f, 4});
  std::vector<float> drawn, stepped;
  for (int i = 0; i < 40 && log.find('C') == std::string::npos; ++i) {
    world.Frame(1.0 / 60);
    drawn.push_back(Body(disc).InterpolatedPosition(world.time().renderAlpha).x);
    stepped.push_back(Body(disc).position().x);
  }
  const size_t c = log.find('C');
  ASSERT_NE(c, std::string::npos);
  EXPECT_EQ(log[c - 1], 'F');  // right after the FixedUpdate of its step,
  EXPECT_EQ(log[c + 1], 'U');  // and before the frame's Update (one step in that frame)
  bool uneven = false;
  for (size_t i = 2; i + 1 < drawn.size(); ++i) {
    EXPECT_NEAR(drawn[i] - drawn[i - 1], 3.0f / 60, 0.006f) << "frame " << i;
    uneven |= std::fabs((stepped[i] - stepped[i - 1]) - 3.0f / 60) > 0.009f;
  }
  EXPECT_TRUE(uneven);  // the raw body positions do jump
}

// ---- Body settings ----------------------------------------------------------------------

// A definition given when the component is added lands in Box2D exactly as the setters would
// put it, whichever of body and collider comes first.
TEST_F(PhysicsTest, DefinitionsMakeTheSameBodiesAsTheSetters) {
  for (bool colliderFirst : {false, true}) {
    Entity* byDef = world.CreateEntity("def");
    Entity* bySet = world.CreateEntity("set");
    const BodyDef body{.mass = 0.015f, .drag = 0.3f, .angularDrag = 1.5f};
    const CircleColliderDef circle{.radius = 0.2f, .isTrigger = true, .friction = 0.1f, .bounciness = 0.6f};
    Rigidbody2D* rbDef;
    CircleCollider2D* cDef;
    if (colliderFirst) {
      cDef = byDef->AddComponent<CircleCollider2D>(circle);
      rbDef = byDef->AddComponent<Rigidbody2D>(body);
    } else {
      rbDef = byDef->AddComponent<Rigidbody2D>(body);
      cDef = byDef->AddComponent<CircleCollider2D>(circle);
    }
    auto* rbSet = bySet->AddComponent<Rigidbody2D>();
    rbSet->SetMass(0.015f);
    rbSet->SetDrag(0.3f);
    rbSet->SetAngularDrag(1.5f);
    auto* cSet = bySet->AddComponent<CircleCollider2D>();
    cSet->SetRadius(0.2f);
    cSet->SetTrigger(true);
    cSet->SetFriction(0.1f);
    cSet->SetBounciness(0.6f);
    const b2Body* a = PhysicsInternal::Body(*rbDef);
    const b2Body* b = PhysicsInternal::Body(*rbSet);
    EXPECT_NEAR(a->GetMass(), b->GetMass(), 1e-7f) << colliderFirst;
    EXPECT_EQ(a->GetLinearDamping(), b->GetLinearDamping());
    EXPECT_EQ(a->GetAngularDamping(), b->GetAngularDamping());
    EXPECT_TRUE(a->IsBullet());
    const b2Fixture* fa = PhysicsInternal::Fixture(*cDef);
    const b2Fixture* fb = PhysicsInternal::Fixture(*cSet);
    ASSERT_TRUE(fa && fb);
    EXPECT_EQ(fa->GetBody(), a) << colliderFirst;
    EXPECT_EQ(fa->IsSensor(), fb->IsSensor());
    EXPECT_EQ(fa->GetFriction(), fb->GetFriction());
    EXPECT_EQ(fa->GetRestitution(), fb->GetRestitution());
    EXPECT_EQ(fa->GetShape()->m_radius, fb->GetShape()->m_radius);
    world.Destroy(byDef);
    world.Destroy(bySet);
    world.Frame(1.0 / 60);
  }
}

TEST_F(PhysicsTest, MassImpulseDragAndAngularUnits) {
  // Collider first, rigidbody second: the collider moves onto the rigidbody's body.
  Entity* e = world.CreateEntity("e");
  auto* c = e->AddComponent<CircleCollider2D>();
  c->SetRadius(0.2f);
  auto* rb = e->AddComponent<Rigidbody2D>();
  EXPECT_EQ(PhysicsInternal::Fixture(*c)->GetBody(), PhysicsInternal::Body(*rb));
  rb->SetMass(2);
  EXPECT_NEAR(PhysicsInternal::Body(*rb)->GetMass(), 2, 1e-5f);
  rb->AddForce({3, 0}, ForceMode2D::Impulse);
  EXPECT_NEAR(rb->velocity().x, 1.5f, 1e-5f);
  rb->SetAngularVelocity(90);
  EXPECT_NEAR(PhysicsInternal::Body(*rb)->GetAngularVelocity(), kPi / 2, 1e-5f);
  EXPECT_NEAR(rb->angularVelocity(), 90, 1e-3f);
  rb->SetDrag(1);
  rb->SetAngularDrag(0);
  physics.Step(kStep);
  EXPECT_NEAR(rb->velocity().x, 1.5f / (1 + kStep), 1e-4f);  // Box2D's damping
  EXPECT_NEAR(e->transform().rotationZ(), 90 * kStep, 1e-2f);
  EXPECT_FALSE(rb->IsSleeping());
  rb->SetVelocity({});
  rb->SetAngularVelocity(0);
  Steps(40);  // Box2D's time to sleep is half a second
  EXPECT_TRUE(rb->IsSleeping());
  rb->WakeUp();
  EXPECT_FALSE(rb->IsSleeping());
}

// ---- Queries ----------------------------------------------------------------------------

class QueryTest : public PhysicsTest {
 protected:
  void SetUp() override {
    // The board's cushions around [-4.25, 4.25] and a hole trigger.
    Wall("north", {0, 4.5f}, {9, 0.5f});
    Wall("south", {0, -4.5f}, {9, 0.5f});
    Wall("east", {4.5f, 0}, {0.5f, 9});
    Wall("west", {-4.5f, 0}, {0.5f, 9});
    Hole({3.95f, 3.95f});
    piece = Disc("piece", {1, 1}, 0.175f);
    piece->SetLayer(9);
  }
  Entity* piece = nullptr;
};

TEST_F(QueryTest, RayAgainstACushionReturnsTheReflectingNormal) {
  struct Case {
    Vec2 dir, point, normal;
  };
  for (const Case& k : {Case{{1, 0}, {4.25f, 0}, {-1, 0}}, Case{{-1, 0}, {-4.25f, 0}, {1, 0}},
                        Case{{0, -1}, {0, -4.25f}, {0, 1}}, Case{{-2, 3}, {-2.8333f, 4.25f}, {0, -1}}}) {
    const RaycastHit2D hit = physics.Raycast({0, 0}, k.dir, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.entity->tag(), "Walls");
    EXPECT_NEAR(hit.point.x, k.point.x, 1e-3f);
    EXPECT_NEAR(hit.point.y, k.point.y, 1e-3f);
    EXPECT_NEAR(hit.normal.x, k.normal.x, 1e-5f);
    EXPECT_NEAR(hit.normal.y, k.normal.y, 1e-5f);
    EXPECT_NEAR(hit.distance, Vec2::Distance({0, 0}, k.point), 1e-3f);
    EXPECT_NEAR(hit.fraction, hit.distance / 100, 1e-5f);
  }
  // Reflection as a tracer uses it: 45 degrees into the east cushion comes back at 135.
  const RaycastHit2D hit = physics.Raycast({0, -2}, {1, 1}, 100);
  const Vec2 out = Vec2::Reflect(Vec2{1, 1}.Normalized(), hit.normal);
  EXPECT_NEAR(out.x, -std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(out.y, std::sqrt(0.5f), 1e-5f);
}

TEST_F(QueryTest, RayTakesTheClosestHitOnTheMaskAndSkipsTriggersUnlessAsked) {
  const Vec2 diag = Vec2{1, 1}.Normalized();
  RaycastHit2D hit = physics.Raycast({0, 0}, diag, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.entity, piece);
  EXPECT_NEAR(hit.distance, std::sqrt(2.0f) - 0.175f, 1e-3f);
  // Masking the piece's layer out: the ray runs on past the hole trigger to the cushions.
  hit = physics.Raycast({0, 0}, diag, 100, ~LayerBit(9));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.entity->tag(), "Walls");
  hit = physics.Raycast({0, 0}, diag, 100, ~LayerBit(9), true);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.entity->tag(), "Hole");
  // Too short, degenerate, or starting inside the piece: no hit on it.
  EXPECT_FALSE(physics.Raycast({0, 0}, diag, 1));
  EXPECT_FALSE(physics.Raycast({0, 0}, {0, 0}, 100));
  hit = physics.Raycast({1, 1}, {0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.entity->tag(), "Walls");
}

TEST_F(QueryTest, CircleOverlapByMaskUsesTheExactShape) {
  std::vector<Collider2D*> found;
  // Around the piece: it and nothing else on its layer.
  EXPECT_EQ(physics.OverlapCircleAll({1.2f, 1}, 0.1f, found, LayerBit(9)), 1);
  EXPECT_EQ(&found[0]->entity(), piece);
  EXPECT_EQ(physics.OverlapCircle({1.2f, 1}, 0.1f, ~LayerBit(9)), nullptr);
  // Diagonally off the piece: the bounding boxes overlap, the circles do not.
  EXPECT_EQ(physics.OverlapCircle({1.25f, 1.25f}, 0.17f), nullptr);
  EXPECT_NE(physics.OverlapCircle({1.2f, 1.2f}, 0.17f), nullptr);
  // A big circle at the corner: hole, two cushions, and the piece.
  EXPECT_EQ(physics.OverlapCircleAll({3.95f, 3.95f}, 4.1f, found), 4);
  EXPECT_EQ(physics.OverlapCircleAll({3.95f, 3.95f}, 4.1f, found, kAllLayers, false), 3);
  // The found list is replaced, not appended to.
  EXPECT_EQ(physics.OverlapCircleAll({0, 0}, 0.1f, found), 0);
  EXPECT_TRUE(found.empty());
}

TEST_F(QueryTest, ColliderOverlapThroughAContactFilter) {
  // A trigger region over the north-east quarter, as the target search lays them.
  Entity* region = world.CreateEntity("region");
  region->transform().SetPosition({2, 2, 0});
  auto* box = region->AddComponent<BoxCollider2D>();
  box->SetSize({4.6f, 4.6f});
  box->SetTrigger(true);
  Entity* other = Disc("other", {3, 2}, 0.175f);
  other->SetLayer(10);
  std::vector<Collider2D*> found;
  ContactFilter2D pieces;
  pieces.useLayerMask = true;
  pieces.layerMask = LayerBit(9) | LayerBit(10);
  pieces.useTriggers = false;
  EXPECT_EQ(physics.OverlapCollider(*box, pieces, found), 2);
  ContactFilter2D onlyNine = pieces;
  onlyNine.layerMask = LayerBit(9);
  ASSERT_EQ(physics.OverlapCollider(*box, onlyNine, found), 1);
  EXPECT_EQ(&found[0]->entity(), piece);
  // No mask: the cushions it touches too, and the hole only when triggers count.
  ContactFilter2D everything;
  EXPECT_EQ(physics.OverlapCollider(*box, everything, found), 5);
  everything.useTriggers = false;
  EXPECT_EQ(physics.OverlapCollider(*box, everything, found), 4);
  // A piece switched off is not found; a region switched off finds nothing.
  other->SetActive(false);
  EXPECT_EQ(physics.OverlapCollider(*box, pieces, found), 1);
  region->SetActive(false);
  EXPECT_EQ(physics.OverlapCollider(*box, pieces, found), 0);
}

// A snapshot answers later exactly as the live query answered when it was taken: the same
// colliders in the same order, whatever moved, switched off or went away in between.
TEST_F(QueryTest, SnapshotAnswersAsTheQueryDidWhenItWasTaken) {
  std::vector<Entity*> discs;
  for (int i = 0; i < 24; ++i) {  // a ring of men, some on a layer the filter leaves out
    const float a = i * kPi / 12;
    discs.push_back(Disc("m" + std::to_string(i), {2.2f * std::cos(a), 2.2f * std::sin(a)}, 0.175f));
    discs.back()->SetLayer(i % 5 == 0 ? 10 : 9);
  }
  std::vector<Collider2D*> regions;
  auto region = [&](Vec2 at, float radius, Vec2 size) {
    Entity* e = world.CreateEntity("region");
    e->transform().SetPosition({at.x, at.y, 0});
    Collider2D* c = nullptr;
    if (radius > 0) {
      auto* circle = e->AddComponent<CircleCollider2D>();
      circle->SetRadius(radius);
      c = circle;
    } else {
      auto* box = e->AddComponent<BoxCollider2D>();
      box->SetSize(size);
      c = box;
    }
    c->SetTrigger(true);
    regions.push_back(c);
  };
  region({0, 0}, 0, {8.5f, 8.5f});  // everything
  region({2.2f, 0}, 0.3f, {});      // one man
  region({0, 2}, 0, {3, 1});        // a few, and an edge that only grazes some boxes
  region({-1.1f, -1.9f}, 0.05f, {});  // between men
  ContactFilter2D filter;
  filter.useLayerMask = true;
  filter.layerMask = LayerBit(9);
  filter.useTriggers = false;
  Steps(1);
  std::vector<std::vector<Collider2D*>> then(regions.size());
  for (size_t i = 0; i < regions.size(); ++i) physics.OverlapCollider(*regions[i], filter, then[i]);
  OverlapSnapshot snap;
  physics.TakeSnapshot(filter, snap);
  EXPECT_EQ(snap.filter.layerMask, filter.layerMask);

  // Everything changes: men teleport across, one leaves, one is switched off, all roll.
  discs[1]->transform().SetPosition({0, 2, 0});
  discs[6]->transform().SetPosition({-4, -4, 0});
  discs[7]->SetActive(false);
  for (Entity* d : discs) Body(d).SetVelocity({1.5f, -0.7f});
  Steps(10);
  std::vector<Collider2D*> now, answered;
  bool anyChanged = false;
  for (size_t i = 0; i < regions.size(); ++i) {
    SCOPED_TRACE(i);
    physics.OverlapCollider(*regions[i], snap, answered);
    EXPECT_EQ(answered, then[i]);
    physics.OverlapCollider(*regions[i], filter, now);
    anyChanged |= now != then[i];
  }
  EXPECT_TRUE(anyChanged) << "the live answers moved on";

  // A collider destroyed since is left out; the rest keep their order.
  Collider2D* gone = then[0].front();
  world.Destroy(&gone->entity());
  world.Frame(0);
  physics.OverlapCollider(*regions[0], snap, answered);
  std::vector<Collider2D*> expected(then[0].begin() + 1, then[0].end());
  EXPECT_EQ(answered, expected);
}

// Retaken every step, a snapshot keeps what it recorded while nothing has changed; each kind of
// change since must reach it, so that it answers as the live query, order included. Two snapshots
// with one filter are retaken in turn, as the computer's two sets of regions are.
TEST_F(QueryTest, ARetakenSnapshotFollowsEveryKindOfChange) {
  std::vector<Entity*> men;
  for (int i = 0; i < 12; ++i) {
    const float a = i * kPi / 6;
    men.push_back(Disc("m" + std::to_string(i), {2.2f * std::cos(a), 2.2f * std::sin(a)}, 0.175f));
    men.back()->SetLayer(9);
  }
  std::vector<Collider2D*> regions;
  for (Vec2 at : {Vec2{0, 0}, Vec2{2.2f, 0}, Vec2{0, 2.2f}, Vec2{-1, -1}}) {
    Entity* e = world.CreateEntity("region");
    e->transform().SetPosition({at.x, at.y, 0});
    auto* c = e->AddComponent<CircleCollider2D>();
    c->SetRadius(at == Vec2{0, 0} ? 3 : 0.6f);
    c->SetTrigger(true);
    regions.push_back(c);
  }
  ContactFilter2D filter;
  filter.useLayerMask = true;
  filter.layerMask = LayerBit(9);
  filter.useTriggers = false;
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases{
      {"nothing", [] {}},
      {"a man moved by the game", [&] { men[0]->transform().SetPosition({0, 2.2f, 0}); }},
      {"a man on another layer", [&] { men[3]->SetLayer(10); }},
      {"a man switched off", [&] { men[4]->SetActive(false); }},
      {"a man switched on", [&] { men[4]->SetActive(true); }},
      {"a man added", [&] { men.push_back(Disc("new", {-0.8f, -0.8f}, 0.175f)); men.back()->SetLayer(9); }},
      {"a man going away", [&] { world.Destroy(men[6]); }},
      {"a man rolling into a region", [&] { Body(men[1]).SetVelocity({6.5f, -24.2f}); Steps(1); }},
      {"a man turned trigger", [&] { men[8]->GetComponent<CircleCollider2D>()->SetTrigger(true); }},
      {"a man grown", [&] { men[9]->GetComponent<CircleCollider2D>()->SetRadius(0.9f); }},
  };
  OverlapSnapshot first, second;
  std::vector<Collider2D*> answered, live;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Steps(60);  // all asleep again
    physics.TakeSnapshot(filter, first);
    physics.TakeSnapshot(filter, second);
    k.change();
    physics.TakeSnapshot(filter, first);
    physics.TakeSnapshot(filter, second);
    for (Collider2D* region : regions) {
      physics.OverlapCollider(*region, filter, live);
      physics.OverlapCollider(*region, first, answered);
      EXPECT_EQ(answered, live);
      physics.OverlapCollider(*region, second, answered);
      EXPECT_EQ(answered, live);
    }
  }
}

TEST_F(QueryTest, PointerPicksTheNearestCentreOnPointerLayersIncludingTriggers) {
  Entity* striker = Disc("striker", {1.3f, 1}, 0.195f, {}, "Player");
  striker->GetComponent<CircleCollider2D>()->SetTrigger(true);
  EXPECT_EQ(physics.PickPointer({1.12f, 1}), piece);    // inside both, nearer the piece's centre
  EXPECT_EQ(physics.PickPointer({1.17f, 1}), striker);  // inside both, nearer the striker's
  EXPECT_EQ(physics.PickPointer({3.95f, 3.9f})->tag(), "Hole");
  EXPECT_EQ(physics.PickPointer({0, 0}), nullptr);
  striker->SetLayer(kIgnoreRaycastLayer);
  EXPECT_EQ(physics.PickPointer({1.17f, 1}), piece);
  piece->SetActive(false);
  EXPECT_EQ(physics.PickPointer({1.12f, 1}), nullptr);
}

}  // namespace
}  // namespace carrom
