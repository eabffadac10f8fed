// How the client reaches the room service: ENet over UDP, or WebSocket binary messages for
// hosts that cannot send UDP (browsers). A link carries whole messages; the client above it
// does not know which one it has. Private to the library.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace carrom {

// "host" (ENet, or WebSocket where the host has nothing else) or "ws://host[:port][/path]" /
// "wss://...". `port` is used when the address names none.
struct NetAddress {
  std::string host;
  uint16_t port = 0;
  bool websocket = false;
  bool tls = false;
  std::string path = "/";
  // The address a redirect to `host`:`port` leads to from this one: the same door's kind.
  NetAddress Moved(const std::string& to, uint16_t to_port) const;
  std::string Label() const;
};
// False (with `error`) for an address that cannot be used.
bool ParseNetAddress(const std::string& host, uint16_t port, NetAddress& out, std::string& error);

struct NetLinkEvent {
  enum class Kind { Connected, Message, Closed };
  Kind kind = Kind::Closed;
  std::string bytes;     // Message
  bool reliable = true;  // Message: which channel it came by
  uint32_t cause = 0;    // Closed: the NetDisconnectCause the server gave, 0 for none
};

class NetLink {
 public:
  virtual ~NetLink() = default;  // lets go at once, telling no one
  // Queues a message; false when it cannot be.
  virtual bool Send(const std::string& bytes, bool reliable) = 0;
  virtual void Flush() = 0;
  // The next thing that happened, without waiting; false when nothing has.
  virtual bool Poll(NetLinkEvent& ev) = 0;
  // Says goodbye after what is queued, waiting up to `wait_ms` for the server to agree.
  virtual void Close(uint32_t wait_ms) = 0;
  virtual int Socket() const = 0;
  virtual int RoundTripMs() const = 0;
  virtual bool IsWebSocket() const = 0;
};

// `lost_after_ms`: silence that ends an established connection (0: the transport's own).
std::unique_ptr<NetLink> OpenEnetLink(const NetAddress& to, const std::string& bind_address, uint32_t connect_timeout_ms,
                                      uint32_t lost_after_ms);
// The WebSocket link keeps no time-outs of its own: the client watches its silence.
// `bind_address`: the local address to connect from (empty: any; a browser ignores it).
std::unique_ptr<NetLink> OpenWebSocketLink(const NetAddress& to, const std::string& bind_address);

}  // namespace carrom
