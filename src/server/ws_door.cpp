// The WebSocket door. The loop's poll() watches the listening socket with ENet's; accepted
// sockets are handed to libwebsockets, which does the handshake and the framing, and whose
// non-blocking service pass runs once per pass of the loop.
#include "server/ws_door.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

namespace carrom {

struct WsDoor::Link {
  lws* wsi = nullptr;
  int fd = -1;
  uint32_t address = 0;
  std::string label;
  int64_t accepted_us = 0;
  uint64_t serial = 0;
  bool established = false;
  bool closing = false;  // a close frame goes once the queue is out
  bool killed = false;   // dropped: closed without a word
  bool writer = false;   // among the door's writers for the next pass
  bool pollout = false;  // the socket is watched until it can take more
  int64_t heard_us = 0;  // the last message, part of one or pong from the client
  bool pinged = false;   // and a ping went after it
  bool ping_due = false;
  NetDisconnectCause cause = NetDisconnectCause::None;
  Conn* conn = nullptr;
  std::deque<std::string> out;  // each one LWS_PRE bytes of room, then the message
  size_t out_bytes = 0;
  std::string in;  // the message being received, over its frames and their parts
};

namespace {

int Thunk(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
  lws_context* ctx = wsi ? lws_get_context(wsi) : nullptr;
  auto* door = ctx ? static_cast<WsDoor*>(lws_context_user(ctx)) : nullptr;
  int r = door ? door->Callback(wsi, int(reason), in, len) : 0;
  if (r == 1) return lws_callback_http_dummy(wsi, reason, user, in, len);
  return r < 0 ? -1 : r == 2 ? 1 : 0;
}

// libwebsockets' own pass over every socket (its timers, pings, control frames, what a full
// socket could not take) comes this often; reads and queued messages are served as they come,
// one socket at a time, so that a pass costs what is ready rather than every connection.
constexpr int64_t kFullPassUs = 10000;
// Silence is looked for this often. The door pings by itself, and only the quiet: with
// libwebsockets' own policy every connection is pinged on a fixed period whatever it sends,
// all at once after a burst of connections.
constexpr int64_t kSilenceCheckUs = 100000;

std::string Lower(std::string s) {
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

WsDoor::WsDoor(const RoomServerConfig& cfg, ServerCore& core, ServerLog& log) : cfg_(cfg), core_(core), log_(log) {}

WsDoor::~WsDoor() { Shutdown(0); }

bool WsDoor::Start(const std::string& bind_address, uint16_t port) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { lws_set_log_level(LLL_ERR, nullptr); });
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, bind_address.c_str(), &sa.sin_addr) != 1) return false;
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t sl = sizeof sa;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_fd_, 512) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &sl) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(sa.sin_port);
  events_.resize(1024);
  ready_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (ready_fd_ < 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }

  static const lws_protocols kProtocols[] = {{"carrom", Thunk, 0, 4096, 0, nullptr, 0}, {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN_SERVER;  // the sockets come from Accept()
  info.protocols = kProtocols;
  info.gid = -1;
  info.uid = -1;
  info.user = this;
  info.timeout_secs = unsigned(std::max(1, cfg_.hello_timeout_ms / 1000));
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
  bool tls = !cfg_.ws_cert.empty() && !cfg_.ws_key.empty();
  if (tls) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.ssl_cert_filepath = cfg_.ws_cert.c_str();
    info.ssl_private_key_filepath = cfg_.ws_key.c_str();
  }
  context_ = lws_create_context(&info);
  vhost_ = context_ ? lws_get_vhost_by_name(context_, "default") : nullptr;
  if (!vhost_) {
    if (context_) lws_context_destroy(context_);
    context_ = nullptr;
    close(listen_fd_);
    close(ready_fd_);
    listen_fd_ = ready_fd_ = -1;
    return false;
  }
  return true;
}

void WsDoor::AddPolls(std::vector<pollfd>& polls) const {
  if (listen_fd_ < 0) return;
  polls.push_back(pollfd{listen_fd_, POLLIN, 0});
  // Writes wait for nothing: the service pass that follows polls for them (see Busy()).
  polls.push_back(pollfd{ready_fd_, POLLIN, 0});
}

size_t WsDoor::HeldBy(uint32_t address) const {
  auto it = per_address_.find(address);
  return it == per_address_.end() ? 0 : it->second;
}

size_t WsDoor::RangeHeldBy(uint32_t range) const {
  auto it = per_range_.find(range);
  return it == per_range_.end() ? 0 : it->second;
}

