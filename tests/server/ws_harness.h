// A WebSocket client on libwebsockets' client side that sends whatever frames a test gives it,
// for the tests of the server's WebSocket door.
#pragma once
#include <libwebsockets.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "server_harness.h"

namespace carrom {

// A WebSocket client on libwebsockets' client side, serviced from the test's thread.
struct WsClient {
  lws_context* ctx = nullptr;
  lws* wsi = nullptr;
  bool established = false, closed = false, failed = false;
  int close_code = 0;  // as the server sent it
  // Each one LWS_PRE bytes of room, then the frame; with how it is written.
  std::deque<std::pair<std::string, int>> out;
  std::string in;
  std::vector<NetMessage> received;

  // `origin`: the host the Origin header names; the library sends it as http://origin.
  // `from`: the loopback address it connects from (empty: any).
  WsClient(uint16_t port, const std::string& origin = "", const std::string& from = "") : from_(from) {
    static const lws_protocols kProtocols[] = {{"carrom", Callback, 0, 4096, 0, nullptr, 0},
                                               {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    ctx = lws_create_context(&info);
    lws_client_connect_info ci{};
    ci.context = ctx;
    ci.address = "127.0.0.1";
    ci.port = port;
    ci.path = "/";
    ci.host = "127.0.0.1";
    ci.origin = origin.empty() ? nullptr : origin.c_str();
    ci.iface = from_.empty() ? nullptr : from_.c_str();
    ci.pwsi = &wsi;
    lws_client_connect_via_info(&ci);
  }
  ~WsClient() { lws_context_destroy(ctx); }

  static int Callback(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
    auto* self = static_cast<WsClient*>(lws_context_user(lws_get_context(wsi)));
    switch (reason) {
      case LWS_CALLBACK_CLIENT_ESTABLISHED: self->established = true; break;
      case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: self->failed = self->closed = true; break;
      case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
        if (len >= 2) self->close_code = static_cast<uint8_t*>(in)[0] << 8 | static_cast<uint8_t*>(in)[1];
        break;
      case LWS_CALLBACK_CLIENT_CLOSED: self->closed = true; break;
      case LWS_CALLBACK_CLIENT_RECEIVE: {
        self->in.append(static_cast<const char*>(in), len);
        if (lws_remaining_packet_payload(wsi) == 0 && lws_is_final_fragment(wsi)) {
          NetMessage m;
          std::string error;
          if (DecodeMessage(reinterpret_cast<const uint8_t*>(self->in.data()), self->in.size(), m, error,
                            kNetMaxServerMessageBytes))
            self->received.push_back(m);
          self->in.clear();
        }
        break;
      }
      case LWS_CALLBACK_CLIENT_WRITEABLE:
        while (!self->out.empty() && !lws_send_pipe_choked(wsi)) {
          auto& [f, kind] = self->out.front();
          size_t n = f.size() - LWS_PRE;
          if (lws_write(wsi, reinterpret_cast<unsigned char*>(f.data()) + LWS_PRE, n, lws_write_protocol(kind)) < int(n))
            return -1;
          self->out.pop_front();
        }
        if (!self->out.empty()) lws_callback_on_writable(wsi);
        break;
      default: return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
    return 0;
  }
  // One message, in `parts` frames of a fragmented message when more than one.
  void SendBytes(const std::string& bytes, size_t parts = 1) {
    size_t step = (bytes.size() + parts - 1) / parts;
    for (size_t at = 0, i = 0; at < bytes.size(); at += step, ++i) {
      int kind = i == 0 ? LWS_WRITE_BINARY : LWS_WRITE_CONTINUATION;
      if (at + step < bytes.size()) kind |= LWS_WRITE_NO_FIN;
      out.emplace_back(std::string(LWS_PRE, '\0') + bytes.substr(at, step), kind);
    }
    if (wsi && established) lws_callback_on_writable(wsi);
  }
  void Send(const NetMessage& m) { SendBytes(EncodeMessage(m)); }
  // Reads nothing more, with a small receive buffer, so that what the server sends piles up.
  void StopReading() {
    int small = 4096;
    setsockopt(lws_get_socket_fd(wsi), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    lws_rx_flow_control(wsi, 0);
  }
  void Service() {
    if (wsi && established && !out.empty()) lws_callback_on_writable(wsi);
    lws_service(ctx, -1);
  }
  const NetMessage* Got(NetMsg type, const std::string& name = "") const {
    for (const NetMessage& m : received)
      if (m.type == type && (name.empty() || m.name == name)) return &m;
    return nullptr;
  }
  std::string from_;
};

// A WsClient seen as a raw client, for tests that run over either door.
struct WsRawClient : RawClient {
  WsClient ws;
  WsRawClient(uint16_t port, const std::string& from) : ws(port, "", from) {}
  bool Open() const override { return ws.established; }
  void SendBytes(const std::string& bytes) override { ws.SendBytes(bytes); }
  void Service() override { ws.Service(); }
  const std::vector<NetMessage>& Received() const override { return ws.received; }
};

}  // namespace carrom
