// A board in play, stepped through our physics layer and through raw Box2D in the same run.
//
// The scene: 19 pieces (radius 0.175), 2 strikers (0.195), 4 cushions around [-4.25, 4.25]^2 and
// 4 hole triggers (0.26) at the corners; restitution 0.75. As in a match, a turn every 10 s: the
// player's striker goes back to its baseline and is shot at the pack in a random direction, the
// drag grows by 1.4 a second from the shot on (as the pieces' does), and the board rolls to rest
// and sleeps until the next. Both sides draw the same shots.
//   Layer/Frame: World::Frame(0.02), one physics step per frame plus a frame's logic (Start,
//                FixedUpdate and Update of every component, contact delivery, the scheduler).
//   Layer/Step:  the same world, physics().Step(0.02) only.
//   Raw:         b2World::Step with a listener that records begin contacts.
//   Paired/Step, Paired/Frame: each of the two above interleaved with Raw, step by step; they
//                also count the heap allocations of our side (layer_allocs, per step or frame).
// The ratios printed at the end are per step against Raw; the interleaved ones are the figures
// to quote on a busy machine.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "platform/world.h"

#include "alloc_counter.h"

namespace carrom {
namespace {

constexpr float kStep = 0.02f;
constexpr int kTurnSteps = 500;  // 10 s a turn: the shot rolls for about 4 s, then aiming
constexpr float kShotSpeed = 14.0f;
constexpr Vec2 kBaseline{0, -3.4375f};
constexpr float kDragGrowth = 1.4f;  // per second since the shot

struct Disc {
  Vec2 pos;
  float radius;
};

std::vector<Disc> BoardDiscs() {
  std::vector<Disc> d;
  d.push_back({{0, 0}, 0.175f});
  for (int i = 0; i < 6; ++i) {
    const float a = i * kPi / 3;
    d.push_back({{0.36f * std::cos(a), 0.36f * std::sin(a)}, 0.175f});
  }
  for (int i = 0; i < 12; ++i) {
    const float a = i * kPi / 6 + kPi / 12;
    d.push_back({{0.72f * std::cos(a), 0.72f * std::sin(a)}, 0.175f});
  }
  d.push_back({{0, -3.4375f}, 0.195f});
  d.push_back({{0, 3.4375f}, 0.195f});
  return d;
}

struct Box {
  Vec2 pos, size;
};
const Box kCushions[4] = {{{0, 4.5f}, {9.5f, 0.5f}}, {{0, -4.5f}, {9.5f, 0.5f}}, {{4.5f, 0}, {0.5f, 9.5f}}, {{-4.5f, 0}, {0.5f, 9.5f}}};
const Vec2 kHoles[4] = {{3.95f, 3.95f}, {-3.95f, 3.95f}, {3.95f, -3.95f}, {-3.95f, -3.95f}};

struct Shuffler {
  std::mt19937 rng{12345};
  std::uniform_real_distribution<float> angle{-0.5f, 0.5f};  // radians either side of straight up
  std::uniform_real_distribution<float> place{-2.7f, 2.7f};
  struct Shot {
    Vec2 from, velocity;
  };
  Shot Next() {
    const float a = angle(rng);
    return {{place(rng), kBaseline.y}, {kShotSpeed * std::sin(a), kShotSpeed * std::cos(a)}};
  }
};

// What a piece does every step in the game, roughly: read its body, note contacts.
struct PieceLike : Component {
  Rigidbody2D* rb = nullptr;
  int contacts = 0;  // callbacks heard
  float restTime = 0;
  void Start() override { rb = entity().GetComponent<Rigidbody2D>(); }
  void FixedUpdate() override {
    if (rb->IsSleeping() || rb->velocity().SqrMagnitude() < 0.04f) restTime += kStep;
  }
  void OnCollisionEnter2D(const Collision2D& c) override {
    contacts++;
    if (c.other->CompareTag("Walls")) restTime = 0;
  }
  void OnTriggerEnter2D(Entity& other) override { contacts += other.CompareTag("Hole") ? 1 : 0; }
};

struct LayerScene {
  World world;
  std::vector<Rigidbody2D*> bodies;
  Shuffler shuffle;
  int step = 0;

