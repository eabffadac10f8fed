/*
 * Fans a log line out to the live captures of the calling thread, to that thread's pending list
 * and, while echo is on, to stderr. A LogCapture registers itself in a thread-local list, so it
 * must be destroyed on the thread that created it. Drain empties the pending list, while captures
 * keep their own copies.
 */
#include "platform/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace carrom {
namespace {
// Per thread: a thread that runs worlds (the game's, or one of a check's) hears its own lines;
// the HTTP worker never logs directly.
std::vector<LogCapture*>& Captures() {
  thread_local std::vector<LogCapture*> c;
  return c;
}
std::vector<LogLine>& Pending() {
  thread_local std::vector<LogLine> p;
  return p;
}
std::atomic<bool> g_echo{true};
constexpr size_t kMaxPending = 4096;
}  // namespace

namespace Log {
void Write(LogLevel level, std::string_view text) {
  for (LogCapture* c : Captures()) c->lines_.push_back({level, std::string(text)});
  auto& p = Pending();
  // Bounds the list when Drain is not called: at 4096 lines the oldest 2048 go, leaving 2049 after
  // the push. Dropping half at a time keeps the costly erase at the front rare.
  if (p.size() >= kMaxPending) p.erase(p.begin(), p.begin() + kMaxPending / 2);
  p.push_back({level, std::string(text)});
  if (g_echo) {
    const char* tag = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error";
    // A string_view need not end in a null byte, so its length is passed as the precision.
    std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(text.size()), text.data());
  }
}
void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }
void SetEcho(bool on) { g_echo = on; }
std::vector<LogLine> Drain() {
  std::vector<LogLine> out;
  out.swap(Pending());
  return out;
}
}  // namespace Log

LogCapture::LogCapture() { Captures().push_back(this); }
LogCapture::~LogCapture() {
  auto& c = Captures();
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }
bool LogCapture::ContainsSubstring(std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}
int LogCapture::Count(std::string_view text) const {
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace carrom
