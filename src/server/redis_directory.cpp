/*
 * Keeps this node, its rooms and its lobby lists alive in Redis and brings back what the other
 * nodes wrote there. Calls from the server's loop queue jobs; one worker thread runs them over a
 * single connection, with a heartbeat between them when due. Results return as closures that
 * Drain() runs on the loop, so the fleet view and the per-address counts are touched by the loop
 * alone and need no lock. The mutex guards just the job queue, the answers, the report and the
 * stop flag. Deregister() has to come before destruction, which abandons queued jobs.
 */
#include "server/redis_directory.h"

#include <hiredis/hiredis.h>

#include <chrono>
#include <cstdlib>

namespace carrom {

namespace {

// Redis runs a script as one step, so no other node can slip in between the GET and the write. An
// entry that lapsed is put back, for example after an outage longer than its time to live; 0 comes
// back only when another node holds the key.
const char* const kRefresh =
    "local v = redis.call('GET', KEYS[1]) "
    "if v == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) end "
    "if not v then redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 1 end "
    "return 0";
// Deletes only while the value is still the expected holder. A plain DEL could remove the entry of
// a node that claimed the room after the old one expired.
const char* const kRelease =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end return 0";

std::string RoomKey(const std::string& key) { return "carrom:room:" + key; }
std::string NodeKey(const std::string& id) { return "carrom:node:" + id; }
std::string LobbyKey(const std::string& id) { return "carrom:lobby:" + id; }

// Owns one hiredis reply and frees it once, hence no copying. A null pointer means the command got
// no reply at all, which differs from an error reply.
struct Reply {
  redisReply* r = nullptr;
  explicit Reply(void* p) : r(static_cast<redisReply*>(p)) {}
  ~Reply() {
    if (r) freeReplyObject(r);
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  // True for a nil reply too, so callers that care about a missing key test Nil() as well.
  bool Ok() const { return r && r->type != REDIS_REPLY_ERROR; }
  bool Nil() const { return r && r->type == REDIS_REPLY_NIL; }
  std::string Str() const { return r && r->type == REDIS_REPLY_STRING ? std::string(r->str, r->len) : std::string(); }
};

}  // namespace

bool ParseRedisUrl(const std::string& url, std::string& host, uint16_t& port) {
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0) return false;
  std::string rest = url.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  char* end = nullptr;
  long p = std::strtol(rest.c_str() + colon + 1, &end, 10);
  if (!end || *end || p < 1 || p > 65535) return false;
  host = rest.substr(0, colon);
  port = uint16_t(p);
  return true;
}

// Worker-thread state: the connection and the rooms this node holds.
struct RedisDirectory::Worker {
  RedisDirectoryConfig cfg;
  redisContext* ctx = nullptr;
  // Room keys without the Redis prefix, from a successful Claim until Release. They outlive a lost
  // connection, so that the next heartbeat that gets through can restore their entries.
  std::set<std::string> owned;
  int64_t next_attempt_ms = 0;
  bool retired = false;  // deregistered: no heartbeat may put the node back

