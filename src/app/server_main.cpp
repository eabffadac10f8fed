// carrom-server: the room server as a process of its own.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/room_server.h"

namespace {

// Turns the command line into a RoomServerConfig, starts one RoomServer with it and blocks in its
// Run loop until a signal has ended it. Signal handlers take no user argument, so the server
// pointer, the fleet flag and the SIGTERM count are globals shared between main and OnSignal. main
// fills in the pointer and the flag after Start succeeds and before it installs the handlers, and
// takes the pointer back once Run returns. The exit status is 0 after a normal stop or the help
// text, 1 when Start fails and 2 for a bad command line.
carrom::RoomServer* g_server = nullptr;
bool g_fleet = false;
// Atomic because the system may deliver a signal on whichever thread has it unblocked, so two
// handlers could count at the same moment.
std::atomic<int> g_terms{0};

// In a fleet the first SIGTERM drains (no new rooms, running ones finish, the node leaves the
// directory); a second one, or SIGINT, stops at once.
void OnSignal(int sig) {
  // Null again once Run has returned. The handlers stay installed until the process ends, so a
  // late signal has to find nothing to act on.
  if (!g_server) return;
  // The tests run left to right and the count goes up only for a SIGTERM in a fleet. The first one
  // reads 0 and drains, the next reads 1 and falls to the stop below. A SIGINT leaves the count
  // alone, and outside a fleet the first SIGTERM already stops.
  if (sig == SIGTERM && g_fleet && g_terms++ == 0) g_server->RequestDrain();
  else g_server->RequestStop();
}

// Goes to stdout for --help and after a bad argument alike. The defaults are plain text, not read
// from RoomServerConfig, so a changed default or range has to be edited here by hand. The whole
// text is a printf format: a percent sign in it would have to be doubled.
void Usage() {
  std::printf(
      "usage: carrom-server [--bind ADDRESS] [--port N] [--http-port N] [--max-peers N] [--log-level LEVEL]\n"
      "  --bind ADDRESS    address to listen on (default 127.0.0.1)\n"
      "  --port N          UDP port of the room service (default 5055, 0 = any free port)\n"
      "  --http-port N     TCP port for GET /health and GET /metrics (default 0 = off)\n"
      "  --ws-port N       TCP port of the WebSocket door, for browsers (default off, 0 = any free port)\n"
      "  --ws-origin O     an origin browsers may connect from, e.g. https://play.example.org; repeat\n"
      "                    for more (default: any)\n"
      "  --ws-cert FILE, --ws-key FILE   PEM certificate and key: the WebSocket door speaks wss\n"
      "  --ws-send-queue-bytes N         what may wait for one WebSocket client before it is dropped [1048576]\n"
      "  --ws-idle-timeout-ms N          a WebSocket client silent this long is dropped; pinged after a third [30000]\n"
      "  --max-peers N     most simultaneous connections (default 4095, one ENet host; up to 65520,\n"
      "                    on hosts of 4095 sharing the port)\n"
      "  --batch-us N      under load, the longest wait between two reads of the socket (default 250, 0 = none)\n"
      "  --log-level L     info, warning or error (default info)\n"
      "limits (defaults in brackets):\n"
      "  --max-connections-per-address N   connections and handshakes per source address [32]\n"
      "  --hello-timeout-ms N              a connection silent this long is dropped [3000]\n"
      "  --max-connections-per-range N     the same per /24 of addresses [256]\n"
      "  --lobby-idle-timeout-ms N         out of any room, asking for nothing this long: dropped [120000]\n"
      "  --live-rooms-per-range N          rooms created from one /24 open at once [128]\n"
      "  --rooms-created-per-range N       creation burst per /24 [64], 0.8 a second back\n"
      "  --max-rooms N                     rooms on the server [4096]\n"
      "  --rooms-created-per-address N     creation burst per address [16] (per connection: 4)\n"
      "  --room-create-refill R            creations given back per second, per bucket [0.2]\n"
      "  --live-rooms-per-address N        rooms created from one address open at once [32]\n"
      "  --failed-joins-per-address N      failed-join burst per address [32] (per connection: 8)\n"
      "  --failed-join-refill R            failed joins given back per second, per bucket [0.5]\n"
      "  --flood-rate N                    messages per second per connection [300], burst twice that\n"
      "  --flood-address-rate N            messages per second per address [1500], burst twice that\n"
      "  --cost-rate N                     message cost per second per connection (bytes, 8 per value)\n"
      "                                    [98304], burst five times that\n"
      "  --cost-address-rate N             the same per address [393216]\n"
      "  --half-open-share R               share of the slots handshakes may hold [0.25]\n"
      "  --connects-per-pass N             connects one pass of the loop handles [32]\n"
      "  --log-refusals-per-second R       log lines per refusal reason [5]\n"
      "fleet (several nodes sharing one room directory):\n"
      "  --directory redis://HOST:PORT     the room directory; none = a single node\n"
      "  --advertise HOST:PORT             the address clients reach this node at [bind:port]\n"
      "  --ws-advertise URL                ws[s]://HOST[:PORT][/PATH] browsers reach this node's WebSocket door at\n"
      "                                    [ws://bind:ws-port]\n"
      "  --node-id ID                      unique in the fleet [host-pid-port]\n"
      "  --heartbeat-ms N                  how often the node refreshes its entries [1000]\n"
      "  --expiry-ms N                     entries not refreshed this long are gone [3000]\n"
      "  --drain-timeout-ms N              on SIGTERM, how long running rooms may go on [60000]\n");
}

// Writes out only on success, so the caller's value survives a refused text. Both bounds are
// inclusive.
bool ParseReal(const char* s, double lo, double hi, double& out) {
  char* end = nullptr;
  double v = std::strtod(s, &end);
  // The range test is written as a negated "inside" because strtod also reads "nan", and every
  // comparison with NaN is false: v < lo || v > hi would let it through. *end catches trailing
  // text, as in "0.5s".
  if (!end || *end || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// The whole-number twin of ParseReal, base 10 only, so "0x10" stops at the x and is refused.
bool ParseNumber(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // A number too big for long comes back from strtol as LONG_MAX or LONG_MIN. The largest hi
  // passed below is 1 << 30, so the range test refuses those too without a look at errno.
  if (!end || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  carrom::RoomServerConfig cfg;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    size_t eq = a.find('=');
    // Both "--port=5060" and "--port 5060" work. The split is at the first '=', so a value may
    // hold more of them: "--node-id=a=b" gives the value "a=b".
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    } else if (a != "--help" && a != "-h") {
      // This comes before the name is looked up, so an unknown option at the very end is also
      // reported as lacking a value.
      if (i + 1 >= argc) {
        std::fprintf(stderr, "carrom-server: %s needs a value\n", a.c_str());
        return 2;
      }
      // Takes the next argument whatever it looks like, and the loop then skips it. In "--port
      // --bind" the value is "--bind", which ParseNumber refuses.
      value = argv[++i];
    }
    long n = 0;
    double x = 0;
    // Each branch below tests the name and its value together, so a known option with a refused
    // value matches no branch and ends in the last else with the unknown ones. The ranges tested
    // there are also what makes the narrowing casts lossless.
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--bind") {
      cfg.bind_address = value;
    } else if (a == "--port" && ParseNumber(value.c_str(), 0, 65535, n)) {
      cfg.port = uint16_t(n);
    } else if (a == "--http-port" && ParseNumber(value.c_str(), 0, 65535, n)) {
      cfg.http_port = uint16_t(n);
    } else if (a == "--ws-port" && ParseNumber(value.c_str(), 0, 65535, n)) {
      // By the usage text 0 asks for any free port here, while for --http-port it means off.
      // Leaving the option out is therefore the way to keep this door closed.
      cfg.ws_port = int32_t(n);
    } else if (a == "--ws-origin" && !value.empty()) {
      // Adds to the list, so repeated origins pile up; for the single-value options the last one
      // given wins.
      cfg.ws_origins.push_back(value);
    } else if (a == "--ws-cert" && !value.empty()) {
      cfg.ws_cert = value;
    } else if (a == "--ws-key" && !value.empty()) {
      cfg.ws_key = value;
    } else if (a == "--ws-send-queue-bytes" && ParseNumber(value.c_str(), 64 * 1024, 1 << 30, n)) {
      cfg.ws_send_queue_bytes = size_t(n);
    } else if (a == "--ws-idle-timeout-ms" && ParseNumber(value.c_str(), 2000, 3600000, n)) {
      cfg.ws_idle_timeout_ms = int32_t(n);
      // The ping time follows the timeout so that a quiet client is asked before it is dropped:
      // 30000 gives 10000, and the lowest allowed 2000 gives 666.
      cfg.ws_ping_after_ms = int32_t(n / 3);
    } else if (a == "--max-peers" && ParseNumber(value.c_str(), 1, 16 * 4095, n)) {
      // 16 * 4095 is 65520, the ceiling named in the usage text; the two connection limits below
      // share it.
      cfg.max_peers = size_t(n);
    } else if (a == "--batch-us" && ParseNumber(value.c_str(), 0, 5000, n)) {
      cfg.batch_us = int32_t(n);
    } else if (a == "--max-connections-per-address" && ParseNumber(value.c_str(), 1, 16 * 4095, n)) {
      cfg.max_connections_per_address = size_t(n);
    } else if (a == "--hello-timeout-ms" && ParseNumber(value.c_str(), 100, 600000, n)) {
      cfg.hello_timeout_ms = int32_t(n);
    } else if (a == "--max-connections-per-range" && ParseNumber(value.c_str(), 1, 16 * 4095, n)) {
      cfg.max_connections_per_range = size_t(n);
    } else if (a == "--lobby-idle-timeout-ms" && ParseNumber(value.c_str(), 1000, 86400000, n)) {
      cfg.lobby_idle_timeout_ms = int32_t(n);
    } else if (a == "--live-rooms-per-range" && ParseNumber(value.c_str(), 1, 1000000, n)) {
      cfg.live_rooms_per_range = size_t(n);
    } else if (a == "--rooms-created-per-range" && ParseNumber(value.c_str(), 1, 1000000, n)) {
      cfg.rooms_created_per_range = double(n);
    } else if (a == "--max-rooms" && ParseNumber(value.c_str(), 1, 1000000, n)) {
      cfg.max_rooms = size_t(n);
    } else if (a == "--rooms-created-per-address" && ParseNumber(value.c_str(), 1, 1000000, n)) {
      cfg.rooms_created_per_address = double(n);
    } else if (a == "--room-create-refill" && ParseReal(value.c_str(), 0, 1e6, x)) {
      cfg.room_create_refill_per_second = x;
    } else if (a == "--live-rooms-per-address" && ParseNumber(value.c_str(), 1, 1000000, n)) {
      cfg.live_rooms_per_address = size_t(n);
    } else if (a == "--failed-joins-per-address" && ParseNumber(value.c_str(), 1, 1000000, n)) {
      cfg.failed_joins_per_address = double(n);
    } else if (a == "--failed-join-refill" && ParseReal(value.c_str(), 0, 1e6, x)) {
      cfg.failed_join_refill_per_second = x;
    } else if (a == "--flood-rate" && ParseNumber(value.c_str(), 1, 10000000, n)) {
      cfg.flood_rate_per_second = double(n);
      // The burst has no option of its own and moves with the rate: 300 a second allows 600 at
      // once.
      cfg.flood_burst = 2.0 * double(n);
    } else if (a == "--flood-address-rate" && ParseNumber(value.c_str(), 1, 10000000, n)) {
      cfg.flood_address_rate_per_second = double(n);
      cfg.flood_address_burst = 2.0 * double(n);
    } else if (a == "--cost-rate" && ParseNumber(value.c_str(), 1, 1000000000, n)) {
      cfg.cost_rate_per_second = double(n);
      // Five times here, against two for the message rates: 98304 gives 491520.
      cfg.cost_burst = 5.0 * double(n);
    } else if (a == "--cost-address-rate" && ParseNumber(value.c_str(), 1, 1000000000, n)) {
      cfg.cost_address_rate_per_second = double(n);
      cfg.cost_address_burst = 5.0 * double(n);
    } else if (a == "--connects-per-pass" && ParseNumber(value.c_str(), 1, 1000000, n)) {
      cfg.max_connects_per_pass = size_t(n);
    } else if (a == "--half-open-share" && ParseReal(value.c_str(), 0.01, 1, x)) {
      cfg.half_open_share = x;
    } else if (a == "--log-refusals-per-second" && ParseReal(value.c_str(), 0, 1e6, x)) {
      cfg.log_refusals_per_second = x;
    } else if (a == "--directory") {
      cfg.fleet.directory = value;
    } else if (a == "--advertise" && value.find(':') != std::string::npos) {
      cfg.fleet.advertise = value;
    } else if (a == "--ws-advertise" && (value.rfind("ws://", 0) == 0 || value.rfind("wss://", 0) == 0)) {
      // rfind with position 0 can only match at the start, which makes it a prefix test.
      cfg.fleet.ws_advertise = value;
    } else if (a == "--node-id" && !value.empty() && value.size() <= 64) {
      cfg.fleet.node_id = value;
    } else if (a == "--heartbeat-ms" && ParseNumber(value.c_str(), 50, 60000, n)) {
      cfg.fleet.heartbeat_ms = int32_t(n);
    } else if (a == "--expiry-ms" && ParseNumber(value.c_str(), 100, 600000, n)) {
      cfg.fleet.expiry_ms = int32_t(n);
    } else if (a == "--drain-timeout-ms" && ParseNumber(value.c_str(), 0, 86400000, n)) {
      cfg.fleet.drain_timeout_ms = int32_t(n);
    } else if (a == "--log-level" && (value == "info" || value == "warning" || value == "error")) {
      // The condition has already limited the value to three words, so the last case can only be
      // "error".
      cfg.log_level = value == "info" ? carrom::LogLevel::Info
                      : value == "warning" ? carrom::LogLevel::Warning : carrom::LogLevel::Error;
    } else {
      std::fprintf(stderr, "carrom-server: bad argument %s %s\n", a.c_str(), value.c_str());
      Usage();
      return 2;
    }
  }
  // Waits until the loop is over because the two options may come in either order. The comparison
  // is true when exactly one of them is set.
  if (cfg.ws_cert.empty() != cfg.ws_key.empty()) {
    std::fprintf(stderr, "carrom-server: --ws-cert and --ws-key go together\n");
    return 2;
  }
  carrom::RoomServer server(cfg);
  if (!server.Start()) return 1;
  g_server = &server;
  g_fleet = !cfg.fleet.directory.empty();
  // The struct keyword is needed because sigaction is also a function. Zeroed flags keep the
  // handler installed after its first call, which the second SIGTERM relies on, and leave out
  // SA_RESTART, so a blocking call can return with EINTR.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // Asks the server for the port, not the config: with --port 0 the config still says 0.
  std::printf("carrom-server listening on %s:%u\n", cfg.bind_address.c_str(), unsigned(server.Port()));
  if (server.HttpPort()) std::printf("carrom-server http on %s:%u\n", cfg.bind_address.c_str(), unsigned(server.HttpPort()));
  if (server.WsPort()) std::printf("carrom-server websocket on %s:%u\n", cfg.bind_address.c_str(), unsigned(server.WsPort()));
  // Into a pipe or a file stdout is fully buffered, and Run blocks, so without the flush a waiting
  // script would not see the ports until much later.
  std::fflush(stdout);
  server.Run();
  // Has to come before main returns and destroys server, or a signal in that gap would reach a
  // dead object.
  g_server = nullptr;
  std::printf("carrom-server stopped\n");
  return 0;
}
