// The room directory's cost and the fleet's scaling.
//   fleet_bench [--rooms=N] [--clients=LIST] [--nodes=LIST] [--seconds=S] [--repeats=R] [--pin-clients=0]
//               [--directory=0] [--batch-us=N] [--max-peers=N] [--first-core=N] [--attack=cost|burst]
//               [--connect-gap-us=N] [--via-redirect] [--join-us-per-client=N]
//               [benchmark flags]
// BM_DirectoryCost: create and join latency through one node with and without a Redis
// directory (the same run, the same clients), and Redis commands per room.
// BM_Fleet/N: N carrom-server processes pinned to the first N cores it may run on (its
// affinity, as taskset gives it), clients in processes of their own pinned to the others (reporting their own CPU); the most clients held at p99 relay
// latency under 5 ms, two-player rooms, 30 Hz streams and a call a second, as min/median over
// the repeats. BM_Fleet/0 is a bare ENet forwarder process driven the same way.
// BM_FleetWs/1: one node, its clients through the WebSocket door; BM_FleetWs/0 is a bare
// relay over the same library (libwebsockets), the same frames in and out with no rooms.
#include <benchmark/benchmark.h>
#include <hiredis/hiredis.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <deque>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>
#include <libwebsockets.h>

#include "platform/net/net_client.h"
#include "platform/net/net_protocol.h"
#include "server/room_server.h"

