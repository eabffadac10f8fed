/*
 * Checks an asynchronous HTTP client, a network interface test and a link opener with real
 * sockets, hand-built interface lists and a real script. The HTTP tests start a small server on
 * its own thread, queue requests, then poll on the test thread until callbacks have run. Counters
 * and results live in test locals that the callbacks capture by reference, so a test reads them
 * after polling. The link tests run a script that writes its arguments to a file, which the test
 * waits for. Waiting loops carry deadlines, so a lost answer shows up as a failed expectation.
 */
#include "platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/log.h"

namespace carrom {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A one-behaviour server on 127.0.0.1 that stops by itself when the test ends.
class LoopbackServer {
 public:
  // Answer sends the canned bytes and closes, Stall reads the request and then keeps the
  // connection open in silence, and Close hangs up without reading anything.
  enum class Mode { Answer, Stall, Close };

  // The port stays zero in the bind, so the kernel picks a free one and getsockname reads it back.
  // Listening starts before the thread does, so a client may connect as soon as the constructor
  // returns; the backlog holds it until Serve accepts.
  LoopbackServer(Mode mode, std::string response = {}) : mode_(mode), response_(std::move(response)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listen_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: Serve uses listen_ until it returns, so the descriptor is closed only after
  // the join. An idle server notices the flag within one 20 ms poll.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  std::string Url(const std::string& path = "/health") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

  // The length is taken from the body, so Reply(200, "healthy") declares 7 bytes and the client
  // can tell a whole answer from a cut one.
  static std::string Reply(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  void Serve() {
    // Stalled connections are kept here because closing them would give the client an end of
    // stream instead of silence. They are closed once the loop ends.
    std::vector<int> held;
    // Bounded: a test never lasts longer than this, whatever the client does.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{listen_, POLLIN, 0};
      // The short wait lets the loop look at stop_ again. A time-out gives 0 and an error gives
      // -1, and both simply go round once more.
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(listen_, nullptr, nullptr);
      if (c < 0) continue;
      // Counted before the mode is acted on, so connections that are closed at once are included.
      ++accepted_;
      if (mode_ == Mode::Close) {
        close(c);
        continue;
      }
      ReadRequest(c);
      if (mode_ == Mode::Answer) {
        size_t sent = 0;
        while (sent < response_.size()) {
          // One send may take only part of a large response, hence the loop. MSG_NOSIGNAL turns a
          // client that hangs up early, as one may over an oversized body, into an error return;
          // without it SIGPIPE could end the whole test process.
          ssize_t n = send(c, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        close(c);
      } else {
        held.push_back(c);
      }
    }
    for (int c : held) close(c);
  }
  // Collects bytes until the blank line that ends the headers, even when it is split over several
  // reads. It does not wait for a request body, and gives up on a closed connection or after 2 s
  // of silence.
  static void ReadRequest(int c) {
    std::string req;
    char buf[1024];
    while (req.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.append(buf, static_cast<size_t>(n));
      if (req[0] == '\x16') return;  // a TLS hello: answer in plain text at once
    }
  }

  Mode mode_;
  std::string response_;
  int listen_ = -1;
  int port_ = 0;
  // The flag and the counter are shared between the test thread and the server thread, so both are
  // atomic.
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// Polls like the frame loop until the request completes; bounded so a fault fails, never hangs.
bool PollUntilDone(Http& http) {
  // The limit is well above the 5 s time-outs passed by the tests below, so a request that runs
  // into its own time-out still completes inside it.
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (http.Pending() > 0 && std::chrono::steady_clock::now() < deadline) {
    http.Poll();
    std::this_thread::sleep_for(2ms);
  }
  return http.Pending() == 0;
}

// A port on loopback with nobody listening.
int ClosedPort() {
  // Binding to port zero reserves a port the kernel considers free. The socket never listens and
  // is closed before the number is returned, so a connection there is refused.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return ntohs(addr.sin_port);
}

TEST(Http, SuccessIsDeliveredOnlyFromPollOnTheCallingThread) {
  LoopbackServer server(LoopbackServer::Mode::Answer, LoopbackServer::Reply(200, "healthy"));
  Http http;
  int calls = 0;
  HttpResult got;
  std::thread::id ranOn;
  http.Get(server.Url(), [&](const HttpResult& r) {
    ++calls;
    got = r;
    ranOn = std::this_thread::get_id();
  });
  // A request counts as pending from Get until its callback has been delivered, not merely until
  // the answer has arrived.
  EXPECT_EQ(http.Pending(), 1);

  // The answer arrives on the worker, but nothing runs until the frame polls.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (http.Finished() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(http.Finished(), 1);
  // The result is already finished here, so a callback run directly by the worker would have been
  // counted.
  EXPECT_EQ(calls, 0);

  ASSERT_TRUE(PollUntilDone(http));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "healthy");
  EXPECT_EQ(got.error, "");
  // One more poll with nothing left shows that a delivered result is not handed out twice.
  http.Poll();
  EXPECT_EQ(calls, 1);
}

TEST(Http, FailuresAreReportedAsErrorsNeverAsSuccess) {
  // A null server means that the address needs none. The expected status is 0 when no complete
  // answer was accepted, even if a 200 status line had come in.
  struct Case {
    const char* name;
    std::unique_ptr<LoopbackServer> server;
    std::string url;
    double timeout;
    long status;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, std::unique_ptr<LoopbackServer> s, double timeout, long status) {
    // The address is read before the server pointer is moved into the table, because s is empty
    // afterwards.
    std::string url = s->Url();
    cases.push_back({name, std::move(s), url, timeout, status});
  };
  using M = LoopbackServer::Mode;
  add("404", std::make_unique<LoopbackServer>(M::Answer, LoopbackServer::Reply(404, "no such page")), 5, 404);
  add("500", std::make_unique<LoopbackServer>(M::Answer, LoopbackServer::Reply(500, "")), 5, 500);
  add("closed without an answer", std::make_unique<LoopbackServer>(M::Close), 5, 0);
  add("time-out", std::make_unique<LoopbackServer>(M::Stall), 0.3, 0);
  // Promises 100 bytes, sends the 5 of "short" and closes. The 200 line alone must not make this a
  // success.
  add("headers then silence",
      std::make_unique<LoopbackServer>(M::Answer, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"), 5, 0);
  add("declared body over the limit",
      std::make_unique<LoopbackServer>(M::Answer, "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\nxx"), 5, 0);
  // Without a Content-Length the body ends when the connection does, so the excess shows only by
  // counting received bytes. The body is 10 bytes over the limit.
  add("streamed body over the limit",
      std::make_unique<LoopbackServer>(
          M::Answer, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(Http::kMaxBodyBytes + 10, 'z')),
      5, 0);
  {
    auto plain = std::make_unique<LoopbackServer>(M::Answer, LoopbackServer::Reply(200, "plain"));
    std::string url = "https://127.0.0.1:" + std::to_string(plain->Port()) + "/health";
    cases.push_back({"https to a plain-text server", std::move(plain), url, 5, 0});
  }
  cases.push_back({"refused", nullptr, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", 5, 0});
  cases.push_back({"not a web address", nullptr, "file:///etc/passwd", 5, 0});
  cases.push_back({"ftp", nullptr, "ftp://127.0.0.1/x", 5, 0});

  // All at once: one stalled request must not hold up the others.
  Http http;
  // Both vectors get their full size before any request starts, so the references used by the
  // callbacks stay valid. The index is captured by value because the loop variable moves on.
  std::vector<HttpResult> results(cases.size());
  std::vector<int> calls(cases.size(), 0);
  for (size_t i = 0; i < cases.size(); ++i)
    http.Get(cases[i].url, cases[i].timeout, [&, i](const HttpResult& r) {
      results[i] = r;
      ++calls[i];
    });
  ASSERT_TRUE(PollUntilDone(http));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(calls[i], 1);
    EXPECT_FALSE(results[i].ok);
    EXPECT_EQ(results[i].status, cases[i].status);
    EXPECT_NE(results[i].error, "");
    // A failed transfer hands over no partial body, so "short" must not appear. An HTTP error does
    // keep its body, as the 404 check below shows.
    if (cases[i].status == 0) {
      EXPECT_EQ(results[i].body, "");
    }
  }
  // The indices follow the order of the table: 0 is the 404, 3 the time-out and 6 the streamed
  // body. "imed out" matches with either a capital or a small t.
  EXPECT_EQ(results[0].body, "no such page");
  EXPECT_NE(results[3].error.find("imed out"), std::string::npos) << results[3].error;
  EXPECT_NE(results[6].error.find("larger than"), std::string::npos) << results[6].error;
}

TEST(Http, APostReachesOnlyTheAddressGiven) {
  // The posted body must never follow a redirect to another address.
  LoopbackServer elsewhere(LoopbackServer::Mode::Answer, LoopbackServer::Reply(200, "took it"));
  // Status 307 asks a client to repeat the same method and body at the new address, so following
  // it would hand over the posted data.
  LoopbackServer server(LoopbackServer::Mode::Answer,
                        "HTTP/1.1 307 X\r\nLocation: " + elsewhere.Url("/") + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  Http http;
  HttpResult got;
  http.Post(server.Url("/submit"), R"({"a":1})", "application/json", {"Authorization: Bearer x"}, 5,
            [&](const HttpResult& r) { got = r; });
  ASSERT_TRUE(PollUntilDone(http));
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.status, 307);
  EXPECT_EQ(server.Accepted(), 1);
  EXPECT_EQ(elsewhere.Accepted(), 0);
  HttpResult refused;
  // A refused address also reports through the callback, so callers have one path for errors.
  http.Post("ftp://127.0.0.1/x", "", "text/plain", {}, 5, [&](const HttpResult& r) { refused = r; });
  ASSERT_TRUE(PollUntilDone(http));
  EXPECT_EQ(refused.error, "not an http or https address");
}

TEST(Http, CompletionMayStartTheNextRequest) {
  LoopbackServer server(LoopbackServer::Mode::Answer, LoopbackServer::Reply(200, "again"));
  Http http;
  std::vector<std::string> bodies;
  // The second Get runs inside the Poll that delivers the first result. It has to be pending by
  // the time that Poll returns, or PollUntilDone would stop with one body.
  http.Get(server.Url(), [&](const HttpResult& r) {
    bodies.push_back(r.body);
    http.Get(server.Url("/second"), [&](const HttpResult& r2) { bodies.push_back(r2.body + "2"); });
  });
  ASSERT_TRUE(PollUntilDone(http));
  EXPECT_EQ(bodies, (std::vector<std::string>{"again", "again2"}));
}

TEST(Http, DestructionWithRequestsInFlightDropsTheirCallbacks) {
  LoopbackServer server(LoopbackServer::Mode::Stall);
  int calls = 0;
  {
    Http http;
    for (int i = 0; i < 3; ++i) http.Get(server.Url(), 60, [&](const HttpResult&) { ++calls; });
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits until all three connections are accepted, so the destructor meets requests that are
    // truly under way and not just queued.
    while (server.Accepted() < 3 && std::chrono::steady_clock::now() < deadline) {
      http.Poll();
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(server.Accepted(), 3);
  }  // must return long before the 60 s time-out
  EXPECT_EQ(calls, 0);
}

TEST(Reachability, OnlyAnUpNonLoopbackInterfaceCounts) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  sockaddr packet{};
  packet.sa_family = AF_PACKET;
  auto iface = [](const char* name, unsigned flags, sockaddr* addr) {
    ifaddrs a{};
    a.ifa_name = const_cast<char*>(name);
    a.ifa_flags = flags;
    a.ifa_addr = addr;
    return a;
  };
  // Both flags are needed: the unplugged case has IFF_UP without IFF_RUNNING and must not count.
  const unsigned up = IFF_UP | IFF_RUNNING;
  struct Case {
    const char* name;
    std::vector<ifaddrs> list;
    bool reachable;
  };
  std::vector<Case> cases = {
      {"nothing", {}, false},
      {"loopback only", {iface("lo", up | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&v4))}, false},
      {"cable unplugged", {iface("eth0", IFF_UP, reinterpret_cast<sockaddr*>(&v4))}, false},
      {"interface down", {iface("eth0", 0, reinterpret_cast<sockaddr*>(&v4))}, false},
      {"link without an address", {iface("eth0", up, &packet), iface("eth0", up, nullptr)}, false},
      {"ipv4", {iface("lo", up | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&v4)), iface("eth0", up, reinterpret_cast<sockaddr*>(&v4))}, true},
      {"ipv6", {iface("wlan0", up, reinterpret_cast<sockaddr*>(&v6))}, true},
  };
  for (Case& c : cases) {
    // Linking waits until the entries sit in their final vectors, since copying them would leave
    // earlier pointers aimed at the old places. Writing i + 1 < size also copes with an empty
    // list, where size - 1 would wrap round.
    for (size_t i = 0; i + 1 < c.list.size(); ++i) c.list[i].ifa_next = &c.list[i + 1];
    EXPECT_EQ(HasNonLoopbackInterface(c.list.empty() ? nullptr : &c.list[0]), c.reachable) << c.name;
  }
}

class OpenLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so afterwards tmpl holds the real directory
    // name.
    std::string tmpl = (fs::temp_directory_path() / "carrom-link-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    out_ = dir_ / "args";
    opener_ = dir_ / "opener";
    // Records each run, and how many arguments arrived and what they were.
    std::ofstream(opener_) << "#!/bin/sh\necho run >> '" << (dir_ / "runs").string() << "'\nprintf '%s\\n' \"$#\" \"$@\" > '" << out_.string() << ".tmp'\nmv '"
                           << out_.string() << ".tmp' '" << out_.string() << "'\n";
    // The script needs the execute permission to be started. It writes its arguments to a
    // temporary name and renames that file, so whoever sees the final file sees all of it.
    fs::permissions(opener_, fs::perms::owner_all);
    Log::SetEcho(false);
  }
  void TearDown() override {
    // Echo is a setting of the whole log, so it is put back for the tests that follow.
    Log::SetEcho(true);
    fs::remove_all(dir_);
  }
  std::string WaitForArgs() {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(out_) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    std::ifstream in(out_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_, out_, opener_;
};

TEST_F(OpenLinkTest, AddressReachesTheOpenerAsOneArgumentWithoutAShell) {
  // Each special character here would mean something to a shell: run as a command line, the text
  // could create "pwned" or "y".
  const std::string url = "https://127.0.0.1/a;touch${IFS}pwned$(id)`id`&b='c'|x>y";
  ASSERT_TRUE(OpenLink(url, opener_.string()));
  // The first line is the argument count, so 1 proves that the address was not split.
  EXPECT_EQ(WaitForArgs(), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "y"));
}

TEST_F(OpenLinkTest, RefusesAnythingButWebAddresses) {
  LogCapture log;
  for (const char* url : {"", "http://", "file:///etc/passwd", "javascript:alert(1)", "-h", "ftp://127.0.0.1/",
                          "https://127.0.0.1/a b", "https://127.0.0.1/\nx", "mailto:a@b.c"}) {
    EXPECT_FALSE(OpenLink(url, opener_.string())) << url;
  }
  EXPECT_EQ(log.Lines().size(), 9u);
  EXPECT_FALSE(fs::exists(out_));
  // Upper-case schemes are still web addresses.
  EXPECT_TRUE(OpenLink("HTTP://127.0.0.1/", opener_.string()));
  EXPECT_EQ(WaitForArgs(), "1\nHTTP://127.0.0.1/\n");
  // The run that answered is the only one: none of the refused addresses started the opener.
  std::ifstream runs(dir_ / "runs");
  // The script notes its run before it renames the argument file, so the note is in place once
  // WaitForArgs has returned.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(runs), {}), "run\n");
}

TEST_F(OpenLinkTest, MissingOpenerIsReportedNotFatal) {
  LogCapture log;
  // A program that cannot be started has to show up in the return value and as a single log line.
  EXPECT_FALSE(OpenLink("https://127.0.0.1/", (dir_ / "no-such-program").string()));
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace carrom
