// Transport and per-connection state: the ENet host, its slots per address, and the loop.
#include "server/room_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>
#include <enet/enet.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "platform/net/net_protocol.h"
#include "server/transport.h"

namespace carrom {

namespace {

// Drives the core from the network: ENet hosts share one port, and a WebSocket door, an HTTP
// endpoint and a Redis directory are optional. RunOnce waits on the sockets, turns ENet events
// into core calls, serves the other doors, sweeps every 20 ms and flushes. Connection requests are
// screened in Intercept before ENet gives them a slot. A peer's data field points to its Conn and
// must be null once that Conn is freed. Start opens the doors, Run loops until a stop or a
// finished drain, and Shutdown takes everything down in dependency order.
thread_local RoomServer::Impl* g_servicing = nullptr;  // the server whose host is being serviced

// ENet passes the hook no user pointer, so the server is found through g_servicing, which is set
// only during Service. Returning 0 lets ENet process the datagram as usual.
int InterceptHook(ENetHost* host, ENetEvent*) { return g_servicing ? g_servicing->Intercept(host) : 0; }

// Services `host` for `impl`, so that its intercept hook finds it.
int Service(RoomServer::Impl* impl, ENetHost* host, ENetEvent* ev, uint32_t timeout_ms) {
  g_servicing = impl;
  int r = enet_host_service(host, ev, timeout_ms);
  g_servicing = nullptr;
  return r;
}

std::string PeerLabel(const ENetAddress& a) {
  char buf[64];
  // ENet keeps the host in network byte order, as inet_ntop wants it, and the port in host order,
  // so it prints as it is.
  in_addr ia{a.host};
  inet_ntop(AF_INET, &ia, buf, sizeof buf);
  return std::string(buf) + ":" + std::to_string(a.port);
}

// An ENet host on `addr` with `peers` slots; `shared` lets further hosts bind the same port.
ENetHost* OpenHost(const ENetAddress& addr, size_t peers, bool shared) {
  if (!shared) return enet_host_create(&addr, peers, kNetChannelCount, 0, 0);
  // SO_REUSEPORT has to be set before the bind, so the host is created without an address and
  // bound by hand below.
  ENetHost* h = enet_host_create(nullptr, peers, kNetChannelCount, 0, 0);
  if (!h) return nullptr;
  int one = 1;
  // The address is read back after the bind, because port 0 lets the system choose and Start needs
  // the real number for the next hosts.
  if (setsockopt(h->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 || enet_socket_bind(h->socket, &addr) != 0 ||
      enet_socket_get_address(h->socket, &h->address) != 0) {
    enet_host_destroy(h);
    return nullptr;
  }
  return h;
}

}  // namespace

bool EnetTransport::Send(Conn& c, const std::string& bytes, bool reliable) {
  if (c.websocket) return ws->Send(c, bytes);
  auto* peer = static_cast<ENetPeer*>(c.link);
  if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return false;
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!p) return false;
  // ENet owns the packet only if the send succeeds; on failure it is still ours to destroy.
  if (enet_peer_send(peer, reliable ? kNetChannelReliable : kNetChannelStream, p) < 0) {
    enet_packet_destroy(p);
    return false;
  }
  return true;
}

// All ENet targets share one reference-counted packet, created when the first of them turns up, so
// a room of WebSocket players creates none. Returns how many targets were missed.
size_t EnetTransport::Broadcast(const std::vector<Conn*>& to, const std::string& bytes, bool reliable) {
  size_t failed = 0;
  ENetPacket* p = nullptr;
  for (Conn* c : to) {
    if (c->websocket) {
      failed += !ws->Send(*c, bytes);
      continue;
    }
    if (!p) p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!p) {
      failed++;
      continue;
    }
    auto* peer = static_cast<ENetPeer*>(c->link);
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED ||
        enet_peer_send(peer, reliable ? kNetChannelReliable : kNetChannelStream, p) < 0)
      failed++;
  }
  // A count of zero means no peer queued the packet, so ENet will not free it.
  if (p && p->referenceCount == 0) enet_packet_destroy(p);
  return failed;
}

