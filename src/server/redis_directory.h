// The fleet's room directory on Redis (hiredis). A thread of its own talks to Redis, so that
// the server's loop never waits on it; answers come back through Drain() on the loop.
//
// Keys: carrom:node:<id> (hash: addr, load, rooms, players, draining; expires), carrom:nodes
// (set of ids), carrom:room:<version>\n<name> (the id of the node holding it; set if absent,
// expires, refreshed while the room lives), carrom:lobby:<id> (hash: version -> encoded list
// of that node's listed rooms; expires).
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/fleet_router.h"
#include "server/reasons.h"
#include "server/server_log.h"

namespace carrom {

struct RedisDirectoryConfig {
  std::string host = "127.0.0.1";
  uint16_t port = 6379;
  std::string node_id;    // unique in the fleet
  std::string advertise;  // host:port clients reach this node at
  std::string ws_advertise;  // ws[s]://host:port[/path] of its WebSocket door; empty = none
  int heartbeat_ms = 1000;
  int ttl_ms = 3000;      // a node or room not refreshed for this long is gone
  int timeout_ms = 250;   // per connection attempt and per command
  int miss_window_ms = 64000;    // failed joins per address are counted over this window
  int create_window_ms = 80000;  // and rooms created per address over this one
  // Requests waiting for the directory's thread; past this, room requests are answered
  // DirectoryUnavailable at once and counts are let go. Heartbeats never wait behind them.
  size_t max_queued = 2048;
};

// Parses redis://HOST:PORT; false when it is not that.
bool ParseRedisUrl(const std::string& url, std::string& host, uint16_t& port);

class RedisDirectory : public RoomDirectory {
 public:
  RedisDirectory(RedisDirectoryConfig cfg, ServerLog& log);
  ~RedisDirectory() override;

  // Loop thread.
  void Drain();
  struct Report {
    uint64_t load = 0, rooms = 0, players = 0;
    bool draining = false;
    std::map<std::string, std::string> lists;  // version -> encoded list
  };
  void Publish(Report report);  // what the next heartbeat tells the fleet
  void Deregister();            // takes this node out of the directory now (blocks, briefly)
  bool Reachable() const { return reachable_.load(); }
  // Requests asked and not answered yet: the loop then polls rather than sleeps.
  bool Busy() const { return outstanding_.load(std::memory_order_relaxed) > 0; }
  // Requests answered unavailable, or counts let go, because the queue was full.
  uint64_t Shed() const { return shed_.load(std::memory_order_relaxed); }

  void Locate(const std::string& key, std::function<void(Where, std::string)> done) override;
  void Claim(const std::string& key, std::function<void(Where, std::string)> done) override;
  void Release(const std::string& key) override;
  const std::string& Id() const override { return cfg_.node_id; }
  const std::vector<Node>& Nodes() const override { return nodes_; }
  const std::map<std::string, std::vector<NetRoomInfo>>& FleetLists() const override { return lists_; }
  uint64_t FleetVersion() const override { return fleet_version_; }
  uint64_t NodesVersion() const override { return nodes_version_; }
  uint64_t FleetMisses(uint32_t address) override { return FleetCount(misses_, address); }
  void CountMiss(uint32_t address) override { Count(misses_, address); }
  void UncountMiss(uint32_t address) override;
  uint64_t FleetCreates(uint32_t address) override { return FleetCount(creates_, address); }
  void CountCreate(uint32_t address) override { Count(creates_, address); }

 private:
  struct Worker;
  // False (and the job not queued) when the queue is full, unless the job must run.
  bool Post(std::function<void(Worker&)> job, bool must = false);
  void Answer(std::function<void()> answer);
  void Loop();

  RedisDirectoryConfig cfg_;
  ServerLog& log_;
  std::unique_ptr<Worker> worker_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void(Worker&)>> jobs_;
  std::vector<std::function<void()>> answers_;
  Report report_;
  bool stop_ = false;
  std::atomic<bool> reachable_{false};
  std::atomic<int> outstanding_{0};
  std::atomic<uint64_t> shed_{0};
  std::thread thread_;
  // Loop-side view of the fleet.
  std::vector<Node> nodes_;
  std::map<std::string, std::vector<NetRoomInfo>> lists_;
  std::map<std::string, std::string> lists_bytes_;
  uint64_t fleet_version_ = 0;
  uint64_t nodes_version_ = 0;
  // One count per source address, kept in Redis under `prefix` for `window_ms` from its first.
  struct Counter {
    std::string prefix;
    int window_ms = 0;
    struct Seen {
      uint64_t count = 0;
      int64_t asked_ms = -1;
    };
    std::unordered_map<uint32_t, Seen> seen;
  };
  uint64_t FleetCount(Counter& counter, uint32_t address);
  void Count(Counter& counter, uint32_t address);
  Counter misses_, creates_;
};

}  // namespace carrom
