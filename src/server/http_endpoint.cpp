/*
 * Answers small HTTP requests on a thread of its own, one connection at a time. Start opens the
 * socket and launches Loop, which reads a request, passes its method and path to the handler,
 * writes the reply and closes the connection. The handler runs on that thread, so whatever it
 * shares with others needs its own locking.
 */
#include "server/http_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace carrom {

bool HttpEndpoint::Start(const std::string& address, uint16_t port, Handler handler) {
  handler_ = std::move(handler);
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 || bind(fd_, (sockaddr*)&sa, sizeof sa) != 0 ||
      listen(fd_, 16) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  socklen_t len = sizeof sa;
  // Port 0 lets the system choose, so the actual port is read back.
  getsockname(fd_, (sockaddr*)&sa, &len);
  port_ = ntohs(sa.sin_port);
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void HttpEndpoint::Stop() {
  stop_ = true;
  // Loop wakes from poll at least every 100 ms to see the flag. The join comes before the close so
  // that Loop never polls a closed descriptor.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void HttpEndpoint::Loop() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // One short request at a time; a slow or silent client gets a second, then is cut off.
    timeval tv{1, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::string req;
    char buf[1024];
    while (req.find("\r\n\r\n") == std::string::npos && req.find("\n\n") == std::string::npos && req.size() < 8192) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, size_t(n));
    }
    HttpReply reply{400, "text/plain; charset=utf-8", "bad request\n"};
    size_t sp1 = req.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : req.find(' ', sp1 + 1);
    // For "GET /x HTTP/1.0" the spaces are at 3 and 6, giving "GET" and "/x". With fewer than two
    // spaces the 400 reply stands.
    if (sp2 != std::string::npos) {
      std::string method = req.substr(0, sp1);
      std::string path = req.substr(sp1 + 1, sp2 - sp1 - 1);
      reply = handler_(method, path);
    }
    const char* reason = reply.status == 200 ? "OK" : reply.status == 404 ? "Not Found" : "Bad Request";
    std::string out = "HTTP/1.0 " + std::to_string(reply.status) + " " + reason + "\r\nContent-Type: " +
                      reply.content_type + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.body;
    size_t sent = 0;
    while (sent < out.size()) {
      // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer into
      // an error instead of SIGPIPE.
      ssize_t n = send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    close(c);
  }
}

}  // namespace carrom
