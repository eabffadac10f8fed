#include "platform/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carrom {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Writes every hook it hears into a shared journal as "name:Hook".
struct Spy : Component {
  std::vector<std::string>* journal;
  explicit Spy(std::vector<std::string>* j) : journal(j) {}
  void Log(const char* hook) { journal->push_back(name() + ":" + hook); }
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void OnDisable() override { Log("OnDisable"); }
  void Start() override { Log("Start"); }
  void Update() override { Log("Update"); }
  void FixedUpdate() override { Log("FixedUpdate"); }
  void OnDestroy() override { Log("OnDestroy"); }
};

struct Plain : Component {};

class WorldTest : public ::testing::Test {
 protected:
  std::vector<std::string> journal;  // outlives the world, whose teardown still reports
  World world;
  int Count(const std::string& entry) const { return static_cast<int>(std::count(journal.begin(), journal.end(), entry)); }
};

TEST_F(WorldTest, HooksRunInEngineOrder) {
  Entity* a = world.CreateEntity("a");
  a->AddComponent<Spy>(&journal);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
  journal.clear();
  world.Frame(0.02);  // exactly one physics step
  EXPECT_EQ(journal, (std::vector<std::string>{"a:Start", "a:FixedUpdate", "a:Update"}));
}

TEST_F(WorldTest, ComponentOnInactiveEntityAwakesOnFirstActivation) {
  Entity* parent = world.CreateEntity("parent");
  parent->SetActive(false);
  Entity* child = world.CreateEntity("child", parent);
  child->AddComponent<Spy>(&journal);
  world.Frame(kFrame);
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  parent->SetActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"child:Awake", "child:OnEnable"}));
  journal.clear();
  world.Frame(kFrame);
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.front(), "child:Start");
}

TEST_F(WorldTest, NestedActivationGoesParentFirstAndSkipsInactiveChildren) {
  Entity* root = world.CreateEntity("root");
  Entity* mid = world.CreateEntity("mid", root);
  Entity* leaf = world.CreateEntity("leaf", mid);
  Entity* off = world.CreateEntity("off", root);
  for (Entity* e : {root, mid, leaf, off}) e->AddComponent<Spy>(&journal);
  off->SetActive(false);
  root->SetActive(false);
  journal.clear();
  root->SetActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"root:OnEnable", "mid:OnEnable", "leaf:OnEnable"}));
  EXPECT_FALSE(off->activeInHierarchy());
  journal.clear();
  root->SetActive(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"root:OnDisable", "mid:OnDisable", "leaf:OnDisable"}));
}

TEST_F(WorldTest, DisabledComponentSkipsUpdateButKeepsEntityActive) {
  Entity* a = world.CreateEntity("a");
  Spy* s = a->AddComponent<Spy>(&journal);
  world.Frame(kFrame);
  s->SetEnabled(false);
  journal.clear();
  world.Frame(kFrame);
  EXPECT_EQ(Count("a:Update"), 0);
  s->SetEnabled(true);
  EXPECT_EQ(journal.back(), "a:OnEnable");
}

// A destroy requested during Update takes effect at the end of the frame: everyone still
// updates this frame, and the handle reads null afterwards.
struct Destroyer : Component {
  Entity* victim = nullptr;
  void Update() override {
    if (victim) world().Destroy(victim);
    victim = nullptr;
  }
};

TEST_F(WorldTest, DestroyDuringUpdateIsDeferredToEndOfFrame) {
  Entity* killer = world.CreateEntity("killer");
  Entity* victim = world.CreateEntity("victim");
  Entity* victimChild = world.CreateEntity("victimChild", victim);
  killer->AddComponent<Destroyer>()->victim = victim;
  victim->AddComponent<Spy>(&journal);
  victimChild->AddComponent<Spy>(&journal);
  EntityHandle h = victim->handle(), hc = victimChild->handle();
  world.Frame(kFrame);
  EXPECT_EQ(Count("victim:Update"), 1);
  EXPECT_EQ(Count("victim:OnDestroy"), 1);
  EXPECT_EQ(Count("victimChild:OnDestroy"), 1);
  EXPECT_FALSE(h.Get());
  EXPECT_FALSE(hc.Get());
  EXPECT_EQ(world.entityCount(), 1);
  journal.clear();
  world.Frame(kFrame);
  EXPECT_TRUE(journal.empty());
}

