// Entities, transforms and components.
//
// An entity owns its components and its children. Hooks run in this order:
//   Awake      when the component is created on an active entity, or when its entity first becomes active
//   OnEnable   after Awake, and whenever the entity becomes active or the component is enabled
//   Start      once, before the component's first FixedUpdate or Update
//   FixedUpdate, Update, collision/trigger and pointer hooks while active and enabled
//   OnDisable  when the entity becomes inactive, the component is disabled, or before OnDestroy
//   OnDestroy  when the entity is destroyed at the end of the frame
// Deactivating an entity ends the timed sequences and delayed calls of its components;
// disabling one component does not.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/math.h"
#include "platform/scheduler.h"

namespace carrom {

class World;
class Entity;
class Component;
struct Collision2D;
struct PointerEvent;

// Refers to an entity across frames; Get() is null once the entity is destroyed.
struct EntityHandle {
  World* world = nullptr;
  uint32_t index = 0;
  uint32_t generation = 0;
  Entity* Get() const;
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const EntityHandle&) const = default;
};

// Refers to a component across frames (a timed sequence's wait, say); Get() is null once the
// component or its entity is destroyed.
template <class T>
class ComponentHandle {
 public:
  ComponentHandle() = default;
  ComponentHandle(T* c);  // NOLINT: made from the pointer it guards
  T* Get() const;
  explicit operator bool() const { return Get() != nullptr; }

 private:
  EntityHandle entity_;
  T* component_ = nullptr;
};

// Position, rotation and scale relative to the parent. Rotation composes about z only (flat board).
class Transform {
 public:
  explicit Transform(Entity* owner) : owner_(owner) {}
  Vec3 localPosition() const { return localPosition_; }
  Vec3 localEulerAngles() const { return localEuler_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p);
  void SetLocalEulerAngles(Vec3 e);
  void SetLocalScale(Vec3 s);

  // World space.
  Vec3 position() const;
  void SetPosition(Vec3 p);
  float rotationZ() const;  // degrees
  void SetRotationZ(float degrees);
  Vec3 lossyScale() const;
  Vec2 up() const;     // the local +y axis in world space
  Vec2 right() const;  // the local +x axis in world space
  Vec2 TransformPoint(Vec2 local) const;
  Vec2 InverseTransformPoint(Vec2 world) const;

  Entity* parent() const;
  int childCount() const;
  Transform* GetChild(int i) const;
  Entity& entity() const { return *owner_; }

  // Used by physics to write a body's pose without teleporting it back.
  void SetPoseFromPhysics(Vec2 worldPos, float worldRotZ);

 private:
  void Changed(bool scale);
  Entity* owner_;
  Vec3 localPosition_{};
  Vec3 localEuler_{};
  Vec3 localScale_{1, 1, 1};
};

class Component {
 public:
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Entity& entity() const { return *entity_; }
  Transform& transform() const;
  World& world() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool destroyed() const { return destroyed_; }  // OnDestroy has run; the memory goes at the end of the frame

  // Timed sequences run by this component; they end when its entity becomes inactive.
  TaskHandle StartTask(Task task);
  void StopTask(TaskHandle h);
  void StopAllTasks();
  // Delayed and repeated calls, started and cancelled by name.
  void Invoke(const std::string& name, float delaySeconds, std::function<void()> fn);
  void InvokeRepeating(const std::string& name, float delaySeconds, float repeatSeconds, std::function<void()> fn);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();
  bool IsInvoking(const std::string& name) const;

  // Hooks (see the order at the top of this file).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  // The defaults tell the world that this component has no per-frame or per-step work, so it
  // stops calling them.
  virtual void Update() { noUpdate_ = true; }
  virtual void FixedUpdate() { noFixedUpdate_ = true; }
  virtual void OnDestroy() {}
  virtual void OnCollisionEnter2D(const Collision2D&) {}
  virtual void OnTriggerEnter2D(Entity& /*other*/) {}
  virtual void OnTriggerExit2D(Entity& /*other*/) {}
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerDrag(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
  // Called when the entity or an ancestor is moved, rotated or scaled from outside physics.
  virtual void OnTransformChanged(bool /*scaleChanged*/) {}

 protected:
  Component() = default;
  // Set by a component that wants OnTransformChanged (physics bodies and colliders).
  void ListenToTransform() { listensToTransform_ = true; }

 private:
  friend class Entity;
  friend class World;
  friend class ComponentList;
  Entity* entity_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;
  bool destroyed_ = false;
  bool listensToTransform_ = false;
  bool noUpdate_ = false;
  bool noFixedUpdate_ = false;
  uint64_t order_ = 0;  // creation order: the order every hook pass runs in
};

class Entity {
 public:
  ~Entity();
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(const std::string& t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l) { layer_ = l; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return *world_; }
  EntityHandle handle() const { return handle_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool on);

  // Hierarchy; children keep their insertion order.
  Entity* parent() const { return parent_; }
  const std::vector<Entity*>& children() const { return children_; }
  Entity* child(int i) const { return i >= 0 && i < static_cast<int>(children_.size()) ? children_[i] : nullptr; }
  int childCount() const { return static_cast<int>(children_.size()); }
  int siblingIndex() const;
  void SetParent(Entity* newParent, bool keepWorldPose = false);
  // A direct child by name, or a path of names separated by '/'.
  Entity* Find(const std::string& path) const;
  std::string Path() const;  // names from the root down, separated by '/'

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Entity* ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Entity* ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Entity* e = this; e; e = e->parent_)
      if (auto* t = e->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  bool destroyed() const { return destroyQueued_; }

 private:
  friend class World;
  friend class Transform;
  Entity(World* w, std::string name);
  void Attach(std::unique_ptr<Component> c);
  void PropagateActive(bool becameActive);
  void RefreshActiveInHierarchy();
  void NotifyTransformChanged(bool scale);

  World* world_;
  EntityHandle handle_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  Transform transform_{this};
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyQueued_ = false;
  bool surviveLoads_ = false;
  Entity* parent_ = nullptr;
  std::vector<Entity*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
ComponentHandle<T>::ComponentHandle(T* c) : component_(c) {
  if (c) entity_ = c->entity().handle();
}

template <class T>
T* ComponentHandle<T>::Get() const {
  // The entity's handle is checked first: only then is the component's memory still there.
  if (!component_ || !entity_.Get()) return nullptr;
  return static_cast<const Component*>(component_)->destroyed() ? nullptr : component_;
}

}  // namespace carrom
