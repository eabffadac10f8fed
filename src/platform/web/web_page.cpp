/*
 * Joins the game to its browser page: small JavaScript snippets read page state or call hooks on
 * Module, which are skipped when the page has not set them. WebProfile keeps a copy of the store's
 * two files as last handed over, and Flush rereads them and passes them on only when they differ.
 */
#include "platform/web/web_page.h"

#include <emscripten.h>

#include <cstdio>

#include "platform/log.h"

namespace carrom {
namespace {

// A canvas laid out at zero width reports 1, so a caller never gets a zero size.
EM_JS(int, canvas_width, (), { return Module.canvas ? Math.max(1, Module.canvas.clientWidth | 0) : 412; });
EM_JS(int, canvas_height, (), { return Module.canvas ? Math.max(1, Module.canvas.clientHeight | 0) : 915; });
EM_JS(void, page_started, (const char* renderer), {
  if (Module.carromStarted) Module.carromStarted(UTF8ToString(renderer));
});
EM_JS(void, page_fail, (const char* message), {
  if (Module.carromFail) Module.carromFail(UTF8ToString(message));
});
// The page copies both files out of the heap before this returns.
EM_JS(void, page_save_profile, (const char* db, int dbLen, const char* wal, int walLen), {
  if (Module.carromSaveProfile)
    Module.carromSaveProfile(HEAPU8.slice(db, db + dbLen), HEAPU8.slice(wal, wal + walLen));
});

// The whole file into `out`, reusing its buffer; empty when the file is not there.
void ReadInto(const std::string& path, std::string& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  char buf[16384];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  std::fclose(f);
}

}  // namespace

void WebPage::CanvasSize(int& width, int& height) {
  width = canvas_width();
  height = canvas_height();
}

std::string WebPage::RoomServer() {
  // An empty ?server= counts as absent, and location.host keeps the page's port.
  return emscripten_run_script_string(
      "new URLSearchParams(location.search).get('server') ||"
      " (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws'");
}

std::string WebPage::SiteAddress(const std::string& file) {
  return emscripten_run_script_string(("new URL('" + file + "', location.href).href").c_str());
}

bool WebPage::Online() { return EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0; }

void WebPage::Started(const std::string& renderer) { page_started(renderer.c_str()); }

void WebPage::Fail(const std::string& message) {
  Log::Error(message);
  page_fail(message.c_str());
}

// The files as found are the baseline, so a first Flush with nothing changed writes nothing.
WebProfile::WebProfile() : store_(Store::FileIn(kDir)) {
  ReadInto(store_.File().string(), db_);
  ReadInto(store_.File().string() + "-wal", wal_);
}

std::unique_ptr<WebProfile> WebProfile::Open() { return std::unique_ptr<WebProfile>(new WebProfile()); }

void WebProfile::Flush() {
  // Mid-transaction the write is put off to a later Flush.
  if (!store_.Persistent() || store_.InTransaction()) return;
  ReadInto(store_.File().string(), scratchDb_);
  // SQLite can hold committed changes in the "-wal" file alone, so both files are compared and
  // saved together.
  ReadInto(store_.File().string() + "-wal", scratchWal_);
  if (scratchDb_ == db_ && scratchWal_ == wal_) return;
  // Swapping leaves the old buffers as scratch space for the next read.
  db_.swap(scratchDb_);
  wal_.swap(scratchWal_);
  page_save_profile(db_.data(), static_cast<int>(db_.size()), wal_.data(), static_cast<int>(wal_.size()));
  ++writes_;
}

}  // namespace carrom