// The cause travels as ENet's disconnect data. The Conn lives on until the disconnect event
// reaches OnDisconnect.
void EnetTransport::Disconnect(Conn& c, NetDisconnectCause cause) {
  if (c.websocket) return ws->Disconnect(c, cause);
  if (auto* peer = static_cast<ENetPeer*>(c.link)) enet_peer_disconnect(peer, uint32_t(cause));
}

RoomServer::Impl::Impl(RoomServerConfig config)
    : cfg(std::move(config)),
      log(cfg.log_level, cfg.log_sink, cfg.log_queue_lines, cfg.log_refusals_per_second, kLogReasons),
      core(cfg, transport, log),
      ws(cfg, core, log),
      slots(cfg, hosts, core.dropped) {
  // The core is built on the transport and ws on the core, so this link can only be set once they
  // exist.
  transport.ws = &ws;
  // Each door counts the slots an address holds at the other: ws asks through these callbacks, and
  // Intercept passes the ws figures to Admit.
  ws.other_held = [this](uint32_t a) { return slots.Held(a); };
  ws.other_range_held = [this](uint32_t r) { return slots.RangeHeld(r); };
}

// Sees every datagram before ENet does. Returns 1 to swallow it, 0 to let ENet have it; only this
// node's own probe and refused connection requests are swallowed.
int RoomServer::Impl::Intercept(ENetHost* h) {
  const uint8_t* d = h->receivedData;
  size_t n = h->receivedDataLength;
  if (probe_since >= 0 && IsProbe(d, n)) {
    if (advertise_reaches != 1) log.Write(LogLevel::Info, "the advertised address reaches this node");
    advertise_reaches = 1;
    return 1;
  }
  // A connection request: peer id "none" in the header, a connect command first.
  if (n < 2) return 0;
  uint16_t word = uint16_t(d[0] << 8 | d[1]);
  // The first two bytes hold flags, session and a 12-bit peer id. 0x8FFF has the sent-time flag
  // set and leaves 0x0FFF, the id of a sender that has no peer yet.
  uint16_t peer_id = word & ~uint16_t(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  if (peer_id != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
  // The sent time is present only if its flag is set, and a checksum adds four bytes: with both,
  // the first command starts at byte 8.
  size_t header = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader)
                                                                : offsetof(ENetProtocolHeader, sentTime);
  if (h->checksum) header += sizeof(enet_uint32);
  // The length is tested first, so the command byte and the copy below stay inside the datagram.
  if (n < header + sizeof(ENetProtocolConnect) ||
      (d[header] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
    return 0;
  ENetProtocolConnect connect;
  // Copied out because this offset in the buffer need not be aligned for the struct.
  std::memcpy(&connect, d + header, sizeof connect);
  const ENetAddress& from = h->receivedAddress;
  std::string why;
  Drop drop = slots.Admit(h, from, connect.connectID, ws.HeldBy(from.host), ws.RangeHeldBy(RangeOf(from.host)), why);
  // kDropCount, one past the real reasons, means the request is admitted.
  return drop == kDropCount ? 0 : Refuse(h, drop, why);
}

// The 1 returned tells ENet the datagram is dealt with, so no slot is used and the sender hears
// nothing.
int RoomServer::Impl::Refuse(ENetHost* h, Drop why, const std::string& text) {
  core.dropped[why].fetch_add(1, std::memory_order_relaxed);
  log.Limited(LogReason(why), "connection requests", LogLevel::Warning,
              "connection request from " + PeerLabel(h->receivedAddress) + " dropped: " + text, core.Now());
  return 1;
}

bool RoomServer::Impl::IsProbe(const uint8_t* d, size_t n) const {
  return n == sizeof probe && std::memcmp(d, probe, sizeof probe) == 0;
}

// Tests whether the advertised address leads back here: a datagram goes out from a separate socket
// and Intercept notes its arrival. One is sent at most every 250 ms for 3 s, so no more than 12.
void RoomServer::Impl::Probe(int64_t now) {
  constexpr int64_t kGiveUpUs = 3000000, kEveryUs = 250000;
  if (probe_since < 0 || advertise_reaches == 1 || probe_socket == ENET_SOCKET_NULL) return;
  if (now - probe_since >= kGiveUpUs) {
    // Logged once, as advertise_reaches is 0 from then on. A probe that arrives later still turns
    // it to 1 in Intercept.
    if (advertise_reaches != 0)
      log.Write(LogLevel::Error, "the advertised address " + PeerLabel(probe_to) +
                                     " does not reach this node: players sent here by other nodes will not arrive "
                                     "(check --advertise)");
    advertise_reaches = 0;
    return;
  }
  if (probe_last >= 0 && now - probe_last < kEveryUs) return;
  probe_last = now;
  ENetBuffer b;
  b.data = probe;
  b.dataLength = sizeof probe;
  enet_socket_send(probe_socket, &probe_to, &b, 1);
}

// Frees slots for newcomers host by host, since a slot freed on one host is no help to another.
// The result is reported even when nothing was wanted.
void RoomServer::Impl::EvictIdle() {
  for (size_t i = 0; i < hosts.size(); ++i) {
    size_t wanted = slots.Wanted(i);
    if (!wanted) {
      slots.Evicted(i, 0, 0);
      continue;
    }
    ENetHost* h = hosts[i];
    core.SetNow(Now());
    std::vector<Conn*> idle = core.Idlest(wanted, [h](const Conn* c) {
      return c->link && !c->websocket && static_cast<const ENetPeer*>(c->link)->host == h;
    });
    for (Conn* c : idle) {
      // Taken out before Evict deletes c. The data field is cleared as well, so no later event can
      // reach the freed Conn.
      auto* peer = static_cast<ENetPeer*>(c->link);
      peer->data = nullptr;
      core.Evict(c);
      // Resets the peer at once and raises no disconnect event, which is why Evict has to close
      // the Conn itself.
      enet_peer_disconnect_now(peer, uint32_t(NetDisconnectCause::ServerFull));
    }
    slots.Evicted(i, idle.size(), wanted);
  }
}

void RoomServer::Impl::OnConnect(ENetPeer* peer) {
  connects_this_pass++;
  core.SetNow(Now());
  peer->data = core.Open(peer, peer->address.host, PeerLabel(peer->address));
}

// Does nothing for a peer without a Conn, so it can be run over every slot, used or not, and twice
// on the same one.
void RoomServer::Impl::OnDisconnect(ENetPeer* peer) {
  auto* c = static_cast<Conn*>(peer->data);
  if (!c) return;
  core.SetNow(Now());
  core.Close(c);
  peer->data = nullptr;
}

void RoomServer::Impl::Handle(ENetEvent& ev) {
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: OnConnect(ev.peer); break;
    case ENET_EVENT_TYPE_DISCONNECT:
      connects_this_pass++;  // as dear to ENet as a connect
      OnDisconnect(ev.peer);
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      auto* c = static_cast<Conn*>(ev.peer->data);
      // Messages from a peer that is no longer fully connected are thrown away unread.
      if (c && ev.peer->state == ENET_PEER_STATE_CONNECTED) {
        core.SetNow(Now());
        core.Receive(c, ev.packet->data, ev.packet->dataLength);
      }
      // A receive event hands over the packet, so it is destroyed whether or not the core saw it.
      enet_packet_destroy(ev.packet);
      break;
    }
    case ENET_EVENT_TYPE_NONE: break;
  }
}

// Events ENet has already queued do not make a socket readable; waiting in poll with some queued
// would hold them back.
bool RoomServer::Impl::Pending() const {
  for (ENetHost* h : hosts)
    if (!enet_list_empty(&h->dispatchQueue)) return true;
  return false;
}

bool RoomServer::Impl::WaitForSockets(int timeout_ms) {
  polls.resize(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) polls[i] = pollfd{hosts[i]->socket, POLLIN, 0};
  ws.AddPolls(polls);
  // A negative timeout would make poll wait forever, so it is raised to 0. A busy WebSocket door
  // does not wait at all.
  return poll(polls.data(), nfds_t(polls.size()), ws.Busy() ? 0 : std::max(0, timeout_ms)) > 0;
}

void RoomServer::Impl::Flush() {
  for (ENetHost* h : hosts) enet_host_flush(h);
}

// A round of reads that found a few datagrams, fewer than this, is followed by a pause of up
// to batch_us.
constexpr uint32_t kBatchDatagrams = 32;

// Spaces out rounds of reads so that a trickle of datagrams is handled in batches. At
// kBatchDatagrams or more the server is busy enough to go on without a pause.
void RoomServer::Impl::PaceRound() {
  // A round that found one datagram or none means a quiet moment: the next one goes at once.
  uint32_t found = 0;
  // The subtraction is unsigned, so the count stays right when ENet's 32-bit total wraps: from
  // 4294967290 to 5 is 11.
  for (size_t i = 0; i < hosts.size(); ++i) found += hosts[i]->totalReceivedPackets - received_at_round[i];
  // ENet stops reading at each connect and disconnect: what is behind it waits in the socket
  // already, and a pause would hold it there.
  bool drained = !read_cut;
  read_cut = false;
  if (found > 1 && found < kBatchDatagrams && drained) {
    // Measured from the end of the last pacing: with batch_us at 2000 and 700 µs gone, it sleeps
    // 1300 µs.
    int64_t wait = last_round + cfg.batch_us - RealNow();
    if (wait > 0) {
      Flush();  // what was answered goes now, not after the pause
      std::this_thread::sleep_for(std::chrono::microseconds(wait));
    }
  }
  last_round = RealNow();
  for (size_t i = 0; i < hosts.size(); ++i) received_at_round[i] = hosts[i]->totalReceivedPackets;
}

// One pass of the loop: wait, handle ENet events in rounds until a round brings none or 4096 are
// handled, then serve the WebSocket door and the directory, sweep if due, and flush.
void RoomServer::Impl::RunOnce(int timeout_ms, bool paced) {
  // ENet waits on a lone socket itself; otherwise the wait is ours, over every socket, so that
  // the round of reads after it can be paced as well.
  bool enet_waits = hosts.size() == 1 && !paced && !ws.Open();
  if (!enet_waits && !Pending()) WaitForSockets(timeout_ms);
  ENetEvent ev;
  int handled = 0;
  // ENet's service stops at every connect and disconnect and walks every peer twice on each
  // call: once a pass has handled so many of them it reads no more, and what is left waits in the socket for
  // the next pass, after what was relayed has gone out.
  connects_this_pass = 0;
  bool cut = false;
  for (bool first = true; handled < 4096; first = false) {  // then let the timers run under a flood
    if (paced) PaceRound();
    int got = 0;
    for (ENetHost* h : hosts) {
      // Takes events already queued, without touching the socket.
      int r = enet_host_check_events(h, &ev);
      // Past the limit, queued events are still handled but this host's socket is not read again
      // in this pass.
      if (r == 0 && connects_this_pass >= cfg.max_connects_per_pass) {
        cut = read_cut = true;
        continue;
      }
      if (r == 0) {
        // Only the first round may wait; the later ones just look whether more has come in.
        r = Service(this, h, &ev, first && enet_waits ? uint32_t(std::max(0, timeout_ms)) : 0);
        // Tells PaceRound that this read stopped at a connect or disconnect and more may be
        // waiting.
        read_cut |= r > 0 && ev.type != ENET_EVENT_TYPE_RECEIVE;
      }
      // Drain what has arrived before touching the socket again, so that replies to one peer
      // share a datagram.
      for (; r > 0 && handled < 4096; r = enet_host_check_events(h, &ev), ++handled, ++got) Handle(ev);
    }
    // Runs after every round, so a slot freed here is open to requests read in the next round.
    EvictIdle();
    if (got == 0) break;
  }
  if (cut) passes_cut.fetch_add(1, std::memory_order_relaxed);
  if (ws.Open()) {
    // The core reads its stored clock, so it is set before anything that may call into it.
    core.SetNow(Now());
    ws.Service(RealNow());
  }
  if (directory) {
    core.SetNow(Now());
    directory->Drain();
  }
  // Sweeps come every 20 ms of real time; what they decide follows the server's clock.
  int64_t real = RealNow();
  if (real - last_sweep >= 20000) {
    last_sweep = real;
    // Slots the scan finds to be gone are closed through the same path as a disconnect event.
    slots.Scan(real, [this](ENetPeer* p) { OnDisconnect(p); });
    core.SetNow(Now());
    core.Sweep();
    if (directory) PublishToDirectory(real);
    Probe(real);
    if (drain) CheckDrain(real);
  }
  Flush();
}

void RoomServer::Impl::PublishToDirectory(int64_t now) {
  // Reports go out at half the heartbeat, so a heartbeat of 2000 ms means one a second. While
  // draining, every sweep reports.
  if (last_publish >= 0 && now - last_publish < int64_t(cfg.fleet.heartbeat_ms) * 1000 / 2 && !drain) return;
  last_publish = now;
  RedisDirectory::Report r;
  r.load = core.Load();
  r.rooms = core.Rooms().size();
  r.players = core.gauges.players;
  r.draining = drain;
  r.lists = core.EncodedLists();
  directory->Publish(std::move(r));
}

// The first call announces the drain and closes the core to new rooms. It then goes on to the test
// below, so a node without rooms stops in that same call.
void RoomServer::Impl::CheckDrain(int64_t now) {
  if (drain_since < 0) {
    drain_since = now;
    core.SetDraining(true);
    log.Write(LogLevel::Info, "draining: no new rooms; " + std::to_string(core.Rooms().size()) + " running");
  }
  bool timed_out = now - drain_since >= int64_t(cfg.fleet.drain_timeout_ms) * 1000;
  if (!core.Rooms().empty() && !timed_out) return;
  // The node leaves the directory before the loop ends, so that others stop sending players while
  // it shuts down.
  if (directory) directory->Deregister();
  log.Write(LogLevel::Info, timed_out ? "drain time-out; stopping" : "drained; stopping");
  stop = true;
}

RoomServer::RoomServer(RoomServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
  // ENet's set-up is per process. Several servers may live in one, so it is undone at exit and not
  // in the destructor.
  static std::once_flag once;
  std::call_once(once, [] {
    enet_initialize();
    std::atexit(enet_deinitialize);
  });
}

// After Shutdown the hosts are gone and the loop has nothing to do; without it, this closes
// everything with no farewell to ENet players. HTTP stops first because its handler reads the
// core.
RoomServer::~RoomServer() {
  impl_->http.Stop();
  impl_->ws.Shutdown(0);
  for (ENetHost* h : impl_->hosts) {
    // Each Conn links to its peer, so it is closed before destroying the host frees the peers.
    for (size_t i = 0; i < h->peerCount; ++i) impl_->OnDisconnect(&h->peers[i]);
    enet_host_destroy(h);
  }
  impl_->core.Clear();
  impl_->core.SetDirectory(nullptr);
  impl_->directory.reset();
  if (impl_->probe_socket != ENET_SOCKET_NULL) enet_socket_destroy(impl_->probe_socket);
  impl_->log.Flush(500);
}

// Opens the ENet hosts, then the optional HTTP, WebSocket and directory parts. On a late failure
// the hosts already open stay until Shutdown or the destructor.
bool RoomServer::Start() {
  ENetAddress addr{};
  if (enet_address_set_host_ip(&addr, impl_->cfg.bind_address.c_str()) != 0) {
    impl_->log.Write(LogLevel::Error, "bad bind address " + impl_->cfg.bind_address);
    return false;
  }
  addr.port = impl_->cfg.port;
  size_t want = std::max<size_t>(1, impl_->cfg.max_peers);
  // Both divisions round up. With a cap of 4000 per host, 10000 peers need 3 hosts of 3334 slots,
  // 10002 in all.
  size_t count = (want + kMaxPeersPerHost - 1) / kMaxPeersPerHost;
  for (size_t i = 0; i < count; ++i) {
    ENetHost* h = OpenHost(addr, (want + count - 1) / count, count > 1);
    if (!h) {
      impl_->log.Write(LogLevel::Error, "cannot bind " + impl_->cfg.bind_address + ":" + std::to_string(addr.port) +
                                            (count > 1 ? " (socket " + std::to_string(i + 1) + " of " +
                                                             std::to_string(count) + ")" : ""));
      for (ENetHost* o : impl_->hosts) enet_host_destroy(o);
      impl_->hosts.clear();
      return false;
    }
    addr.port = h->address.port;  // a free port taken by the first is shared by the rest
    // Clients must use the same checksum, or ENet discards their datagrams. Intercept allows for
    // its four bytes.
    h->checksum = enet_crc32;
    h->intercept = InterceptHook;
    h->maximumPacketSize = impl_->cfg.max_message_bytes;
    h->maximumWaitingData = 256 * 1024;
    // Thousands of clients at 30 Hz overrun ENet's 256 KiB socket buffers in bursts; the kernel
    // caps this at its own maximum.
    enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
    enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
    impl_->hosts.push_back(h);
  }
  impl_->polls.resize(count);
  // Called once every host is in the list.
  impl_->slots.Started();
  impl_->received_at_round.assign(count, 0);
  if (impl_->cfg.http_port != 0) {
    // Runs on the HTTP thread. /health answers without asking the loop, so it shows only that the
    // HTTP side is alive.
    auto handler = [this](const std::string& method, const std::string& path) {
      if (method != "GET") return HttpReply{400, "text/plain; charset=utf-8", "GET only\n"};
      if (path == "/health") return HttpReply{200, "text/plain; charset=utf-8", "ok\n"};
      if (path == "/metrics") return HttpReply{200, "text/plain; version=0.0.4; charset=utf-8", MetricsText()};
      return HttpReply{};
    };
    if (!impl_->http.Start(impl_->cfg.bind_address, impl_->cfg.http_port, handler)) {
      impl_->log.Write(LogLevel::Error, "cannot bind the HTTP port " + std::to_string(impl_->cfg.http_port));
      return false;
    }
  }
  // A negative port leaves the door shut. The upper limit is tested before the cast, which would
  // turn 65536 into 0.
  if (impl_->cfg.ws_port >= 0) {
    if (impl_->cfg.ws_port > 65535 || !impl_->ws.Start(impl_->cfg.ws_bind_address.empty() ? impl_->cfg.bind_address : impl_->cfg.ws_bind_address,
                                                  uint16_t(impl_->cfg.ws_port))) {
      impl_->log.Write(LogLevel::Error, "cannot open the WebSocket port " + std::to_string(impl_->cfg.ws_port) +
                                            (impl_->cfg.ws_cert.empty() ? "" : " (or read its certificate and key)"));
      return false;
    }
    impl_->log.Write(LogLevel::Info, std::string("WebSocket door on ") + impl_->cfg.bind_address + ":" +
                                         std::to_string(impl_->ws.Port()) +
                                         (impl_->cfg.ws_cert.empty() ? "" : " (wss)"));
  }
  if (!impl_->cfg.fleet.directory.empty()) {
    RedisDirectoryConfig d;
    if (!ParseRedisUrl(impl_->cfg.fleet.directory, d.host, d.port)) {
      impl_->log.Write(LogLevel::Error, "bad directory " + impl_->cfg.fleet.directory + " (redis://HOST:PORT)");
      return false;
    }
    const FleetConfig& f = impl_->cfg.fleet;
    // Port() already gives the bound port here, even if the configuration asked for 0.
    d.advertise = f.advertise.empty() ? impl_->cfg.bind_address + ":" + std::to_string(Port()) : f.advertise;
    // Browsers sent here come in by the WebSocket door, at the address it is published under.
    if (!f.ws_advertise.empty()) d.ws_advertise = f.ws_advertise;
    else if (impl_->ws.Open())
      d.ws_advertise = std::string(impl_->cfg.ws_cert.empty() ? "ws://" : "wss://") + impl_->cfg.bind_address + ":" +
                       std::to_string(impl_->ws.Port());
    d.node_id = f.node_id;
    // Host name, process id and port together keep servers apart, even two in one process.
    if (d.node_id.empty()) {
      // Zeroed and filled to one byte less than its size, so a cut-off name still ends in a null.
      char name[256] = {};
      gethostname(name, sizeof name - 1);
      d.node_id = std::string(name) + "-" + std::to_string(getpid()) + "-" + std::to_string(Port());
    }
    d.heartbeat_ms = f.heartbeat_ms;
    d.ttl_ms = f.expiry_ms;
    // The window in which an address's whole burst of failed joins comes back.
    double refill = std::max(1e-3, impl_->cfg.failed_join_refill_per_second);
    d.miss_window_ms = int(std::min(86400000.0, 1000.0 * impl_->cfg.failed_joins_per_address / refill));
    double create_refill = std::max(1e-3, impl_->cfg.room_create_refill_per_second);
    d.create_window_ms = int(std::min(86400000.0, 1000.0 * impl_->cfg.rooms_created_per_address / create_refill));
    impl_->directory = std::make_unique<RedisDirectory>(d, impl_->log);
    // The other nodes send players to the advertised address: it must lead here.
    size_t colon = d.advertise.rfind(':');
    // Without a colon, or if the host does not resolve, the reachability test is not set up, but
    // the node still joins the directory.
    if (colon != std::string::npos && enet_address_set_host(&impl_->probe_to, d.advertise.substr(0, colon).c_str()) == 0) {
      impl_->probe_to.port = uint16_t(std::atoi(d.advertise.c_str() + colon + 1));
      impl_->probe_socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
      std::random_device rd;
      std::memcpy(impl_->probe, "carrom-probe", 12);
      // The random part marks the probe as this run's own, so another node that receives it does
      // not take it for its own.
      uint32_t nonce = rd();
      std::memcpy(impl_->probe + 12, &nonce, 4);
      impl_->probe_since = impl_->RealNow();
    }
    impl_->core.SetDirectory(impl_->directory.get());
    impl_->log.Write(LogLevel::Info, "node " + d.node_id + " at " + d.advertise + " in directory " + f.directory);
  }
  impl_->log.Write(LogLevel::Info, "listening on " + impl_->cfg.bind_address + ":" + std::to_string(Port()));
  return true;
}

// Gives 0 before Start and after Shutdown, when there is no host.
uint16_t RoomServer::Port() const { return impl_->hosts.empty() ? 0 : impl_->hosts[0]->address.port; }
uint16_t RoomServer::HttpPort() const { return impl_->http.Port(); }
uint16_t RoomServer::WsPort() const { return impl_->ws.Port(); }
void RoomServer::RunOnce(int timeout_ms) { impl_->RunOnce(timeout_ms); }

// Waits up to 5 ms per pass, or not at all while the directory has work, and shuts down on the
// same thread once stop is set.
void RoomServer::Run() {
  while (!impl_->stop.load(std::memory_order_relaxed))
    impl_->RunOnce(impl_->directory && impl_->directory->Busy() ? 0 : 5, impl_->cfg.batch_us > 0);
  Shutdown();
}

// Only sets a flag, so it may be called from another thread; Run sees it between passes. A drain
// request is picked up at the next sweep.
void RoomServer::RequestStop() { impl_->stop.store(true); }
void RoomServer::RequestDrain() { impl_->drain.store(true); }

void RoomServer::Shutdown() {
  // A second call finds no hosts and returns.
  if (impl_->hosts.empty()) return;
  impl_->log.Write(LogLevel::Info, "shutting down");
  // /metrics reads the core and the directory from the HTTP thread: it goes before they do.
  impl_->http.Stop();
  impl_->ws.Shutdown(impl_->ws.Connections() ? 1000 : 0);
  ENetEvent ev;
  // What already came in is still handled (a game that closed with its seat given up), and
  // each player gets what is on its way to it before the word that the service is going.
  for (ENetHost* h : impl_->hosts)
    for (int r = Service(impl_.get(), h, &ev, 0); r > 0; r = enet_host_check_events(h, &ev)) impl_->Handle(ev);
  size_t live = 0;
  for (ENetHost* h : impl_->hosts)
    for (size_t i = 0; i < h->peerCount; ++i) {
      ENetPeer* p = &h->peers[i];
      if (p->state == ENET_PEER_STATE_CONNECTED) {
        // Sends what is queued for the peer before disconnecting, where a plain disconnect would
        // drop it.
        enet_peer_disconnect_later(p, uint32_t(NetDisconnectCause::ServerShutdown));
        live++;
      }
    }
  // Up to a second for players to confirm; with nobody connected, the loop below is skipped.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(live ? 1000 : 0);
  while (impl_->core.Connections() > 0 && std::chrono::steady_clock::now() < deadline) {
    if (!impl_->Pending()) impl_->WaitForSockets(10);
    for (ENetHost* h : impl_->hosts) {
      int r = enet_host_check_events(h, &ev);
      // From here on only disconnects count: messages are discarded unread, and a newcomer is
      // turned away at once.
      for (r = r ? r : Service(impl_.get(), h, &ev, 0); r > 0; r = enet_host_check_events(h, &ev)) {
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) impl_->OnDisconnect(ev.peer);
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        if (ev.type == ENET_EVENT_TYPE_CONNECT)
          enet_peer_disconnect_now(ev.peer, uint32_t(NetDisconnectCause::ServerShutdown));
      }
    }
  }
  // Closes those who did not confirm in time, while their peers still exist.
  for (ENetHost* h : impl_->hosts)
    for (size_t i = 0; i < h->peerCount; ++i) impl_->OnDisconnect(&h->peers[i]);
  impl_->core.Clear();
  if (impl_->directory) {
    // Runs while the core still has its directory pointer, which is cleared before the directory
    // is destroyed.
    impl_->directory->Drain();
    impl_->directory->Deregister();
    impl_->core.SetDirectory(nullptr);
    impl_->directory.reset();
  }
  for (ENetHost* h : impl_->hosts) enet_host_destroy(h);
  impl_->hosts.clear();
  impl_->log.Flush(500);
}