  LayerScene() {
    for (const Disc& d : BoardDiscs()) {
      Entity* e = world.CreateEntity("disc");
      e->SetTag(d.radius > 0.18f ? "Player" : "Piece");
      e->transform().SetPosition({d.pos.x, d.pos.y, 0});
      auto* rb = e->AddComponent<Rigidbody2D>();
      auto* c = e->AddComponent<CircleCollider2D>();
      c->SetRadius(d.radius);
      c->SetBounciness(0.75f);
      rb->SetDrag(0);
      e->AddComponent<PieceLike>();
      bodies.push_back(rb);
    }
    for (const Box& b : kCushions) {
      Entity* e = world.CreateEntity("cushion");
      e->SetTag("Walls");
      e->transform().SetPosition({b.pos.x, b.pos.y, 0});
      e->AddComponent<BoxCollider2D>()->SetSize(b.size);
    }
    for (Vec2 h : kHoles) {
      Entity* e = world.CreateEntity("hole");
      e->SetTag("Hole");
      e->transform().SetPosition({h.x, h.y, 0});
      auto* c = e->AddComponent<CircleCollider2D>();
      c->SetRadius(0.26f);
      c->SetTrigger(true);
    }
    world.Frame(0);  // Start runs
  }
  void MaybeShuffle() {
    const float drag = kDragGrowth * kStep * static_cast<float>(step % kTurnSteps);
    for (Rigidbody2D* rb : bodies) rb->SetDrag(drag);
    if (step++ % kTurnSteps) return;
    const Shuffler::Shot shot = shuffle.Next();
    Rigidbody2D* striker = bodies[bodies.size() - 2];
    striker->transform().SetPosition({shot.from.x, shot.from.y, 0});
    striker->SetVelocity(shot.velocity);
  }
  double Callbacks() const {
    double n = 0;
    for (Rigidbody2D* rb : bodies) n += rb->entity().GetComponent<PieceLike>()->contacts;
    return n;
  }
};

class RawListener : public b2ContactListener {
 public:
  struct Event {
    b2Fixture* a;
    b2Fixture* b;
    b2Vec2 normal;
  };
  std::vector<Event> events;
  long total = 0;
  void BeginContact(b2Contact* c) override {
    b2WorldManifold wm;
    c->GetWorldManifold(&wm);
    events.push_back({c->GetFixtureA(), c->GetFixtureB(), wm.normal});
    ++total;
  }
};

struct RawScene {
  b2World world{b2Vec2(0, 0)};
  RawListener listener;
  std::vector<b2Body*> bodies;
  Shuffler shuffle;
  int step = 0;

