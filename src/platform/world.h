// The world: every entity, the frame loop, templates, levels and the engine services.
//
// Frame order (World::Frame):
//   1. frame-start hooks (network client, HTTP completions), then input dispatch;
//   2. zero or more fixed physics steps: Start of new components, FixedUpdate of every active
//      component, one physics step with its contact callbacks, sequences waiting for a step,
//      then timed sequences and calls the step brought due (game time moves with each step);
//   3. Start of new components, Update of every active component, then sequences waiting for
//      the next frame, for seconds or on a condition, then delayed and repeated calls due;
//   4. drawing (skipped headless);
//   5. sequences waiting for the end of the frame, queued destructions, a queued level load.
// Components added during a pass act from the next pass; destruction is deferred to step 5.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/camera.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/scheduler.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace carrom {

class PhysicsWorld;
class Store;
class Http;
class UiSystem;
class AudioBackend;
struct DebugShape;

// Components kept in creation order, for a pass that runs hooks. A hook may add or remove
// entries while the pass walks the list: one added after the entry being run is reached in this
// pass, one added before it waits for the next; a removed one is skipped.
class ComponentList {
 public:
  void Insert(Component* c);  // no-op when present
  void Remove(Component* c);
  template <class F>
  void Walk(F&& f) {
    walking_ = true;
    for (cursor_ = 0; cursor_ < slots_.size(); ++cursor_)
      if (Component* c = slots_[cursor_].c) f(c);
    walking_ = false;
    Compact();
  }
  template <class F>
  void ForEach(F&& f) const {  // no hooks may run from `f`
    for (const Slot& s : slots_)
      if (s.c) f(s.c);
  }
  void Compact();

 private:
  struct Slot {
    uint64_t order;
    Component* c;
  };
  std::vector<Slot>::iterator Find(uint64_t order);
  std::vector<Slot> slots_;
  size_t cursor_ = 0;
  bool walking_ = false;
  bool holes_ = false;
};

