// HTTP through the browser's fetch: the same Http as the desktop's, with the page's event loop
// in place of the worker thread. Completions still wait for Poll(), so callers see the same order.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/http.h"
#include "platform/log.h"

namespace carrom {
namespace {

// What a fetch in flight needs to find its Http again; the Http may be gone by the time it ends.
struct InFlight {
  Http* http;
  uint64_t id;
  std::vector<std::string> headerStore;
  std::vector<const char*> headers;
  std::string body;
};

std::vector<InFlight*>& Live() {
  static std::vector<InFlight*> live;
  return live;
}

// Arrival fetches, collected by the fetch callbacks and handed out by their Http's Poll.
struct Arrival {
  Http* http;
  uint64_t id;
  HttpResult result;
};
std::vector<Arrival>& Arrived() {
  static std::vector<Arrival> arrived;
  return arrived;
}

void Deliver(emscripten_fetch_t* f, bool transportOk) {
    auto* inflight = static_cast<InFlight*>(f->userData);
    HttpResult r;
    r.status = transportOk ? f->status : 0;
    if (f->numBytes > 0 && f->data) {
      if (static_cast<size_t>(f->numBytes) > Http::kMaxBodyBytes) {
        r.error = "response too large";
      } else {
        r.body.assign(f->data, static_cast<size_t>(f->numBytes));
      }
    }
    r.ok = r.error.empty() && r.status != 0 && r.status < 400;
    if (!r.ok && r.error.empty()) r.error = r.status ? "HTTP " + std::to_string(r.status) : "no answer";
    auto& live = Live();
    if (auto it = std::find(live.begin(), live.end(), inflight); it != live.end()) {
      live.erase(it);
      if (inflight->http) Arrived().push_back({inflight->http, inflight->id, std::move(r)});
    }
    delete inflight;
    emscripten_fetch_close(f);
}

}  // namespace

Http::Http() = default;

Http::~Http() {
  for (InFlight* f : Live())
    if (f->http == this) f->http = nullptr;
  auto& a = Arrived();
  a.erase(std::remove_if(a.begin(), a.end(), [this](const Arrival& f) { return f.http == this; }), a.end());
}

void Http::Get(std::string url, double timeoutSeconds, Callback done) {
  Request r;
  r.url = std::move(url);
  r.timeoutSeconds = timeoutSeconds;
  Queue(std::move(r), std::move(done));
}

void Http::Post(std::string url, std::string body, std::string contentType, std::vector<std::string> headers,
                double timeoutSeconds, Callback done) {
  Request r;
  r.url = std::move(url);
  r.timeoutSeconds = timeoutSeconds;
  r.post = true;
  r.body = std::move(body);
  r.headers.push_back("Content-Type: " + contentType);
  for (auto& h : headers) r.headers.push_back(std::move(h));
  Queue(std::move(r), std::move(done));
}

void Http::Queue(Request request, Callback done) {
  request.id = nextId_++;
  callbacks_[request.id] = std::move(done);
  if (!IsWebAddress(request.url)) {
    Arrived().push_back({this, request.id, HttpResult{false, 0, "not an http(s) address", {}}});
    return;
  }
  auto* inflight = new InFlight{this, request.id, {}, {}, std::move(request.body)};
  for (const std::string& h : request.headers) {
    const size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    std::string value = h.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    inflight->headerStore.push_back(h.substr(0, colon));
    inflight->headerStore.push_back(value);
  }
  for (const std::string& s : inflight->headerStore) inflight->headers.push_back(s.c_str());
  inflight->headers.push_back(nullptr);
  Live().push_back(inflight);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, request.post ? "POST" : "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned>((request.timeoutSeconds > 0 ? request.timeoutSeconds : kDefaultTimeoutSeconds) * 1000);
  attr.requestHeaders = inflight->headers.data();
  if (request.post) {
    attr.requestData = inflight->body.data();
    attr.requestDataSize = inflight->body.size();
  }
  attr.userData = inflight;
  attr.onsuccess = [](emscripten_fetch_t* f) { Deliver(f, true); };
  attr.onerror = [](emscripten_fetch_t* f) { Deliver(f, f->status != 0); };
  emscripten_fetch(&attr, request.url.c_str());
}

void Http::Poll() {
  std::vector<Done> ready;
  auto& a = Arrived();
  for (auto it = a.begin(); it != a.end();) {
    if (it->http != this) {
      ++it;
      continue;
    }
    ready.push_back({it->id, std::move(it->result)});
    it = a.erase(it);
  }
  for (Done& d : ready) {
    auto it = callbacks_.find(d.id);
    if (it == callbacks_.end()) continue;
    Callback cb = std::move(it->second);
    callbacks_.erase(it);
    if (cb) cb(d.result);
  }
}

void Http::Run() {}

bool NetworkReachable() { return EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0; }

bool HasNonLoopbackInterface(const ifaddrs*) { return false; }

// A new tab, never this one: the game keeps running behind it.
bool OpenLink(std::string_view url, const std::string&) {
  if (!IsWebAddress(url)) return false;
  const std::string u(url);
  // With noopener the browser hands back no window, so there is nothing further to check.
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, u.c_str());
  return true;
}

}  // namespace carrom
