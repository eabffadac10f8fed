// A k-d tree over components, keyed by their live world positions, that also acts as a small
// collection in insertion order.
//
// The tree keeps no coordinates of its own: every comparison reads the component's transform.
// A component that moves after it was added leaves the shape stale until UpdatePositions, so
// answers are exact only for the positions at the last insertion or rebuild.
//
// 3D mode splits on x, y, z by level; 2D mode splits on x and z and ignores y (the board lies
// in x-y, so the game always uses 3D mode).
#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/entity.h"
#include "platform/math.h"
#include "platform/world.h"

namespace carrom {

// Where a stored item is: by default its entity's world position.
struct TransformPosition {
  template <class T>
  Vec3 operator()(const T& item) const {
    return item.transform().position();
  }
};

template <class T>
struct KdNode {
  T* component = nullptr;
  int level = 0;
  KdNode* left = nullptr;
  KdNode* right = nullptr;
  KdNode* next = nullptr;     // successor in insertion order
  KdNode* _oldRef = nullptr;  // successor kept while the tree is rebuilt
};

template <class T, class Position = TransformPosition>
class KdTree {
 public:
  using Node = KdNode<T>;

  explicit KdTree(bool just2D = false) : _just2D(just2D) {}
  ~KdTree() { FreeNodes(); }
  KdTree(const KdTree&) = delete;
  KdTree& operator=(const KdTree&) = delete;
  KdTree(KdTree&& o) noexcept { *this = std::move(o); }
  KdTree& operator=(KdTree&& o) noexcept {
    if (this != &o) {
      FreeNodes();
      _root = std::exchange(o._root, nullptr);
      _last = std::exchange(o._last, nullptr);
      _count = std::exchange(o._count, 0);
      _just2D = o._just2D;
      _LastUpdate = o._LastUpdate;
      _open = std::move(o._open);
      _averageSearchLength = o._averageSearchLength;
      _averageSearchDeep = o._averageSearchDeep;
    }
    return *this;
  }

  int Count() const { return _count; }
  bool IsReadOnly() const { return false; }
  bool just2D() const { return _just2D; }
  // Moving averages (weight 1/100) of the nodes a nearest search examined and of the level
  // of the node it found.
  float AverageSearchLength() const { return _averageSearchLength; }
  float AverageSearchDeep() const { return _averageSearchDeep; }

  // The key-th component in insertion order; std::out_of_range unless 0 <= key < Count.
  T* operator[](int key) const { return NodeAt(key)->component; }

  void Add(T* item) {
    Node* n = new Node;
    n->component = item;
    Insert(n);
  }
  template <class Range>
  void AddAll(const Range& items) {
    for (T* item : items) Add(item);
  }

  // First component in insertion order that matches, or null.
  template <class Pred>
  T* Find(Pred match) const {
    for (Node* n = _root; n; n = n->next)
      if (match(n->component)) return n->component;
    return nullptr;
  }
  // A new tree in the same mode holding the matching components, in insertion order.
  template <class Pred>
  KdTree FindAll(Pred match) const {
    KdTree out(_just2D);
    for (Node* n = _root; n; n = n->next)
      if (match(n->component)) out.Add(n->component);
    return out;
  }
  template <class Pred>
  int CountAll(Pred match) const {
    int c = 0;
    for (Node* n = _root; n; n = n->next)
      if (match(n->component)) ++c;
    return c;
  }

  // Removes the i-th component in insertion order (std::out_of_range for a bad index) and
  // rebuilds from the rest.
  void RemoveAt(int i) {
    Node* victim = NodeAt(i);
    Rebuild([victim](Node* n) { return n == victim; });
  }
  template <class Pred>
  void RemoveAll(Pred match) {
    Rebuild([&match](Node* n) { return static_cast<bool>(match(n->component)); });
  }

  // Forgets every component; the search's scratch queue is kept.
  void Clear() {
    FreeNodes();
    _root = _last = nullptr;
    _count = 0;
  }

  // Re-inserts every node in its insertion order, so the shape follows the current positions.
  // The root and enumeration order stay; nothing is allocated.
  void UpdatePositions() {
    for (Node* n = _root; n; n = n->next) n->_oldRef = n->next;
    Node* n = _root;
    _root = _last = nullptr;
    _count = 0;
    while (n) {
      Node* following = n->_oldRef;
      n->next = nullptr;
      Insert(n);
      n = following;
    }
  }
  // Rebuilds at most `rate` times a second of level time (seconds since the level loaded).
  void UpdatePositions(float rate, double levelTime) {
    if (levelTime - _LastUpdate < 1.0 / rate) return;
    _LastUpdate = levelTime;
    UpdatePositions();
  }
  // The same, reading the level time of the stored components' world. An empty tree has
  // neither a clock nor anything to rebuild, so it does nothing.
  void UpdatePositions(float rate) {
    if (!_root) return;
    UpdatePositions(rate, _root->component->entity().world().time().timeSinceLevelLoad());
  }