  RawScene() {
    world.SetContactListener(&listener);
    listener.events.reserve(64);
    for (const Disc& d : BoardDiscs()) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.position.Set(d.pos.x, d.pos.y);
      bd.linearDamping = 1;
      bd.angularDamping = 0.05f;
      bd.bullet = true;
      b2Body* body = world.CreateBody(&bd);
      b2CircleShape circle;
      circle.m_radius = d.radius;
      b2FixtureDef fd;
      fd.shape = &circle;
      fd.density = 1 / (kPi * d.radius * d.radius);
      fd.friction = 0.4f;
      fd.restitution = 0.75f;
      fd.restitutionThreshold = 0.05f;
      body->CreateFixture(&fd);
      bodies.push_back(body);
    }
    for (const Box& b : kCushions) {
      b2BodyDef bd;
      bd.position.Set(b.pos.x, b.pos.y);
      b2PolygonShape box;
      box.SetAsBox(b.size.x / 2, b.size.y / 2);
      world.CreateBody(&bd)->CreateFixture(&box, 0);
    }
    for (Vec2 h : kHoles) {
      b2BodyDef bd;
      bd.position.Set(h.x, h.y);
      b2CircleShape circle;
      circle.m_radius = 0.26f;
      b2FixtureDef fd;
      fd.shape = &circle;
      fd.isSensor = true;
      world.CreateBody(&bd)->CreateFixture(&fd);
    }
  }
  void MaybeShuffle() {
    const float drag = kDragGrowth * kStep * static_cast<float>(step % kTurnSteps);
    for (b2Body* b : bodies) b->SetLinearDamping(drag);
    if (step++ % kTurnSteps) return;
    const Shuffler::Shot shot = shuffle.Next();
    b2Body* striker = bodies[bodies.size() - 2];
    striker->SetTransform({shot.from.x, shot.from.y}, 0);
    striker->SetLinearVelocity({shot.velocity.x, shot.velocity.y});
    striker->SetAwake(true);
  }
  void Step() {
    listener.events.clear();
    world.Step(kStep, 8, 3);
    // A game would hand these on; touch them so the work is not optimised away.
    for (const auto& e : listener.events) benchmark::DoNotOptimize(e.normal);
  }
};

void BM_LayerFrame(benchmark::State& state) {
  LayerScene s;
  const int before = s.world.time().frameCount;
  double fixedBefore = s.world.time().fixedTime;
  for (auto _ : state) {
    s.MaybeShuffle();
    s.world.Frame(kStep);
  }
  const double steps = (s.world.time().fixedTime - fixedBefore) / kStep;
  state.counters["steps_per_frame"] = steps / (s.world.time().frameCount - before);
  state.counters["callbacks_per_step"] = s.Callbacks() / steps;
}
BENCHMARK(BM_LayerFrame)->Name("Layer/Frame");

void BM_LayerStep(benchmark::State& state) {
  LayerScene s;
  PhysicsWorld& pw = s.world.physics();
  for (auto _ : state) {
    s.MaybeShuffle();
    pw.Step(kStep);
  }
  state.counters["callbacks_per_step"] = s.Callbacks() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LayerStep)->Name("Layer/Step");

void BM_Raw(benchmark::State& state) {
  RawScene s;
  for (auto _ : state) {
    s.MaybeShuffle();
    s.Step();
  }
  // One begin contact is two callbacks in the layer when both sides are discs.
  state.counters["begin_contacts_per_step"] = s.listener.total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raw)->Name("Raw");

// The two sides interleaved step by step (alternating which goes first), so a busy machine
// slows both alike; the counters are the per-step times and their ratio.
void BM_Paired(benchmark::State& state, bool wholeFrame) {
  using Clock = std::chrono::steady_clock;
  LayerScene layer;
  RawScene raw;
  PhysicsWorld& pw = layer.world.physics();
  Clock::duration tLayer{}, tRaw{};
  long layerAllocs = 0;
  auto runLayer = [&] {
    const long a0 = g_allocations;
    const auto t0 = Clock::now();
    layer.MaybeShuffle();
    if (wholeFrame) layer.world.Frame(kStep);
    else pw.Step(kStep);
    tLayer += Clock::now() - t0;
    layerAllocs += g_allocations - a0;
  };
  auto runRaw = [&] {
    const auto t0 = Clock::now();
    raw.MaybeShuffle();
    raw.Step();
    tRaw += Clock::now() - t0;
  };
  bool layerFirst = true;
  for (auto _ : state) {
    if (layerFirst) {
      runLayer();
      runRaw();
    } else {
      runRaw();
      runLayer();
    }
    layerFirst = !layerFirst;
  }
  const double n = static_cast<double>(state.iterations());
  const double layerNs = std::chrono::duration<double, std::nano>(tLayer).count() / n;
  const double rawNs = std::chrono::duration<double, std::nano>(tRaw).count() / n;
  state.counters["layer_ns"] = layerNs;
  state.counters["raw_ns"] = rawNs;
  state.counters["ratio"] = layerNs / rawNs;
  state.counters["layer_allocs"] = layerAllocs / n;  // heap allocations per step or frame
}
BENCHMARK_CAPTURE(BM_Paired, step, false)->Name("Paired/Step");
BENCHMARK_CAPTURE(BM_Paired, frame, true)->Name("Paired/Frame");

// Console output as usual, plus the time per iteration of each benchmark for the ratios: the
// median when repeated, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  std::map<std::string, double> pairedRatio;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.run_name.str();
      if (auto it = r.counters.find("ratio"); it != r.counters.end() &&
          (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
        pairedRatio[name] = it->second;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ns[name] = r.GetAdjustedRealTime();
        medians_.insert({name, true});
      } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !medians_.count(name)) {
        ns[name] = r.GetAdjustedRealTime();  // in the run's time unit (ns by default)
      }
    }
  }

 private:
  std::map<std::string, bool> medians_;
};

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  carrom::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.ns;
  if (t.count("Raw") && t["Raw"] > 0) {
    if (t.count("Layer/Step"))
      std::printf("layer step / raw Box2D step: %.3f (%.0f ns vs %.0f ns)\n", t["Layer/Step"] / t["Raw"], t["Layer/Step"], t["Raw"]);
    if (t.count("Layer/Frame"))
      std::printf("layer frame (logic + one step) / raw Box2D step: %.3f (%.0f ns vs %.0f ns)\n", t["Layer/Frame"] / t["Raw"],
                  t["Layer/Frame"], t["Raw"]);
  }
  for (const auto& [name, ratio] : reporter.pairedRatio)
    std::printf("%s, interleaved, layer / raw Box2D per step: %.3f\n", name.c_str(), ratio);
  benchmark::Shutdown();
  return 0;
}
