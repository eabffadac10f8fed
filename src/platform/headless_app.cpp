/*
 * Drives a World by fixed frames, backed by a Store kept in memory, in a given folder or in a
 * temporary one. Time advances only inside the stepping and input calls, each of which ends up in
 * World::Frame.
 */
#include "platform/headless_app.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace carrom {

HeadlessApp::HeadlessApp(HeadlessOptions options) {
  if (options.inMemoryStore) {
    store_ = std::make_unique<Store>();
  } else {
    dataDir_ = options.dataDir;
    if (dataDir_.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "carrom-XXXXXX").string();
      if (::mkdtemp(tmpl.data())) {
        dataDir_ = tmpl;
        ownsDir_ = true;
      }
    }
    // If no temporary folder could be made, the path is still empty and the store falls back to
    // memory.
    store_ = dataDir_.empty() ? std::make_unique<Store>() : std::make_unique<Store>(Store::FileIn(dataDir_));
  }
  world_ = std::make_unique<World>(WorldOptions{options.seed});
  world_->SetStore(store_.get());
}

HeadlessApp::~HeadlessApp() {
  // The world goes first, as it was given a raw pointer to the store.
  world_.reset();
  store_.reset();
  if (ownsDir_) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
}

void HeadlessApp::Step(int frames) {
  for (int i = 0; i < frames; ++i) world_->Frame(kFrame);
}

// The small slack stops a rounding error from adding a frame: 0.5 s stays at 30.
void HeadlessApp::RunFor(double seconds) { Step(static_cast<int>(std::ceil(seconds / kFrame - 1e-9))); }

bool HeadlessApp::RunUntil(const std::function<bool()>& done, double limitSeconds) {
  const int limit = static_cast<int>(std::ceil(limitSeconds / kFrame));
  for (int i = 0; i < limit; ++i) {
    // Tested before stepping too, so a condition that already holds costs no frame.
    if (done()) return true;
    world_->Frame(kFrame);
  }
  return done();
}

void HeadlessApp::Press(Vec2 p) {
  world_->input().PointerDownWorld(p);
  Step();
}
void HeadlessApp::Drag(Vec2 p) {
  world_->input().PointerMoveWorld(p);
  Step();
}
void HeadlessApp::Release() {
  world_->input().PointerUp(world_->input().pointerScreen());
  Step();
}
void HeadlessApp::Back() {
  world_->input().Back();
  Step();
}

void HeadlessApp::ReopenStore() {
  if (!store_->Persistent()) return;
  auto file = store_->File();
  store_ = std::make_unique<Store>(file);
  world_->SetStore(store_.get());
}

}  // namespace carrom
