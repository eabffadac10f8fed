// Health and metrics over HTTP, served by libwebsockets on a thread of their own: connections
// are served side by side, so that one slow client does not hold up the readiness probe.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

struct lws;
struct lws_context;

namespace carrom {

struct HttpReply {
  int status = 404;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body = "not found\n";
};

class HttpEndpoint {
 public:
  using Handler = std::function<HttpReply(const std::string& method, const std::string& path)>;
  HttpEndpoint() = default;
  ~HttpEndpoint() { Stop(); }
  // Binds and starts serving; port 0 takes a free one. False on failure. A request whose
  // headers have not all come after `header_timeout_s`, or a kept-alive connection idle for
  // `idle_timeout_s`, is closed.
  bool Start(const std::string& address, uint16_t port, Handler handler, int header_timeout_s = 5,
             int idle_timeout_s = 5);
  void Stop();
  uint16_t Port() const { return port_; }

  int Callback(lws* wsi, int reason, void* in, size_t len);  // libwebsockets' events

 private:
  std::string address_;
  uint16_t port_ = 0;
  int header_timeout_s_ = 5;
  Handler handler_;
  lws_context* context_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace carrom