// Adding a component from Update: it neither updates nor starts until the next frame.
struct Spawner : Component {
  std::vector<std::string>* journal;
  bool done = false;
  explicit Spawner(std::vector<std::string>* j) : journal(j) {}
  void Update() override {
    if (done) return;
    done = true;
    world().CreateEntity("late")->AddComponent<Spy>(journal);
  }
};

// A deactivation handler that looks at a child must find it still there, on destroy and on unload.
struct ChildReader : Component {
  std::vector<std::string>* journal;
  explicit ChildReader(std::vector<std::string>* j) : journal(j) {}
  void OnDisable() override { journal->push_back("saw " + entity().child(0)->name()); }
  void OnDestroy() override { journal->push_back("destroy saw " + entity().child(0)->name()); }
};

TEST_F(WorldTest, TeardownHooksSeeTheWholeTree) {
  world.RegisterLevel(1, "Game", [this](World& w) {
    Entity* p = w.CreateEntity("Striker");
    w.CreateEntity("PowerCircle", p);
    p->AddComponent<ChildReader>(&journal);
  });
  world.LoadLevelNow(1);
  world.LoadLevel(1);
  world.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"saw PowerCircle", "destroy saw PowerCircle"}));
  journal.clear();
  world.Destroy(world.Find("Striker"));
  world.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"saw PowerCircle", "destroy saw PowerCircle"}));
}

TEST_F(WorldTest, ComponentAddedDuringUpdateActsFromNextFrame) {
  world.CreateEntity("spawner")->AddComponent<Spawner>(&journal);
  world.Frame(kFrame);
  EXPECT_EQ(Count("late:Awake"), 1);
  EXPECT_EQ(Count("late:Update"), 0);
  world.Frame(kFrame);
  EXPECT_EQ(Count("late:Start"), 1);
  EXPECT_EQ(Count("late:Update"), 1);
}

TEST_F(WorldTest, FindByNamePathAndTag) {
  Entity* canvas = world.CreateEntity("Home");
  Entity* btn = world.CreateEntity("PlayBtn", canvas);
  btn->SetTag("Button");
  EXPECT_EQ(world.Find("Home/PlayBtn"), btn);
  EXPECT_EQ(world.Find("PlayBtn"), btn);
  EXPECT_EQ(world.FindWithTag("Button"), btn);
  EXPECT_EQ(btn->Path(), "Home/PlayBtn");
  canvas->SetActive(false);
  EXPECT_EQ(world.Find("Home/PlayBtn"), nullptr);
  EXPECT_EQ(world.FindIncludingInactive("Home/PlayBtn"), btn);
  EXPECT_EQ(world.Find("Home/Nope"), nullptr);
}

TEST_F(WorldTest, TemplatesInstantiateFreshCopies) {
  world.RegisterTemplate("Piece", [](World& w) {
    Entity* e = w.CreateEntity("Piece");
    w.CreateEntity("Shadow", e);
    e->AddComponent<Plain>();
    return e;
  });
  Entity* parent = world.CreateEntity("Board");
  Entity* a = world.Instantiate("Piece", {1, 2, 0}, 90, parent);
  Entity* b = world.Instantiate("Piece", parent);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_NE(a->GetComponent<Plain>(), b->GetComponent<Plain>());
  EXPECT_EQ(a->parent(), parent);
  EXPECT_EQ(a->transform().position(), Vec3(1, 2, 0));
  EXPECT_EQ(b->transform().position(), Vec3(0, 0, 0));
  EXPECT_EQ(a->childCount(), 1);
  EXPECT_EQ(world.Instantiate("Missing"), nullptr);
}