  static int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Lost() {
    if (ctx) redisFree(ctx);
    ctx = nullptr;
  }
  bool Connect() {
    if (ctx) return true;
    if (NowMs() < next_attempt_ms) return false;
    // At most one attempt per 500 ms, counted from the start of the last one. Otherwise each
    // queued job would wait out the connection time-out while Redis is down; now those in between
    // fail at once.
    next_attempt_ms = NowMs() + 500;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval tv{cfg.timeout_ms / 1000, (cfg.timeout_ms % 1000) * 1000};
    ctx = redisConnectWithTimeout(cfg.host.c_str(), cfg.port, tv);
    // hiredis may return a context that carries an error; it still has to be freed, which Lost()
    // does.
    if (!ctx || ctx->err) {
      Lost();
      return false;
    }
    redisSetTimeout(ctx, tv);
    return true;
  }
  // One command; a failed transport drops the connection.
  template <class... A>
  std::unique_ptr<Reply> Run(const char* format, A... args) {
    if (!Connect()) return nullptr;
    auto r = std::make_unique<Reply>(redisCommand(ctx, format, args...));
    // After a null reply hiredis does not allow the context to be used again. An error reply from
    // Redis, by contrast, is returned to the caller and the connection stays.
    if (!r->r) {
      Lost();
      return nullptr;
    }
    return r;
  }
  // A node's addresses as one: its ENet address, then after a newline its WebSocket door's
  // when it has one. False when the directory did not answer; empty when the node is gone.
  bool NodeAddress(const std::string& id, std::string& address) {
    // HMGET answers with two elements even for a missing key, both nil, which is how an expired
    // node ends up with an empty address. The temporary strings live until Run returns, so the
    // pointers stay valid.
    auto a = Run("HMGET %b addr ws", NodeKey(id).data(), NodeKey(id).size());
    if (!a || !a->Ok() || a->r->type != REDIS_REPLY_ARRAY || a->r->elements != 2) return false;
    auto str = [&](size_t i) {
      const redisReply* e = a->r->element[i];
      return e->type == REDIS_REPLY_STRING ? std::string(e->str, e->len) : std::string();
    };
    address = str(0);
    if (!address.empty() && !str(1).empty()) address += "\n" + str(1);
    return true;
  }
  // Where a room lives, from its holder's id.
  RoomDirectory::Where Locate(const std::string& key, std::string& address) {
    // Takes up to three commands: the room's holder, the holder's addresses, then its remaining
    // time to live. A failure in the first two makes the answer Unavailable, not Nowhere.
    auto r = Run("GET %b", RoomKey(key).data(), RoomKey(key).size());
    if (!r || !r->Ok()) return RoomDirectory::Where::Unavailable;
    if (r->Nil()) return RoomDirectory::Where::Nowhere;
    std::string holder = r->Str();
    if (holder == cfg.node_id) return RoomDirectory::Where::Here;
    if (!NodeAddress(holder, address)) return RoomDirectory::Where::Unavailable;
    if (address.empty()) return RoomDirectory::Where::Nowhere;  // its node is gone; so is the room
    return Late(holder) ? RoomDirectory::Where::Late : RoomDirectory::Where::Elsewhere;
  }
  // Whether a node missed two heartbeats: its entry's time to live tells when it last beat.
  bool Late(const std::string& id) {
    auto t = Run("PTTL %b", NodeKey(id).data(), NodeKey(id).size());
    // With a time to live of 3000 and a heartbeat of 1000, less than 1000 ms left means the last
    // beat was over 2000 ms ago. PTTL is negative for a missing key or one without expiry, and
    // neither counts as late.
    return t && t->r->type == REDIS_REPLY_INTEGER && t->r->integer >= 0 &&
           t->r->integer < cfg.ttl_ms - 2 * cfg.heartbeat_ms;
  }
  // SET with NX lets one node win the name. The second attempt is for an entry that vanished or
  // was cleared after the first; if that fails to settle it too, the result is Nowhere.
  RoomDirectory::Where Claim(const std::string& key, std::string& address) {
    std::string k = RoomKey(key);
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = Run("SET %b %b NX PX %d", k.data(), k.size(), cfg.node_id.data(), cfg.node_id.size(), cfg.ttl_ms);
      if (!r || !r->Ok()) return RoomDirectory::Where::Unavailable;
      if (!r->Nil()) {
        // From here the heartbeat renews the entry; without this it would lapse after ttl_ms while
        // the room is still open.
        owned.insert(key);
        return RoomDirectory::Where::Here;
      }
      // Held: by a live node, or by one that died and whose entry has not expired yet.
      auto holder = Run("GET %b", k.data(), k.size());
      if (!holder || !holder->Ok()) return RoomDirectory::Where::Unavailable;
      std::string id = holder->Str();
      // An empty id means the entry expired between the SET and the GET, so the name may be free
      // now.
      if (id.empty() || id == cfg.node_id) continue;
      if (!NodeAddress(id, address)) return RoomDirectory::Where::Unavailable;
      if (!address.empty()) return Late(id) ? RoomDirectory::Where::Late : RoomDirectory::Where::Elsewhere;
      // Names the dead holder as the expected value, so a third node that took the room in the
      // meantime keeps it.
      Run("EVAL %s 1 %b %b", kRelease, k.data(), k.size(), id.data(), id.size());
    }
    return RoomDirectory::Where::Nowhere;
  }
  // Refreshes every room this node holds in one round trip; the keys found held by another
  // node go to `taken`.
  bool RefreshOwned(int ttl_ms, std::vector<std::string>& taken) {
    if (owned.empty()) return true;
    // Needed here because the commands below go straight to the context and not through Run.
    if (!Connect()) return false;
    std::string ttl = std::to_string(ttl_ms);
    for (const std::string& key : owned) {
      std::string k = RoomKey(key);
      // Only buffers the command; the first redisGetReply sends them all.
      redisAppendCommand(ctx, "EVAL %s 1 %b %b %b", kRefresh, k.data(), k.size(), cfg.node_id.data(),
                         cfg.node_id.size(), ttl.data(), ttl.size());
    }
    // Replies come in the order of the commands, and `owned` has not changed since, so walking it
    // again pairs each reply with its key.
    for (const std::string& key : owned) {
      void* p = nullptr;
      if (redisGetReply(ctx, &p) != REDIS_OK || !p) {
        // The connection has to go: replies still under way would be taken for answers to later
        // commands.
        Lost();
        return false;
      }
      Reply r(p);
      if (r.r->type == REDIS_REPLY_INTEGER && r.r->integer == 0) taken.push_back(key);
    }
    return true;
  }
  void Release(const std::string& key) {
    // Forgotten first, even if Redis cannot be reached: no longer refreshed, the entry then
    // expires by itself.
    owned.erase(key);
    std::string k = RoomKey(key);
    Run("EVAL %s 1 %b %b", kRelease, k.data(), k.size(), cfg.node_id.data(), cfg.node_id.size());
  }
};