struct WorldOptions {
  uint64_t seed = 0x5eed;
};

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Entities. A new entity is active; under an inactive parent it is inactive in the hierarchy.
  Entity* CreateEntity(const std::string& name, Entity* parent = nullptr);
  void Destroy(Entity* e);            // at the end of the frame, with its children
  // Survives level loads (a root entity). Its components outlive the level's entities, so they
  // hold those only by handle (EntityHandle, ComponentHandle), never by pointer.
  void DontDestroyOnLoad(Entity* e);
  Entity* Resolve(EntityHandle h) const;

  // Templates: builders registered by name; each instantiation is a fresh copy.
  using TemplateBuilder = std::function<Entity*(World&)>;
  void RegisterTemplate(const std::string& name, TemplateBuilder builder);
  bool HasTemplate(const std::string& name) const;
  Entity* Instantiate(const std::string& name, Entity* parent = nullptr);
  Entity* Instantiate(const std::string& name, Vec3 position, float rotationZ, Entity* parent = nullptr);

  // Levels: builders registered by index and name, loaded at the end of the frame.
  using LevelBuilder = std::function<void(World&)>;
  void RegisterLevel(int index, const std::string& name, LevelBuilder builder);
  void LoadLevel(int index);
  void LoadLevel(const std::string& name);
  void LoadLevelNow(int index);  // start-up: build at once
  int currentLevel() const { return currentLevel_; }
  const std::string& currentLevelName() const;
  bool levelLoadPending() const { return pendingLevel_ >= 0; }

  // Finding.
  Entity* Find(const std::string& nameOrPath) const;  // an active entity; a path starts at a root
  Entity* FindIncludingInactive(const std::string& nameOrPath) const;
  Entity* FindWithTag(const std::string& tag) const;
  std::vector<Entity*> FindGameObjectsWithTag(const std::string& tag) const;
  const std::vector<Entity*>& roots() const { return roots_; }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectObjectsOfType(out, includeInactive);
    return out;
  }
  // The same into a buffer the caller keeps, so a per-frame caller allocates nothing.
  template <class T>
  void CollectObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
    out.clear();
    components_.ForEach([&](Component* c) {
      if (!c->destroyed_ && (includeInactive || c->isActiveAndEnabled()))
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    });
  }
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    T* found = nullptr;
    components_.ForEach([&](Component* c) {
      if (!found && !c->destroyed_ && (includeInactive || c->isActiveAndEnabled())) found = dynamic_cast<T*>(c);
    });
    return found;
  }

  // The frame loop. `wallDelta` is real seconds since the last frame.
  void Frame(double wallDelta);
  using DrawFn = std::function<void(float alpha)>;
  void SetDrawCallback(DrawFn fn) { draw_ = std::move(fn); }
  const DrawFn& drawCallback() const { return draw_; }
  // Runs at the start of every frame (network Service, HTTP completions), in registration order.
  int AddFrameStartHook(std::function<void()> fn);
  void RemoveFrameStartHook(int id);

  // Services.
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  Scheduler& scheduler() { return scheduler_; }
  PhysicsWorld& physics() { return *physics_; }
  Input& input() { return input_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Camera* mainCamera() const { return mainCamera_; }
  void SetMainCamera(Camera* c) { mainCamera_ = c; }
  Store* store() const { return store_; }
  void SetStore(Store* s) { store_ = s; }  // not owned
  Http& http();  // made on first use; its completions run at the start of each frame
  Settings settings;
  UiSystem& ui() { return *ui_; }
  AudioBackend& audio() { return *audio_; }
  void SetAudioBackend(std::unique_ptr<AudioBackend> backend);  // silent until set
  std::vector<DebugShape>& debugShapes() { return debugShapes_; }
  bool debugOverlay = false;  // F3: debug lines, wire circles and other development aids
  bool headless = true;

  int entityCount() const { return liveEntities_; }

  // State a subsystem keeps per world rather than per process (made on first use, gone with the
  // world), so two worlds, or two tests, never share it.
  template <class T>
  T& Local() {
    std::shared_ptr<void>& p = locals_[std::type_index(typeid(T))];
    if (!p) p = std::make_shared<T>();
    return *static_cast<T*>(p.get());
  }
  // The same under a key of the caller's (the address of a PerWorld), first made by `make`.
  template <class T, class Make>
  T& Local(const void* key, Make&& make) {
    std::shared_ptr<void>& p = keyedLocals_[key];
    if (!p) p = std::make_shared<T>(make());
    return *static_cast<T*>(p.get());
  }

  // The world this thread is running: the one whose frame, level load or teardown is under way,
  // or one a Scope names; outside those the world this thread made, stepped or loaded last (a
  // world made during another's frame, such as a look-ahead table, does not stay current after
  // it). Aborts when the thread has none: game code that reaches for its world's state then has
  // a fault.
  static World& Current();
  static World* CurrentOrNull();
  // Makes `w` this thread's current world while it lives (for a driver of several worlds).
  class Scope {
   public:
    explicit Scope(World& w);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    World* previous_;
  };

 private:
  friend class Entity;
  friend class Component;
  void Register(Component* c);
  // Called as a component's OnEnable / OnDisable is about to run: keeps the lists below current.
  void Enabled(Component* c);
  void Disabled(Component* c);
  void RunPendingStarts();
  void DestroyNow(Entity* e);
  void FreeEntity(Entity* e);
  void FlushDestroyed();
  void BuildLevel(int index);
  void CompactComponents();

  struct Level {
    std::string name;
    LevelBuilder builder;
  };
  Time time_;
  SchedulerClock schedClock_;
  Scheduler scheduler_{&schedClock_};
  Random random_;
  FrameClock clock_;
  Input input_{*this};
  Screen screen_;
  Camera* mainCamera_ = nullptr;
  Store* store_ = nullptr;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<UiSystem> ui_;
  std::unique_ptr<Http> http_;
  std::unique_ptr<AudioBackend> audio_;
  std::vector<DebugShape> debugShapes_;

  std::vector<std::unique_ptr<Entity>> slots_;  // by handle index; null when free
  std::vector<uint32_t> generations_;
  std::vector<uint32_t> freeSlots_;
  std::vector<Entity*> roots_;
  ComponentList components_;    // every live component
  ComponentList pendingStart_;  // active and enabled, not started yet
  ComponentList updating_;      // started, active and enabled, with an Update of their own
  ComponentList fixedUpdating_; // the same with a FixedUpdate of their own
  uint64_t nextComponentOrder_ = 1;
  std::vector<EntityHandle> destroyQueue_;
  int liveEntities_ = 0;

  std::map<std::string, TemplateBuilder> templates_;
  std::map<int, Level> levels_;
  int currentLevel_ = -1;
  int pendingLevel_ = -1;

  std::map<std::type_index, std::shared_ptr<void>> locals_;
  std::map<const void*, std::shared_ptr<void>> keyedLocals_;
  DrawFn draw_;
  struct FrameHook {
    int id;  // 0 once removed; swept after the hooks have run
    std::unique_ptr<std::function<void()>> fn;  // does not move while it runs and others are added
  };
  std::vector<FrameHook> frameHooks_;
  bool runningFrameHooks_ = false;
  int nextHookId_ = 1;
  float smoothAcc_ = 0;
};

// Shorthands for components.
inline Transform& Component::transform() const { return entity_->transform(); }
inline World& Component::world() const { return entity_->world(); }
inline const std::string& Component::name() const { return entity_->name(); }

}  // namespace carrom
