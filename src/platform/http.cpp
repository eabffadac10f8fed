/*
 * Runs HTTP transfers on one worker thread through a curl multi handle and hands the results back
 * to the thread that calls Poll. Queue files the callback under an id and passes only the request
 * to the worker; Run performs it, and Finish turns the outcome into a result that waits in done_.
 * The mutex guards the queue, the finished list and the stop flag, while callbacks stay with the
 * calling thread. Separate helpers check for a usable network interface and start the browser.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/log.h"

extern char** environ;

namespace carrom {
namespace {

// One transfer on the worker.
struct Transfer {
  uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  bool post = false;
  std::string posted;  // kept alive for the transfer
  std::string body;
  bool tooLarge = false;
  char error[CURL_ERROR_SIZE] = {};
};

// The size is checked before appending, so the body stays within the limit even when the server
// announced no length. Returning 0 for a non-empty block makes curl fail with a write error;
// tooLarge lets Finish report the real cause.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body.size() + n > Http::kMaxBodyBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, n);
  return n;
}

// Reads the status from the easy handle, so it must run before that handle is cleaned up. A final
// 304 is ok for a GET but an error for a POST.
HttpResult Finish(Transfer& t, CURLcode code) {
  HttpResult r;
  if (code == CURLE_OK) {
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    // A POST follows no redirect, so only a 2xx answer means it was taken.
    r.ok = t.post ? r.status >= 200 && r.status < 300 : r.status >= 100 && r.status < 400;
    if (!r.ok) r.error = "HTTP status " + std::to_string(r.status);
    r.body = std::move(t.body);
    return r;
  }
  // A transfer that broke off leaves no status and no partial body to be mistaken for an answer.
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    r.error = "response larger than " + std::to_string(Http::kMaxBodyBytes) + " bytes";
  else
    r.error = t.error[0] ? t.error : curl_easy_strerror(code);
  return r;
}

}  // namespace

Http::Http() {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  // Started last, because Run reads multi_ as soon as it begins.
  worker_ = std::thread([this] { Run(); });
}

Http::~Http() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  // The worker must have left Run, which detaches its remaining handles, before the multi handle
  // is freed.
  worker_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void Http::Get(std::string url, double timeoutSeconds, Callback done) {
  Queue(Request{0, std::move(url), timeoutSeconds, false, {}, {}}, std::move(done));
}

void Http::Post(std::string url, std::string body, std::string contentType, std::vector<std::string> headers,
                double timeoutSeconds, Callback done) {
  headers.insert(headers.begin(), "Content-Type: " + contentType);
  Queue(Request{0, std::move(url), timeoutSeconds, true, std::move(body), std::move(headers)}, std::move(done));
}

void Http::Queue(Request request, Callback done) {
  request.id = nextId_++;
  // Filed before the request is queued and outside the lock, as the worker doesn't touch this map.
  callbacks_.emplace(request.id, std::move(done));
  std::lock_guard lock(mutex_);
  if (!IsWebAddress(request.url)) {
    // Still delivered through Poll, so callers never see a completion inside Get.
    done_.push_back({request.id, HttpResult{false, 0, "not an http or https address", {}}});
    return;
  }
  // Written as a negation so that NaN also gets the default.
  if (!(request.timeoutSeconds > 0)) request.timeoutSeconds = kDefaultTimeoutSeconds;
  queued_.push_back(std::move(request));
  // Ends the worker's sleep in curl_multi_poll, which could otherwise delay the request by up to a
  // second.
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void Http::Poll() {
  std::vector<Done> done;
  {
    std::lock_guard lock(mutex_);
    // Takes the whole batch and releases the lock before any callback runs. A callback may then
    // call Get or Post, which lock the same mutex; what finishes meanwhile waits for the next
    // Poll.
    done.swap(done_);
  }
  for (Done& d : done) {
    auto it = callbacks_.find(d.id);
    if (it == callbacks_.end()) continue;
    Callback cb = std::move(it->second);
    // Erased before the call, so Pending no longer counts this request while its callback runs.
    callbacks_.erase(it);
    if (cb) cb(d.result);
  }
}

// Each round takes over new requests, lets curl advance the transfers, publishes those that
// finished and then sleeps. The lock is held only to swap or append, so network work doesn't block
// the frame thread.
void Http::Run() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  std::map<CURL*, std::unique_ptr<Transfer>> active;
  for (;;) {
    std::deque<Request> incoming;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      incoming.swap(queued_);
    }
    for (Request& req : incoming) {
      auto t = std::make_unique<Transfer>();
      t->id = req.id;
      t->easy = curl_easy_init();
      CURL* e = t->easy;
      // A time-out of 0.0004 s would truncate to 0 ms, which curl takes as no limit, hence the
      // minimum of 1.
      long ms = std::max(1L, static_cast<long>(req.timeoutSeconds * 1000));
      curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, req.post ? 0L : 1L);
      if (req.post) {
        t->post = true;
        t->posted = std::move(req.body);
        for (const std::string& h : req.headers) t->headers = curl_slist_append(t->headers, h.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        // curl keeps this pointer without copying the data, so the body lives in the
        // heap-allocated Transfer. The explicit size below allows zero bytes in it.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->posted.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->posted.size()));
      }
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms);
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms);
      // Keeps curl from using signals for time-outs, which doesn't suit a program with several
      // threads.
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
      curl_easy_setopt(e, CURLOPT_USERAGENT, "carrom");
      curl_multi_add_handle(multi, e);
      active.emplace(e, std::move(t));
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    std::vector<Done> finished;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = active.find(msg->easy_handle);
      if (it == active.end()) continue;
      Transfer& t = *it->second;
      // The result is read here because removing the handle invalidates msg.
      finished.push_back({t.id, Finish(t, msg->data.result)});
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      // Freed after the easy handle, which refers to this list until then.
      curl_slist_free_all(t.headers);
      active.erase(it);
    }
    if (!finished.empty()) {
      std::lock_guard lock(mutex_);
      for (Done& d : finished) done_.push_back(std::move(d));
    }
    // Sleeps until a socket is ready, a time-out is due, or Get/~Http wakes it.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // Removing a handle aborts its transfer at once, whatever state it is in.
  for (auto& [easy, t] : active) {
    // Nothing is added to done_ here, so these requests end without a result.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(t->headers);
  }
}

bool HasNonLoopbackInterface(const ifaddrs* list) {
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr) continue;
    int family = a->ifa_addr->sa_family;
    // Skips entries of other families, such as link-layer ones, so an interface that is up but has
    // no IP address doesn't count.
    if (family != AF_INET && family != AF_INET6) continue;
    unsigned flags = a->ifa_flags;
    if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) return true;
  }
  return false;
}

bool NetworkReachable() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = HasNonLoopbackInterface(list);
  freeifaddrs(list);
  return up;
}

// True means the opener was started, not that a page appeared; its exit status is not looked at.
bool OpenLink(std::string_view url, const std::string& opener) {
  if (!IsWebAddress(url)) {
    Log::Warning("Refused to open a link that is not an http or https address");
    return false;
  }
  // A copy, because argv needs writable, null-terminated text and a string_view promises neither.
  std::string address(url);
  char* argv[] = {const_cast<char*>(opener.c_str()), address.data(), nullptr};
  pid_t pid = 0;
  // Looks the opener up in PATH and returns the error number directly, so errno isn't consulted.
  int err = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
  if (err != 0) {
    Log::Warning("Could not start " + opener + ": " + std::strerror(err));
    return false;
  }
  // Reaped on the side so no zombie is left and the frame never waits for the browser.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace carrom
