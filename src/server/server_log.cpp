/*
 * Queues log lines under a mutex and writes them from a detached thread running Loop. Write
 * appends to the queue and wakes that thread, which takes the whole queue at once and calls the
 * sink unlocked; Limited filters by reason before handing on to Write. What both threads touch
 * sits in Shared, held by a shared_ptr on each side, so it outlives whichever ends first.
 */
#include "server/server_log.h"

#include <chrono>

namespace carrom {

struct ServerLog::Shared {
  Sink sink;
  size_t capacity = 1;
  std::mutex mu;
  std::condition_variable wake, idle;
  std::deque<std::pair<LogLevel, std::string>> queue;
  bool writing = false;
  bool stop = false;
  bool done = false;
  std::atomic<uint64_t> dropped{0};
};

ServerLog::ServerLog(LogLevel min_level, Sink sink, size_t queue_lines, double per_reason_per_second, size_t reasons)
    : min_level_(min_level), per_second_(per_reason_per_second), windows_(reasons), s_(std::make_shared<Shared>()) {
  s_->sink = std::move(sink);
  // With 0, Write would find the queue full at once and drop every line.
  s_->capacity = std::max<size_t>(1, queue_lines);
  std::thread(Loop, s_).detach();
}

ServerLog::~ServerLog() {
  std::unique_lock<std::mutex> l(s_->mu);
  s_->stop = true;
  s_->wake.notify_all();
  // Waiting releases the mutex, which Loop needs to drain the queue and set done.
  s_->idle.wait_for(l, std::chrono::seconds(1), [this] { return s_->done; });
}

uint64_t ServerLog::Dropped() const { return s_->dropped.load(std::memory_order_relaxed); }

void ServerLog::Write(LogLevel level, std::string text) {
  if (!Enabled(level)) return;
  {
    std::lock_guard<std::mutex> l(s_->mu);
    if (s_->queue.size() >= s_->capacity) {
      s_->dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    s_->queue.emplace_back(level, "carrom-server: " + std::move(text));
  }
  s_->wake.notify_one();
}

// windows_ has no lock of its own, so calls must come from one thread at a time.
void ServerLog::Limited(size_t reason, const char* reason_name, LogLevel level, std::string text, int64_t now_us) {
  if (!Enabled(level) || reason >= windows_.size()) return;
  Window& w = windows_[reason];
  if (w.start_us < 0 || now_us - w.start_us >= 1000000) {
    w.start_us = now_us;
    w.written = 0;
  }
  // The count is tested before it grows, so a fraction rounds up: 2.5 lets three lines through per
  // window, 0.5 lets one through.
  if (w.written >= per_second_) {
    w.suppressed++;
    suppressed_total_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  w.written++;
  if (w.suppressed) {
    text += " (" + std::to_string(w.suppressed) + " more " + reason_name + " not logged)";
    w.suppressed = 0;
  }
  Write(level, std::move(text));
}

bool ServerLog::Flush(int timeout_ms) {
  std::unique_lock<std::mutex> l(s_->mu);
  return s_->idle.wait_for(l, std::chrono::milliseconds(timeout_ms),
                           [this] { return s_->queue.empty() && !s_->writing; });
}

void ServerLog::Loop(std::shared_ptr<Shared> s) {
  std::unique_lock<std::mutex> l(s->mu);
  while (true) {
    s->wake.wait(l, [&] { return s->stop || !s->queue.empty(); });
    if (s->queue.empty()) break;  // stopping, and nothing left
    std::deque<std::pair<LogLevel, std::string>> batch;
    // Emptying the queue gives Write its full capacity back while the sink is busy; writing tells
    // Flush that these lines are still out.
    batch.swap(s->queue);
    s->writing = true;
    l.unlock();
    for (auto& [level, text] : batch) {
      if (s->sink) s->sink(level, text);
      else Log::Write(level, text);
    }
    l.lock();
    s->writing = false;
    s->idle.notify_all();
  }
  s->done = true;
  s->idle.notify_all();
}

}  // namespace carrom