// The gauges date from the last Publish, so they can trail by a sweep; the message, refusal and
// drop counters are current.
RoomServerStats RoomServer::Stats() const {
  const ServerCore& c = impl_->core;
  RoomServerStats s;
  s.rooms = c.gauges.rooms;
  s.players = c.gauges.players;
  s.connections = c.gauges.connections;
  s.waiting_hello = c.gauges.waiting_hello;
  s.in_lobby = c.gauges.in_lobby;
  s.in_room = c.gauges.in_room;
  s.half_open = impl_->slots.HalfOpen();
  s.messages_in = c.msgs_in;
  s.messages_out = c.msgs_out;
  s.bytes_in = c.bytes_in;
  s.bytes_out = c.bytes_out;
  s.lobby_lists_built = c.LobbyState().lists_built;
  s.lobby_lists_sent = c.LobbyState().lists_sent;
  s.directory_reachable = impl_->directory && impl_->directory->Reachable();
  for (auto& r : c.refused) s.refused_total += r;
  for (auto& d : c.dropped) s.dropped_total += d;
  return s;
}

// Looks the reason up by its name in the table; an unknown name gives 0.
uint64_t RoomServer::Refused(const std::string& reason) const {
  for (int i = 0; i < kRefusalCount; ++i)
    if (reason == kRefusalReasons[i]) return impl_->core.refused[i];
  return 0;
}

uint64_t RoomServer::Dropped(const std::string& reason) const {
  // Lost log lines are counted by the log and not in core.dropped, so this has to come before the
  // table search, which also holds that name.
  if (reason == "log_line") return impl_->log.Dropped();
  for (int i = 0; i < kDropCount; ++i)
    if (reason == kDropReasons[i]) return impl_->core.dropped[i];
  return 0;
}

}  // namespace carrom
