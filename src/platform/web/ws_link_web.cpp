// The WebSocket link of the browser build, on the browser's WebSocket through emscripten. The
// browser calls back between frames; what it says waits in a queue for the client's Service().
#include <emscripten/em_js.h>
#include <emscripten/websocket.h>

#include <deque>

#include "platform/log.h"
#include "platform/net/net_link.h"
#include "platform/net/net_protocol.h"

namespace carrom {

namespace {

// The browser's WebSocket constructor throws for an address it will not open (ws:// from a page
// on https, a bad URL, a blocked port), and emscripten passes that on through the wasm stack.
EM_JS(int, websocket_new, (const EmscriptenWebSocketCreateAttributes* attr), {
  try {
    return _emscripten_websocket_new(attr);
  } catch (e) {
    console.warn('Room service: ' + e.message);
    return -1;
  }
});

class BrowserWsLink final : public NetLink {
 public:
  ~BrowserWsLink() override { Release(); }

  bool Start(const NetAddress& to) {
    if (!emscripten_websocket_is_supported()) {
      Log::Warning("Room service: this browser has no WebSocket");
      return false;
    }
    const std::string url = to.Label();
    EmscriptenWebSocketCreateAttributes attr;
    emscripten_websocket_init_create_attributes(&attr);
    attr.url = url.c_str();
    attr.createOnMainThread = EM_TRUE;
    ws_ = websocket_new(&attr);
    if (ws_ <= 0) {
      Log::Warning("Room service: cannot open a WebSocket to " + url);
      ws_ = 0;
      return false;
    }
    emscripten_websocket_set_onopen_callback(ws_, this, OnOpen);
    emscripten_websocket_set_onmessage_callback(ws_, this, OnMessage);
    emscripten_websocket_set_onerror_callback(ws_, this, OnError);
    emscripten_websocket_set_onclose_callback(ws_, this, OnClose);
    return true;
  }

  bool Send(const std::string& bytes, bool) override {
    if (!open_) return false;
    // The browser queues it: it leaves as soon as the socket can take it.
    return emscripten_websocket_send_binary(ws_, const_cast<char*>(bytes.data()), uint32_t(bytes.size())) ==
           EMSCRIPTEN_RESULT_SUCCESS;
  }
  void Flush() override {}
  bool Poll(NetLinkEvent& ev) override {
    if (events_.empty()) return false;
    ev = std::move(events_.front());
    events_.pop_front();
    return true;
  }
  // The browser sends what is queued, then the close frame, on its own time.
  void Close(uint32_t) override {
    if (ws_ && open_) emscripten_websocket_close(ws_, 1000, "");
    Release();
  }
  int Socket() const override { return -1; }
  int RoundTripMs() const override { return 0; }
  bool IsWebSocket() const override { return true; }

 private:
  void Release() {
    if (ws_) emscripten_websocket_delete(ws_);  // no callback comes after this
    ws_ = 0;
    open_ = false;
  }
  void Closed(uint32_t cause) {
    if (closed_) return;
    closed_ = true;
    open_ = false;
    events_.push_back({NetLinkEvent::Kind::Closed, {}, true, cause});
  }
  static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    auto* l = static_cast<BrowserWsLink*>(self);
    l->open_ = true;
    l->events_.push_back({NetLinkEvent::Kind::Connected, {}, true, 0});
    return EM_TRUE;
  }
  static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
    auto* l = static_cast<BrowserWsLink*>(self);
    if (e->isText || e->numBytes > kNetMaxServerMessageBytes) {
      Log::Error("Room service: a message from the server that is not one");
      return EM_TRUE;
    }
    l->events_.push_back(
        {NetLinkEvent::Kind::Message, std::string(reinterpret_cast<const char*>(e->data), e->numBytes), true, 0});
    return EM_TRUE;
  }
  static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void*) { return EM_TRUE; }  // a close follows
  static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
    // The server names its cause in the close code: 4000 + the cause.
    static_cast<BrowserWsLink*>(self)->Closed(e->code > 4000 && e->code < 4100 ? uint32_t(e->code - 4000) : 0);
    return EM_TRUE;
  }

  EMSCRIPTEN_WEBSOCKET_T ws_ = 0;
  bool open_ = false, closed_ = false;
  std::deque<NetLinkEvent> events_;
};

}  // namespace

std::unique_ptr<NetLink> OpenWebSocketLink(const NetAddress& to, const std::string&) {
  auto link = std::make_unique<BrowserWsLink>();
  if (!link->Start(to)) return nullptr;
  return link;
}

}  // namespace carrom
