/*
 * Keeps the entity tree, the poses along it and the component life cycle in step. Transforms store
 * local values only, and world poses are worked out by walking the parents on each read, so no
 * cached pose can go stale. The ordinary setters end in NotifyTransformChanged, which carries the
 * change down the subtree to listening components. Activity flows through PropagateActive, while
 * the flags awoken_ and onEnableCalled_ are shared by Attach, SetEnabled and PropagateActive, so
 * whichever reaches a component first runs its hook and the others skip it.
 */
#include "platform/entity.h"

#include <algorithm>

#include "platform/world.h"

namespace carrom {

// A default-made handle has no world and so gives null without a lookup.
Entity* EntityHandle::Get() const { return world ? world->Resolve(*this) : nullptr; }

// ---- Transform -----------------------------------------------------------------------

Entity* Transform::parent() const { return owner_->parent(); }
int Transform::childCount() const { return owner_->childCount(); }
Transform* Transform::GetChild(int i) const {
  Entity* c = owner_->child(i);
  return c ? &c->transform() : nullptr;
}

void Transform::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  Changed(false);
}
void Transform::SetLocalEulerAngles(Vec3 e) {
  localEuler_ = e;
  Changed(false);
}
void Transform::SetLocalScale(Vec3 s) {
  localScale_ = s;
  Changed(true);
}

// Multiplies the scales up the chain without regard to rotation, so skew from an unevenly scaled
// parent is not represented.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (Entity* p = owner_->parent(); p; p = p->parent()) s = Vec3::Scale(s, p->transform().localScale_);
  return s;
}

// The sum is not wrapped: 270 under a parent at 180 reads as 450 degrees.
float Transform::rotationZ() const {
  float r = localEuler_.z;
  for (Entity* p = owner_->parent(); p; p = p->parent()) r += p->transform().localEuler_.z;
  return r;
}

// Scale comes first, then rotation, then the offset. With position (1, 0), scale 2 and no
// rotation, local (1, 0) becomes (2, 0) and then (3, 0).
Vec2 Transform::TransformPoint(Vec2 local) const {
  Vec3 p = position();
  Vec3 s = lossyScale();
  return p.xy() + Rot2::FromDegrees(rotationZ()).Apply({local.x * s.x, local.y * s.y});
}

Vec2 Transform::InverseTransformPoint(Vec2 world) const {
  Vec3 p = position();
  Vec3 s = lossyScale();
  Vec2 v = Rot2::FromDegrees(rotationZ()).ApplyInverse(world - p.xy());
  // An axis scaled to zero has lost its coordinate, so 0 is returned instead of dividing by zero.
  return {s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0};
}

// Climbs to the root by recursion, since TransformPoint asks the parent for its own position. Only
// x and y feel the parent's rotation and scale; z is simply added, and SetPosition must subtract
// it in the same way.
Vec3 Transform::position() const {
  Entity* p = owner_->parent();
  if (!p) return localPosition_;
  const Transform& pt = p->transform();
  Vec2 xy = pt.TransformPoint(localPosition_.xy());
  return {xy.x, xy.y, pt.position().z + localPosition_.z};
}

void Transform::SetPosition(Vec3 world) {
  Entity* p = owner_->parent();
  if (!p) {
    SetLocalPosition(world);
    return;
  }
  const Transform& pt = p->transform();
  Vec2 local = pt.InverseTransformPoint(world.xy());
  SetLocalPosition({local.x, local.y, world.z - pt.position().z});
}

void Transform::SetRotationZ(float degrees) {
  float parentRot = 0;
  for (Entity* p = owner_->parent(); p; p = p->parent()) parentRot += p->transform().localEuler_.z;
  // Removes what the ancestors contribute: for a target of 90 under a parent at 30, the local
  // angle is 60.
  SetLocalEulerAngles({localEuler_.x, localEuler_.y, degrees - parentRot});
}

Vec2 Transform::up() const { return Rot2::FromDegrees(rotationZ()).Apply({0, 1}); }
Vec2 Transform::right() const { return Rot2::FromDegrees(rotationZ()).Apply({1, 0}); }

