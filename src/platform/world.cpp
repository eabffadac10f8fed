#include "platform/world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/audio.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace carrom {

// ---- ComponentList ------------------------------------------------------------------------

std::vector<ComponentList::Slot>::iterator ComponentList::Find(uint64_t order) {
  return std::lower_bound(slots_.begin(), slots_.end(), order,
                          [](const Slot& s, uint64_t o) { return s.order < o; });
}

void ComponentList::Insert(Component* c) {
  auto it = Find(c->order_);
  if (it != slots_.end() && it->order == c->order_) {
    it->c = c;  // removed earlier in this pass
    return;
  }
  const size_t at = static_cast<size_t>(it - slots_.begin());
  slots_.insert(it, {c->order_, c});
  if (walking_ && at <= cursor_) ++cursor_;  // behind the walk: it waits for the next pass
}

void ComponentList::Remove(Component* c) {
  auto it = Find(c->order_);
  if (it == slots_.end() || it->order != c->order_) return;
  it->c = nullptr;
  holes_ = true;
}

void ComponentList::Compact() {
  if (!holes_ || walking_) return;
  std::erase_if(slots_, [](const Slot& s) { return s.c == nullptr; });
  holes_ = false;
}

// ---- World ----------------------------------------------------------------------------------

namespace {
thread_local World* t_scoped = nullptr;  // the innermost Scope's world
thread_local World* t_last = nullptr;    // the world made, stepped or loaded last

std::vector<World*>& Alive() {  // this thread's worlds, oldest first
  thread_local std::vector<World*> alive;
  return alive;
}
}  // namespace

World* World::CurrentOrNull() { return t_scoped ? t_scoped : t_last; }

World& World::Current() {
  World* w = CurrentOrNull();
  if (!w) {
    std::fputs("carrom: game state reached with no world running on this thread\n", stderr);
    std::abort();
  }
  return *w;
}

World::Scope::Scope(World& w) : previous_(t_scoped) { t_scoped = &w; }
World::Scope::~Scope() { t_scoped = previous_; }

namespace {
// A frame or level load: the world is current while it runs and the thread's last one after.
struct Running {
  explicit Running(World& w) : world(w), scope(w) { t_last = &w; }
  ~Running() { t_last = &world; }
  World& world;
  World::Scope scope;
};
}  // namespace

World::World(WorldOptions options) : random_(options.seed) {
  Alive().push_back(this);
  t_last = this;
  physics_ = std::make_unique<PhysicsWorld>(*this);
  ui_ = std::make_unique<UiSystem>(*this);
  audio_ = std::make_unique<SilentAudioBackend>();
}

Http& World::http() {
  if (!http_) http_ = std::make_unique<Http>();
  return *http_;
}

void World::SetAudioBackend(std::unique_ptr<AudioBackend> backend) {
  if (backend) audio_ = std::move(backend);
}

World::~World() {
  Scope running(*this);
  // Tear down in hierarchy order so hooks see a consistent world; no sequence outlives it.
  // Handles: a hook may have moved one root under another that went before it.
  std::vector<EntityHandle> roots;
  for (Entity* r : roots_) roots.push_back(r->handle_);
  for (EntityHandle h : roots)
    if (Entity* r = Resolve(h)) DestroyNow(r);
  scheduler_.Clear();
  physics_.reset();
  ui_.reset();
  http_.reset();  // in-flight requests are dropped without their callbacks
  std::vector<World*>& alive = Alive();
  alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
  if (t_last == this) t_last = alive.empty() ? nullptr : alive.back();
}

Entity* World::CreateEntity(const std::string& name, Entity* parent) {
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
    generations_.push_back(1);
  }
  slots_[index].reset(new Entity(this, name));
  Entity* e = slots_[index].get();
  e->handle_ = {this, index, generations_[index]};
  e->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(e);
  e->activeInHierarchy_ = !parent || parent->activeInHierarchy_;
  ++liveEntities_;
  return e;
}