RedisDirectory::RedisDirectory(RedisDirectoryConfig cfg, ServerLog& log)
    : cfg_(std::move(cfg)), log_(log), worker_(std::make_unique<Worker>()) {
  worker_->cfg = cfg_;
  // Gives the loop a list containing this node before the first heartbeat has answered.
  nodes_.push_back(Node{cfg_.node_id, cfg_.advertise, 0, 0, 0, false, cfg_.ws_advertise});
  misses_.prefix = "carrom:misses:";
  misses_.window_ms = cfg_.miss_window_ms;
  creates_.prefix = "carrom:creates:";
  creates_.window_ms = cfg_.create_window_ms;
  // Started last, since Loop() at once uses the configuration and the worker set up above.
  thread_ = std::thread([this] { Loop(); });
}

RedisDirectory::~RedisDirectory() {
  {
    std::lock_guard<std::mutex> l(mu_);
    // Set under the mutex so that the worker cannot miss it between testing its wait condition and
    // going to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // Safe only after the join, as until then the worker thread may be using the connection.
  worker_->Lost();
}

bool RedisDirectory::Post(std::function<void(Worker&)> job, bool must) {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!must && jobs_.size() >= cfg_.max_queued) {
      shed_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

// Called from the worker, and from the loop itself when a request could not be queued.
void RedisDirectory::Answer(std::function<void()> answer) {
  std::lock_guard<std::mutex> l(mu_);
  answers_.push_back(std::move(answer));
}

void RedisDirectory::Drain() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> l(mu_);
    // Answers run outside the lock because they may ask for something new, and Post or Answer
    // would then lock the same mutex again. What they add waits for the next Drain().
    ready.swap(answers_);
  }
  for (auto& a : ready) a();
}

