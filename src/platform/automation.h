// Automation: a line protocol that drives a running world from outside (the game's
// --automation mode reads it on standard input) and from tests in-process.
//
// One command a line, one answer line each: "ok ..." or "error <reason>".
//   step N | run SECONDS | click PATH | slider PATH VALUE | type PATH TEXT | select PATH INDEX
//   press X Y | drag X Y | release        (world units; each runs one frame)
//   key back|blur | text PATH | active PATH | state | move NAME X Y | tree [PATH]
//   prefs get KEY | prefs set KEY VALUE | log | screenshot FILE | mark | quit
// `mark` starts the frame timings that `state` reports under "frames" (in a window).
// Paths are entity names from the root (the canvas for widgets) down, separated by '/'.
#pragma once
#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace carrom {

class World;

// What `state` reports: each provider fills one top-level key of the answer's object.
// The `state` command's sections, each from a provider registered on the world by name.
namespace AutomationState {
void Register(World& world, std::string key, std::function<nlohmann::json(World&)> provider);
void Unregister(World& world, const std::string& key);
nlohmann::json Collect(World& world);
}  // namespace AutomationState

struct AutomationHooks {
  // Writes the current frame as a PNG; returns an empty string or the reason it failed.
  std::function<std::string(const std::string& file)> screenshot;
  // Runs one frame; the default is World::Frame with 1/60 s.
  std::function<void()> frame;
  // True once the game asked to close (its own exit); Run answers no further lines.
  std::function<bool()> closed;
  // Told as each command begins: the time before it was the script's, not the game's.
  std::function<void()> commandStart;
};

class Automation {
 public:
  static constexpr double kFrame = 1.0 / 60.0;
  explicit Automation(World& world, AutomationHooks hooks = {});

  // One command line in, one answer line out (no newline).
  std::string Execute(const std::string& line);
  bool quitRequested() const { return quit_; }
  // Answers every line of `in` until `quit` or the end of the input; returns the line count.
  int Run(std::istream& in, std::ostream& out);

 private:
  void Frames(long long n);
  World& world_;
  AutomationHooks hooks_;
  bool quit_ = false;
};

}  // namespace carrom
