// Runs a world without a window at a fixed 1/60 s per frame, for tests, demos and automation.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/log.h"
#include "platform/store.h"
#include "platform/world.h"

namespace carrom {

struct HeadlessOptions {
  uint64_t seed = 1;
  std::filesystem::path dataDir;  // empty: a fresh temporary folder, removed afterwards
  bool inMemoryStore = false;     // no file at all
};

class HeadlessApp {
 public:
  static constexpr double kFrame = 1.0 / 60.0;
  explicit HeadlessApp(HeadlessOptions options = {});
  ~HeadlessApp();
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  World& world() { return *world_; }
  Store& store() { return *store_; }
  LogCapture& log() { return log_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  void Step(int frames = 1);
  void RunFor(double seconds);  // whole frames, rounded up
  // Steps until `done` holds (checked after each frame); false if `limitSeconds` ran out first.
  bool RunUntil(const std::function<bool()>& done, double limitSeconds);

  // Pointer actions at world points, each followed by one frame.
  void Press(Vec2 worldPoint);
  void Drag(Vec2 worldPoint);
  void Release();
  void Back();

  // Reopens the store from its file, as a restarted app would.
  void ReopenStore();

 private:
  LogCapture log_;
  std::filesystem::path dataDir_;
  bool ownsDir_ = false;
  std::unique_ptr<Store> store_;
  std::unique_ptr<World> world_;
};

}  // namespace carrom