Entity* World::Resolve(EntityHandle h) const {
  if (h.world != this || h.index >= slots_.size() || generations_[h.index] != h.generation) return nullptr;
  return slots_[h.index].get();
}

void World::Destroy(Entity* e) {
  if (!e || e->destroyQueued_) return;
  e->destroyQueued_ = true;
  destroyQueue_.push_back(e->handle_);
}

void World::DontDestroyOnLoad(Entity* e) {
  if (!e) return;
  if (e->parent_) e->SetParent(nullptr, true);
  e->surviveLoads_ = true;
}

void World::Register(Component* c) {
  c->order_ = nextComponentOrder_++;
  components_.Insert(c);
}

void World::Enabled(Component* c) {
  if (!c->started_) {
    pendingStart_.Insert(c);
    return;
  }
  if (!c->noUpdate_) updating_.Insert(c);
  if (!c->noFixedUpdate_) fixedUpdating_.Insert(c);
}

void World::Disabled(Component* c) {
  pendingStart_.Remove(c);
  updating_.Remove(c);
  fixedUpdating_.Remove(c);
}

namespace {
void CollectPreOrder(Entity* e, std::vector<Entity*>& out) {
  out.push_back(e);
  for (Entity* k : e->children()) CollectPreOrder(k, out);
}
}  // namespace

void World::DestroyNow(Entity* e) {
  // Every hook of the subtree runs while the whole tree still stands; memory goes after.
  std::vector<Entity*> tree;
  CollectPreOrder(e, tree);
  std::vector<EntityHandle> handles;
  handles.reserve(tree.size());
  for (Entity* x : tree) handles.push_back(x->handle_);
  // By index, reading the size each time: a hook may add a component to the entity it runs on.
  for (Entity* x : tree) {
    x->activeInHierarchy_ = false;
    for (size_t i = 0; i < x->components_.size(); ++i) {
      Component* c = x->components_[i].get();
      if (c->destroyed_) continue;
      if (c->onEnableCalled_) {
        c->onEnableCalled_ = false;
        Disabled(c);
        c->OnDisable();
      }
      scheduler_.EndAll(c);
    }
  }
  for (Entity* x : tree) {
    for (size_t i = 0; i < x->components_.size(); ++i) {
      Component* c = x->components_[i].get();
      if (c->destroyed_) continue;
      scheduler_.EndAll(c);  // a sequence started by an OnDisable above
      if (c->awoken_) c->OnDestroy();
      c->destroyed_ = true;
      if (mainCamera_ == c) mainCamera_ = nullptr;
    }
  }
  // Children first, so each parent's child list is intact until it goes itself.
  for (auto it = handles.rbegin(); it != handles.rend(); ++it)
    if (Entity* x = Resolve(*it)) FreeEntity(x);
}

void World::FreeEntity(Entity* e) {
  for (Entity* k : std::vector<Entity*>(e->children_)) FreeEntity(k);  // made by a hook meanwhile
  for (size_t i = 0; i < e->components_.size(); ++i) {
    Component* c = e->components_[i].get();
    if (!c->destroyed_) {
      scheduler_.EndAll(c);
      c->destroyed_ = true;
    }
    components_.Remove(c);
    Disabled(c);
    if (mainCamera_ == c) mainCamera_ = nullptr;
  }
  auto& list = e->parent_ ? e->parent_->children_ : roots_;
  list.erase(std::remove(list.begin(), list.end(), e), list.end());
  const uint32_t index = e->handle_.index;
  ++generations_[index];
  slots_[index].reset();
  freeSlots_.push_back(index);
  --liveEntities_;
}

void World::FlushDestroyed() {
  // A destroy queued by a hook that runs here goes in the same flush.
  for (size_t i = 0; i < destroyQueue_.size(); ++i)
    if (Entity* e = Resolve(destroyQueue_[i])) DestroyNow(e);
  destroyQueue_.clear();
  CompactComponents();
}

void World::CompactComponents() {
  components_.Compact();
  pendingStart_.Compact();
  updating_.Compact();
  fixedUpdating_.Compact();
}