  // The stored component nearest to `position`, or null for an empty tree. Among components at
  // the same distance the one examined first wins (the root before all others).
  T* FindClosest(Vec3 position) { return Search(position, nullptr); }
  // Every component the nearest search examined, in the order examined (not by distance).
  std::vector<T*> FindClose(Vec3 position) {
    std::vector<T*> examined;
    Search(position, &examined);
    return examined;
  }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T* const&;
    iterator() = default;
    explicit iterator(Node* n) : n_(n) {}
    reference operator*() const { return n_->component; }
    iterator& operator++() {
      n_ = n_->next;
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      n_ = n_->next;
      return t;
    }
    bool operator==(const iterator&) const = default;

   private:
    Node* n_ = nullptr;
  };
  iterator begin() const { return iterator(_root); }
  iterator end() const { return iterator(); }
  std::vector<T*> ToList() const { return {begin(), end()}; }

  // Structure, for tests and the overlay.
  const Node* root() const { return _root; }
  std::size_t scratchSlots() const { return _open.size(); }

 private:
  Vec3 PositionOf(const Node* n) const { return Position{}(*n->component); }
  float Axis(Vec3 p, int level) const {
    if (_just2D) return (level & 1) == 0 ? p.x : p.z;
    switch (level % 3) {
      case 0: return p.x;
      case 1: return p.y;
      default: return p.z;
    }
  }
  float SqrDistance(Vec3 a, Vec3 b) const {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return _just2D ? dx * dx + dz * dz : dx * dx + dy * dy + dz * dz;
  }

  void Insert(Node* n) {
    ++_count;
    n->level = 0;
    n->left = n->right = nullptr;
    const Vec3 p = PositionOf(n);
    Node* parent = nullptr;
    for (Node* at = _root; at;) {
      parent = at;
      at = Axis(p, at->level) < Axis(PositionOf(at), at->level) ? at->left : at->right;
    }
    if (_last) _last->next = n;
    _last = n;
    if (!parent) {
      _root = n;
      return;
    }
    n->level = parent->level + 1;
    // Equal split values go right, so a node equal to its parent is found after it.
    if (Axis(p, parent->level) < Axis(PositionOf(parent), parent->level))
      parent->left = n;
    else
      parent->right = n;
  }

  Node* NodeAt(int key) const {
    if (key < 0 || key >= _count)
      throw std::out_of_range("KdTree index " + std::to_string(key) + " outside 0.." + std::to_string(_count - 1));
    Node* n = _root;
    for (int i = 0; i < key; ++i) n = n->next;
    return n;
  }

  // Drops the nodes `remove` picks and re-inserts the rest in insertion order.
  template <class Pick>
  void Rebuild(Pick remove) {
    std::vector<Node*> keep;
    keep.reserve(static_cast<std::size_t>(_count));
    for (Node* n = _root; n;) {
      Node* following = n->next;
      if (remove(n))
        delete n;
      else
        keep.push_back(n);
      n = following;
    }
    _root = _last = nullptr;
    _count = 0;
    for (Node* n : keep) {
      n->next = n->_oldRef = nullptr;
      Insert(n);
    }
  }

  T* Search(Vec3 q, std::vector<T*>* examined) {
    if (!_root) return nullptr;
    // Every slot is none between searches (each search clears what it used), so only a grown
    // queue needs filling.
    if (_open.size() < static_cast<std::size_t>(_count)) _open.assign(static_cast<std::size_t>(_count), nullptr);
    // Breadth first through a queue of at most _count nodes: each node enters it once.
    _open[0] = _root;
    std::size_t free = 1;
    Node* best = nullptr;
    float bestDistance = 3.4028235e38f;
    std::size_t i = 0;
    for (; i < _open.size() && _open[i]; ++i) {
      Node* n = _open[i];
      if (examined) examined->push_back(n->component);
      const Vec3 p = PositionOf(n);
      const float d = SqrDistance(q, p);
      if (d < bestDistance) {
        best = n;
        bestDistance = d;
      }
      const float s = Axis(p, n->level), v = Axis(q, n->level);
      Node* nearChild = v < s ? n->left : n->right;
      Node* farChild = v < s ? n->right : n->left;
      if (nearChild) _open[free++] = nearChild;
      // The far side can only hold something nearer when the splitting plane is nearer.
      if ((s - v) * (s - v) < bestDistance && farChild) _open[free++] = farChild;
    }
    std::fill(_open.begin(), _open.begin() + static_cast<std::ptrdiff_t>(free), nullptr);
    _averageSearchLength = (_averageSearchLength * 99 + static_cast<float>(i)) / 100;
    // A position with NaN in it is nearer to nothing; count it as found at the root.
    _averageSearchDeep = (_averageSearchDeep * 99 + static_cast<float>(best ? best->level : 0)) / 100;
    return best ? best->component : nullptr;
  }

  void FreeNodes() {
    for (Node* n = _root; n;) {
      Node* following = n->next;
      delete n;
      n = following;
    }
  }

  Node* _root = nullptr;  // also the head of the insertion list
  Node* _last = nullptr;  // tail of the insertion list
  int _count = 0;
  bool _just2D = false;
  double _LastUpdate = -1;     // level time of the last timed rebuild
  std::vector<Node*> _open;    // the search's queue, reused while it has _count slots
  float _averageSearchLength = 0;
  float _averageSearchDeep = 0;
};

}  // namespace carrom
