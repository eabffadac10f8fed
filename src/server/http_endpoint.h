// A tiny HTTP/1.0 responder for health and metrics, on its own thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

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
  // Binds and starts serving; port 0 takes a free one. False on failure.
  bool Start(const std::string& address, uint16_t port, Handler handler);
  void Stop();
  uint16_t Port() const { return port_; }

 private:
  void Loop();
  int fd_ = -1;
  uint16_t port_ = 0;
  Handler handler_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace carrom
