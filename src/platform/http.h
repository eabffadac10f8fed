// HTTP(S) GET off the frame thread, network reachability, and opening a link in the browser.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ifaddrs;

namespace carrom {

// ok is true only for a completed transfer with a status below 400.
// status is 0 when no server answered (refused, DNS, TLS, time-out, bad address);
// a server's error page (404, 500, ...) has ok == false and its status set, so a caller
// that only asks "is the network there" can test status != 0.
struct HttpResult {
  bool ok = false;
  long status = 0;
  std::string error;  // empty when ok
  std::string body;   // the response body, also for error statuses
};

// Requests run on one worker thread, several at once; completions run inside Poll(),
// on the thread that calls it (the frame thread), in the order the transfers finished.
// Get and Poll belong to that one thread. Destroying an Http aborts what is in flight
// and drops its callbacks without calling them.
class Http {
 public:
  using Callback = std::function<void(const HttpResult&)>;
  static constexpr double kDefaultTimeoutSeconds = 10;
  static constexpr size_t kMaxBodyBytes = 1 << 20;  // a larger body fails the request

  Http();
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // Only http:// and https:// addresses; certificates are verified. A time-out <= 0 means the default.
  void Get(std::string url, Callback done) { Get(std::move(url), kDefaultTimeoutSeconds, std::move(done)); }
  void Get(std::string url, double timeoutSeconds, Callback done);
  // A POST of `body` with its content type and extra header lines ("Authorization: Bearer ...").
  // Redirects are not followed, so what is posted reaches only the address given, and only a
  // 2xx answer is ok. Neither the body nor the headers are ever logged.
  void Post(std::string url, std::string body, std::string contentType, std::vector<std::string> headers,
            double timeoutSeconds, Callback done);
  // Runs the completions that arrived since the last call. Call once per frame.
  void Poll();
  // Requests whose callback has not run yet.
  int Pending() const { return static_cast<int>(callbacks_.size()); }
  // Requests finished on the worker whose callback waits for the next Poll.
  int Finished() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(done_.size());
  }

 private:
  struct Request {
    uint64_t id;
    std::string url;
    double timeoutSeconds;
    bool post = false;
    std::string body;
    std::vector<std::string> headers;  // content type first for a POST
  };
  void Queue(Request request, Callback done);
  struct Done {
    uint64_t id;
    HttpResult result;
  };
  void Run();

  std::map<uint64_t, Callback> callbacks_;  // frame thread only
  uint64_t nextId_ = 1;

  std::mutex mutex_;
  std::deque<Request> queued_;
  std::vector<Done> done_;
  bool stop_ = false;
  void* multi_ = nullptr;  // the worker's CURLM, kept here so Get can wake it
  std::thread worker_;
};

// An http:// or https:// address holding no blank or control character, so it stays one token.
bool IsWebAddress(std::string_view url);

// True when some interface other than loopback is up and has an address.
bool NetworkReachable();
// The test behind NetworkReachable, on a list from getifaddrs.
bool HasNonLoopbackInterface(const ifaddrs* list);

// Opens an http:// or https:// address in the user's browser (xdg-open). The address is
// handed over as one argument, never through a shell. False for any other address or
// when the opener cannot be started. `opener` is replaceable for tests.
bool OpenLink(std::string_view url, const std::string& opener = "xdg-open");

}  // namespace carrom