namespace carrom {
namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kEpoch = Clock::now();
double NowUs() { return std::chrono::duration<double, std::micro>(Clock::now() - kEpoch).count(); }

int g_rooms = 100;
double g_seconds = 3;
int g_repeats = 3;
bool g_pin_clients = true;  // off: the scheduler places the client processes (a shared machine)
std::string g_batch_us;      // the nodes' --batch-us; empty = their default
std::string g_max_peers = "4095";  // the nodes' --max-peers (past 4095: hosts sharing the port)
std::string g_connects_per_pass;   // the nodes' --connects-per-pass; empty = their default
std::string g_cost_rate;           // the nodes' --cost-rate; empty = their default
bool g_directory = true;    // off: a single node runs without the directory, as one server alone
int g_first_core = 0;       // the servers' cores start here, the clients' follow them
std::vector<int> g_cpus;    // the cores this run may use: its affinity at start

int Cpu(int k) { return g_cpus[size_t(k) % g_cpus.size()]; }
std::vector<int> g_nodes = {1, 2, 4};
std::vector<int> g_clients = {200, 400, 800, 1600, 3200};
bool g_ws = false;  // the clients come in by WebSocket (BM_FleetWs)
double g_connect_gap_us = 0;  // each client process connects one client per gap; 0: all at once
double g_join_us_per_client = 3000;  // the window opens this much later per client
bool g_via_redirect = false;  // the second of each pair comes in by the next node and is redirected

uint16_t FreePort(int type) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

// Starts a program pinned to `core` (-1: anywhere), output to /dev/null unless `out_fd` >= 0.
pid_t Spawn(const std::vector<std::string>& args, int core, int out_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    if (core >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(core, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    int null = open("/dev/null", O_WRONLY);
    dup2(out_fd >= 0 ? out_fd : null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void StopPid(pid_t pid, int sig = SIGTERM) {
  if (pid <= 0) return;
  kill(pid, sig);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string SelfDir() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string p(self, size_t(std::max<ssize_t>(n, 0)));
  return p.substr(0, p.rfind('/'));
}

struct Redis {
  uint16_t port = FreePort(SOCK_STREAM);
  pid_t pid = -1;
  bool Start() {
    pid = Spawn({"/usr/bin/redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                 "--appendonly", "no", "--protected-mode", "no"},
                -1);
    for (int i = 0; i < 300; ++i) {
      if (Commands() >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  ~Redis() { StopPid(pid); }
  // Commands the server has processed so far, -1 when it does not answer.
  long long Commands() const {
    timeval tv{0, 200000};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port, tv);
    if (!c || c->err) {
      if (c) redisFree(c);
      return -1;
    }
    auto* r = static_cast<redisReply*>(redisCommand(c, "INFO stats"));
    long long n = -1;
    if (r && r->type == REDIS_REPLY_STRING) {
      const char* p = std::strstr(r->str, "total_commands_processed:");
      if (p) n = std::atoll(p + 25) - 1;  // less this INFO
    }
    if (r) freeReplyObject(r);
    redisFree(c);
    return n;
  }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port); }
  // Forgets every entry: the nodes of a trial before are gone, their rooms must be too.
  void Flush() const {
    timeval tv{1, 0};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port, tv);
    if (c && !c->err) freeReplyObject(redisCommand(c, "FLUSHALL"));
    if (c) redisFree(c);
  }
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

// --- the directory's cost -----------------------------------------------------------------

struct CostResult {
  std::vector<double> create_us, join_us;
};

CostResult MeasureCreateJoin(uint16_t port) {
  CostResult out;
  NetClient a, b;
  bool created = false, joined = false;
  NetCallbacks ca, cb;
  ca.joined_room = [&] { created = true; };
  cb.joined_room = [&] { joined = true; };
  a.AddCallbacks(ca);
  b.AddCallbacks(cb);
  a.Connect("127.0.0.1", port, "a", "bench");
  b.Connect("127.0.0.1", port, "b", "bench");
  auto pump = [&](const std::function<bool()>& done) {
    auto end = Clock::now() + std::chrono::seconds(5);
    while (!done() && Clock::now() < end) {
      a.Service();
      b.Service();
    }
    return done();
  };
  pump([&] { return a.IsConnected() && b.IsConnected(); });
  for (int i = 0; i < g_rooms; ++i) {
    std::string name = "C" + std::to_string(i);
    created = joined = false;
    double t0 = NowUs();
    a.CreateRoom(name, {});
    a.SendOutgoingCommands();
    if (!pump([&] { return created; })) break;
    double t1 = NowUs();
    b.JoinRoom(name);
    b.SendOutgoingCommands();
    if (!pump([&] { return joined; })) break;
    double t2 = NowUs();
    out.create_us.push_back(t1 - t0);
    out.join_us.push_back(t2 - t1);
    b.LeaveRoom();
    a.LeaveRoom();
    b.SendOutgoingCommands();
    a.SendOutgoingCommands();
    pump([&] { return a.State() == NetState::ConnectedToMaster && b.State() == NetState::ConnectedToMaster; });
  }
  return out;
}

RoomServerConfig BenchConfig() {
  RoomServerConfig c;
  c.port = 0;
  c.log_level = LogLevel::Error;
  c.rooms_created_per_connection = c.rooms_created_per_address = 1e9;
  c.failed_joins_per_connection = c.failed_joins_per_address = 1e9;
  return c;
}

void BM_DirectoryCost(benchmark::State& state) {
  Redis redis;
  if (!redis.Start()) return state.SkipWithError("redis-server did not start");
  CostResult plain, fleet;
  double per_room = 0, idle_per_s = 0;
  for (auto _ : state) {
    RoomServer alone(BenchConfig());
    alone.Start();
    std::thread t1([&] { alone.Run(); });
    RoomServerConfig fc = BenchConfig();
    fc.fleet.directory = redis.Url();
    fc.fleet.node_id = "bench";
    RoomServer node(fc);
    node.Start();
    std::thread t2([&] { node.Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    long long idle0 = redis.Commands();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long long idle1 = redis.Commands();
    idle_per_s = double(idle1 - idle0) / 2;
    // Interleaved, so that both arms see the same machine.
    for (int k = 0; k < 2; ++k) {
      CostResult p = MeasureCreateJoin(alone.Port());
      plain.create_us.insert(plain.create_us.end(), p.create_us.begin(), p.create_us.end());
      plain.join_us.insert(plain.join_us.end(), p.join_us.begin(), p.join_us.end());
      double t0 = NowUs();
      long long c0 = redis.Commands();
      CostResult f = MeasureCreateJoin(node.Port());
      long long c1 = redis.Commands();
      double seconds = (NowUs() - t0) / 1e6;
      fleet.create_us.insert(fleet.create_us.end(), f.create_us.begin(), f.create_us.end());
      fleet.join_us.insert(fleet.join_us.end(), f.join_us.begin(), f.join_us.end());
      per_room += (double(c1 - c0) - idle_per_s * seconds) / double(std::max<size_t>(1, f.create_us.size())) / 2;
    }
    alone.RequestStop();
    node.RequestStop();
    t1.join();
    t2.join();
  }
  state.counters["create_p50_us"] = Median(plain.create_us);
  state.counters["create_p50_us_directory"] = Median(fleet.create_us);
  state.counters["join_p50_us"] = Median(plain.join_us);
  state.counters["join_p50_us_directory"] = Median(fleet.join_us);
  state.counters["create_p99_us"] = Percentile(plain.create_us, 0.99);
  state.counters["create_p99_us_directory"] = Percentile(fleet.create_us, 0.99);
  state.counters["redis_commands_per_room"] = per_room;
  state.counters["redis_commands_per_s_idle_node"] = idle_per_s;
}


// --- the fleet's scaling ------------------------------------------------------------------

double MonoUs() {
  return std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count();  // one clock for all processes
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

constexpr double kBucketUs = 10;
constexpr double kHeldDelivery = 0.99;
constexpr size_t kBuckets = 20000;  // up to 200 ms

// Which of many sockets have something to read, without a look at each of them.
class Readiness {
 public:
  explicit Readiness(const std::vector<int>& fds) : ep_(epoll_create1(0)), ready_(fds.size(), 0), events_(256) {
    for (size_t i = 0; i < fds.size(); ++i) {
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.u64 = i;
      if (fds[i] >= 0) epoll_ctl(ep_, EPOLL_CTL_ADD, fds[i], &e);
    }
  }
  ~Readiness() { close(ep_); }
  Readiness(const Readiness&) = delete;
  Readiness& operator=(const Readiness&) = delete;
  void Poll() {
    // Level-triggered: a socket not read yet is reported again, so the rounds are bounded.
    for (size_t round = 0; round <= ready_.size() / events_.size(); ++round) {
      int n = epoll_wait(ep_, events_.data(), int(events_.size()), 0);
      for (int k = 0; k < n; ++k) ready_[events_[size_t(k)].data.u64] = 1;
      if (n < int(events_.size())) break;
    }
  }
  bool Take(size_t i) {
    bool r = ready_[i] != 0;
    ready_[i] = 0;
    return r;
  }

 private:
  int ep_;
  std::vector<char> ready_;
  std::vector<epoll_event> events_;
};

// Bare WebSocket clients of the relay, on one client context: the same sizes and phases as the
// bare ENet ones. A message's byte after its send time says whether it is a stream (1) or a call.
struct WsRaw {
  lws* wsi = nullptr;
  bool up = false;
  std::deque<std::string> out;  // each with LWS_PRE bytes of room ahead
  double next_stream = 0, next_call = 0;
};
struct WsRawSide {
  std::vector<WsRaw> raws;
  std::function<void(double)> record;
  std::string in;
};
int WsRawCallback(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
  lws_context* ctx = lws_get_context(wsi);
  auto* side = ctx ? static_cast<WsRawSide*>(lws_context_user(ctx)) : nullptr;
  auto* r = static_cast<WsRaw*>(lws_get_opaque_user_data(wsi));
  if (!side || !r) return lws_callback_http_dummy(wsi, reason, user, in, len);
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED: r->up = true; break;
    case LWS_CALLBACK_CLIENT_RECEIVE:
      side->in.append(static_cast<const char*>(in), len);
      if (lws_remaining_packet_payload(wsi) == 0 && lws_is_final_fragment(wsi)) {
        double t;
        if (side->in.size() > sizeof t && side->in[sizeof t] == 1) {
          std::memcpy(&t, side->in.data(), sizeof t);
          side->record(t);
        }
        side->in.clear();
      }
      break;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
      while (!r->out.empty() && !lws_send_pipe_choked(wsi)) {
        std::string& f = r->out.front();
        const size_t n = f.size() - LWS_PRE;
        if (lws_write(wsi, reinterpret_cast<unsigned char*>(f.data()) + LWS_PRE, n, LWS_WRITE_BINARY) < int(n)) return -1;
        r->out.pop_front();
      }
      if (!r->out.empty()) lws_callback_on_writable(wsi);
      break;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
    case LWS_CALLBACK_CLIENT_CLOSED: r->wsi = nullptr; r->up = false; break;
    default: return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
  return 0;
}

void WsRawClients(uint16_t port, int count, double start, double end, const std::function<void(double)>& sending,
                  const std::function<void(double)>& record, const std::function<void(double)>& tick_cpu) {
  (void)start;
  static const lws_protocols kProtocols[] = {{"carrom", WsRawCallback, 0, 0, 0, nullptr, 0},
                                             {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
  lws_set_log_level(LLL_ERR, nullptr);
  WsRawSide side;
  side.raws.resize(size_t(count));
  side.record = record;
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.gid = info.uid = -1;
  info.user = &side;
  info.fd_limit_per_thread = unsigned(count + 64);
  lws_context* ctx = lws_create_context(&info);
  NetMessage sm;
  sm.type = NetMsg::Stream;
  sm.streams = {{1001, {NetValue(0.0), NetValue(Vec3{1, 2, 0})}}};
  std::string payload(EncodeMessage(sm).size(), '\0');
  for (WsRaw& r : side.raws) {  // in order: the relay pairs connections as they come
    lws_client_connect_info ci{};
    ci.context = ctx;
    ci.address = "127.0.0.1";
    ci.port = port;
    ci.path = "/";
    ci.host = "127.0.0.1";
    ci.opaque_user_data = &r;
    ci.pwsi = &r.wsi;
    lws_client_connect_via_info(&ci);
    auto stop = Clock::now() + std::chrono::seconds(10);
    while (!r.up && r.wsi && Clock::now() < stop) lws_service(ctx, -1);
  }
  double now = MonoUs();
  for (size_t i = 0; i < side.raws.size(); ++i) {
    side.raws[i].next_stream = now + double(i % 33) * 1000.0;
    side.raws[i].next_call = now + double(i % 100) * 10000.0;
  }
  auto queue = [&](WsRaw& r, double t, char kind) {
    std::memcpy(payload.data(), &t, sizeof t);
    payload[sizeof t] = kind;
    r.out.push_back(std::string(LWS_PRE, '\0') + payload);
    lws_callback_on_writable(r.wsi);
  };
  while (MonoUs() < end + 200000) {
    double t = MonoUs();
    tick_cpu(t);
    for (WsRaw& r : side.raws) {
      if (!r.up || !r.wsi) continue;
      if (t >= r.next_stream) {
        sending(t);
        queue(r, t, 1);
        r.next_stream += 1e6 / 30;
      }
      if (t >= r.next_call) {
        queue(r, t, 0);
        r.next_call += 1e6;
      }
    }
    lws_service(ctx, -1);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  lws_context_destroy(ctx);
}

// The bare WebSocket relay as a process: connections paired in arrival order, every message
// passed whole to the other of its pair.
struct WsRelayLink {
  size_t index = 0;
  std::deque<std::string> out;
  std::string in;
};
struct WsRelay {
  std::vector<lws*> order;
};
int WsRelayCallback(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
  auto* link = static_cast<WsRelayLink*>(user);
  lws_context* ctx = lws_get_context(wsi);
  auto* relay = ctx ? static_cast<WsRelay*>(lws_context_user(ctx)) : nullptr;
  switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
      new (link) WsRelayLink();
      link->index = relay->order.size();
      relay->order.push_back(wsi);
      break;
    case LWS_CALLBACK_RECEIVE: {
      link->in.append(static_cast<const char*>(in), len);
      if (lws_remaining_packet_payload(wsi) != 0 || !lws_is_final_fragment(wsi)) break;
      size_t other = link->index ^ 1;
      if (other < relay->order.size() && relay->order[other]) {
        lws* to = relay->order[other];
        auto* l = static_cast<WsRelayLink*>(lws_wsi_user(to));
        l->out.push_back(std::string(LWS_PRE, '\0') + link->in);
        lws_callback_on_writable(to);
      }
      link->in.clear();
      break;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE:
      while (!link->out.empty() && !lws_send_pipe_choked(wsi)) {
        std::string& f = link->out.front();
        const size_t n = f.size() - LWS_PRE;
        if (lws_write(wsi, reinterpret_cast<unsigned char*>(f.data()) + LWS_PRE, n, LWS_WRITE_BINARY) < int(n)) return -1;
        link->out.pop_front();
      }
      if (!link->out.empty()) lws_callback_on_writable(wsi);
      break;
    case LWS_CALLBACK_CLOSED:
      if (link->index < relay->order.size()) relay->order[link->index] = nullptr;
      link->~WsRelayLink();
      break;
    default: return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
  return 0;
}

int WsRelayWorker(uint16_t port) {
  static const lws_protocols kProtocols[] = {{"carrom", WsRelayCallback, sizeof(WsRelayLink), 0, 0, nullptr, 0},
                                             {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
  lws_set_log_level(LLL_ERR, nullptr);
  WsRelay relay;
  lws_context_creation_info info{};
  info.port = port;
  info.iface = "127.0.0.1";
  info.protocols = kProtocols;
  info.gid = info.uid = -1;
  info.user = &relay;
  info.fd_limit_per_thread = 8192;
  lws_context* ctx = lws_create_context(&info);
  if (!ctx) return 1;
  while (lws_service(ctx, 0) >= 0) {
  }
  return 0;
}

// A client process: `count` clients in pairs, pair j on node ports[(first + j) % n]; streams at
// 30 Hz, a call a second, every send phase spread evenly; relay latencies recorded between
// `start` and `end` (monotonic microseconds) as a histogram on stdout, with its own CPU share.
int ClientWorker(const std::vector<uint16_t>& ports, int count, int first, double start, double end, bool raw) {
  std::vector<uint64_t> hist(kBuckets, 0);
  double longest = 0;  // the longest a stream of the window took
  // Streams sent within the window, and what of them was heard (up to 200 ms after it).
  uint64_t sent_in_window = 0;
  auto sending = [&](double t) {
    if (t >= start && t < end) sent_in_window++;
  };
  auto record = [&](double sent) {
    double now = MonoUs();
    if (sent < start || sent >= end) return;
    hist[std::min(kBuckets - 1, size_t((now - sent) / kBucketUs))]++;
    longest = std::max(longest, now - sent);
  };
  double cpu0 = 0, cpu1 = 0;
  bool cpu_started = false;
  auto tick_cpu = [&](double now) {
    if (!cpu_started && now >= start) cpu0 = CpuSeconds(), cpu_started = true;
    if (now <= end) cpu1 = CpuSeconds();
  };
  if (!raw) {
    struct Bot {
      NetClient net;
      int32_t view = 0;
      double last_pass = 0;  // the last serialization pass
    };
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < count; ++i) {
      bots.push_back(std::make_unique<Bot>());
      Bot* bot = bots.back().get();
      NetClient& net = bot->net;
      net.SetFactory([&, bot](const NetInstantiation&) {
        NetView v;
        v.on_serialize = [&](NetStream& st) {
          if (st.IsWriting()) {
            double t = MonoUs();
            sending(t);
            bot->last_pass = t;
            st.Send(NetValue(t));
            st.Send(NetValue(Vec3{1, 2, 0}));
          } else {
            NetValue v = st.Receive();
            if (const double* t = v.Get<double>()) record(*t);
          }
        };
        v.on_call = [](const std::string&, const NetArray&, const NetCallInfo&) {};
        return std::vector<NetView>{v};
      });
      net.SetSerializationRate(0);  // streams start at the phase given below
    }
    auto connect = [&](int i) {
      size_t node = size_t(first + i / 2) + (g_via_redirect && i % 2 ? 1 : 0);
      bots[size_t(i)]->net.Connect(g_ws ? "ws://127.0.0.1" : "127.0.0.1", ports[node % ports.size()],
                                   "bot", "bench", 20000);
    };
    // Counted for the level: retries, clients still out when the window opens, and when the
    // last one got in.
    uint64_t tries = 0;
    double began = MonoUs();
    for (int i = 0; i < count; ++i) {
      while (g_connect_gap_us > 0 && MonoUs() < began + double(i) * g_connect_gap_us) {
        for (int k = 0; k < i; ++k) bots[size_t(k)]->net.Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      connect(i);
    }
    // Getting in ends when the window opens: a client still out by then sends nothing, which
    // the level's count of streams sent shows, rather than holding back the rest.
    auto wait = [&](const std::function<bool()>& done) {
      while (!done() && MonoUs() < start) {
        for (auto& b : bots) b->net.Service();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    };
    // Names of this trial only: the nodes of the one before may still hold theirs.
    std::string trial = std::to_string(int64_t(start / 1000) % 1000000);
    auto name = [&](int i) { return "F" + trial + "_" + std::to_string(first) + "_" + std::to_string(i / 2); };
    // A node swamped by everyone connecting at once may drop a connection before its hello
    // arrives, and a redirect may meet the same on the room's node; that client tries again
    // (at most every half second), as a player would. Each pair goes on by itself, the first
    // making the room and the second joining it once it is there: one client waiting long
    // for an answer holds back its pair only, not every client of the process.
    std::vector<double> tried(bots.size(), -1e12);
    wait([&] {
      bool all = true;
      double now = MonoUs();
      for (int i = 0; i < count; ++i) {
        NetClient& n = bots[size_t(i)]->net;
        if (n.InRoom()) continue;
        all = false;
        NetState st = n.State();
        if ((st != NetState::Disconnected && st != NetState::ConnectedToMaster) || now < tried[size_t(i)] + 5e5) continue;
        bool second = i % 2 == 1;
        if (st == NetState::ConnectedToMaster && second && !bots[size_t(i - 1)]->net.InRoom()) continue;
        tries += tried[size_t(i)] > 0;
        tried[size_t(i)] = now;
        if (st == NetState::Disconnected) connect(i);
        else if (second) n.JoinRoom(name(i));
        else n.JoinOrCreateRoom(name(i), {});
      }
      return all;
    });
    int out = 0, connecting = 0, joining = 0;
    for (auto& b : bots) {
      out += !b->net.InRoom();
      connecting += b->net.State() == NetState::Connecting;
      joining += b->net.State() == NetState::Joining;
    }
    std::printf("out %d\nconnecting %d\njoining %d\ntries %llu\nin_s %f\n", out, connecting, joining,
                (unsigned long long)tries, (MonoUs() - began) / 1e6);
    // The same phases as the bare clients: a client's first pass comes when its rate is set.
    std::vector<double> next_call(bots.size()), stream_on(bots.size());
    double now = MonoUs();
    for (size_t i = 0; i < bots.size(); ++i) {
      bots[i]->view = bots[i]->net.Instantiate("Striker", {}, {});
      stream_on[i] = now + double(i % 33) * 1000.0;
      next_call[i] = now + double(i % 100) * 10000.0;
    }
    // A client is serviced when its socket has something, a call or its next pass is due:
    // servicing hundreds of idle clients in turn would make each one wait for all the others.
    std::vector<int> fds(bots.size());
    for (size_t i = 0; i < bots.size(); ++i) fds[i] = bots[i]->net.SocketHandle();
    Readiness ready(fds);
    while (MonoUs() < end + 200000) {
      double t = MonoUs();
      tick_cpu(t);
      ready.Poll();
      for (size_t i = 0; i < bots.size(); ++i) {
        bool moved = bots[i]->net.SocketHandle() != fds[i];  // a socket it has not been watched on
        bool due = ready.Take(i) || moved || t >= bots[i]->last_pass + 1e6 / 30 + 20;
        if (stream_on[i] > 0 && t >= stream_on[i]) {
          bots[i]->net.SetSerializationRate(30);
          stream_on[i] = 0;
          due = true;
        }
        if (t >= next_call[i]) {
          bots[i]->net.Rpc(bots[i]->view, "Tick", NetTarget::Others, {NetValue(t)});
          next_call[i] += 1e6;
        }
        if (due) bots[i]->net.Service();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  } else if (g_ws) {
    WsRawClients(ports.at(0), count, start, end, sending, record, tick_cpu);
  } else {
    // Bare ENet clients of the forwarder: the same sizes, the same phases.
    NetMessage sm;
    sm.type = NetMsg::Stream;
    sm.streams = {{1001, {NetValue(0.0), NetValue(Vec3{1, 2, 0})}}};
    std::string payload(EncodeMessage(sm).size(), '\0');
    struct Raw {
      ENetHost* h = nullptr;
      ENetPeer* p = nullptr;
      bool up = false;
      double next_stream = 0, next_call = 0;
    };
    std::vector<Raw> raws(static_cast<size_t>(count));
    auto service = [&](Raw& r) {
      ENetEvent ev;
      while (enet_host_service(r.h, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) r.up = true;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          double t;
          std::memcpy(&t, ev.packet->data, sizeof t);
          if (ev.channelID == kNetChannelStream) record(t);
          enet_packet_destroy(ev.packet);
        }
      }
    };
    for (Raw& r : raws) {  // in order: the forwarder pairs connections as they come
      r.h = enet_host_create(nullptr, 1, kNetChannelCount, 0, 0);
      r.h->checksum = enet_crc32;
      ENetAddress a{};
      enet_address_set_host_ip(&a, "127.0.0.1");
      a.port = ports[0];
      r.p = enet_host_connect(r.h, &a, kNetChannelCount, 0);
      auto stop = Clock::now() + std::chrono::seconds(10);
      while (!r.up && Clock::now() < stop) {
        service(r);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    double now = MonoUs();
    for (size_t i = 0; i < raws.size(); ++i) {
      raws[i].next_stream = now + double(i % 33) * 1000.0;
      raws[i].next_call = now + double(i % 100) * 10000.0;
    }
    // Serviced as the managed clients are: when the socket has something or a send is due,
    // and at the stream's rate at least.
    std::vector<int> fds(raws.size());
    for (size_t i = 0; i < raws.size(); ++i) fds[i] = raws[i].h->socket;
    Readiness ready(fds);
    while (MonoUs() < end + 200000) {
      double t0 = MonoUs();
      tick_cpu(t0);
      ready.Poll();
      for (size_t i = 0; i < raws.size(); ++i) {
        Raw& r = raws[i];
        double t = MonoUs();
        bool due = ready.Take(i);
        if (t >= r.next_stream) {
          sending(t);
          std::memcpy(payload.data(), &t, sizeof t);
          enet_peer_send(r.p, kNetChannelStream, enet_packet_create(payload.data(), payload.size(), 0));
          r.next_stream += 1e6 / 30;
          due = true;
        }
        if (t >= r.next_call) {
          std::memcpy(payload.data(), &t, sizeof t);
          enet_peer_send(r.p, kNetChannelReliable,
                         enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
          r.next_call += 1e6;
          due = true;
        }
        if (due) service(r);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  std::printf("cpu %f\n", (cpu1 - cpu0) / std::max(1e-6, (end - start) / 1e6));
  std::printf("max %f\n", longest);
  // Partners are in the same process: what ENet sheds under load is missing here.
  std::printf("expected %llu\n", (unsigned long long)sent_in_window);
  for (size_t b = 0; b < kBuckets; ++b)
    if (hist[b]) std::printf("%zu %llu\n", b, (unsigned long long)hist[b]);
  std::fflush(stdout);
  return 0;
}

// The bare ENet forwarder as a process: connections paired in arrival order, every packet
// passed to the other of its pair.
int ForwarderWorker(uint16_t port) {
  ENetAddress addr{};
  enet_address_set_host_ip(&addr, "127.0.0.1");
  addr.port = port;
  ENetHost* host = enet_host_create(&addr, 4095, kNetChannelCount, 0, 0);
  if (!host) return 1;
  host->checksum = enet_crc32;
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
  std::vector<ENetPeer*> order;
  ENetEvent ev;
  while (true) {
    int r = enet_host_service(host, &ev, 5);
    while (r > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        ev.peer->data = reinterpret_cast<void*>(order.size());
        order.push_back(ev.peer);
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        size_t i = reinterpret_cast<size_t>(ev.peer->data) ^ 1;
        if (i < order.size()) enet_peer_send(order[i], ev.channelID, ev.packet);
        else enet_packet_destroy(ev.packet);
      }
      r = enet_host_check_events(host, &ev);
      if (r == 0) r = enet_host_service(host, &ev, 0);
    }
  }
}

// --- attacks beside the honest load ------------------------------------------------------

std::string g_attack;  // "cost" or "burst" in the attacked trials

NetMessage AttackHello() {
  NetMessage m;
  m.type = NetMsg::Hello;
  m.name = "attacker";
  m.text = "1.0";
  m.code = kNetProtocolVersion;
  return m;
}

void AttackSend(ENetPeer* p, const NetMessage& m) {
  std::string b = EncodeMessage(m);
  ENetPacket* pk = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(p, kNetChannelReliable, pk) < 0) enet_packet_destroy(pk);
}

// cost: one address, in a room of its own, sends 200 calls a second of 14800 values each to
// the other member (3 MB/s). burst: 4000 connects at once from 125 addresses, a second into
// the window, each saying hello; two seconds later they all go.
int AttackWorker(uint16_t port, const std::string& kind, double start, double end) {
  ENetAddress server{};
  enet_address_set_host_ip(&server, "127.0.0.1");
  server.port = port;
  auto host_from = [](const std::string& from, size_t peers) {
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, from.c_str());
    ENetHost* h = enet_host_create(&bind, peers, kNetChannelCount, 0, 0);
    if (h) h->checksum = enet_crc32;
    return h;
  };
  std::vector<ENetHost*> hosts;
  uint64_t sent = 0, relayed = 0;  // heavy calls queued by one member, and heard by the other
  uint64_t connected = 0;          // the burst's connections that were up when it left
  ENetPeer* a = nullptr;
  ENetPeer* b = nullptr;
  auto service = [&] {
    ENetEvent ev;
    for (ENetHost* h : hosts)
      while (enet_host_service(h, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) AttackSend(ev.peer, AttackHello());
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        if (ev.peer == b && ev.packet->dataLength > 8192) relayed++;
        enet_packet_destroy(ev.packet);
      }
  };
  auto sleep_until = [](double us) {
    double wait = us - MonoUs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(wait)));
  };
  if (kind == "burst") {
    sleep_until(start + 1e6);
    for (int i = 0; i < 125; ++i) {
      ENetHost* h = host_from("127." + std::to_string(80 + i / 200) + "." + std::to_string(i % 200) + ".1", 32);
      if (!h) continue;
      hosts.push_back(h);
      for (int k = 0; k < 32; ++k) enet_host_connect(h, &server, kNetChannelCount, kNetProtocolVersion);
      enet_host_flush(h);
    }
    while (MonoUs() < start + 3e6) {
      service();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (ENetHost* h : hosts)
      for (size_t i = 0; i < h->peerCount; ++i) {
        connected += h->peers[i].state == ENET_PEER_STATE_CONNECTED;
        enet_peer_disconnect_now(&h->peers[i], 0);
      }
  } else {
    ENetHost* h = host_from("127.66.0.1", 2);
    hosts.push_back(h);
    a = enet_host_connect(h, &server, kNetChannelCount, kNetProtocolVersion);
    b = enet_host_connect(h, &server, kNetChannelCount, kNetProtocolVersion);
    for (double until = MonoUs() + 1e6; MonoUs() < until;) service();
    NetMessage m;
    m.type = NetMsg::CreateRoom;
    m.name = "ATTACK";
    AttackSend(a, m);
    for (double until = MonoUs() + 3e5; MonoUs() < until;) service();
    m.type = NetMsg::JoinRoom;
    AttackSend(b, m);
    NetMessage heavy;
    heavy.type = NetMsg::Rpc;
    heavy.view = 1;
    heavy.name = "Heavy";
    heavy.code = int32_t(NetTarget::Others);
    heavy.args.assign(4, NetValue(NetArray(3700, NetValue(int32_t(1)))));
    std::string bytes = EncodeMessage(heavy);
    // Its connections stay answered until the window opens: the node would time them out.
    while (MonoUs() < start) {
      service();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (double next = MonoUs(); MonoUs() < end; next += 5000) {
      ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
      if (a->state == ENET_PEER_STATE_CONNECTED && enet_peer_send(a, kNetChannelReliable, pk) == 0) sent++;
      else enet_packet_destroy(pk);
      while (MonoUs() < next + 5000) {
        service();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }
  std::printf("attack_sent %llu\nattack_relayed %llu\nattack_connected %llu\n", (unsigned long long)sent,
              (unsigned long long)relayed, (unsigned long long)connected);
  std::fflush(stdout);
  for (ENetHost* h : hosts) enet_host_destroy(h);
  return 0;
}

struct Trial {
  double p99_us = 0, p50_us = 0;
  double delivered = 0;   // streams heard over streams sent in the window
  double client_cpu = 0;  // the busiest client process's share of its core
  double server_cpu = 0;  // the busiest server process's share of its core, in the window
  double sent = 0;        // streams sent in the window over what every client at 30 Hz sends
  double max_us = 0;      // the longest a stream took, over every client
  double attack_sent = 0, attack_relayed = 0;  // the costly attack's calls a second, sent and relayed
  double attack_connected = 0;                 // the burst's connections up when it left
  double out = 0, tries = 0;  // clients not in their rooms when the window opened; repeated attempts
  double connecting = 0, joining = 0;  // of those out, the ones waiting for their connection, their room
  double in_s = 0;            // the slowest client process's time to get all its clients in
};

// CPU seconds a process has used so far, from the kernel's table.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream f(stat.substr(paren + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && f >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// One run: `nodes` servers (0 = the forwarder), `clients` clients spread over client processes.
Trial RunTrial(int nodes, int clients, const std::string& redis_url, bool attacked = false) {
  static int trial = 0;
  trial++;
  int cores = int(g_cpus.size());
  int server_cores = std::max(1, nodes);
  bool attack = attacked && !g_attack.empty();  // the attacker takes a core of its own
  int workers = std::max(1, std::min(cores - server_cores - (attack ? 1 : 0), clients / 50));
  std::string self = SelfDir() + "/fleet_bench";
  std::vector<pid_t> servers;
  std::vector<uint16_t> ports;
  for (int i = 0; i < server_cores; ++i) {
    uint16_t port = FreePort(SOCK_DGRAM);
    const uint16_t ws_port = FreePort(SOCK_STREAM);
    ports.push_back(g_ws ? ws_port : port);
    if (nodes == 0) {
      servers.push_back(Spawn({self, g_ws ? "--ws-relay-worker" : "--forwarder-worker",
                               "--port=" + std::to_string(g_ws ? ws_port : port)},
                              Cpu(g_first_core + i)));
      continue;
    }
    std::vector<std::string> args = {SelfDir() + "/../src/app/carrom-server", "--port", std::to_string(port),
                                     "--node-id", "t" + std::to_string(trial) + "n" + std::to_string(i), "--log-level", "error",
                                     "--max-peers", g_max_peers, "--max-connections-per-address", g_max_peers, "--rooms-created-per-address", "1000000",
                                     "--live-rooms-per-address", "1000000", "--failed-joins-per-address", "1000000",
                                     "--flood-address-rate", "10000000", "--flood-rate", "10000000",
                                     // every client comes from one address: its range and its
                                     // budgets are the whole load's
                                     "--max-connections-per-range", g_max_peers, "--live-rooms-per-range", "1000000",
                                     "--rooms-created-per-range", "1000000",
                                     "--cost-address-rate", "1000000000", "--half-open-share", "1"};
    if (g_directory || nodes > 1) args.insert(args.end(), {"--directory", redis_url});
    if (!g_batch_us.empty()) args.insert(args.end(), {"--batch-us", g_batch_us});
    if (!g_connects_per_pass.empty()) args.insert(args.end(), {"--connects-per-pass", g_connects_per_pass});
    if (!g_cost_rate.empty()) args.insert(args.end(), {"--cost-rate", g_cost_rate});
    if (g_ws) args.insert(args.end(), {"--ws-port", std::to_string(ws_port)});
    servers.push_back(Spawn(args, Cpu(g_first_core + i)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(nodes > 1 ? 1500 : 500));  // nodes see each other
  // Connecting thousands takes a while (through a redirect, two connections each): the window
  // opens once everyone is expected in.
  double start = MonoUs() + 3e6 + double(clients) * g_join_us_per_client, end = start + g_seconds * 1e6;
  std::vector<pid_t> pids;
  std::vector<int> fds;
  int pairs = clients / 2;  // every pair of a room in one process, the remainder spread
  for (int w = 0, first = 0; w < workers && first < pairs; ++w) {
    int count = 2 * (pairs / workers + (w < pairs % workers ? 1 : 0));
    if (count == 0) continue;
    int p[2];
    if (pipe(p) != 0) break;
    std::vector<std::string> args = {self, "--client-worker", "--count=" + std::to_string(count),
                                     "--first=" + std::to_string(first), "--start=" + std::to_string(start),
                                     "--end=" + std::to_string(end), nodes == 0 ? "--raw" : "--managed"};
    if (g_ws) args.push_back("--ws");
    if (g_connect_gap_us > 0) args.push_back("--connect-gap-us=" + std::to_string(g_connect_gap_us));
    if (g_via_redirect) args.push_back("--via-redirect");
    std::string list;
    for (uint16_t port : ports) list += (list.empty() ? "" : ",") + std::to_string(port);
    args.push_back("--ports=" + list);
    int core = Cpu(g_first_core + server_cores + w % std::max(1, cores - server_cores));
    pids.push_back(Spawn(args, g_pin_clients ? core : -1, p[1]));
    close(p[1]);
    fds.push_back(p[0]);
    first += count / 2;
  }
  pid_t attacker = -1;
  int attack_fd = -1;
  if (attack) {
    int p[2];
    if (pipe(p) == 0) {
      attacker = Spawn({self, "--attack-worker=" + g_attack, "--port=" + std::to_string(ports[0]),
                        "--start=" + std::to_string(start), "--end=" + std::to_string(end)},
                       g_pin_clients ? Cpu(g_first_core + server_cores + workers) : -1, p[1]);
      close(p[1]);
      attack_fd = p[0];
    }
  }
  Trial t;
  auto sleep_until = [](double us) {
    double wait = us - MonoUs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(wait)));
  };
  sleep_until(start);
  std::vector<double> cpu0;
  for (pid_t s : servers) cpu0.push_back(ProcessCpuSeconds(s));
  sleep_until(end);
  for (size_t i = 0; i < servers.size(); ++i)
    t.server_cpu = std::max(t.server_cpu, (ProcessCpuSeconds(servers[i]) - cpu0[i]) / g_seconds);
  std::vector<uint64_t> hist(kBuckets, 0);
  double expected = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[i], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[i]);
    waitpid(pids[i], nullptr, 0);
    std::istringstream in(out);
    std::string first;
    while (in >> first) {
      if (first == "expected") {
        double e;
        in >> e;
        expected += e;
        continue;
      }
      if (first == "cpu") {
        double c;
        in >> c;
        t.client_cpu = std::max(t.client_cpu, c);
        continue;
      }
      if (first == "max") {
        double m;
        in >> m;
        t.max_us = std::max(t.max_us, m);
        continue;
      }
      if (first == "out" || first == "tries" || first == "in_s" || first == "connecting" ||
          first == "joining") {
        double v;
        in >> v;
        if (first == "in_s") t.in_s = std::max(t.in_s, v);
        else (first == "out" ? t.out : first == "tries" ? t.tries : first == "joining" ? t.joining : t.connecting) += v;
        continue;
      }
      unsigned long long count;
      in >> count;
      hist[std::min(kBuckets - 1, size_t(std::stoull(first)))] += count;
    }
  }
  if (attacker > 0) {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(attack_fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(attack_fd);
    waitpid(attacker, nullptr, 0);
    std::istringstream in(out);
    std::string key;
    double v;
    while (in >> key >> v) {
      if (key == "attack_connected") t.attack_connected = v;
      else (key == "attack_sent" ? t.attack_sent : t.attack_relayed) = v / g_seconds;
    }
  }
  for (pid_t s : servers) StopPid(s, nodes == 0 ? SIGKILL : SIGINT);
  uint64_t total = 0, seen = 0;
  for (uint64_t h : hist) total += h;
  t.delivered = expected > 0 ? double(total) / expected : 0;
  t.sent = expected / (double(clients) * 30 * g_seconds);
  for (size_t b = 0; b < kBuckets && total; ++b) {
    seen += hist[b];
    if (t.p50_us == 0 && double(seen) >= 0.5 * double(total)) t.p50_us = double(b + 1) * kBucketUs;
    if (double(seen) >= 0.99 * double(total)) {
      t.p99_us = double(b + 1) * kBucketUs;
      break;
    }
  }
  if (total == 0) t.p99_us = t.p50_us = 1e9;
  return t;
}

// The most clients (of the list) held under 5 ms at p99, by the median of the repeats.
void BM_Fleet(benchmark::State& state) {
  int nodes = int(state.range(0));
  Redis redis;
  if (nodes > 0 && !redis.Start()) return state.SkipWithError("redis-server did not start");
  int held = 0;
  for (auto _ : state) {
    for (int clients : g_clients) {
      std::vector<double> p99, p50, cpu, server_cpu, delivered, sent, out, tries, in_s, connecting, joining;
      for (int r = 0; r < g_repeats; ++r) {
        if (nodes > 0) redis.Flush();
        Trial t = RunTrial(nodes, clients, redis.Url());
        out.push_back(t.out);
        connecting.push_back(t.connecting);
        joining.push_back(t.joining);
        tries.push_back(t.tries);
        in_s.push_back(t.in_s);
        p99.push_back(t.p99_us);
        p50.push_back(t.p50_us);
        cpu.push_back(t.client_cpu);
        server_cpu.push_back(t.server_cpu);
        delivered.push_back(t.delivered);
        sent.push_back(t.sent);
      }
      std::sort(p99.begin(), p99.end());
      std::string name = "p99_us_at_" + std::to_string(clients);
      state.counters[name + "_min"] = p99.front();
      state.counters[name + "_median"] = Median(p99);
      state.counters["p50_us_at_" + std::to_string(clients) + "_median"] = Median(p50);
      state.counters["client_cpu_at_" + std::to_string(clients)] = Median(cpu);
      state.counters["server_cpu_at_" + std::to_string(clients)] = Median(server_cpu);
      state.counters["delivered_at_" + std::to_string(clients)] = Median(delivered);
      state.counters["sent_at_" + std::to_string(clients)] = Median(sent);
      if (nodes > 0 && !g_ws) {
        state.counters["out_at_" + std::to_string(clients)] = Median(out);
        state.counters["connecting_at_" + std::to_string(clients)] = Median(connecting);
        state.counters["joining_at_" + std::to_string(clients)] = Median(joining);
        state.counters["tries_at_" + std::to_string(clients)] = Median(tries);
        state.counters["in_s_at_" + std::to_string(clients)] = Median(in_s);
      }
      // Held: fast, every client sending (a client that lost its connection or never got one
      // sends nothing), and nothing shed on the way (ENet drops unreliable packets when it
      // throttles).
      if (Median(p99) >= 5000 || Median(delivered) < kHeldDelivery || Median(sent) < kHeldDelivery) break;
      held = clients;
    }
  }
  state.counters["clients_held_under_5ms"] = held;
}

void BM_FleetWs(benchmark::State& state) {
  g_ws = true;
  BM_Fleet(state);
  g_ws = false;
}

// One node at the first client count of the list, with and without the attack, the trials
// interleaved: the p99 of the honest rooms in each.
void BM_Attack(benchmark::State& state) {
  if (g_attack.empty()) return state.SkipWithError("--attack=cost or --attack=burst");
  int clients = g_clients.front();
  Redis redis;
  if (g_directory && !redis.Start()) return state.SkipWithError("redis-server did not start");
  for (auto _ : state) {
    std::vector<double> plain, attacked, plain_sent, attacked_sent, plain_cpu, attacked_cpu, calls_sent, calls_relayed;
    std::vector<double> plain_longest, attacked_longest, burst_connected;
    for (int r = 0; r < g_repeats; ++r) {
      if (g_directory) redis.Flush();
      Trial p = RunTrial(1, clients, redis.Url(), false);
      if (g_directory) redis.Flush();
      Trial a = RunTrial(1, clients, redis.Url(), true);
      plain.push_back(p.p99_us);
      attacked.push_back(a.p99_us);
      plain_sent.push_back(std::min(p.sent, p.delivered));
      attacked_sent.push_back(std::min(a.sent, a.delivered));
      plain_cpu.push_back(p.server_cpu);
      attacked_cpu.push_back(a.server_cpu);
      plain_longest.push_back(p.max_us);
      attacked_longest.push_back(a.max_us);
      calls_sent.push_back(a.attack_sent);
      calls_relayed.push_back(a.attack_relayed);
      burst_connected.push_back(a.attack_connected);
    }
    state.counters["p99_us_plain_median"] = Median(plain);
    state.counters["p99_us_attacked_median"] = Median(attacked);
    std::sort(attacked.begin(), attacked.end());
    state.counters["p99_us_attacked_max"] = attacked.back();
    state.counters["streams_plain"] = Median(plain_sent);
    state.counters["streams_attacked"] = Median(attacked_sent);
    state.counters["server_cpu_plain"] = Median(plain_cpu);
    state.counters["server_cpu_attacked"] = Median(attacked_cpu);
    state.counters["longest_us_plain_median"] = Median(plain_longest);
    state.counters["longest_us_attacked_median"] = Median(attacked_longest);
    if (g_attack == "burst") state.counters["burst_connected"] = Median(burst_connected);
    if (g_attack == "cost") {
      state.counters["attack_calls_sent_per_s"] = Median(calls_sent);
      state.counters["attack_calls_relayed_per_s"] = Median(calls_relayed);
    }
  }
}

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  std::vector<char*> rest;
  std::vector<uint16_t> ports;
  int count = 0, first = 0;
  double start = 0, end = 0;
  bool client = false, raw = false, forwarder = false, ws_relay = false;
  std::string attack;
  auto list = [](const std::string& s) {
    std::vector<int> v;
    std::stringstream in(s);
    std::string x;
    while (std::getline(in, x, ',')) v.push_back(std::stoi(x));
    return v;
  };
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--rooms=", 0) == 0) carrom::g_rooms = std::stoi(a.substr(8));
    else if (a.rfind("--seconds=", 0) == 0) carrom::g_seconds = std::stod(a.substr(10));
    else if (a.rfind("--repeats=", 0) == 0) carrom::g_repeats = std::stoi(a.substr(10));
    else if (a.rfind("--nodes=", 0) == 0) carrom::g_nodes = list(a.substr(8));
    else if (a.rfind("--clients=", 0) == 0) carrom::g_clients = list(a.substr(10));
    else if (a == "--pin-clients=0") carrom::g_pin_clients = false;
    else if (a == "--directory=0") carrom::g_directory = false;
    else if (a.rfind("--first-core=", 0) == 0) carrom::g_first_core = std::stoi(a.substr(13));
    else if (a.rfind("--batch-us=", 0) == 0) carrom::g_batch_us = a.substr(11);
    else if (a.rfind("--max-peers=", 0) == 0) carrom::g_max_peers = a.substr(12);
    else if (a.rfind("--connects-per-pass=", 0) == 0) carrom::g_connects_per_pass = a.substr(20);
    else if (a.rfind("--cost-rate=", 0) == 0) carrom::g_cost_rate = a.substr(12);
    else if (a.rfind("--connect-gap-us=", 0) == 0) carrom::g_connect_gap_us = std::stod(a.substr(17));
    else if (a == "--via-redirect") carrom::g_via_redirect = true;
    else if (a.rfind("--join-us-per-client=", 0) == 0) carrom::g_join_us_per_client = std::stod(a.substr(21));
    else if (a == "--client-worker") client = true;
    else if (a.rfind("--attack-worker=", 0) == 0) attack = a.substr(16);
    else if (a.rfind("--attack=", 0) == 0) carrom::g_attack = a.substr(9);
    else if (a == "--forwarder-worker") forwarder = true;
    else if (a == "--ws-relay-worker") ws_relay = true;
    else if (a == "--ws") carrom::g_ws = true;
    else if (a == "--raw") raw = true;
    else if (a == "--managed") raw = false;
    else if (a.rfind("--count=", 0) == 0) count = std::stoi(a.substr(8));
    else if (a.rfind("--first=", 0) == 0) first = std::stoi(a.substr(8));
    else if (a.rfind("--start=", 0) == 0) start = std::stod(a.substr(8));
    else if (a.rfind("--end=", 0) == 0) end = std::stod(a.substr(6));
    else if (a.rfind("--ports=", 0) == 0) for (int p : list(a.substr(8))) ports.push_back(uint16_t(p));
    else if (a.rfind("--port=", 0) == 0) ports.push_back(uint16_t(std::stoi(a.substr(7))));
    else rest.push_back(argv[i]);
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &allowed)) carrom::g_cpus.push_back(c);
  if (carrom::g_cpus.empty()) carrom::g_cpus.push_back(0);
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);  // one socket per client
  carrom::NetClient warm_up;     // initialises ENet
  if (forwarder) return carrom::ForwarderWorker(ports.at(0));
  if (ws_relay) return carrom::WsRelayWorker(ports.at(0));
  if (client) return carrom::ClientWorker(ports, count, first, start, end, raw);
  if (!attack.empty()) return carrom::AttackWorker(ports.at(0), attack, start, end);
  int n = int(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RegisterBenchmark("BM_DirectoryCost", carrom::BM_DirectoryCost)
      ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  auto* fleet = benchmark::RegisterBenchmark("BM_Fleet", carrom::BM_Fleet);
  fleet->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  fleet->Arg(0);  // the bare forwarder, on one core
  for (int nodes : carrom::g_nodes) fleet->Arg(nodes);
  auto* fleet_ws = benchmark::RegisterBenchmark("BM_FleetWs", carrom::BM_FleetWs);
  fleet_ws->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  fleet_ws->Arg(0)->Arg(1);  // the bare relay, then one node
  benchmark::RegisterBenchmark("BM_Attack", carrom::BM_Attack)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