TEST_F(WorldTest, TransformComposesThroughParents) {
  Entity* p = world.CreateEntity("p");
  p->transform().SetLocalPosition({1, 0, 0});
  p->transform().SetLocalEulerAngles({0, 0, 90});
  p->transform().SetLocalScale({2, 2, 1});
  Entity* c = world.CreateEntity("c", p);
  c->transform().SetLocalPosition({1, 0, 0});
  Vec3 wp = c->transform().position();
  EXPECT_NEAR(wp.x, 1, 1e-5);
  EXPECT_NEAR(wp.y, 2, 1e-5);
  c->transform().SetPosition({3, 3, 0});
  Vec3 back = c->transform().position();
  EXPECT_NEAR(back.x, 3, 1e-5);
  EXPECT_NEAR(back.y, 3, 1e-5);
  EXPECT_NEAR(c->transform().lossyScale().x, 2, 1e-6);
}

// ---- levels ----

struct Counter : Component {
  static int created;
  int value = 0;
  Counter() { ++created; }
};
int Counter::created = 0;

TEST_F(WorldTest, LevelReloadKeepsStaticsAndSurvivorsAndRebuildsTheRest) {
  Counter::created = 0;
  world.RegisterLevel(1, "Game", [](World& w) { w.CreateEntity("Manager")->AddComponent<Counter>(); });
  world.RegisterLevel(0, "SignIn", [](World& w) { w.CreateEntity("Panel"); });
  world.LoadLevelNow(1);
  Entity* keeper = world.CreateEntity("Keeper");
  world.DontDestroyOnLoad(keeper);
  Counter* first = world.Find("Manager")->GetComponent<Counter>();
  first->value = 42;
  EntityHandle oldManager = world.Find("Manager")->handle();

  world.LoadLevel("Game");
  EXPECT_TRUE(world.levelLoadPending());
  EXPECT_TRUE(oldManager.Get());  // not before the end of the frame
  world.Frame(kFrame);
  EXPECT_FALSE(oldManager.Get());
  ASSERT_TRUE(world.Find("Manager"));
  EXPECT_EQ(world.Find("Manager")->GetComponent<Counter>()->value, 0);
  EXPECT_EQ(Counter::created, 2);
  EXPECT_EQ(world.Find("Keeper"), keeper);
  EXPECT_EQ(world.currentLevel(), 1);

  world.LoadLevel(0);
  world.Frame(kFrame);
  EXPECT_EQ(world.currentLevelName(), "SignIn");
  EXPECT_EQ(world.Find("Manager"), nullptr);
  EXPECT_TRUE(world.Find("Panel"));
  EXPECT_EQ(world.Find("Keeper"), keeper);
}

TEST_F(WorldTest, TimeSinceLevelLoadRestartsOnLoad) {
  world.RegisterLevel(1, "Game", [](World&) {});
  world.LoadLevelNow(1);
  for (int i = 0; i < 60; ++i) world.Frame(kFrame);
  EXPECT_NEAR(world.time().timeSinceLevelLoad(), 1.0, 1e-6);
  world.LoadLevel(1);
  world.Frame(kFrame);
  EXPECT_NEAR(world.time().timeSinceLevelLoad(), 0.0, 1e-9);
}

// ---- time ----

struct FixedCounter : Component {
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};

TEST_F(WorldTest, TimeScaleSlowsPhysicsAndWaitsButFreezesNothing) {
  FixedCounter* fc = world.CreateEntity("f")->AddComponent<FixedCounter>();
  world.time().timeScale = 0.1f;
  for (int i = 0; i < 600; ++i) world.Frame(kFrame);  // ten wall seconds
  EXPECT_EQ(fc->steps, 50);                          // one scaled second of 0.02 s steps
  EXPECT_NEAR(world.time().time, 1.0, 1e-3);
  EXPECT_NEAR(world.time().unscaledTime, 10.0, 1e-3);
}


