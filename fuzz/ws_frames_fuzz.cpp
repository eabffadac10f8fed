// libFuzzer target: the WebSocket door's framing path. A client on a loopback socket completes
// the handshake, then sends frames built from the input (any opcode, fragmented or not, masked
// or not, lengths true or false, control frames in between) and raw bytes that break the
// framing; the door hands each whole binary message to the room server's core. After the
// client goes, the door and the core must have let go of it.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "server/server_core.h"
#include "server/ws_door.h"

using namespace carrom;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct DoorTransport : ServerTransport {
  WsDoor* door = nullptr;
  bool Send(Conn& c, const std::string& bytes, bool) override { return door->Send(c, bytes); }
  size_t Broadcast(const std::vector<Conn*>& to, const std::string& bytes, bool) override {
    size_t failed = 0;
    for (Conn* c : to) failed += door->Send(*c, bytes) ? 0 : 1;
    return failed;
  }
  void Disconnect(Conn& c, NetDisconnectCause cause) override { door->Disconnect(c, cause); }
};

struct Setup {
  RoomServerConfig cfg;
  DoorTransport transport;
  std::unique_ptr<ServerLog> log;
  std::unique_ptr<ServerCore> core;
  std::unique_ptr<WsDoor> door;
  int64_t now = 1000000;
  Setup() {
    cfg.log_level = LogLevel::Error;
    cfg.max_message_bytes = 4096;  // fragments reach the limit within the input's size
    cfg.ws_send_queue_bytes = 64 * 1024;
    log = std::make_unique<ServerLog>(LogLevel::Error, [](LogLevel, const std::string&) {}, 16, 5, kLogReasons);
    core = std::make_unique<ServerCore>(cfg, transport, *log);
    door = std::make_unique<WsDoor>(cfg, *core, *log);
    door->other_held = door->other_range_held = [](uint32_t) { return size_t(0); };
    transport.door = door.get();
    Check(door->Start("127.0.0.1", 0));
  }
  void Pass(int fd) {
    now += 1000;
    core->SetNow(now);
    door->Service(now);
    char buf[16384];
    while (fd >= 0 && recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }
};

// A client frame: FIN and opcode, then the length (in the shortest form unless told), the mask
// and the masked payload. `announced` may differ from the payload's size.
std::string Frame(bool fin, uint8_t opcode, bool masked, uint64_t announced, const std::string& payload,
                  uint32_t key, bool long_form) {
  std::string f;
  f += char((fin ? 0x80 : 0) | (opcode & 0x0f));
  const uint8_t m = masked ? 0x80 : 0;
  if (announced < 126 && !long_form) {
    f += char(m | announced);
  } else if (announced < 65536 && !long_form) {
    f += char(m | 126);
    f += char(announced >> 8);
    f += char(announced);
  } else {
    f += char(m | 127);
    for (int i = 7; i >= 0; --i) f += char(announced >> (8 * i));
  }
  const char mask[4] = {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
  if (masked) f.append(mask, 4);
  for (size_t i = 0; i < payload.size(); ++i) f += masked ? char(payload[i] ^ mask[i % 4]) : payload[i];
  return f;
}

std::string Payload(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {  // a request the core knows
      NetMessage m;
      static const NetMsg kTypes[] = {NetMsg::Hello, NetMsg::JoinOrCreate, NetMsg::Rpc, NetMsg::SetRoomProps,
                                      NetMsg::Stream, NetMsg::LeaveRoom, NetMsg::TimeRequest};
      m.type = kTypes[in.ConsumeIntegralInRange<size_t>(0, std::size(kTypes) - 1)];
      m.name = in.ConsumeBool() ? "R" : "";
      m.text = "1.0";
      m.code = m.type == NetMsg::Hello ? kNetProtocolVersion : in.ConsumeIntegralInRange(0, 2);
      m.view = 1;
      if (in.ConsumeBool()) m.args = {NetValue(std::string(in.ConsumeIntegralInRange<size_t>(0, 3000), 'x'))};
      return EncodeMessage(m);
    }
    case 1: return std::string(in.ConsumeIntegralInRange<size_t>(0, 5000), char(in.ConsumeIntegral<uint8_t>()));
    default: return in.ConsumeRandomLengthString(256);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* s = new Setup;
  FuzzedDataProvider in(data, size);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(s->door->Port());
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  Check(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0);
  const std::string hello =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  Check(send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == ssize_t(hello.size()));
  std::string answer;
  for (int i = 0; i < 2000 && answer.find("\r\n\r\n") == std::string::npos; ++i) {
    s->now += 1000;
    s->door->Service(s->now);
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1) > 0) {
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) answer.append(buf, size_t(n));
    }
  }
  Check(answer.rfind("HTTP/1.1 101", 0) == 0);
  while (in.remaining_bytes() > 0) {
    std::string out;
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      out = in.ConsumeRandomLengthString(64);  // bytes that need not be a frame at all
    } else {
      static const uint8_t kOps[] = {0, 1, 2, 8, 9, 10, 3, 15};
      const bool fin = in.ConsumeBool();
      const uint8_t op = kOps[in.ConsumeIntegralInRange<size_t>(0, std::size(kOps) - 1)];
      const bool masked = in.ConsumeIntegralInRange(0, 15) != 0;
      const bool long_form = in.ConsumeIntegralInRange(0, 15) == 0;
      const uint32_t key = in.ConsumeIntegral<uint32_t>();
      std::string payload = Payload(in);
      uint64_t announced = payload.size();
      if (in.ConsumeIntegralInRange(0, 15) == 0) announced = in.ConsumeIntegral<uint64_t>();
      out = Frame(fin, op, masked, announced, payload, key, long_form);
    }
    if (send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;  // the door closed it
    for (int i = in.ConsumeIntegralInRange(1, 3); i > 0; --i) s->Pass(fd);
  }
  close(fd);
  // The door notices the close, and the core lets go of the connection.
  for (int i = 0; i < 2000 && !s->core->AllConns().empty(); ++i) {
    s->Pass(-1);
    if (i > 10) usleep(100);
  }
  Check(s->core->AllConns().empty());
  Check(s->door->HeldBy(sa.sin_addr.s_addr) == 0);
  return 0;
}
