// The room server's log: the loop queues lines and a thread of its own writes them, so that a
// slow or stuck standard error never stalls the service. What does not fit the queue is
// dropped and counted; refusals are rate-limited per reason.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"

namespace carrom {

class ServerLog {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;
  // An empty sink writes to the debug log. `per_reason_per_second` bounds rate-limited lines.
  ServerLog(LogLevel min_level, Sink sink, size_t queue_lines, double per_reason_per_second, size_t reasons);
  // Writes what is queued, then stops; a sink stuck for longer than a second is left behind
  // (with what it still holds) rather than holding up the process.
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  bool Enabled(LogLevel level) const { return int(level) >= int(min_level_); }
  void Write(LogLevel level, std::string text);  // never blocks on the sink
  // A line of a frequent kind: at most the configured number per second for each reason; the
  // rest are counted and summed up in the next line of that reason that is written.
  void Limited(size_t reason, const char* reason_name, LogLevel level, std::string text, int64_t now_us);
  // Waits until the queue is written, `timeout_ms` at most; false when it was not.
  bool Flush(int timeout_ms = 2000);

  uint64_t Dropped() const;
  uint64_t Suppressed() const { return suppressed_total_.load(std::memory_order_relaxed); }

 private:
  struct Shared;
  static void Loop(std::shared_ptr<Shared> s);
  LogLevel min_level_;
  double per_second_;
  struct Window {
    int64_t start_us = -1;
    double written = 0;
    uint64_t suppressed = 0;
  };
  std::vector<Window> windows_;
  std::shared_ptr<Shared> s_;  // shared with the writing thread, which may outlive this
  std::atomic<uint64_t> suppressed_total_{0};
};

}  // namespace carrom