void RedisDirectory::Publish(Report report) {
  std::lock_guard<std::mutex> l(mu_);
  report_ = std::move(report);
}

void RedisDirectory::Locate(const std::string& key, std::function<void(Where, std::string)> done) {
  outstanding_++;
  bool queued = Post([this, key, done](Worker& w) {
    std::string address;
    Where where = w.Locate(key, address);
    reachable_ = where != Where::Unavailable;
    Answer([this, done, where, address] {
      outstanding_--;
      done(where, address);
    });
  });
  // A full queue still answers through Drain(), so `done` is not called from inside this function
  // and the outstanding count is balanced either way.
  if (!queued) Answer([this, done] {
    outstanding_--;
    done(Where::Unavailable, {});
  });
}

// Takes the same path as Locate: one job, one answer, and Unavailable when the queue is full.
void RedisDirectory::Claim(const std::string& key, std::function<void(Where, std::string)> done) {
  outstanding_++;
  bool queued = Post([this, key, done](Worker& w) {
    std::string address;
    Where where = w.Claim(key, address);
    reachable_ = where != Where::Unavailable;
    Answer([this, done, where, address] {
      outstanding_--;
      done(where, address);
    });
  });
  if (!queued) Answer([this, done] {
    outstanding_--;
    done(Where::Unavailable, {});
  });
}

void RedisDirectory::Release(const std::string& key) {
  Post([key](Worker& w) { w.Release(key); }, true);  // else the worker would refresh it for ever
}

// Returns the count known now, without waiting, and asks Redis for a newer one at most every 500
// ms per address. The first call for an address therefore gives 0 unless something was counted
// here already.
uint64_t RedisDirectory::FleetCount(Counter& counter, uint32_t address) {
  if (counter.seen.size() > 65536) counter.seen.clear();  // bounded; the counts come back from Redis
  Counter::Seen& m = counter.seen[address];
  int64_t now = Worker::NowMs();
  if (m.asked_ms < 0 || now - m.asked_ms >= 500) {
    // Set before posting, so a job turned away by a full queue is not retried on each call.
    m.asked_ms = now;
    Post([this, &counter, address](Worker& w) {
      std::string k = counter.prefix + std::to_string(address);
      auto r = w.Run("GET %b", k.data(), k.size());
      if (!r || !r->Ok()) return;
      uint64_t n = r->Nil() ? 0 : std::strtoull(r->Str().c_str(), nullptr, 10);
      // Looks the address up again instead of keeping a reference, because the map may have been
      // cleared meanwhile.
      Answer([&counter, address, n] { counter.seen[address].count = n; });
    });
  }
  return m.count;
}

void RedisDirectory::Count(Counter& counter, uint32_t address) {
  // Counted locally at once, so this node's own checks see it before Redis answers.
  counter.seen[address].count++;
  Post([this, &counter, address](Worker& w) {
    std::string k = counter.prefix + std::to_string(address);
    auto r = w.Run("INCR %b", k.data(), k.size());
    if (!r || !r->Ok() || r->r->type != REDIS_REPLY_INTEGER) return;
    // A result of 1 means INCR just created the key. Setting the expiry only then starts the
    // window at the first count, and later ones do not extend it.
    if (r->r->integer == 1) w.Run("PEXPIRE %b %d", k.data(), k.size(), counter.window_ms);
    uint64_t n = uint64_t(r->r->integer);
    // An older answer must not undo newer local counts: after two quick calls the local count is
    // 2, and the first reply, 1, leaves it at 2.
    Answer([&counter, address, n] { counter.seen[address].count = std::max(counter.seen[address].count, n); });
  });
}

void RedisDirectory::UncountMiss(uint32_t address) {
  Counter::Seen& m = misses_.seen[address];
  if (m.count) m.count--;
  Post([this, address](Worker& w) {
    std::string k = misses_.prefix + std::to_string(address);
    // DECR on an expired key would create one at -1 with no expiry, so the script decrements only
    // a positive count. The window's remaining time is unchanged.
    w.Run("EVAL %s 1 %b", "if (tonumber(redis.call('GET', KEYS[1]) or 0)) > 0 then return redis.call('DECR', KEYS[1]) end return 0",
          k.data(), k.size());
  });
}

