/*
 * Runs coroutine sequences and delayed calls for components, resuming them at set points of the
 * frame. A sequence that suspends leaves a WaitState in its promise, and a later pass compares
 * that with the clock to decide whether to go on. Stopping or cancelling marks an entry dead, and
 * Compact frees it once depth_ is back to 0, so running code may stop itself or others. The
 * scheduler owns the coroutine frames from Start until Compact or Clear destroys them.
 */
#include "platform/scheduler.h"

#include <algorithm>

namespace carrom {

namespace detail {
void SetWait(Task::Handle h, WaitState w) { h.promise().wait = std::move(w); }
}  // namespace detail

namespace {
const SchedulerClock& ClockOf(Task::Handle h) { return h.promise().scheduler->clock(); }
// Game time is a sum of float steps: a wait of 0.1f is due after five 0.02f steps, not six.
constexpr double kDueSlack = 1e-6;
}  // namespace

// Records the current frame, so a wait begun in frame 7 is passed over by that frame's update pass
// and can resume in frame 8.
void WaitForNextFrame::await_suspend(Task::Handle h) const {
  detail::SetWait(h, {WaitKind::NextFrame, 0, ClockOf(h).frame, {}});
}
void WaitForEndOfFrame::await_suspend(Task::Handle h) const { detail::SetWait(h, {WaitKind::EndOfFrame, 0, 0, {}}); }
void WaitForFixedUpdate::await_suspend(Task::Handle h) const { detail::SetWait(h, {WaitKind::FixedUpdate, 0, 0, {}}); }
void WaitForSeconds::await_suspend(Task::Handle h) const {
  detail::SetWait(h, {WaitKind::Seconds, ClockOf(h).scaledTime + seconds, ClockOf(h).frame, {}});
}
namespace detail {
void SuspendOn(Task::Handle h, WaitKind kind, std::function<bool()> pred) { SetWait(h, {kind, 0, 0, std::move(pred)}); }
}  // namespace detail

Scheduler::~Scheduler() { Clear(); }

void Scheduler::Clear() {
  for (auto& e : tasks_)
    if (e.h) e.h.destroy();
  tasks_.clear();
  calls_.clear();
}

// Takes over the coroutine frame, so the Task's destructor finds nothing to destroy. An empty task
// gives the zero handle, which no entry carries since ids count from 1. A task that ends before
// its first wait still gets an id, but IsRunning is already false for it.
TaskHandle Scheduler::Start(Component* owner, Task task) {
  Task::Handle h = task.Release();
  if (!h) return {};
  h.promise().scheduler = this;
  const uint64_t id = nextId_++;
  tasks_.push_back({id, owner, h});
  // Runs at once, up to its first wait.
  ResumeEntry(tasks_.size() - 1);
  return {id};
}

void Scheduler::ResumeEntry(size_t i) {
  Task::Handle h = tasks_[i].h;
  const uint64_t id = tasks_[i].id;
  const uint64_t prevRunning = running_;
  running_ = id;
  ++depth_;
  h.promise().wait.kind = WaitKind::None;
  h.resume();
  --depth_;
  running_ = prevRunning;
  // Entries are only appended while resuming (removal waits for Compact), so `i` still holds.
  if (h.done() || tasks_[i].dead) {
    // The final suspend keeps a finished coroutine's frame alive, so the entry is marked here for
    // Compact to destroy.
    tasks_[i].dead = true;
    if (depth_ == 0) Compact();
  }
}

void Scheduler::Stop(TaskHandle handle) {
  for (auto& e : tasks_)
    if (e.id == handle.id) e.dead = true;
  // A sequence may stop itself, and destroying its frame while it runs would be undefined, so
  // above depth 0 the entry just stays marked.
  if (depth_ == 0) Compact();
}

void Scheduler::StopAll(Component* owner) {
  for (auto& e : tasks_)
    if (e.owner == owner) e.dead = true;
  if (depth_ == 0) Compact();
}

bool Scheduler::IsRunning(TaskHandle handle) const {
  return std::any_of(tasks_.begin(), tasks_.end(), [&](const Entry& e) { return e.id == handle.id && !e.dead; });
}

int Scheduler::RunningCount(const Component* owner) const {
  return static_cast<int>(
      std::count_if(tasks_.begin(), tasks_.end(), [&](const Entry& e) { return e.owner == owner && !e.dead; }));
}

void Scheduler::Invoke(Component* owner, const std::string& name, double delay, double repeat,
                       std::function<void()> fn) {
  calls_.push_back(std::make_unique<Call>(Call{owner, name, clock_->scaledTime + delay, repeat, std::move(fn)}));
}

void Scheduler::CancelInvoke(Component* owner, const std::string& name) {
  for (auto& c : calls_)
    if (c->owner == owner && c->name == name) c->dead = true;
  if (depth_ == 0) Compact();
}

void Scheduler::CancelAllInvokes(Component* owner) {
  for (auto& c : calls_)
    if (c->owner == owner) c->dead = true;
  if (depth_ == 0) Compact();
}

bool Scheduler::IsInvoking(const Component* owner, const std::string& name) const {
  return std::any_of(calls_.begin(), calls_.end(),
                     [&](const auto& c) { return c->owner == owner && c->name == name && !c->dead; });
}

template <class Pred>
void Scheduler::ResumeWhere(Pred ready) {
  ++depth_;
  // Sequences started during this pass wait for the next one.
  const size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    if (tasks_[i].dead) continue;
    if (ready(tasks_[i].h.promise().wait)) ResumeEntry(i);
  }
  --depth_;
}

