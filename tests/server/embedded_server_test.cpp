/*
 * Drives real clients against real servers on loopback, with ports picked at run time. Most
 * embedded tests start an EmbeddedServer, either directly or through ConnectOrHostEmbedded, then
 * pump the clients until the expected state shows. The HTTP tests run a RoomServer on its own
 * thread and read its pages, or run a bare HttpEndpoint against a client that never finishes its
 * request. A client advances only while Service() is called, so each wait has to pump every client
 * whose state it depends on.
 */
#include "server/embedded_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "server/http_endpoint.h"
#include "server_harness.h"

namespace carrom {

namespace {

// Binds to port 0 so that the system picks a number, then reads it back and closes the socket. The
// number is only a candidate, since nothing holds it after the return. UDP and TCP have separate
// port spaces, so `type` must match the intended use.
uint16_t FreePort(int type) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

// Services the listed clients about once a millisecond and tests `done` after each round, for five
// seconds at most. A client left out of the list makes no progress, even if `done` looks at it.
bool PumpUntil(std::initializer_list<NetClient*> clients, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    for (NetClient* c : clients) c->Service();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}


}  // namespace

TEST(EmbeddedServer, FirstWindowHostsAndSecondWindowJoinsIt) {
  uint16_t port = FreePort(SOCK_DGRAM);
  NetClient first, second;
  EmbeddedServer hosted_by_first, hosted_by_second;
  // Nothing listens on the port yet, so this call ends up hosting, and on the very port that was
  // asked for.
  ASSERT_TRUE(ConnectOrHostEmbedded(first, hosted_by_first, "127.0.0.1", port, "One", "1.0"));
  EXPECT_TRUE(hosted_by_first.Running());
  EXPECT_EQ(hosted_by_first.Port(), port);
  ASSERT_TRUE(PumpUntil({&first}, [&] { return first.IsConnected(); }));
  ASSERT_TRUE(first.CreateRoom("ABC123", {}));
  ASSERT_TRUE(PumpUntil({&first}, [&] { return first.InRoom(); }));

  ASSERT_TRUE(ConnectOrHostEmbedded(second, hosted_by_second, "127.0.0.1", port, "Two", "1.0"));
  EXPECT_FALSE(hosted_by_second.Running());  // the first window's server answered
  ASSERT_TRUE(PumpUntil({&first, &second}, [&] { return second.IsConnected(); }));
  ASSERT_TRUE(second.JoinRoom("ABC123"));
  // The first client has to be pumped too: it learns of the second player only from a message it
  // must receive itself.
  ASSERT_TRUE(PumpUntil({&first, &second}, [&] { return second.InRoom() && first.Players().size() == 2; }));
}

// A browser on the same machine comes in through the WebSocket door, on the same port number.
TEST(EmbeddedServer, OpensBothDoorsAndAWebSocketClientJoinsARoomMadeByEnet) {
  uint16_t port = FreePort(SOCK_DGRAM);
  NetClient desk, web;
  EmbeddedServer hosted;
  ASSERT_TRUE(ConnectOrHostEmbedded(desk, hosted, "127.0.0.1", port, "Desk", "1.0"));
  ASSERT_TRUE(PumpUntil({&desk}, [&] { return desk.IsConnected(); }));
  ASSERT_TRUE(desk.CreateRoom("ABC123", {}));
  ASSERT_TRUE(PumpUntil({&desk}, [&] { return desk.InRoom(); }));
  ASSERT_NE(hosted.WsPort(), 0);
  // For a WebSocket address the port travels inside the URL, and the separate port argument stays
  // 0.
  ASSERT_TRUE(web.Connect("ws://127.0.0.1:" + std::to_string(hosted.WsPort()), 0, "Web", "1.0"));
  ASSERT_TRUE(PumpUntil({&desk, &web}, [&] { return web.IsConnected(); }));
  ASSERT_TRUE(web.JoinRoom("ABC123"));
  ASSERT_TRUE(PumpUntil({&desk, &web}, [&] { return web.InRoom() && desk.Players().size() == 2; }));
  ASSERT_TRUE(web.SetRoomProperties({{"WhiteTeamCount", NetValue(2)}}));
  ASSERT_TRUE(PumpUntil({&desk, &web}, [&] {
    // Room() can be null, so it is tested before the property is looked up. The property was set
    // over WebSocket and is read here by the ENet client.
    const NetRoom* r = desk.Room();
    return r && r->options.properties.count("WhiteTeamCount");
  }));
}

// A phone's browser on the same network reaches the WebSocket door; kept to loopback (or given
// an address that is none) it is this machine's alone. 127.0.0.2 stands in for another address.
TEST(EmbeddedServer, TheWebSocketDoorListensOnEveryAddressUnlessKeptToOne) {
  struct Case {
    const char* bind;  // nullptr: the default
    bool reached;
  };
  for (Case c : {Case{nullptr, true}, Case{"127.0.0.1", false}, Case{"not-an-address", false}}) {
    EmbeddedServer hosted;
    if (c.bind) hosted.SetWsBindAddress(c.bind);
    ASSERT_NE(hosted.Start("127.0.0.1", FreePort(SOCK_DGRAM), LogLevel::Error), 0) << (c.bind ? c.bind : "default");
    ASSERT_NE(hosted.WsPort(), 0);
    NetClient web;
    // Filled by the disconnect callback, so a refused connection ends the wait at once instead of
    // using up the five seconds.
    std::optional<NetDisconnectCause> lost;
    NetCallbacks watch;
    watch.disconnected = [&](NetDisconnectCause cause) { lost = cause; };
    web.AddCallbacks(watch);
    ASSERT_TRUE(web.Connect("ws://127.0.0.2:" + std::to_string(hosted.WsPort()), 0, "Web", "1.0"));
    EXPECT_TRUE(PumpUntil({&web}, [&] { return web.IsConnected() || lost.has_value(); }));
    EXPECT_EQ(web.IsConnected(), c.reached) << (c.bind ? c.bind : "default");
    // This machine's own browser comes in either way.
    NetClient local;
    ASSERT_TRUE(local.Connect("ws://127.0.0.1:" + std::to_string(hosted.WsPort()), 0, "Local", "1.0"));
    EXPECT_TRUE(PumpUntil({&local}, [&] { return local.IsConnected(); })) << (c.bind ? c.bind : "default");
  }
}

TEST(EmbeddedServer, TakenPortFallsBackToAFreeOne) {
  RoomServerConfig cfg;
  // Port 0 lets the system choose; other.Port() then tells which number is taken.
  cfg.port = 0;
  cfg.log_level = LogLevel::Error;
  RoomServer other(cfg);
  ASSERT_TRUE(other.Start());  // holds the port but is never serviced, like a stuck program
  EmbeddedServer e;
  uint16_t used = e.Start("127.0.0.1", other.Port(), LogLevel::Error);
  EXPECT_NE(used, 0);
  EXPECT_NE(used, other.Port());
  // A TCP port of that number held elsewhere leaves the WebSocket door to any free one.
  const uint16_t udp_free = FreePort(SOCK_DGRAM);
  int tcp = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(udp_free);
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  // A bound socket holds the TCP number without listening. The UDP port of the same number stays
  // free, so the server is expected to keep `udp_free` for ENet and move only its WebSocket door.
  if (bind(tcp, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {  // else someone took it meanwhile
    EmbeddedServer f;
    EXPECT_EQ(f.Start("127.0.0.1", udp_free, LogLevel::Error), udp_free);
    EXPECT_NE(f.WsPort(), 0);
    EXPECT_NE(f.WsPort(), udp_free);
  }
  close(tcp);
}

TEST(RoomServerHttp, HealthAndMetrics) {
  RoomServerConfig cfg;
  cfg.port = 0;
  cfg.http_port = FreePort(SOCK_STREAM);
  cfg.log_level = LogLevel::Error;
  RoomServer server(cfg);
  ASSERT_TRUE(server.Start());
  std::thread t([&] { server.Run(); });
  // Stops and joins the server thread on every way out, including a failed ASSERT, which returns
  // early. Destroying a std::thread that is still joinable would end the whole program. Being
  // declared after `t`, the guard is destroyed before it.
  struct Join {
    RoomServer& s;
    std::thread& t;
    ~Join() {
      s.RequestStop();
      t.join();
    }
  } join{server, t};
  NetClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", server.Port(), "Ann", "1.0"));
  ASSERT_TRUE(PumpUntil({&c}, [&] { return c.IsConnected(); }));
  ASSERT_TRUE(c.CreateRoom("M", {}));
  ASSERT_TRUE(PumpUntil({&c}, [&] { return c.InRoom() && server.Stats().rooms == 1; }));
  // The call succeeds locally because the request is sent; the refusal shows only in the server's
  // counter, which the metrics below must then report as 1.
  ASSERT_TRUE(c.SetPlayerProperties(99, {{"k", NetValue(1)}}));  // refused: not its own
  ASSERT_TRUE(PumpUntil({&c}, [&] { return server.Refused("not_owner") == 1; }));

  std::string health = HttpGet(server.HttpPort(), "/health");
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(health.rfind("HTTP/1.0 200", 0), 0u) << health;
  std::string metrics = HttpGet(server.HttpPort(), "/metrics");
  // The leading newline ties the name to the start of a line, so a longer name ending the same way
  // does not match.
  EXPECT_NE(metrics.find("\ncarrom_rooms 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\ncarrom_players 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("carrom_refused_total{reason=\"not_owner\"} 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("carrom_messages_in_total "), std::string::npos);
  EXPECT_NE(metrics.find("carrom_bytes_out_total "), std::string::npos);
  EXPECT_NE(metrics.find("carrom_connections_by_state{state=\"in_room\"} 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("carrom_connections_by_state{state=\"half_open\"} 0\n"), std::string::npos);
  EXPECT_NE(metrics.find("carrom_dropped_total{reason=\"hello_timeout\"} 0\n"), std::string::npos);
  EXPECT_NE(metrics.find("\ncarrom_memory_heap_bytes "), std::string::npos);  // 0 under a sanitizer's allocator
  size_t resident = metrics.find("\ncarrom_memory_resident_bytes ");
  ASSERT_NE(resident, std::string::npos);
  // 30 is the length of the searched text, newline and trailing space included, so the number
  // starts right there.
  EXPECT_GT(std::stoull(metrics.substr(resident + 30)), 0u);
  EXPECT_EQ(HttpGet(server.HttpPort(), "/other").rfind("HTTP/1.0 404", 0), 0u);
}

}  // namespace carrom

namespace carrom {

// A client that trickles its headers a byte at a time holds up no one, and is cut off once its
// headers are late.
TEST(RoomServerHttp, SlowClientHoldsUpNoOneAndTimesOut) {
  HttpEndpoint http;
  ASSERT_TRUE(http.Start("127.0.0.1", 0, [](const std::string&, const std::string&) {
    return HttpReply{200, "text/plain; charset=utf-8", "ok\n"};
  }, 1, 1));
  int slow = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(http.Port());
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  // These are 30 bytes with no blank line at the end, so the headers stay incomplete even if all
  // 30 rounds send their byte.
  std::string request = "GET /health HTTP/1.0\r\nX-Slow: ";
  int answered = 0, asked = 0;
  bool cut_off = false;
  for (size_t i = 0; i < 30 && !cut_off; ++i) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the test program.
    send(slow, request.data() + i % request.size(), 1, MSG_NOSIGNAL);
    std::string health = HttpGet(http.Port(), "/health");
    asked++;
    answered += health.rfind("HTTP/1.0 200", 0) == 0 && health.find("\r\n\r\nok\n") != std::string::npos;
    pollfd p{slow, POLLIN, 0};
    char buf[256];
    // The poll also paces the loop, at up to 150 ms a round. A recv of 0 is an orderly close and a
    // negative one a reset; both count as cut off, while received bytes do not.
    if (poll(&p, 1, 150) > 0 && recv(slow, buf, sizeof buf, 0) <= 0) cut_off = true;
  }
  close(slow);
  EXPECT_TRUE(cut_off);
  EXPECT_EQ(answered, asked);
  // At least three full requests must have been served beside the slow one, so being cut off
  // straight away would not pass.
  EXPECT_GE(asked, 3);
}

}  // namespace carrom