void WsDoor::Accept(int64_t now_us) {
  for (size_t n = 0; n < cfg_.max_connects_per_pass; ++n) {
    sockaddr_in sa{};
    socklen_t sl = sizeof sa;
    int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &sl, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    uint32_t a = sa.sin_addr.s_addr;
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, ip, sizeof ip);
    std::string label = std::string(ip) + ":" + std::to_string(ntohs(sa.sin_port)) + " (ws)";
    size_t held = HeldBy(a) + (other_held ? other_held(a) : 0);
    size_t range_held = RangeHeldBy(RangeOf(a)) + (other_range_held ? other_range_held(RangeOf(a)) : 0);
    carrom::Drop why = kDropCount;
    if (held >= cfg_.max_connections_per_address) why = kDropConnectOverShare;
    else if (range_held >= cfg_.max_connections_per_range) why = kDropConnectOverRange;
    if (why != kDropCount) {
      close(fd);
      core_.dropped[why].fetch_add(1, std::memory_order_relaxed);
      log_.Limited(LogReason(why), "connection requests", LogLevel::Warning,
                   "connection from " + label + " refused: its " +
                       (why == kDropConnectOverShare ? "address" : "range") + " holds its share",
                   core_.Now());
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    lws* wsi = lws_adopt_socket_vhost(vhost_, fd);
    if (!wsi) {
      log_.Write(LogLevel::Warning, "cannot take the connection from " + label);
      continue;
    }
    auto l = std::make_unique<Link>();
    l->wsi = wsi;
    l->fd = fd;
    l->address = a;
    l->label = std::move(label);
    l->accepted_us = now_us;
    l->serial = ++serial_;
    epoll_event e{};
    e.events = EPOLLIN;  // a closed socket leaves the set by itself
    e.data.fd = fd;
    epoll_ctl(ready_fd_, EPOLL_CTL_ADD, fd, &e);
    handshakes_.push_back(Pending{now_us, wsi, l->serial});
    per_address_[a]++;
    per_range_[RangeOf(a)]++;
    links_[wsi] = std::move(l);
  }
}

void WsDoor::Service(int64_t now_us) {
  if (!context_) return;
  now_ = now_us;
  Accept(now_us);
  int64_t limit = int64_t(cfg_.hello_timeout_ms) * 1000;
  while (!handshakes_.empty() && now_us - handshakes_.front().since_us >= limit) {
    Pending h = handshakes_.front();
    handshakes_.pop_front();
    auto it = links_.find(h.wsi);  // gone, or another connection in the same place
    if (it == links_.end() || it->second->serial != h.serial) continue;
    Link& l = *it->second;
    if (!l.established && !l.killed) DropLink(l, kDropWsHandshakeTimeout);
  }
  // What the sockets have: read, or taken in by one that was full.
  int n = epoll_wait(ready_fd_, events_.data(), int(events_.size()), 0);
  for (int i = 0; i < n; ++i) {
    const uint32_t e = events_[size_t(i)].events;
    lws_pollfd p{events_[size_t(i)].data.fd, short(POLLIN | POLLOUT),
                 short((e & EPOLLIN ? POLLIN : 0) | (e & EPOLLOUT ? POLLOUT : 0) | (e & EPOLLHUP ? POLLHUP : 0) |
                       (e & EPOLLERR ? POLLERR : 0))};
    lws_service_fd(context_, &p);
  }
  // What was queued, the replies to those reads among it.
  writing_.swap(writers_);
  for (const Pending& w : writing_) {
    auto it = links_.find(w.wsi);
    if (it == links_.end() || it->second->serial != w.serial) continue;
    Link& l = *it->second;
    l.writer = false;
    if (l.killed || l.pollout) continue;
    lws_pollfd p{l.fd, short(POLLOUT), short(POLLOUT)};
    lws_service_fd(context_, &p);
  }
  writing_.clear();
  // Negative: no waiting, the loop's poll() did that.
  if (now_us - last_full_pass_us_ >= kFullPassUs || !lws_service_adjust_timeout(context_, 1, 0)) {
    last_full_pass_us_ = now_us;
    lws_service(context_, -1);
  }
  if (now_us - last_silence_check_us_ >= kSilenceCheckUs) {
    last_silence_check_us_ = now_us;
    CheckSilence(now_us);
  }
  queued_ = !writers_.empty();
}

