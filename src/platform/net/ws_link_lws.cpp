// The WebSocket link of the desktop build, on libwebsockets' client side.
#include <libwebsockets.h>
#include <poll.h>

#include <chrono>
#include <deque>

#include "platform/log.h"
#include "platform/net/net_link.h"
#include "platform/net/net_protocol.h"

namespace carrom {

namespace {

// One client connection with its own lws context. Nothing runs on a thread here: lws calls
// Callback from inside lws_service, which Poll, Flush and Close drive. Callback turns network
// activity into events_ and drains out_, so a link that is not polled makes no progress.
class LwsLink final : public NetLink {
 public:
  LwsLink(const NetAddress& to, const std::string& bind_address) : to_(to), bind_(bind_address) {}
  ~LwsLink() override {
    // Destroying the context can still run Callback on this object. That works because the members
    // are destroyed after this body.
    if (ctx_) lws_context_destroy(ctx_);
  }

  bool Start() {
    static const lws_protocols kProtocols[] = {{"carrom", Callback, 0, 0, 0, nullptr, 0},
                                               {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    if (to_.tls) info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    ctx_ = lws_create_context(&info);
    if (!ctx_) {
      Log::Error("Room service: cannot start a WebSocket client");
      return false;
    }
    // The connect info takes raw C strings, so the host header is kept in a member, not a
    // temporary.
    host_header_ = to_.host + ":" + std::to_string(to_.port);
    lws_client_connect_info ci{};
    ci.context = ctx_;
    ci.address = to_.host.c_str();
    ci.port = to_.port;
    ci.path = to_.path.c_str();
    ci.host = host_header_.c_str();
    ci.ssl_connection = to_.tls ? LCCSCF_USE_SSL : 0;
    ci.iface = bind_.empty() ? nullptr : bind_.c_str();
    // lws stores the connection handle here itself; the return value below serves only as a
    // success test.
    ci.pwsi = &wsi_;
    // A failure may already have been reported through Callback during this call. Then closed_ is
    // set and Start succeeds, so that the caller learns of it from the queued Closed event.
    if (!lws_client_connect_via_info(&ci) && !closed_) {
      Log::Warning("Room service: cannot connect to " + to_.Label());
      return false;
    }
    return true;
  }

  bool Send(const std::string& bytes, bool) override {
    if (closed_ || closing_) return false;
    // lws_write puts the frame header into the LWS_PRE bytes before the payload, so each queued
    // message carries that room with it. Messages sent before the connection stands wait in out_.
    out_.push_back(std::string(LWS_PRE, '\0') + bytes);
    return true;
  }
  void Flush() override {
    // Nothing is written here directly: lws allows writing from the writeable callback, so this
    // asks for one and then services the context without waiting.
    if (wsi_ && established_ && !out_.empty()) lws_callback_on_writable(wsi_);
    lws_service(ctx_, -1);
  }
  bool Poll(NetLinkEvent& ev) override {
    lws_service(ctx_, -1);
    if (events_.empty()) return false;
    ev = std::move(events_.front());
    events_.pop_front();
    return true;
  }
  void Close(uint32_t wait_ms) override {
    // Set first, so that Send refuses new messages and the writeable callback closes once out_ is
    // empty. An unestablished link returns at once and drops what is queued.
    closing_ = true;
    if (!wsi_ || !established_) return;
    lws_callback_on_writable(wsi_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    // Runs at least one pass even when wait_ms is 0. Closed() nulls wsi_, which ends the loop
    // early.
    do {
      pollfd p{lws_get_socket_fd(wsi_), POLLIN | POLLOUT, 0};
      poll(&p, 1, 2);
      lws_service(ctx_, -1);
    } while (wsi_ && std::chrono::steady_clock::now() < until);
  }
  int Socket() const override { return wsi_ ? lws_get_socket_fd(wsi_) : -1; }
  int RoundTripMs() const override { return 0; }
  bool IsWebSocket() const override { return true; }

 private:
  static int Callback(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
    lws_context* ctx = lws_get_context(wsi);
    auto* self = ctx ? static_cast<LwsLink*>(lws_context_user(ctx)) : nullptr;
    if (!self) return lws_callback_http_dummy(wsi, reason, user, in, len);
    switch (reason) {
      case LWS_CALLBACK_CLIENT_ESTABLISHED:
        self->established_ = true;
        self->events_.push_back({NetLinkEvent::Kind::Connected, {}, true, 0});
        if (!self->out_.empty()) lws_callback_on_writable(wsi);
        break;
      case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        self->Closed(0);
        break;
      case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
        // The close code is two bytes, high byte first: 0x0F 0xA5 is 15 * 256 + 165 = 4005, which
        // becomes cause 5, Kicked.
        if (len >= 2) self->close_code_ = static_cast<uint8_t*>(in)[0] << 8 | static_cast<uint8_t*>(in)[1];
        break;
      case LWS_CALLBACK_CLIENT_CLOSED:
        // The server names its cause in the close code: 4000 + the cause.
        self->Closed(self->close_code_ > 4000 && self->close_code_ < 4100 ? uint32_t(self->close_code_ - 4000) : 0);
        break;
      case LWS_CALLBACK_CLIENT_RECEIVE:
        if (self->closing_) break;
        // A message can arrive in several pieces, so they gather in in_ until the last piece of
        // the final fragment. The limit is checked on the running total, before the message is
        // complete.
        self->in_.append(static_cast<const char*>(in), len);
        if (self->in_.size() > kNetMaxServerMessageBytes) {
          Log::Error("Room service: a message from the server is over the limit");
          return -1;
        }
        if (lws_remaining_packet_payload(wsi) == 0 && lws_is_final_fragment(wsi)) {
          // Text messages are dropped without an event; the protocol is binary.
          if (lws_frame_is_binary(wsi)) self->events_.push_back({NetLinkEvent::Kind::Message, std::move(self->in_), true, 0});
          self->in_.clear();
        }
        break;
      case LWS_CALLBACK_CLIENT_WRITEABLE:
        // Writes as long as the socket takes more. What remains when it chokes waits for the next
        // writeable callback, requested below.
        while (!self->out_.empty() && !lws_send_pipe_choked(wsi)) {
          std::string& f = self->out_.front();
          const size_t n = f.size() - LWS_PRE;
          if (lws_write(wsi, reinterpret_cast<unsigned char*>(f.data()) + LWS_PRE, n, LWS_WRITE_BINARY) < int(n))
            return -1;
          self->out_.pop_front();
        }
        if (!self->out_.empty()) {
          lws_callback_on_writable(wsi);
        } else if (self->closing_) {
          // Reached only with out_ empty, so queued messages go out ahead of the goodbye.
          // Returning -1 is what makes lws close the connection.
          lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
          return -1;
        }
        break;
      default: return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
    return 0;
  }
  // The first call wins, so a link reports Closed at most once. Clearing wsi_ also makes Socket
  // return -1 and keeps Flush and Close off the dead handle.
  void Closed(uint32_t cause) {
    if (closed_) return;
    closed_ = true;
    wsi_ = nullptr;
    events_.push_back({NetLinkEvent::Kind::Closed, {}, true, cause});
  }

  NetAddress to_;
  std::string bind_;
  std::string host_header_;
  lws_context* ctx_ = nullptr;
  lws* wsi_ = nullptr;
  bool established_ = false, closing_ = false, closed_ = false;
  int close_code_ = 0;
  std::deque<std::string> out_;  // each with LWS_PRE bytes of room ahead
  std::string in_;
  std::deque<NetLinkEvent> events_;
};

}  // namespace

// Null means the attempt could not even start; later failures arrive as a Closed event from Poll.
std::unique_ptr<NetLink> OpenWebSocketLink(const NetAddress& to, const std::string& bind_address) {
  auto link = std::make_unique<LwsLink>(to, bind_address);
  if (!link->Start()) return nullptr;
  return link;
}

}  // namespace carrom