// Writes the fields directly instead of through the setters, so neither this entity's listeners
// nor its children's are notified. Local z and the other two Euler angles are left alone.
void Transform::SetPoseFromPhysics(Vec2 worldPos, float worldRotZ) {
  Entity* p = owner_->parent();
  if (!p) {
    localPosition_.x = worldPos.x;
    localPosition_.y = worldPos.y;
    localEuler_.z = worldRotZ;
    return;
  }
  const Transform& pt = p->transform();
  Vec2 local = pt.InverseTransformPoint(worldPos);
  localPosition_.x = local.x;
  localPosition_.y = local.y;
  localEuler_.z = worldRotZ - pt.rotationZ();
}

void Transform::Changed(bool scale) { owner_->NotifyTransformChanged(scale); }

// ---- Component -----------------------------------------------------------------------

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // On an inactive entity only the flag changes; PropagateActive reads it when the entity becomes
  // active.
  if (!entity_->activeInHierarchy() || destroyed_) return;
  if (on) {
    // Still false if an earlier component's hook enables this one before the loop in
    // PropagateActive gets to it.
    if (!awoken_) {
      awoken_ = true;
      Awake();
    }
    if (!onEnableCalled_) {
      // Set before the hook runs, so a SetEnabled(false) made inside OnEnable finds it and is
      // answered by OnDisable.
      onEnableCalled_ = true;
      world().Enabled(this);
      OnEnable();
    }
  } else if (onEnableCalled_) {
    onEnableCalled_ = false;
    world().Disabled(this);
    OnDisable();
  }
}

bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && entity_->activeInHierarchy(); }

TaskHandle Component::StartTask(Task task) {
  // Like an inactive object, a component whose entity is inactive cannot run sequences.
  if (!entity_->activeInHierarchy() || destroyed_) return {};
  return world().scheduler().Start(this, std::move(task));
}
void Component::StopTask(TaskHandle h) { world().scheduler().Stop(h); }
void Component::StopAllTasks() { world().scheduler().StopAll(this); }
void Component::Invoke(const std::string& name, float delay, std::function<void()> fn) {
  // The request is dropped, not postponed: fn will not run once the entity becomes active.
  if (!entity_->activeInHierarchy() || destroyed_) return;
  world().scheduler().Invoke(this, name, delay, -1, std::move(fn));
}
void Component::InvokeRepeating(const std::string& name, float delay, float repeat, std::function<void()> fn) {
  if (!entity_->activeInHierarchy() || destroyed_) return;
  world().scheduler().Invoke(this, name, delay, repeat, std::move(fn));
}
void Component::CancelInvoke(const std::string& name) { world().scheduler().CancelInvoke(this, name); }
void Component::CancelInvoke() { world().scheduler().CancelAllInvokes(this); }
bool Component::IsInvoking(const std::string& name) const { return world().scheduler().IsInvoking(this, name); }

// ---- Entity --------------------------------------------------------------------------

Entity::Entity(World* w, std::string name) : world_(w), name_(std::move(name)) {}

Entity::~Entity() = default;

// The back pointer, ownership and registration are settled before Awake, which may already use
// entity() and world(). A component's constructor cannot, as entity_ is null until here. On an
// inactive entity no hook runs now; PropagateActive wakes the component later.
void Entity::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->entity_ = this;
  components_.push_back(std::move(c));
  world_->Register(raw);
  if (activeInHierarchy_) {
    raw->awoken_ = true;
    raw->Awake();
    // Awake may have deactivated the entity or disabled the component.
    if (raw->enabled_ && activeInHierarchy_ && !raw->onEnableCalled_ && !raw->destroyed_) {
      raw->onEnableCalled_ = true;
      world_->Enabled(raw);
      raw->OnEnable();
    }
  }
}

void Entity::SetActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  // Below an inactive parent the stored flag is enough, because the parent's own activation
  // consults it for each child.
  const bool parentActive = !parent_ || parent_->activeInHierarchy_;
  if (!parentActive) return;  // nothing changes in the hierarchy
  PropagateActive(on);
}

