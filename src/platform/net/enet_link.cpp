/*
 * Carries room service messages over ENet, with one host and a single peer per link, and offers a
 * separate blocking probe that tests whether a server answers. OpenEnetLink starts the connection
 * and returns before it completes; Poll then runs ENet's service loop and turns its events into
 * NetLinkEvent values. Reliable and unreliable messages travel on separate channels. The peer's
 * time limit is the connect limit at first and becomes the loss limit once connected.
 */
#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/log.h"
#include "platform/net/net_client.h"
#include "platform/net/net_link.h"
#include "platform/net/net_protocol.h"

namespace carrom {

namespace {

void InitEnet() {
  // Links may be opened from several threads; call_once still initialises ENet a single time per
  // process.
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() != 0) Log::Error("ENet failed to initialise");
    std::atexit(enet_deinitialize);
  });
}

class EnetLink final : public NetLink {
 public:
  EnetLink(ENetHost* host, ENetPeer* peer, uint32_t lost_after_ms)
      : host_(host), peer_(peer), lost_after_ms_(lost_after_ms) {}
  // Frees the peer along with the host but sends no goodbye; that is the job of Close.
  ~EnetLink() override { enet_host_destroy(host_); }

  bool Send(const std::string& bytes, bool reliable) override {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!p) return false;
    // On success ENet owns the packet; on failure it still belongs to this method, which must
    // destroy it.
    if (enet_peer_send(peer_, reliable ? kNetChannelReliable : kNetChannelStream, p) < 0) {
      enet_packet_destroy(p);
      return false;
    }
    return true;
  }
  void Flush() override { enet_host_flush(host_); }

  bool Poll(NetLinkEvent& out) override {
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 0) > 0) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
          // Once connected: how long silence lasts before the connection counts as lost.
          enet_peer_timeout(peer_, 0, lost_after_ms_, lost_after_ms_);
          out = NetLinkEvent{NetLinkEvent::Kind::Connected, {}, true, 0};
          return true;
        case ENET_EVENT_TYPE_DISCONNECT:
          // ev.data is the code given by the side that disconnected, or 0 for a timeout.
          // NetClient::Lost tells the cases apart by it.
          out = NetLinkEvent{NetLinkEvent::Kind::Closed, {}, true, ev.data};
          return true;
        case ENET_EVENT_TYPE_RECEIVE:
          // The payload is copied into the string because the packet is destroyed just below.
          out = NetLinkEvent{NetLinkEvent::Kind::Message,
                             std::string(reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength),
                             ev.channelID == kNetChannelReliable, 0};
          enet_packet_destroy(ev.packet);
          return true;
        case ENET_EVENT_TYPE_NONE: break;
      }
    }
    return false;
  }

  void Close(uint32_t wait_ms) override {
    // Without a wait, messages still queued are dropped and the goodbye goes out once, with no
    // look for an answer.
    if (wait_ms == 0) {
      enet_peer_disconnect_now(peer_, 0);
      enet_host_flush(host_);
      return;
    }
    // What is still queued (a last leave of the room) goes out before the goodbye.
    enet_peer_disconnect_later(peer_, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    ENetEvent ev;
    while (std::chrono::steady_clock::now() < until) {
      const int r = enet_host_service(host_, &ev, 2);
      if (r < 0 || (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT)) break;
      // Messages arriving during the goodbye are discarded, but their packets still have to be
      // freed.
      if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
  }
  int Socket() const override { return int(host_->socket); }
  int RoundTripMs() const override { return int(peer_->roundTripTime); }
  bool IsWebSocket() const override { return false; }

 private:
  ENetHost* host_;
  ENetPeer* peer_;
  uint32_t lost_after_ms_;
};

}  // namespace

std::unique_ptr<NetLink> OpenEnetLink(const NetAddress& to, const std::string& bind_address, uint32_t connect_timeout_ms,
                                      uint32_t lost_after_ms) {
  InitEnet();
  ENetAddress addr{};
  if (enet_address_set_host(&addr, to.host.c_str()) != 0) {
    Log::Warning("Room service: cannot resolve " + to.host);
    return nullptr;
  }
  addr.port = to.port;
  ENetAddress local{};
  if (!bind_address.empty() && enet_address_set_host_ip(&local, bind_address.c_str()) != 0) {
    Log::Warning("Room service: bad bind address " + bind_address);
    return nullptr;
  }
  // A null local address lets the system choose address and port; the two zeros leave bandwidth
  // unlimited.
  ENetHost* host = enet_host_create(bind_address.empty() ? nullptr : &local, 1, kNetChannelCount, 0, 0);
  if (!host) {
    Log::Error("Room service: cannot create a client socket");
    return nullptr;
  }
  // Both ends must use the same checksum, or packets are discarded, so it is set before the first
  // one leaves.
  host->checksum = enet_crc32;
  // Passes the protocol version as connect data. A non-null peer means the attempt has begun, not
  // that the server answered.
  ENetPeer* peer = enet_host_connect(host, &addr, kNetChannelCount, kNetProtocolVersion);
  if (!peer) {
    enet_host_destroy(host);
    return nullptr;
  }
  // ENet reads a zero here as its own default; equal minimum and maximum fix the time limit.
  enet_peer_timeout(peer, 0, connect_timeout_ms, connect_timeout_ms);
  enet_host_flush(host);
  return std::make_unique<EnetLink>(host, peer, lost_after_ms);
}

bool ProbeRoomServer(const std::string& host, uint16_t port, uint32_t timeout_ms) {
  InitEnet();
  ENetAddress addr{};
  if (enet_address_set_host(&addr, host.c_str()) != 0) return false;
  addr.port = port;
  ENetHost* h = enet_host_create(nullptr, 1, kNetChannelCount, 0, 0);
  if (!h) return false;
  h->checksum = enet_crc32;
  ENetPeer* peer = enet_host_connect(h, &addr, kNetChannelCount, kNetProtocolVersion);
  bool answered = false;
  if (peer) {
    enet_peer_timeout(peer, 0, timeout_ms, timeout_ms);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    ENetEvent ev;
    // Blocks the caller in slices of 10 ms until an answer, a refusal or the deadline.
    while (!answered && std::chrono::steady_clock::now() < deadline) {
      int r = enet_host_service(h, &ev, 10);
      if (r > 0 && ev.type == ENET_EVENT_TYPE_CONNECT) answered = true;
      if (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT) break;
      if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    if (answered) enet_peer_disconnect_now(peer, 0);
  }
  enet_host_destroy(h);
  return answered;
}

}  // namespace carrom