// ---- hooks that change what the loop running them walks --------------------------------

// Adds a component to its own entity from a teardown hook (the component list grows, and moves,
// under the loop that runs the hook).
struct GrowsOnTeardown : Component {
  int* made;
  bool onDisable;
  GrowsOnTeardown(int* m, bool disable) : made(m), onDisable(disable) {}
  void Grow() {
    for (int i = 0; i < 8; ++i) entity().AddComponent<Plain>();
    *made += 8;
  }
  void OnDisable() override {
    if (onDisable) Grow();
  }
  void OnDestroy() override {
    if (!onDisable) Grow();
  }
};

TEST_F(WorldTest, TeardownHookThatAddsComponentsIsSafe) {
  for (bool onDisable : {true, false}) {
    int made = 0;
    Entity* e = world.CreateEntity("e");
    e->AddComponent<GrowsOnTeardown>(&made, onDisable);
    e->AddComponent<Spy>(&journal);  // after the grower: its hooks still run
    journal.clear();
    EntityHandle h = e->handle();
    world.Destroy(e);
    world.Frame(kFrame);
    EXPECT_EQ(made, 8) << onDisable;
    EXPECT_FALSE(h.Get());
    EXPECT_EQ(Count("e:OnDestroy"), 1) << onDisable;
  }
  EXPECT_EQ(world.entityCount(), 0);
}

TEST_F(WorldTest, FrameStartHooksMayRemoveThemselvesAndAddOthers) {
  std::vector<std::string> ran;
  int self = 0;
  // The closure owns a string it reads after removing itself and after adding many hooks
  // (which moves the hook list): both must still be there.
  self = world.AddFrameStartHook([&, tag = std::string(64, 'x')] {
    world.RemoveFrameStartHook(self);
    for (int i = 0; i < 32; ++i) world.AddFrameStartHook([&ran, i] { if (i == 0) ran.push_back("added"); });
    ran.push_back(tag.substr(0, 1));
  });
  int other = world.AddFrameStartHook([&] { ran.push_back("other"); });
  world.Frame(kFrame);
  EXPECT_EQ(ran, (std::vector<std::string>{"x", "other", "added"}));
  ran.clear();
  world.RemoveFrameStartHook(other);
  world.Frame(kFrame);
  EXPECT_EQ(ran, (std::vector<std::string>{"added"}));  // the first is gone, its additions stay
}

// ---- the lists of components with work ------------------------------------------------------

// Logs its updates; on its first Update it may switch another component on or off.
struct Toggler : Component {
  std::vector<std::string>* journal;
  Component* target = nullptr;
  bool enableTarget = true;
  explicit Toggler(std::vector<std::string>* j) : journal(j) {}
  void Update() override {
    journal->push_back(name() + ":Update");
    if (target) target->SetEnabled(enableTarget);
    target = nullptr;
  }
};

TEST_F(WorldTest, UpdateOrderIsCreationOrderWhateverTheEnableHistory) {
  std::vector<Toggler*> t;
  for (const char* n : {"a", "b", "c", "d"}) t.push_back(world.CreateEntity(n)->AddComponent<Toggler>(&journal));
  world.Frame(kFrame);
  // Switched off and on again, or off and on through the entity: the place stays.
  t[1]->SetEnabled(false);
  t[3]->entity().SetActive(false);
  t[1]->SetEnabled(true);
  t[3]->entity().SetActive(true);
  journal.clear();
  world.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:Update", "b:Update", "c:Update", "d:Update"}));

  // During the pass: switched on behind the walk waits a frame, ahead of it runs now; switched
  // off ahead of it is skipped.
  t[0]->SetEnabled(false);
  t[3]->SetEnabled(false);
  t[1]->target = t[0];
  t[2]->target = t[3];
  journal.clear();
  world.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"b:Update", "c:Update", "d:Update"}));
  t[0]->target = t[2];
  t[0]->enableTarget = false;
  journal.clear();
  world.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:Update", "b:Update", "d:Update"}));
}

