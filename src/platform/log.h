// The debug log: info, warning and error lines. Tests capture them with LogCapture.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carrom {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// Lines also go to stderr unless this is off (automation keeps stdout/stderr clean).
void SetEcho(bool on);
// Every line this thread wrote since its last call, for the automation `log` command.
std::vector<LogLine> Drain();
}  // namespace Log

// Collects every line its thread writes while it lives (nested captures each see all lines).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<LogLine>& Lines() const { return lines_; }
  bool Contains(std::string_view text) const;  // an exact line
  bool ContainsSubstring(std::string_view text) const;
  int Count(std::string_view text) const;
  void Clear() { lines_.clear(); }

 private:
  friend void Log::Write(LogLevel, std::string_view);
  std::vector<LogLine> lines_;
};

}  // namespace carrom
