// A static whose value lives in each world: `static PerWorld<UIM*> Instance;` reads and writes
// the running world's own (World::Current()), so two worlds in one process never share it.
#pragma once
#include <type_traits>
#include <utility>

#include "platform/world.h"

namespace carrom {

template <class T>
class PerWorld {
 public:
  PerWorld() = default;
  explicit PerWorld(T initial) : initial_(std::move(initial)) {}
  PerWorld(const PerWorld&) = delete;
  PerWorld& operator=(const PerWorld&) = delete;

  T& in(World& w) const {  // a given world's value (a new world starts with the initial one)
    return w.Local<T>(this, [this] { return initial_; });
  }
  T& get() const { return in(World::Current()); }
  operator T&() const { return get(); }
  PerWorld& operator=(T v) {
    get() = std::move(v);
    return *this;
  }
  explicit operator bool() const
    requires(!std::is_same_v<T, bool>)
  {
    return static_cast<bool>(get());
  }
  auto operator->() const {
    if constexpr (std::is_pointer_v<T>) return get();
    else return &get();
  }
  template <class... A>
  decltype(auto) operator()(A&&... a) const {
    return get()(std::forward<A>(a)...);
  }

 private:
  T initial_{};
};

}  // namespace carrom