// Walks the subtree in pre-order, switching each node that changes state. The child list is
// copied first: a hook may reparent or create entities.
void Entity::PropagateActive(bool becameActive) {
  if (becameActive) {
    // A child switched off by itself stops the walk here, so its subtree stays inactive when the
    // parent comes back.
    if (!activeSelf_ || activeInHierarchy_) return;
    activeInHierarchy_ = true;
    // The count is fixed up front: a component added by a hook has already been woken by Attach,
    // as the entity counts as active by now. Access is by index because such an addition may
    // reallocate the vector.
    const size_t n = components_.size();
    for (size_t i = 0; i < n && activeInHierarchy_; ++i) {
      Component* c = components_[i].get();
      if (c->destroyed_) continue;
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
      }
      if (c->enabled_ && !c->onEnableCalled_ && activeInHierarchy_) {
        c->onEnableCalled_ = true;
        world_->Enabled(c);
        c->OnEnable();
      }
    }
    // A hook switched the entity off again, so its children must not be activated.
    if (!activeInHierarchy_) return;
    // A child that a hook moves elsewhere fails the parent test below; SetParent has already
    // settled its state.
    std::vector<Entity*> kids = children_;
    for (Entity* k : kids)
      if (k->parent_ == this) k->PropagateActive(true);
  } else {
    if (!activeInHierarchy_) return;
    activeInHierarchy_ = false;
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = components_[i].get();
      // A component disabled earlier has had its OnDisable, so it is not called twice.
      if (c->onEnableCalled_) {
        c->onEnableCalled_ = false;
        world_->Disabled(c);
        c->OnDisable();
      }
      // Done for disabled components too, since SetEnabled(false) leaves their sequences running.
      // OnDisable cannot start new ones through StartTask, because the entity is already marked
      // inactive.
      world_->scheduler().EndAll(c);
    }
    std::vector<Entity*> kids = children_;
    for (Entity* k : kids)
      if (k->parent_ == this) k->PropagateActive(false);
  }
}

void Entity::RefreshActiveInHierarchy() {
  const bool should = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
  if (should != activeInHierarchy_) PropagateActive(should);
}

// Roots are ordered by the world's list. The result is -1 if the entity is in neither list.
int Entity::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : world_->roots_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Entity::SetParent(Entity* newParent, bool keepWorldPose) {
  if (newParent == parent_) return;
  for (Entity* p = newParent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  // Read before the move, because both values are computed through parent_.
  Vec3 worldPos = transform_.position();
  float worldRot = transform_.rotationZ();
  auto& oldList = parent_ ? parent_->children_ : world_->roots_;
  oldList.erase(std::remove(oldList.begin(), oldList.end(), this), oldList.end());
  parent_ = newParent;
  (parent_ ? parent_->children_ : world_->roots_).push_back(this);
  // Only position and z rotation are preserved. The local scale stays as it is, so the world scale
  // follows the new parent.
  if (keepWorldPose) {
    transform_.SetPosition(worldPos);
    transform_.SetRotationZ(worldRot);
  } else {
    NotifyTransformChanged(true);
  }
  // Comes last so that the enable and disable hooks see the new parent and pose.
  RefreshActiveInHierarchy();
}

// Takes one path part per round: "a/b" first looks for "a" among the direct children, then for "b"
// among the children of that match. The first child in insertion order wins, inactive ones
// included, and those queued for destruction are passed over. There is no backtracking if a later
// part fails under the first match.
Entity* Entity::Find(const std::string& path) const {
  const Entity* cur = this;
  size_t start = 0;
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Entity* next = nullptr;
    for (Entity* c : cur->children_)
      if (c->name_ == part && !c->destroyQueued_) {
        next = c;
        break;
      }
    cur = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Entity*>(cur);
}

std::string Entity::Path() const {
  std::string p = name_;
  for (const Entity* e = parent_; e; e = e->parent_) p = e->name_ + "/" + p;
  return p;
}

void Entity::NotifyTransformChanged(bool scale) {
  // By index: a hook may add a component or a child.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->listensToTransform_ && !c->destroyed_) c->OnTransformChanged(scale);
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->NotifyTransformChanged(scale);
}

}  // namespace carrom
