// Timed sequences (C++20 coroutines) and delayed or repeated calls.
//
//   Task Blink(EntityHandle target) {
//     co_await WaitForEndOfFrame{};
//     co_await WaitForSeconds{0.2f};   // scaled game time
//     if (Entity* e = target.Get()) e->SetActive(false);  // it may have gone during the wait
//   }
//   component->StartTask(Blink(e->handle()));   // runs at once up to the first wait
//
// A sequence belongs to the component that started it and ends with it; anything else it holds
// across a wait is held by handle (EntityHandle, ComponentHandle) and checked after the wait.
// Waits read the game clock the scheduler is given, never a global one.
#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace carrom {

class Component;
class Scheduler;

enum class WaitKind : uint8_t { None, NextFrame, EndOfFrame, FixedUpdate, Seconds, Until, While };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double until = 0;             // Seconds: the scaled time to resume at
  int64_t frame = 0;            // NextFrame: the frame the wait began in
  std::function<bool()> pred;   // Until / While
};

class Task {
 public:
  struct promise_type {
    WaitState wait;
    Scheduler* scheduler = nullptr;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }  // the game reports nothing through exceptions
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }
  Handle Release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

// Awaitables. Each records what the sequence waits for and suspends it.
namespace detail {
void SetWait(Task::Handle h, WaitState w);
}
struct WaitForNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};
// The condition is held by value, and must be trivially destructible (a lambda capturing
// pointers, references and plain values): g++ 12 destroys the temporaries of a co_await
// expression twice, which is harmless only for trivial ones. What the condition needs to own
// lives in the sequence's locals, and the lambda points at it. The awaitable owns nothing else,
// so it may be copied, awaited again, or never awaited. The wait holds its own copy.
namespace detail {
void SuspendOn(Task::Handle h, WaitKind kind, std::function<bool()> pred);
}
template <class F>
class WaitUntil {
  static_assert(std::is_trivially_destructible_v<F>,
                "capture pointers, references and plain values; keep what it owns in a local of the sequence");

 public:
  explicit WaitUntil(F pred) : pred_(pred) {}
  bool await_ready() { return static_cast<bool>(pred_()); }
  void await_suspend(Task::Handle h) { detail::SuspendOn(h, WaitKind::Until, pred_); }
  void await_resume() const noexcept {}

 private:
  F pred_;
};
template <class F>
WaitUntil(F) -> WaitUntil<F>;

template <class F>
class WaitWhile {
  static_assert(std::is_trivially_destructible_v<F>,
                "capture pointers, references and plain values; keep what it owns in a local of the sequence");

 public:
  explicit WaitWhile(F pred) : pred_(pred) {}
  bool await_ready() { return !static_cast<bool>(pred_()); }
  void await_suspend(Task::Handle h) { detail::SuspendOn(h, WaitKind::While, pred_); }
  void await_resume() const noexcept {}

 private:
  F pred_;
};
template <class F>
WaitWhile(F) -> WaitWhile<F>;

static_assert(std::is_trivially_destructible_v<WaitForSeconds>);

struct TaskHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const TaskHandle&) const = default;
};

// The clock the scheduler reads; the world moves it with each physics step and each frame.
struct SchedulerClock {
  double scaledTime = 0;
  int64_t frame = 0;
};

class Scheduler {
 public:
  explicit Scheduler(const SchedulerClock* clock) : clock_(clock) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  TaskHandle Start(Component* owner, Task task);
  void Stop(TaskHandle h);
  void StopAll(Component* owner);
  bool IsRunning(TaskHandle h) const;
  int RunningCount(const Component* owner) const;

  void Invoke(Component* owner, const std::string& name, double delay, double repeat, std::function<void()> fn);
  void CancelInvoke(Component* owner, const std::string& name);
  void CancelAllInvokes(Component* owner);
  bool IsInvoking(const Component* owner, const std::string& name) const;

  // Everything the owner started ends (deactivation, destruction).
  void EndAll(Component* owner) {
    StopAll(owner);
    CancelAllInvokes(owner);
  }

  // Frame phases, called by the world.
  void ResumeAfterFixedStep();  // fixed-step waits, then timed waits and calls now due
  void ResumeAfterUpdate();  // next frame, seconds, conditions, then due calls
  void ResumeEndOfFrame();
  void Clear();

  const SchedulerClock& clock() const { return *clock_; }

 private:
  struct Entry {
    uint64_t id;
    Component* owner;
    Task::Handle h;
    bool dead = false;
  };
  struct Call {
    Component* owner;
    std::string name;
    double due;
    double repeat;  // < 0: once
    std::function<void()> fn;
    bool dead = false;
  };
  template <class Pred>
  void ResumeWhere(Pred ready);
  void ResumeEntry(size_t i);
  void RunDueCalls(double now);
  void Compact();

  const SchedulerClock* clock_;
  std::vector<Entry> tasks_;
  std::vector<std::unique_ptr<Call>> calls_;  // stable while a call runs and adds others
  uint64_t nextId_ = 1;
  uint64_t running_ = 0;
  int depth_ = 0;  // >0 while resuming: removal is deferred to Compact
};

}  // namespace carrom
