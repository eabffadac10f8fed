// What the game asks of the page it runs in (web/boot.js): the canvas, the network state, the
// profile's records in IndexedDB, and the messages shown instead of the game.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/store.h"

namespace carrom {

namespace WebPage {
// The canvas's size in CSS pixels (the window's points).
void CanvasSize(int& width, int& height);
// navigator.onLine: false for certain when the browser knows it has no network.
bool Online();
// The room service's WebSocket address: the page's ?server=, or else "/ws" on the page's own
// host, by wss when the page came by https.
std::string RoomServer();
// A file beside the page, as a whole address ("https://host/path/settings.json").
std::string SiteAddress(const std::string& file);
// Tells the page the game draws (it takes the start screen away), with the renderer's name.
void Started(const std::string& renderer);
// Shows a plain message in place of the game.
void Fail(const std::string& message);
}  // namespace WebPage

// The profile: an SQLite store in the in-memory file system, restored by the page from one
// IndexedDB record before the game starts, and written back whole as one record, in one
// transaction, after every frame that changed it. A tab closed at any moment leaves the last
// record that was written, which is always a committed state of the store.
class WebProfile {
 public:
  static constexpr const char* kDir = "/profile";
  static std::unique_ptr<WebProfile> Open();
  Store& store() { return store_; }
  // Writes the record when the store's files changed since the last write.
  void Flush();
  // Number of records handed to the page so far.
  int writes() const { return writes_; }

 private:
  WebProfile();
  Store store_;
  std::string db_, wal_;  // what was last written
  std::string scratchDb_, scratchWal_;
  int writes_ = 0;
};

}  // namespace carrom