void WsDoor::CheckSilence(int64_t now_us) {
  const int64_t ping_us = int64_t(cfg_.ws_ping_after_ms) * 1000, idle_us = int64_t(cfg_.ws_idle_timeout_ms) * 1000;
  for (auto& [wsi, lp] : links_) {
    Link& l = *lp;
    if (!l.established || l.killed || l.closing) continue;
    if (now_us - l.heard_us >= idle_us) {
      DropLink(l, kDropWsIdleTimeout);
    } else if (now_us - l.heard_us >= ping_us && !l.pinged) {
      l.pinged = l.ping_due = true;
      WantWrite(l);
    }
  }
}

void WsDoor::WantWrite(Link& l) {
  lws_callback_on_writable(l.wsi);
  queued_ = true;
  if (l.writer || l.pollout) return;
  l.writer = true;
  writers_.push_back(Pending{0, l.wsi, l.serial});
}

void WsDoor::WatchWritable(Link& l, bool on) {
  if (l.pollout == on) return;
  l.pollout = on;
  epoll_event e{};
  e.events = on ? uint32_t(EPOLLIN | EPOLLOUT) : uint32_t(EPOLLIN);
  e.data.fd = l.fd;
  epoll_ctl(ready_fd_, EPOLL_CTL_MOD, l.fd, &e);
}

void WsDoor::DropLink(Link& l, carrom::Drop why) {
  if (l.killed) return;
  l.killed = true;
  core_.dropped[why].fetch_add(1, std::memory_order_relaxed);
  log_.Limited(LogReason(why), "WebSocket drops", LogLevel::Warning,
               "WebSocket connection " + l.label + " dropped: " + kDropReasons[why], core_.Now());
  lws_set_timeout(l.wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
}

void WsDoor::Lose(Link& l) {
  if (!l.conn) return;
  Conn* c = l.conn;
  l.conn = nullptr;
  c->link = nullptr;
  core_.Close(c);
}

bool WsDoor::Send(Conn& c, const std::string& bytes) {
  auto* l = static_cast<Link*>(c.link);
  if (!l || l->closing || l->killed) return false;
  if (l->out_bytes + bytes.size() > cfg_.ws_send_queue_bytes) {
    DropLink(*l, kDropWsSendQueue);
    return false;
  }
  std::string frame(LWS_PRE, '\0');
  frame += bytes;
  l->out_bytes += bytes.size();
  l->out.push_back(std::move(frame));
  WantWrite(*l);
  return true;
}

void WsDoor::Disconnect(Conn& c, NetDisconnectCause cause) {
  auto* l = static_cast<Link*>(c.link);
  if (!l || l->closing || l->killed) return;
  l->closing = true;
  l->cause = cause;
  WantWrite(*l);
}

bool WsDoor::OriginAllowed(lws* wsi) {
  if (cfg_.ws_origins.empty()) return true;
  int n = lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN);
  if (n <= 0) return true;  // not a browser: the allow-list keeps other sites' pages out
  std::string origin(size_t(n) + 1, '\0');
  if (lws_hdr_copy(wsi, origin.data(), n + 1, WSI_TOKEN_ORIGIN) < 0) return false;
  origin.resize(size_t(n));
  origin = Lower(origin);
  for (const std::string& o : cfg_.ws_origins)
    if (Lower(o) == origin) return true;
  return false;
}