TEST_F(WorldTest, ComponentsWaitingToStartStartInCreationOrderWhenActivated) {
  Entity* late = world.CreateEntity("late");
  late->SetActive(false);
  late->AddComponent<Spy>(&journal);
  Entity* on = world.CreateEntity("on");
  on->AddComponent<Spy>(&journal);
  world.Frame(kFrame);
  EXPECT_EQ(Count("late:Start"), 0);
  late->SetActive(true);  // made first: starts first, though switched on after
  Entity* newer = world.CreateEntity("newer");
  newer->AddComponent<Spy>(&journal);
  journal.clear();
  world.Frame(kFrame);
  std::vector<std::string> starts;
  for (const std::string& j : journal)
    if (j.ends_with(":Start")) starts.push_back(j);
  EXPECT_EQ(starts, (std::vector<std::string>{"late:Start", "newer:Start"}));
}

// ---- game time follows the physics ----------------------------------------------------

// Waits half a second of game time, begun from Update or from inside a physics step, and notes
// how many steps and how much game time the wait took.
struct HalfSecondWaiter : Component {
  bool fromStep = false;
  int steps = 0;
  int startSteps = -1, endSteps = -1;
  double startTime = 0, endTime = 0;
  void FixedUpdate() override {
    ++steps;
    if (fromStep && startSteps < 0) Begin();
  }
  void Update() override {
    if (!fromStep && startSteps < 0) Begin();
  }
  void Begin() {
    startSteps = steps;
    startTime = world().time().time;
    StartTask(Wait());
  }
  Task Wait() {
    co_await WaitForSeconds{0.5f};
    endSteps = steps;
    endTime = world().time().time;
  }
};

TEST_F(WorldTest, AWaitInGameTimeIsTheSameLengthOfPlayAtAnyFrameRate) {
  for (int fps : {4, 10, 30, 60}) {
    for (bool fromStep : {false, true}) {
      World w;
      auto* waiter = w.CreateEntity("w")->AddComponent<HalfSecondWaiter>();
      waiter->fromStep = fromStep;
      for (int i = 0; i < 3 * fps && waiter->endSteps < 0; ++i) w.Frame(1.0 / fps);
      ASSERT_GE(waiter->endSteps, 0) << fps << " fps";
      // 25 steps of 0.02 s, or one more when the wait began part-way into a step.
      const int steps = waiter->endSteps - waiter->startSteps;
      EXPECT_GE(steps, 25) << fps << " fps, from a step: " << fromStep;
      EXPECT_LE(steps, 26) << fps << " fps, from a step: " << fromStep;
      EXPECT_GE(waiter->endTime - waiter->startTime, 0.5 - 1e-6) << fps << " fps";
      EXPECT_LE(waiter->endTime - waiter->startTime, 0.52 + 1e-6) << fps << " fps";
      // The clock never runs ahead of the board by more than the part of a step not simulated.
      EXPECT_GE(w.time().time, w.time().fixedTime) << fps;
      EXPECT_LT(w.time().time, w.time().fixedTime + 0.02) << fps;
    }
  }
}

// ---- state kept per world ---------------------------------------------------------------

struct Counted {
  static inline int alive = 0;
  int value = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

TEST_F(WorldTest, LocalStateIsOnePerWorldAndGoesWithIt) {
  {
    World other;
    world.Local<Counted>().value = 7;
    EXPECT_EQ(&world.Local<Counted>(), &world.Local<Counted>());
    EXPECT_EQ(other.Local<Counted>().value, 0);  // a second world starts clean
    EXPECT_EQ(Counted::alive, 2);
  }
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(world.Local<Counted>().value, 7);
}

}  // namespace
}  // namespace carrom
