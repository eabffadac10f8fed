// Load on carrom-server: N clients paired in rooms, each streaming 30 Hz updates and sending a
// remote call per second; relay latency, server CPU and message rate, beside a bare ENet
// forwarder driven the same way in the same run.
//   net_load_bench [--clients=N] [--seconds=S] [--threads=T] [benchmark flags]
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net_client.h"
#include "platform/net/net_protocol.h"
#include "server/room_server.h"

namespace carrom {
namespace {

// Clients run in pairs, so this must be even and at least 2; main() rounds the flag's value to
// keep it so.
int g_clients = 200;
// Length of the recording window only; connecting and settling come on top.
double g_seconds = 3;
// Zero or less lets Threads() choose.
int g_threads = 0;

using Clock = std::chrono::steady_clock;
// One epoch for the whole process, so a time stamped on one client thread can be subtracted from
// NowUs() on another.
const Clock::time_point kEpoch = Clock::now();
double NowUs() { return std::chrono::duration<double, std::micro>(Clock::now() - kEpoch).count(); }

// CPU time the thread has used so far, in seconds, or 0 if its clock can't be read. The thread
// must not have been joined yet, so both measurements read it before their join().
double ThreadCpuSeconds(std::thread& t) {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(t.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// cpu_per_1000 is in cores, scaled to 1000 clients; the cpu figures cover the relaying thread
// alone, not the clients.
struct Result {
  double p50_us = 0, p99_us = 0, cpu_per_1000 = 0, msgs_per_s = 0, cpu_us_per_msg = 0;
  size_t samples = 0;
};

// Client threads gather latencies in vectors of their own and merge them here under the mutex.
// `recording` is atomic because they test it for each arriving update without taking the lock.
struct Samples {
  std::mutex mu;
  std::vector<double> v;
  std::atomic<bool> recording{false};
  void Add(std::vector<double>& local) {
    std::lock_guard<std::mutex> l(mu);
    v.insert(v.end(), local.begin(), local.end());
    // Clearing keeps the capacity, so the caller's vector seldom has to allocate again.
    local.clear();
  }
};

// Sorts the samples in place without the lock, so the client threads must have been joined first.
Result Summarise(Samples& s, double cpu, double wall, double msgs) {
  Result r;
  std::sort(s.v.begin(), s.v.end());
  r.samples = s.v.size();
  if (!s.v.empty()) {
    r.p50_us = s.v[s.v.size() / 2];
    // With 50 samples the median is index 25 and the 99th percentile index 49 (49.5 cut down), the
    // last one.
    r.p99_us = s.v[std::min(s.v.size() - 1, size_t(double(s.v.size()) * 0.99))];
  }
  // For example, 0.5 s of CPU over 2 s with 200 clients is 0.25 / 0.2 = 1.25 cores per 1000
  // clients.
  r.cpu_per_1000 = cpu / wall / (double(g_clients) / 1000.0);
  r.msgs_per_s = msgs / wall;
  r.cpu_us_per_msg = msgs > 0 ? cpu / msgs * 1e6 : 0;  // the fair figure once a server saturates its core
  return r;
}

// By default half the hardware threads, kept within 1 to 8, which leaves room for the server: 12
// give 6. An unknown count is reported as 0 and gives 1.
int Threads() { return g_threads > 0 ? g_threads : std::max(1, std::min(8, int(std::thread::hardware_concurrency()) / 2)); }

// Runs `drive(thread index, stop flag)` on the client threads while the measurement runs.
void RunClients(const std::function<void(int, std::atomic<bool>&, std::atomic<int>&)>& drive, Samples& samples,
                const std::function<void()>& start_measure, const std::function<void()>& end_measure) {
  int n = Threads();
  std::atomic<bool> stop{false};
  // Each drive() adds one when its clients are set up.
  std::atomic<int> ready{0};
  std::vector<std::thread> ts;
  // The index is captured by value because the loop goes on changing it; the references stay valid
  // because every thread is joined before this function returns.
  for (int i = 0; i < n; ++i) ts.emplace_back([&, i] { drive(i, stop, ready); });
  // Past this deadline the measurement starts even if some threads are not ready.
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (ready.load() < n && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // settle into the steady state
  // The opening readings come before recording starts and the closing ones after it ends, so
  // recording falls inside the CPU and message window.
  start_measure();
  samples.recording = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(g_seconds));
  samples.recording = false;
  end_measure();
  // Clients are stopped only after the closing readings, which keeps their disconnects out of the
  // figures.
  stop = true;
  for (auto& t : ts) t.join();
}

// --- the room server ------------------------------------------------------------------

Result MeasureRoomServer() {
  RoomServerConfig cfg;
  cfg.port = 0;
  cfg.log_level = LogLevel::Error;
  // The load comes from one address: its per-address shares are the whole server's.
  cfg.flood_burst = cfg.flood_address_burst = cfg.flood_address_rate_per_second = 1e9;
  cfg.max_connections_per_address = cfg.max_peers;
  cfg.rooms_created_per_connection = cfg.rooms_created_per_address = 1e9;
  cfg.live_rooms_per_address = cfg.max_rooms;
  RoomServer server(cfg);
  // A failed start gives a result of zeros.
  if (!server.Start()) return {};
  std::thread st([&] { server.Run(); });
  pthread_setname_np(st.native_handle(), "room-server");
  uint16_t port = server.Port();
  Samples samples;
  int threads = Threads();
  double cpu0 = 0, cpu1 = 0, t0 = 0, t1 = 0;
  RoomServerStats s0, s1;

  // Runs one thread's share of bots: connect all, create the rooms, join them, instantiate, then
  // stream until told to stop. Each stage waits for the one before, since a room must exist before
  // its second bot can join.
  auto drive = [&](int ti, std::atomic<bool>& stop, std::atomic<int>& ready) {
    struct Bot {
      NetClient net;
      int32_t view = 0;
      double next_call = 0;
    };
    // Held by pointer so that a bot stays at one address while the vector grows.
    std::vector<std::unique_ptr<Bot>> bots;
    std::vector<double> local;
    // Deals out whole pairs, so partners share a thread. With 4 threads, thread 1 takes clients 2
    // and 3, then 10 and 11.
    for (int i = ti * 2; i < g_clients; i += threads * 2)
      for (int k = 0; k < 2; ++k) bots.push_back(std::make_unique<Bot>());
    for (auto& b : bots) {
      NetClient& net = b->net;
      // The callbacks append to `local` without a lock, which relies on them running on this
      // thread.
      net.SetFactory([&local, &samples](const NetInstantiation&) {
        NetView v;
        v.on_serialize = [&local, &samples](NetStream& s) {
          if (s.IsWriting()) {
            // The send time must go first, because the reader takes only the first value.
            // MeasureForwarder() sizes its packets from these same two values, so change both
            // together.
            s.Send(NetValue(NowUs()));
            s.Send(NetValue(Vec3{1, 2, 0}));
          } else {
            NetValue v = s.Receive();
            // Latency runs from the writing of the update to its reading here, so it includes the
            // wait for the receiver's next Service(). Get() yields a null pointer if the value is
            // not a double.
            if (const double* t = v.Get<double>(); t && samples.recording) local.push_back(NowUs() - *t);
          }
        };
        // Remote calls are only load here; their latency is not sampled.
        v.on_call = [](const std::string&, const NetArray&, const NetCallInfo&) {};
        return std::vector<NetView>{v};
      });
      net.Connect("127.0.0.1", port, "bot", "bench");
    }
    auto pump = [&] {
      for (auto& b : bots) b->net.Service();
    };
    // Keeps servicing the bots while waiting, so that connections and room requests can progress.
    // It returns after 30 s whether or not the condition holds.
    auto wait = [&](const std::function<bool()>& done) {
      auto end = Clock::now() + std::chrono::seconds(30);
      while (!done() && Clock::now() < end) {
        pump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    };
    wait([&] { return std::all_of(bots.begin(), bots.end(), [](auto& b) { return b->net.IsConnected(); }); });
    // The even bot of each pair creates the room and the odd one joins it by the same name: bots 2
    // and 3 of thread 1 share R1_2. The thread index keeps names distinct between threads.
    for (size_t i = 0; i < bots.size(); i += 2) bots[i]->net.CreateRoom("R" + std::to_string(ti) + "_" + std::to_string(i), {});
    wait([&] {
      for (size_t i = 0; i < bots.size(); i += 2)
        if (!bots[i]->net.InRoom()) return false;
      return true;
    });
    for (size_t i = 1; i < bots.size(); i += 2) bots[i]->net.JoinRoom("R" + std::to_string(ti) + "_" + std::to_string(i - 1));
    wait([&] { return std::all_of(bots.begin(), bots.end(), [](auto& b) { return b->net.InRoom(); }); });
    double now = NowUs();
    for (size_t i = 0; i < bots.size(); ++i) {
      bots[i]->view = bots[i]->net.Instantiate("PlayerStriker", {}, {});
      bots[i]->next_call = now + double(i % 100) * 10000.0;  // spread the calls over the second
    }
    ready++;
    while (!stop) {
      double t = NowUs();
      for (auto& b : bots) {
        if (t >= b->next_call) {
          b->net.Rpc(b->view, "Tick", NetTarget::Others, {NetValue(t)});
          // Stepping from the due time, not from `t`, keeps the average at one call per second
          // however late a pass runs.
          b->next_call += 1e6;
        }
        b->net.Service();
      }
      // Merging in large chunks keeps threads from contending for the lock.
      if (local.size() > 4096) samples.Add(local);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    samples.Add(local);
    for (auto& b : bots) b->net.Disconnect();
  };
  RunClients(
      drive, samples,
      [&] {
        // Both ends read CPU, clock and counters in the same order, so the small gaps between
        // readings largely cancel out.
        cpu0 = ThreadCpuSeconds(st);
        t0 = NowUs();
        s0 = server.Stats();
      },
      [&] {
        cpu1 = ThreadCpuSeconds(st);
        t1 = NowUs();
        s1 = server.Stats();
      });
  server.RequestStop();
  st.join();
  // A relayed message counts once coming in and once going out, as in the forwarder's count.
  double msgs = double(s1.messages_in - s0.messages_in + s1.messages_out - s0.messages_out);
  return Summarise(samples, cpu1 - cpu0, (t1 - t0) / 1e6, msgs);
}

// --- the bare forwarder ---------------------------------------------------------------

Result MeasureForwarder() {
  // Calls ENet directly, so it depends on main() having initialised the library.
  ENetAddress addr{};
  enet_address_set_host_ip(&addr, "127.0.0.1");
  addr.port = 0;
  // 4095 is the most peers an ENet host accepts; the two zeros leave bandwidth unlimited.
  ENetHost* host = enet_host_create(&addr, 4095, kNetChannelCount, 0, 0);
  if (!host) return {};
  // Both ends must use the same checksum, or packets are dropped; the raw clients set it too.
  host->checksum = enet_crc32;
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);  // as the room server
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
  uint16_t port = host->address.port;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> msgs{0};
  std::thread ft([&] {
    pthread_setname_np(pthread_self(), "forwarder");
    std::vector<ENetPeer*> order;  // connection order pairs peers: 0-1, 2-3, ...
    ENetEvent ev;
    while (!stop) {
      // Waiting at most 5 ms lets an idle loop notice `stop` soon.
      int r = enet_host_service(host, &ev, 5);
      while (r > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
          // The pointer field holds the peer's index itself, not an address.
          ev.peer->data = reinterpret_cast<void*>(order.size());
          order.push_back(ev.peer);
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          // Flipping the lowest bit finds the partner: 4 gives 5, and 5 gives 4.
          size_t i = reinterpret_cast<size_t>(ev.peer->data) ^ 1;
          msgs.fetch_add(1, std::memory_order_relaxed);
          if (i < order.size()) {
            enet_peer_send(order[i], ev.channelID, ev.packet);
            msgs.fetch_add(1, std::memory_order_relaxed);
          } else {
            // A packet that is sent on is released by ENet; one whose partner has not connected
            // yet has to be released here.
            enet_packet_destroy(ev.packet);
          }
        }
        r = enet_host_check_events(host, &ev);  // the same batching as the room server
        if (r == 0) r = enet_host_service(host, &ev, 0);
      }
    }
  });
  // The same wire size as a room-service stream message of the same content.
  NetMessage sm;
  sm.type = NetMsg::Stream;
  sm.streams = {{1001, {NetValue(0.0), NetValue(Vec3{1, 2, 0})}}};
  // Only the encoded length is used; the values just need the right types.
  size_t stream_bytes = EncodeMessage(sm).size();
  Samples samples;
  int threads = Threads();
  double cpu0 = 0, cpu1 = 0, t0 = 0, t1 = 0;
  uint64_t m0 = 0, m1 = 0;
  std::mutex connect_order;  // pairs must connect one after the other
  // `stop_clients` ends the clients, while the outer `stop` ends the forwarder, which has to
  // outlive them.
  auto drive = [&](int ti, std::atomic<bool>& stop_clients, std::atomic<int>& ready) {
    struct Raw {
      ENetHost* h = nullptr;
      ENetPeer* p = nullptr;
      bool up = false;
      double next_stream = 0, next_call = 0;
    };
    std::vector<Raw> raws;
    std::vector<double> local;
    for (int i = ti * 2; i < g_clients; i += threads * 2) raws.resize(raws.size() + 2);
    auto service = [&](Raw& r) {
      ENetEvent ev;
      while (enet_host_service(r.h, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) r.up = true;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          double t;
          // Copied out because packet data need not be aligned for a double.
          std::memcpy(&t, ev.packet->data, sizeof t);
          if (samples.recording && ev.channelID == kNetChannelStream) local.push_back(NowUs() - t);
          enet_packet_destroy(ev.packet);
        }
      }
    };
    for (size_t i = 0; i < raws.size(); i += 2) {
      // Held until both clients of a pair are up, so that they get neighbouring indexes in the
      // forwarder's `order`; a client from another thread in between would shift the pairing.
      std::lock_guard<std::mutex> l(connect_order);
      for (size_t k = i; k < i + 2; ++k) {
        raws[k].h = enet_host_create(nullptr, 1, kNetChannelCount, 0, 0);
        raws[k].h->checksum = enet_crc32;
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        raws[k].p = enet_host_connect(raws[k].h, &a, kNetChannelCount, 0);
        auto end = Clock::now() + std::chrono::seconds(10);
        while (!raws[k].up && Clock::now() < end) {
          service(raws[k]);
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      }
    }
    double now = NowUs();
    for (size_t i = 0; i < raws.size(); ++i) {
      // Spreads the first updates over about one 30 Hz period (33.3 ms): client 40 starts 7 ms in.
      raws[i].next_stream = now + double(i % 33) * 1000.0;
      raws[i].next_call = now + double(i % 100) * 10000.0;
    }
    ready++;
    // Never shorter than the timestamp written at its front.
    std::string payload(std::max(stream_bytes, sizeof(double)), '\0');
    while (!stop_clients) {
      for (Raw& r : raws) {
        double t = NowUs();
        if (t >= r.next_stream) {
          std::memcpy(payload.data(), &t, sizeof t);
          // ENet copies the payload into the packet, so the one buffer serves every send. No flag
          // means unreliable delivery, fitting for updates that are soon replaced.
          enet_peer_send(r.p, kNetChannelStream, enet_packet_create(payload.data(), payload.size(), 0));
          r.next_stream += 1e6 / 30;
        }
        if (t >= r.next_call) {
          std::memcpy(payload.data(), &t, sizeof t);
          enet_peer_send(r.p, kNetChannelReliable,
                         enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
          r.next_call += 1e6;
        }
        service(r);
      }
      if (local.size() > 4096) samples.Add(local);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    samples.Add(local);
    for (Raw& r : raws) enet_host_destroy(r.h);
  };
  RunClients(
      drive, samples,
      [&] {
        cpu0 = ThreadCpuSeconds(ft);
        t0 = NowUs();
        m0 = msgs;
      },
      [&] {
        cpu1 = ThreadCpuSeconds(ft);
        t1 = NowUs();
        m1 = msgs;
      });
  // The clients have been joined by now. The forwarder thread must end before its host is
  // destroyed, because it services that host.
  stop = true;
  ft.join();
  enet_host_destroy(host);
  return Summarise(samples, cpu1 - cpu0, (t1 - t0) / 1e6, double(m1 - m0));
}

// Kept for BM_RoomServer() to compare against; all zeros until the forwarder has been measured.
Result g_forwarder;

void Report(benchmark::State& state, const Result& r) {
  state.counters["clients"] = g_clients;
  state.counters["p50_us"] = r.p50_us;
  state.counters["p99_us"] = r.p99_us;
  state.counters["cpu_per_1000_clients"] = r.cpu_per_1000;
  state.counters["msgs_per_s"] = r.msgs_per_s;
  state.counters["cpu_us_per_msg"] = r.cpu_us_per_msg;
  state.counters["samples"] = double(r.samples);
}

void BM_BareEnetForwarder(benchmark::State& state) {
  for (auto _ : state) g_forwarder = MeasureForwarder();
  Report(state, g_forwarder);
}

void BM_RoomServer(benchmark::State& state) {
  Result r;
  for (auto _ : state) r = MeasureRoomServer();
  Report(state, r);
  // Without a forwarder figure, as when a filter leaves that benchmark out, the ratios are
  // omitted.
  if (g_forwarder.cpu_per_1000 > 0) state.counters["cpu_vs_forwarder"] = r.cpu_per_1000 / g_forwarder.cpu_per_1000;
  if (g_forwarder.cpu_us_per_msg > 0)
    state.counters["cpu_per_msg_vs_forwarder"] = r.cpu_us_per_msg / g_forwarder.cpu_us_per_msg;
}

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // Rounds down to an even count of at least 2: 7 becomes 6, and 1 becomes 2.
    if (a.rfind("--clients=", 0) == 0) carrom::g_clients = std::max(2, std::stoi(a.substr(10)) / 2 * 2);
    else if (a.rfind("--seconds=", 0) == 0) carrom::g_seconds = std::stod(a.substr(10));
    else if (a.rfind("--threads=", 0) == 0) carrom::g_threads = std::stoi(a.substr(10));
    else rest.push_back(argv[i]);
  }
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);  // one socket per client
  carrom::NetClient warm_up;      // initialises ENet once for both halves
  int n = int(rest.size());
  benchmark::Initialize(&n, rest.data());
  // Registered first because benchmarks run in this order and the room server's ratios need its
  // result. Real time is used since the work happens on other threads while this one mostly
  // sleeps.
  benchmark::RegisterBenchmark("BM_BareEnetForwarder", carrom::BM_BareEnetForwarder)
      ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RoomServer", carrom::BM_RoomServer)
      ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