void RedisDirectory::Deregister() {
  // Shared with the job: after a time-out here it may still run, and must find them alive.
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto state = std::make_shared<Done>();
  Post([this, state](Worker& w) {
    // A copy, because Release erases from the set being walked.
    std::vector<std::string> owned(w.owned.begin(), w.owned.end());
    for (const std::string& key : owned) w.Release(key);
    std::string node = NodeKey(cfg_.node_id), lobby = LobbyKey(cfg_.node_id);
    w.Run("DEL %b %b", node.data(), node.size(), lobby.data(), lobby.size());
    w.Run("SREM carrom:nodes %b", cfg_.node_id.data(), cfg_.node_id.size());
    w.retired = true;
    std::lock_guard<std::mutex> l(state->m);
    state->done = true;
    state->cv.notify_all();
  }, true);
  std::unique_lock<std::mutex> l(state->m);
  // Jobs queued earlier run first, so the wait is bounded at two seconds and shutdown goes on even
  // if Redis is slow.
  state->cv.wait_for(l, std::chrono::seconds(2), [&] { return state->done; });
}

void RedisDirectory::Loop() {
  Worker& w = *worker_;
  // Due immediately, so the node registers as soon as the thread starts.
  auto next_beat = std::chrono::steady_clock::now();
  bool was_reachable = false;
  while (true) {
    std::function<void(Worker&)> job;
    Report report;
    bool beat = false;
    {
      std::unique_lock<std::mutex> l(mu_);
      wake_.wait_until(l, next_beat, [&] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      // The heartbeat first: behind a queue of requests this node's and its rooms' entries
      // would expire, and another node could take their names.
      if (std::chrono::steady_clock::now() >= next_beat) {
        beat = true;
        report = report_;
        next_beat = std::chrono::steady_clock::now() + std::chrono::milliseconds(cfg_.heartbeat_ms);
      } else if (!jobs_.empty()) {
        // One job per pass, run without the lock: the loop can go on posting, and the heartbeat is
        // checked again before the next job.
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
    }
    if (job) {
      job(w);
      continue;
    }
    if (!beat || w.retired) continue;
    // The heartbeat: this node and its rooms, then what the rest of the fleet looks like.
    std::string node = NodeKey(cfg_.node_id), lobby = LobbyKey(cfg_.node_id);
    auto ok = w.Run("HSET %b addr %b ws %b load %llu rooms %llu players %llu draining %d", node.data(), node.size(),
                    cfg_.advertise.data(), cfg_.advertise.size(), cfg_.ws_advertise.data(), cfg_.ws_advertise.size(),
                    (unsigned long long)report.load,
                    (unsigned long long)report.rooms, (unsigned long long)report.players, report.draining ? 1 : 0);
    bool reachable = ok && ok->Ok();
    reachable_ = reachable;
    // Logged only on a change. As the flag starts false, the first success is logged but a failure
    // at start is not.
    if (reachable != was_reachable)
      log_.Write(reachable ? LogLevel::Info : LogLevel::Warning,
                 reachable ? "room directory reachable" : "room directory unreachable; running rooms go on");
    was_reachable = reachable;
    if (!reachable) continue;
    w.Run("PEXPIRE %b %d", node.data(), node.size(), cfg_.ttl_ms);
    // Repeated each beat, since another node drops this id from the set if it finds the node's
    // entry expired.
    w.Run("SADD carrom:nodes %b", cfg_.node_id.data(), cfg_.node_id.size());
    // Cleared first, so that versions with no list in this report disappear.
    w.Run("DEL %b", lobby.data(), lobby.size());
    for (const auto& [version, bytes] : report.lists)
      w.Run("HSET %b %b %b", lobby.data(), lobby.size(), version.data(), version.size(), bytes.data(), bytes.size());
    w.Run("PEXPIRE %b %d", lobby.data(), lobby.size(), cfg_.ttl_ms);
    std::vector<std::string> taken;
    // From here on a `continue` of the outer loop leaves the loop's previous view of the fleet in
    // place until a later beat completes.
    if (!w.RefreshOwned(cfg_.ttl_ms, taken)) continue;
    for (const std::string& key : taken)
      log_.Write(LogLevel::Warning, "room " + key.substr(key.find('\n') + 1) + " is held by another node too");
    std::vector<Node> nodes;
    std::map<std::string, std::vector<NetRoomInfo>> lists;
    std::map<std::string, std::string> lists_bytes;
    auto members = w.Run("SMEMBERS carrom:nodes");
    if (!members || !members->Ok() || members->r->type != REDIS_REPLY_ARRAY) continue;
    for (size_t i = 0; i < members->r->elements; ++i) {
      std::string id(members->r->element[i]->str, members->r->element[i]->len);
      auto h = w.Run("HGETALL %b", NodeKey(id).data(), NodeKey(id).size());
      if (!h || !h->Ok()) continue;
      // HGETALL gives an empty array for a missing key: the node's entry expired, so its id is
      // dropped from the set.
      if (h->r->elements == 0) {
        w.Run("SREM carrom:nodes %b", id.data(), id.size());
        continue;
      }
      Node n;
      n.id = id;
      for (size_t k = 0; k + 1 < h->r->elements; k += 2) {
        std::string f(h->r->element[k]->str, h->r->element[k]->len);
        std::string v(h->r->element[k + 1]->str, h->r->element[k + 1]->len);
        if (f == "addr") n.address = v;
        else if (f == "ws") n.ws_address = v;
        else if (f == "load") n.load = std::strtoull(v.c_str(), nullptr, 10);
        else if (f == "rooms") n.rooms = std::strtoull(v.c_str(), nullptr, 10);
        else if (f == "players") n.players = std::strtoull(v.c_str(), nullptr, 10);
        else if (f == "draining") n.draining = v == "1";
      }
      nodes.push_back(n);
      // The lists gathered here are the other nodes' only; this node's rooms are already known to
      // its loop.
      if (id == cfg_.node_id) continue;
      auto l = w.Run("HGETALL %b", LobbyKey(id).data(), LobbyKey(id).size());
      if (!l || !l->Ok()) continue;
      for (size_t k = 0; k + 1 < l->r->elements; k += 2) {
        std::string version(l->r->element[k]->str, l->r->element[k]->len);
        std::string bytes(l->r->element[k + 1]->str, l->r->element[k + 1]->len);
        NetMessage m;
        std::string error;
        // A list that does not decode, or is another kind of message, is skipped without losing
        // the node's other versions.
        if (!DecodeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m, error,
                           kNetMaxServerMessageBytes) ||
            m.type != NetMsg::RoomList)
          continue;
        auto& into = lists[version];
        into.insert(into.end(), m.rooms.begin(), m.rooms.end());
        // The node id keeps two nodes with the same version apart. The raw bytes are kept because
        // comparing them shows whether a list changed.
        lists_bytes[version + '\n' + id] = bytes;
      }
    }
    Answer([this, nodes, lists, lists_bytes] {
      nodes_ = nodes;
      // Goes up with each completed heartbeat, while fleet_version_ below moves only when some
      // list's bytes differ, so unchanged lists need not be rebuilt.
      nodes_version_++;
      if (std::none_of(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.id == cfg_.node_id; }))
        nodes_.push_back(Node{cfg_.node_id, cfg_.advertise, 0, 0, 0, false, cfg_.ws_advertise});
      if (lists_bytes != lists_bytes_) {
        lists_bytes_ = lists_bytes;
        lists_ = lists;
        fleet_version_++;
      }
    });
  }
}

}  // namespace carrom
