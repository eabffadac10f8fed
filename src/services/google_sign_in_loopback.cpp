// The desktop's half of the sign-in: the system browser, and a one-shot listener on 127.0.0.1
// for the provider's answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/http.h"
#include "platform/log.h"
#include "platform/world.h"
#include "services/google_sign_in.h"
#include "services/service_requests.h"

namespace carrom {

PerWorld<std::function<bool(const std::string&)>> DesktopGoogleSignIn::OpenBrowser{
    [](const std::string& url) { return OpenLink(url); }};

namespace {

constexpr size_t kMaxRequestBytes = 8192;

const char* kDonePage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n"
    "<!doctype html><html><body style=\"font-family:sans-serif;text-align:center;margin-top:20%\">"
    "<h2>Carrom</h2><p>You can close this window and go back to the game.</p></body></html>";
const char* kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Best effort: on a non-blocking socket a full buffer also ends the loop and the rest is dropped.
// MSG_NOSIGNAL keeps a browser that hung up from raising SIGPIPE, which would end the game.
void SendAll(int fd, const char* text) {
  size_t len = std::char_traits<char>::length(text), sent = 0;
  while (sent < len) {
    ssize_t n = send(fd, text + sent, len - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

// Can be called repeatedly, which the flow relies on: OnRedirect closes the sockets and Finish
// does so again.
void DesktopGoogleSignIn::CloseSockets() {
  for (Pending& p : pending_) close(p.fd);
  pending_.clear();
  if (listen_ >= 0) close(listen_);
  listen_ = -1;
  port_ = 0;
}

void DesktopGoogleSignIn::SignIn(Done done) {
  if (busy()) return;  // one sign-in at a time; the running one answers
  // Stored before the checks, because Fail answers through it.
  done_ = std::move(done);
  if (!Configured(true)) return;
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so bind picks a free one and getsockname reads back which.
  // Listening starts before the browser opens, so even an immediate answer finds the socket ready.
  if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 4) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return Fail("InternalError", "cannot listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  redirectUri_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
  const std::string url = AuthorizationUrl();
  deadline_ = world_.time().unscaledTime + world_.settings.sign_in_timeout_seconds;
  Log::Info("Opening the sign-in page in the browser");
  if (!OpenBrowser || !OpenBrowser(url)) return Fail("InternalError", "the browser could not be opened");
}

bool DesktopGoogleSignIn::Resume(Done) { return false; }  // the listener's answer never outlives the game

void DesktopGoogleSignIn::Update() {
  if (listen_ < 0) return;
  if (world_.time().unscaledTime > deadline_) {
    GoogleSignInResult r;
    r.status = GoogleSignInStatus::Canceled;
    r.errorMessage = "the browser did not come back in time";
    return Finish(std::move(r));
  }
  // Takes every waiting connection and stops at the first failed accept, normally because none is
  // left. With eight pending, a ninth closes the one at the front.
  for (int fd; (fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
    if (pending_.size() >= kMaxPending) {  // the oldest silent one makes room
      close(pending_.front().fd);
      pending_.erase(pending_.begin());
    }
    pending_.push_back({fd, {}});
  }
  for (size_t i = 0; i < pending_.size();) {
    // On true the pending list has already been emptied, so the loop must not touch it again.
    if (ServeOne(pending_[i])) return;  // answered: the listener is closed and the flow goes on
    if (pending_[i].fd < 0) pending_.erase(pending_.begin() + static_cast<long>(i));
    else ++i;
  }
}

// Reads what has arrived without blocking and keeps it in p.request between frames. Sets p.fd to
// -1 once a connection is refused, which tells Update to erase it.
bool DesktopGoogleSignIn::ServeOne(Pending& p) {
  char buf[2048];
  bool closed = false;
  for (;;) {
    ssize_t n = recv(p.fd, buf, sizeof buf, 0);
    if (n > 0) {
      p.request.append(buf, static_cast<size_t>(n));
      // A connection kept from an earlier frame holds at most 8192 bytes and one read adds up to
      // 2048, so a request never grows past 10240.
      if (p.request.size() > kMaxRequestBytes) break;
      continue;
    }
    // Zero means the peer closed. EAGAIN only means nothing more for now; other errors count as
    // closed.
    closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  const bool complete = p.request.find("\r\n\r\n") != std::string::npos || p.request.size() > kMaxRequestBytes;
  if (!complete && !closed) return false;  // still coming
  const size_t lineEnd = p.request.find("\r\n");
  std::string target;
  // The target starts after the four characters of "GET ", so "GET /?code=a&state=b HTTP/1.1"
  // yields "/?code=a&state=b". Other methods leave it empty and are refused below.
  if (lineEnd != std::string::npos && p.request.rfind("GET ", 0) == 0) {
    const size_t sp = p.request.find(' ', 4);
    if (sp != std::string::npos && sp < lineEnd) target = p.request.substr(4, sp - 4);
  }
  // Only the presence of state is tested here; OnRedirect compares its value.
  if (!ParseQuery(target).count("state")) {
    // Not the provider's answer (a favicon, a stray visit): refused, and the listener waits on.
    if (!closed) SendAll(p.fd, kNotFound);
    close(p.fd);
    p.fd = -1;
    return false;
  }
  SendAll(p.fd, kDonePage);
  // Closes all connections and clears pending_, so p refers to nothing afterwards. The page has to
  // be sent before this, and its lack of a Content-Length relies on that close to mark its end.
  OnRedirect(target);
  return true;
}

}  // namespace carrom