// 0: handled; 1: libwebsockets' default; 2: refuse; -1: close the connection.
int WsDoor::Callback(lws* wsi, int reason, void* in, size_t len) {
  auto it = links_.find(wsi);
  Link* l = it == links_.end() ? nullptr : it->second.get();
  switch (reason) {
    case LWS_CALLBACK_HTTP:
      // Plain HTTP on this port: only the upgrade is served.
      if (lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, "WebSocket only")) return -1;
      return lws_http_transaction_completed(wsi) ? -1 : 0;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      if (!l || l->killed) return 2;
      if (!OriginAllowed(wsi)) {
        l->killed = true;  // refused by the library, which closes it
        core_.dropped[kDropWsOrigin].fetch_add(1, std::memory_order_relaxed);
        log_.Limited(LogReason(kDropWsOrigin), "WebSocket drops", LogLevel::Warning,
                     "WebSocket handshake from " + l->label + " refused: its origin is not allowed", core_.Now());
        return 2;
      }
      return 0;
    case LWS_CALLBACK_ESTABLISHED:
      if (!l) return -1;
      l->established = true;
      l->heard_us = now_;
      established_++;
      l->conn = core_.Open(l, l->address, l->label);
      l->conn->websocket = true;
      return 0;
    case LWS_CALLBACK_RECEIVE: {
      if (!l || !l->conn || l->closing || l->killed) return 0;
      size_t rest = lws_remaining_packet_payload(wsi);
      if (!lws_frame_is_binary(wsi) || l->in.size() + len + rest > cfg_.max_message_bytes) {
        l->killed = true;
        core_.dropped[kDropWsTooLarge].fetch_add(1, std::memory_order_relaxed);
        log_.Limited(LogReason(kDropWsTooLarge), "WebSocket drops", LogLevel::Warning,
                     "WebSocket connection " + l->label + " dropped: a message over the limit or not binary",
                     core_.Now());
        const char* why = lws_frame_is_binary(wsi) ? "message too large" : "binary messages only";
        lws_close_reason(wsi, lws_frame_is_binary(wsi) ? LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE
                                                       : LWS_CLOSE_STATUS_UNACCEPTABLE_OPCODE,
                         reinterpret_cast<unsigned char*>(const_cast<char*>(why)), strlen(why));
        return -1;
      }
      l->heard_us = now_;
      l->pinged = false;
      l->in.append(static_cast<const char*>(in), len);
      if (rest == 0 && lws_is_final_fragment(wsi)) {
        std::string msg;
        msg.swap(l->in);
        core_.Receive(l->conn, reinterpret_cast<const uint8_t*>(msg.data()), msg.size());
      }
      return 0;
    }
    case LWS_CALLBACK_RECEIVE_PONG:
      if (l) l->heard_us = now_, l->pinged = false;
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      if (!l) return -1;
      if (l->ping_due && !lws_partial_buffered(wsi)) {
        l->ping_due = false;
        // With a payload: libwebsockets reports no pong that comes back empty.
        unsigned char ping[LWS_PRE + 1];
        ping[LWS_PRE] = 'p';
        if (lws_write(wsi, ping + LWS_PRE, 1, LWS_WRITE_PING) < 0) return -1;
      }
      // Until the socket takes a message in part: libwebsockets holds the rest, and the others wait here.
      while (!l->out.empty() && !lws_partial_buffered(wsi)) {
        std::string& f = l->out.front();
        size_t n = f.size() - LWS_PRE;
        if (lws_write(wsi, reinterpret_cast<unsigned char*>(f.data()) + LWS_PRE, n, LWS_WRITE_BINARY) < int(n))
          return -1;
        l->out_bytes -= n;
        l->out.pop_front();
      }
      WatchWritable(*l, !l->out.empty() || lws_partial_buffered(wsi));
      if (!l->out.empty()) {
        lws_callback_on_writable(wsi);
        return 0;
      }
      if (l->closing) {
        // The cause goes as a close code in the range kept for applications, its name as the reason.
        const char* name = NetDisconnectCauseName(l->cause);
        lws_close_reason(wsi, static_cast<lws_close_status>(4000 + int(l->cause)),
                         reinterpret_cast<unsigned char*>(const_cast<char*>(name)), strlen(name));
        return -1;
      }
      return 0;
    }
    case LWS_CALLBACK_CLOSED:
      if (l) Lose(*l);
      return 0;
    case LWS_CALLBACK_WSI_DESTROY:
      if (!l) return 0;
      Lose(*l);
      if (l->established) established_--;
      if (--per_address_[l->address] == 0) per_address_.erase(l->address);
      if (--per_range_[RangeOf(l->address)] == 0) per_range_.erase(RangeOf(l->address));
      links_.erase(it);
      return 0;
    default: return 1;
  }
}

void WsDoor::Shutdown(int ms) {
  if (!context_) return;
  for (auto& [wsi, l] : links_) {
    if (l->conn) Disconnect(*l->conn, NetDisconnectCause::ServerShutdown);
    else if (!l->killed) lws_set_timeout(l->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::vector<pollfd> polls;
  while (!links_.empty() && std::chrono::steady_clock::now() < deadline) {
    polls.clear();
    AddPolls(polls);
    poll(polls.data(), nfds_t(polls.size()), queued_ ? 0 : 10);
    queued_ = false;
    lws_service(context_, -1);
  }
  lws_context_destroy(context_);  // what is left closes here, and the core hears of it
  context_ = nullptr;
  vhost_ = nullptr;
  links_.clear();
  handshakes_.clear();
  writers_.clear();
  per_address_.clear();
  per_range_.clear();
  if (listen_fd_ >= 0) close(listen_fd_);
  if (ready_fd_ >= 0) close(ready_fd_);
  listen_fd_ = ready_fd_ = -1;
}

}  // namespace carrom
