// The server's request handling with no sockets: fake peers, a transport that records what
// each is sent, and a clock the test moves.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/server_core.h"

namespace carrom {

// Stands in for the network: what the core sends is decoded and filed under the receiving
// connection, in sending order, for tests to query with Count and Last.
struct FakeTransport : ServerTransport {
  bool keep = true;  // keep decoded copies of what is sent (off for memory figures)
  std::map<const Conn*, std::vector<NetMessage>> got;
  std::vector<std::pair<const Conn*, NetDisconnectCause>> closed;
  size_t sent = 0;
  // Every message must fit the size limit, even with keep off; with keep on it must also decode
  // under the limit for server messages. It reports success each time, so a failing send is not
  // simulated here.
  bool Send(Conn& c, const std::string& bytes, bool) override {
    sent++;
    EXPECT_LE(bytes.size(), kNetMaxMessageBytes);
    if (keep) {
      NetMessage m;
      std::string error;
      EXPECT_TRUE(DecodeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m, error,
                                kNetMaxServerMessageBytes))
          << error;
      got[&c].push_back(std::move(m));
    }
    return true;
  }
  // Passing through Send gives each receiver its own decoded copy and its own step in the sent
  // counter.
  size_t Broadcast(const std::vector<Conn*>& to, const std::string& bytes, bool reliable) override {
    for (Conn* c : to) Send(*c, bytes, reliable);
    return 0;
  }
  // Only notes the request; the connection object is left alone.
  void Disconnect(Conn& c, NetDisconnectCause cause) override { closed.push_back({&c, cause}); }
  int Count(const Conn* c, NetMsg type) const {
    auto it = got.find(c);
    if (it == got.end()) return 0;
    return int(std::count_if(it->second.begin(), it->second.end(), [&](const NetMessage& m) { return m.type == type; }));
  }
  // Searches from the newest message back. The pointer leads into the stored list, so a further
  // message to the same peer can invalidate it; copy what is needed before sending more.
  const NetMessage* Last(const Conn* c, NetMsg type) const {
    auto it = got.find(c);
    if (it == got.end()) return nullptr;
    for (auto m = it->second.rbegin(); m != it->second.rend(); ++m)
      if (m->type == type) return &*m;
    return nullptr;
  }
};

// Tests adjust cfg_ first and then call Start, since the core is built from it and the helpers
// below need a core.
class CoreTest : public ::testing::Test {
 protected:
  void Start() {
    log_ = std::make_unique<ServerLog>(LogLevel::Error, [](LogLevel, const std::string&) {}, 64, 5, kLogReasons);
    core_ = std::make_unique<ServerCore>(cfg_, t_, *log_);
    core_->SetNow(now_);
  }
  // The core goes first, while the transport and log it was given still exist.
  void TearDown() override { core_.reset(); }
  // Opens a connection and sends its Hello at once, with the current protocol version; a test can
  // pass another version text to see how the core answers.
  Conn* Peer(uint32_t address, const std::string& version = "1.0") {
    Conn* c = core_->Open(nullptr, address, "peer" + std::to_string(address));
    NetMessage h;
    h.type = NetMsg::Hello;
    h.name = "p";
    h.text = version;
    h.code = kNetProtocolVersion;
    Request(c, h);
    return c;
  }
  // Encodes the message so that the core parses real bytes, as it would from a socket.
  void Request(Conn* c, const NetMessage& m) {
    std::string b = EncodeMessage(m);
    core_->Receive(c, reinterpret_cast<const uint8_t*>(b.data()), b.size());
  }
  void Join(Conn* c, NetMsg type, const std::string& name, NetRoomOptions o = {}) {
    NetMessage m;
    m.type = type;
    m.name = name;
    m.options = std::move(o);
    Request(c, m);
  }
  void Leave(Conn* c) {
    NetMessage m;
    m.type = NetMsg::LeaveRoom;
    Request(c, m);
  }
  void SetRoomProps(Conn* c, NetProps p) {
    NetMessage m;
    m.type = NetMsg::SetRoomProps;
    m.props = std::move(p);
    m.flag = m.flag2 = -1;
    Request(c, m);
  }
  // The failure code of the last answer to a room request, 0 when it was a joined room.
  int32_t LastJoinAnswer(const Conn* c) {
    // Reads backwards, so the newest answer wins; -1 means neither kind was recorded. An OpFailed
    // counts whatever request caused it, so call this right after the room request.
    const auto& v = t_.got[c];
    for (auto m = v.rbegin(); m != v.rend(); ++m) {
      if (m->type == NetMsg::JoinedRoom) return 0;
      if (m->type == NetMsg::OpFailed) return m->flag;
    }
    return -1;
  }
  // Moves the clock in sweep-sized steps.
  void Advance(double seconds) {
    // The clock is in microseconds. Advance(0.05) moves it by 20000, 20000 and then 10000,
    // sweeping after each step, so timeouts come due in order instead of in one jump.
    for (int64_t end = now_ + int64_t(seconds * 1e6); now_ < end;) {
      now_ = std::min(end, now_ + 20000);
      core_->SetNow(now_);
      core_->Sweep();
    }
  }

  RoomServerConfig cfg_;
  FakeTransport t_;
  std::unique_ptr<ServerLog> log_;
  std::unique_ptr<ServerCore> core_;
  int64_t now_ = 1000000;
};

}  // namespace carrom