void World::RegisterTemplate(const std::string& name, TemplateBuilder builder) { templates_[name] = std::move(builder); }
bool World::HasTemplate(const std::string& name) const { return templates_.count(name) > 0; }

Entity* World::Instantiate(const std::string& name, Entity* parent) {
  auto it = templates_.find(name);
  if (it == templates_.end()) {
    Log::Error("No template named " + name);
    return nullptr;
  }
  Entity* e = it->second(*this);
  if (e && parent) e->SetParent(parent, false);
  return e;
}

Entity* World::Instantiate(const std::string& name, Vec3 position, float rotationZ, Entity* parent) {
  Entity* e = Instantiate(name, parent);
  if (e) {
    e->transform().SetPosition(position);
    e->transform().SetRotationZ(rotationZ);
  }
  return e;
}

void World::RegisterLevel(int index, const std::string& name, LevelBuilder builder) {
  levels_[index] = {name, std::move(builder)};
}

void World::LoadLevel(int index) {
  if (!levels_.count(index)) {
    Log::Error("No level " + std::to_string(index));
    return;
  }
  pendingLevel_ = index;
}

void World::LoadLevel(const std::string& name) {
  for (auto& [i, l] : levels_)
    if (l.name == name) {
      pendingLevel_ = i;
      return;
    }
  Log::Error("No level named " + name);
}

const std::string& World::currentLevelName() const {
  static const std::string none;
  auto it = levels_.find(currentLevel_);
  return it == levels_.end() ? none : it->second.name;
}

void World::LoadLevelNow(int index) {
  Running running(*this);
  BuildLevel(index);
}

void World::BuildLevel(int index) {
  auto it = levels_.find(index);
  if (it == levels_.end()) return;
  std::vector<Entity*> roots = roots_;
  for (Entity* r : roots)
    if (!r->surviveLoads_) DestroyNow(r);
  CompactComponents();
  input_.Reset();
  currentLevel_ = index;
  time_.levelLoadTime = time_.time;
  it->second.builder(*this);
}

Entity* World::Find(const std::string& nameOrPath) const {
  Entity* e = FindIncludingInactive(nameOrPath);
  return e && e->activeInHierarchy() ? e : nullptr;
}

Entity* World::FindIncludingInactive(const std::string& nameOrPath) const {
  size_t slash = nameOrPath.find('/');
  if (slash != std::string::npos) {
    std::string root = nameOrPath.substr(0, slash);
    for (Entity* r : roots_)
      if (r->name() == root && !r->destroyQueued_)
        if (Entity* e = r->Find(nameOrPath.substr(slash + 1))) return e;
    return nullptr;
  }
  // Breadth-first by name, roots first.
  std::vector<Entity*> layer = roots_;
  while (!layer.empty()) {
    std::vector<Entity*> next;
    for (Entity* e : layer) {
      if (e->destroyQueued_) continue;
      if (e->name() == nameOrPath) return e;
      next.insert(next.end(), e->children_.begin(), e->children_.end());
    }
    layer.swap(next);
  }
  return nullptr;
}

Entity* World::FindWithTag(const std::string& tag) const {
  for (auto& s : slots_)
    if (s && !s->destroyQueued_ && s->activeInHierarchy() && s->tag() == tag) return s.get();
  return nullptr;
}

std::vector<Entity*> World::FindGameObjectsWithTag(const std::string& tag) const {
  std::vector<Entity*> out;
  for (auto& s : slots_)
    if (s && !s->destroyQueued_ && s->activeInHierarchy() && s->tag() == tag) out.push_back(s.get());
  return out;
}

int World::AddFrameStartHook(std::function<void()> fn) {
  frameHooks_.push_back({nextHookId_, std::make_unique<std::function<void()>>(std::move(fn))});
  return nextHookId_++;
}

void World::RemoveFrameStartHook(int id) {
  for (FrameHook& h : frameHooks_)
    if (h.id == id) h.id = 0;
  // A hook that removes itself is still running: its closure goes after the pass.
  if (!runningFrameHooks_) std::erase_if(frameHooks_, [](const FrameHook& h) { return h.id == 0; });
}