void Scheduler::ResumeAfterFixedStep() {
  // Timed waits and calls fall due with the step that reaches them, so their length in play does
  // not depend on how many steps a frame takes.
  const double now = clock_->scaledTime;
  ResumeWhere([now](const WaitState& w) {
    // From time 0, five 0.02f steps reach about 0.0999999978 while 0.1f is about 0.1000000015; the
    // slack closes that gap.
    return w.kind == WaitKind::FixedUpdate || (w.kind == WaitKind::Seconds && now + kDueSlack >= w.until);
  });
  RunDueCalls(now);
  if (depth_ == 0) Compact();
}

void Scheduler::ResumeAfterUpdate() {
  const double now = clock_->scaledTime;
  const int64_t frame = clock_->frame;
  ResumeWhere([&](const WaitState& w) {
    switch (w.kind) {
      case WaitKind::NextFrame: return frame > w.frame;
      case WaitKind::Seconds: return now + kDueSlack >= w.until;
      case WaitKind::Until: return w.pred();
      case WaitKind::While: return !w.pred();
      default: return false;
    }
  });
  RunDueCalls(now);
  if (depth_ == 0) Compact();
}

void Scheduler::RunDueCalls(double now) {
  ++depth_;
  const size_t n = calls_.size();
  for (size_t i = 0; i < n; ++i) {
    Call* c = calls_[i].get();
    if (c->dead || now + kDueSlack < c->due) continue;
    // The state changes before fn runs, so a one-off call may schedule itself again under the same
    // name. A repeat counts from the due time, not from now: due at 1.0 with repeat 0.5 gives 1.5
    // even if it ran at 1.02. A pass runs a call at most once, so a late one catches up over later
    // passes.
    if (c->repeat < 0) c->dead = true;
    else c->due += std::max(c->repeat, 1e-4);
    c->fn();
  }
  --depth_;
}

void Scheduler::ResumeEndOfFrame() {
  ResumeWhere([](const WaitState& w) { return w.kind == WaitKind::EndOfFrame; });
  if (depth_ == 0) Compact();
}

// Must run at depth 0: it destroys frames and shifts the indexes that ResumeEntry and ResumeWhere
// hold.
void Scheduler::Compact() {
  for (auto& e : tasks_)
    if (e.dead && e.h) {
      e.h.destroy();
      e.h = {};
    }
  std::erase_if(tasks_, [](const Entry& e) { return e.dead; });
  std::erase_if(calls_, [](const auto& c) { return c->dead; });
}

}  // namespace carrom
