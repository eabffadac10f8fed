// What GET /metrics answers: Prometheus text of the server's gauges and counters.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "server/transport.h"

namespace carrom {

namespace {

// Reads the second number of statm, which Linux gives in pages, and multiplies it by the page
// size: 2500 pages of 4096 bytes make 10240000. A file that cannot be opened or parsed gives 0, so
// the scrape still succeeds.
uint64_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

// Counts held in the Stats() snapshot agree with one another only as far as that call makes them;
// those read from impl_ further down are loaded later and may be slightly newer.
std::string RoomServer::MetricsText() const {
  RoomServerStats s = Stats();
  const ServerCore& core = impl_->core;
  std::string o;
  // Kept apart from `line` because a metric with labels needs its HELP and TYPE once, followed by
  // several samples.
  auto head = [&](const char* name, const char* type, const char* help) {
    o += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  auto line = [&](const char* name, const char* type, const char* help, uint64_t v) {
    head(name, type, help);
    o += std::string(name) + " " + std::to_string(v) + "\n";
  };
  line("carrom_rooms", "gauge", "Rooms open on the server.", s.rooms);
  line("carrom_players", "gauge", "Active players in rooms.", s.players);
  line("carrom_connections", "gauge", "Connected clients.", s.connections);
  head("carrom_connections_by_transport", "gauge", "Connected clients by the door they came in by.");
  // The two counts come from different places and may disagree for a moment. With 5 connections
  // and 6 WebSocket clients, the subtraction below would wrap to a huge unsigned number; capped at
  // 5, it gives 0 for ENet.
  uint64_t ws = std::min<uint64_t>(impl_->ws.Connections(), s.connections);
  o += "carrom_connections_by_transport{transport=\"enet\"} " + std::to_string(s.connections - ws) + "\n";
  o += "carrom_connections_by_transport{transport=\"websocket\"} " + std::to_string(ws) + "\n";
  head("carrom_connections_by_state", "gauge", "Connection slots by state.");
  uint64_t idle = core.gauges.idle;
  for (auto [state, v] : {std::pair<const char*, uint64_t>{"half_open", s.half_open}, {"waiting_hello", s.waiting_hello},
                          {"in_lobby", s.in_lobby}, {"in_room", s.in_room}, {"idle", idle}})
    o += std::string("carrom_connections_by_state{state=\"") + state + "\"} " + std::to_string(v) + "\n";
  line("carrom_messages_in_total", "counter", "Messages received from clients.", s.messages_in);
  line("carrom_messages_out_total", "counter", "Messages sent to clients.", s.messages_out);
  line("carrom_bytes_in_total", "counter", "Message bytes received from clients.", s.bytes_in);
  line("carrom_bytes_out_total", "counter", "Message bytes sent to clients.", s.bytes_out);
  line("carrom_lobby_lists_built_total", "counter", "Room lists encoded for the lobby.", s.lobby_lists_built);
  line("carrom_lobby_lists_sent_total", "counter", "Room lists sent to lobby clients.", s.lobby_lists_sent);
  head("carrom_refused_total", "counter", "Requests refused, or their connection dropped, by reason.");
  // The enum value is the index into both the names and the counters, so kRefusalReasons must keep
  // the order of Refusal or the samples get the wrong label.
  for (int i = 0; i < kRefusalCount; ++i)
    o += std::string("carrom_refused_total{reason=\"") + kRefusalReasons[i] + "\"} " +
         std::to_string(core.refused[i].load()) + "\n";
  head("carrom_dropped_total", "counter", "Connection requests, connections, messages and log lines let go, by reason.");
  // Lines the log could not write are counted by the log itself, so that one reason is read from
  // there and not from the core's array.
  for (int i = 0; i < kDropCount; ++i)
    o += std::string("carrom_dropped_total{reason=\"") + kDropReasons[i] + "\"} " +
         std::to_string(i == kDropLogLine ? impl_->log.Dropped() : core.dropped[i].load()) + "\n";
  line("carrom_loop_passes_cut_by_connects_total", "counter",
       "Passes of the loop that stopped reading once they had handled their share of connects.",
       impl_->passes_cut.load());
  line("carrom_log_lines_suppressed_total", "counter", "Rate-limited log lines not written.", impl_->log.Suppressed());
  // A server with no directory configured leaves these metrics out, rather than reporting a
  // directory that is down.
  if (!impl_->cfg.fleet.directory.empty()) {
    line("carrom_directory_reachable", "gauge", "1 while the fleet's room directory answers.", s.directory_reachable);
    // A negative value yields no sample at all, so 0 is reported only once the flag has been set
    // to it.
    if (impl_->advertise_reaches >= 0)
      line("carrom_advertise_reaches_node", "gauge", "1 when a datagram sent to the advertised address arrived here.",
           uint64_t(impl_->advertise_reaches.load()));
    line("carrom_directory_shed_total", "counter",
         "Directory requests answered unavailable, or counts let go, because its queue was full.",
         impl_->directory ? impl_->directory->Shed() : 0);
  }
  // glibc counts large blocks it maps directly in hblkhd and not in uordblks, so the heap in use
  // is the sum of both.
  struct mallinfo2 mi = mallinfo2();
  line("carrom_memory_heap_bytes", "gauge", "Heap in use by the process.", uint64_t(mi.uordblks + mi.hblkhd));
  line("carrom_memory_resident_bytes", "gauge", "Resident memory of the process.", ResidentBytes());
  return o;
}

}  // namespace carrom