void World::RunPendingStarts() {
  // A Start may add components, which start in this same pass.
  pendingStart_.Walk([this](Component* c) {
    pendingStart_.Remove(c);
    if (c->started_ || c->destroyed_) return;
    if (!c->isActiveAndEnabled() || !c->awoken_) return;  // joins again when enabled
    c->started_ = true;
    if (!c->noUpdate_) updating_.Insert(c);
    if (!c->noFixedUpdate_) fixedUpdating_.Insert(c);
    c->Start();
  });
}

void World::Frame(double wallDelta) {
  Running running(*this);
  const FrameAdvance adv = clock_.Advance(wallDelta, time_.timeScale);
  time_.frameCount++;
  time_.unscaledDeltaTime = static_cast<float>(adv.wall);
  time_.unscaledTime += adv.wall;
  const float frameDelta = static_cast<float>(adv.scaled);
  // Smoothed over roughly the last ten frames.
  smoothAcc_ = time_.frameCount == 1 ? frameDelta : smoothAcc_ + (frameDelta - smoothAcc_) * 0.1f;
  time_.smoothDeltaTime = smoothAcc_;

  // Debug shapes live until their time has passed (one frame for a duration of 0).
  std::erase_if(debugShapes_, [t = time_.time + frameDelta](const DebugShape& d) { return d.until < t; });

  // 1. Outside input.
  audio_->Advance(adv.wall);
  if (http_) http_->Poll();
  // Hooks added meanwhile run in this pass; removed ones are swept after it.
  runningFrameHooks_ = true;
  for (size_t i = 0; i < frameHooks_.size(); ++i)
    if (frameHooks_[i].id != 0) {
      std::function<void()>* fn = frameHooks_[i].fn.get();
      (*fn)();
    }
  runningFrameHooks_ = false;
  std::erase_if(frameHooks_, [](const FrameHook& h) { return h.id == 0; });
  input_.Dispatch();

  // 2. Fixed steps. Game time advances with each step: inside one it reads the step's end (never
  // earlier than the last frame), so waits begun there count from where the board is.
  for (int s = 0; s < adv.steps; ++s) {
    RunPendingStarts();
    time_.inFixedTimeStep = true;
    time_.deltaTime = time_.fixedDeltaTime;
    time_.time = time_.fixedTime + time_.fixedDeltaTime;
    schedClock_.scaledTime = time_.time;
    fixedUpdating_.Walk([this](Component* c) {
      if (!c->started_ || !c->isActiveAndEnabled()) {
        fixedUpdating_.Remove(c);
        return;
      }
      c->FixedUpdate();
      if (c->noFixedUpdate_) fixedUpdating_.Remove(c);
    });
    physics_->Step(time_.fixedDeltaTime);
    time_.fixedTime += time_.fixedDeltaTime;
    time_.inFixedTimeStep = false;
    scheduler_.ResumeAfterFixedStep();
  }

  // 3. Frame logic: the physics' time plus the part of a step not yet simulated.
  time_.time = time_.fixedTime + clock_.accumulator();
  time_.deltaTime = frameDelta;
  time_.renderAlpha = adv.alpha;
  schedClock_.scaledTime = time_.time;
  schedClock_.frame = time_.frameCount;
  RunPendingStarts();
  updating_.Walk([this](Component* c) {
    if (!c->started_ || !c->isActiveAndEnabled()) {
      updating_.Remove(c);
      return;
    }
    c->Update();
    if (c->noUpdate_) updating_.Remove(c);
  });
  scheduler_.ResumeAfterUpdate();

  // 4. Drawing.
  if (draw_) draw_(adv.alpha);

  // 5. End of frame.
  scheduler_.ResumeEndOfFrame();
  FlushDestroyed();
  if (pendingLevel_ >= 0) {
    int level = pendingLevel_;
    pendingLevel_ = -1;
    BuildLevel(level);
  }
}

}  // namespace carrom
