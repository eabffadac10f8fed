// The fleet's side of the core: the shared room directory, where new rooms go, and the
// redirects that must not loop.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/net_protocol.h"

namespace carrom {

struct Conn;

// A room directory shared by the nodes of a fleet. Answers come later, on the loop's thread
// (the directory's Drain()).
class RoomDirectory {
 public:
  // Late: held by a node whose heartbeat is late; it may have died, and a player sent there
  // would wait on it for nothing.
  enum class Where { Here, Elsewhere, Nowhere, Unavailable, Late };
  struct Node {
    std::string id, address;  // address: host:port clients reach it at
    uint64_t load = 0;        // connections and rooms
    uint64_t rooms = 0, players = 0;
    bool draining = false;
    std::string ws_address;  // its WebSocket door (ws[s]://host:port[/path]); empty = none
  };
  virtual ~RoomDirectory() = default;
  // Where the room `key` lives: Elsewhere with that node's address, Here, or Nowhere.
  virtual void Locate(const std::string& key, std::function<void(Where, std::string address)> done) = 0;
  // Claims `key` for this node if no node holds it: Here when claimed, else as Locate.
  virtual void Claim(const std::string& key, std::function<void(Where, std::string address)> done) = 0;
  virtual void Release(const std::string& key) = 0;
  virtual const std::string& Id() const = 0;
  // The live nodes as last seen, this one included.
  virtual const std::vector<Node>& Nodes() const = 0;
  // Listed rooms of other nodes, per client version, as last seen; bumps when it changes.
  virtual const std::map<std::string, std::vector<NetRoomInfo>>& FleetLists() const = 0;
  virtual uint64_t FleetVersion() const = 0;
  // Bumps each time Nodes() is read anew from the directory.
  virtual uint64_t NodesVersion() const { return 0; }
  // Failed joins of one source address across the fleet, within the directory's window: the
  // count last seen (a fresh one is asked for when it is old), and one more.
  virtual uint64_t FleetMisses(uint32_t address) = 0;
  virtual void CountMiss(uint32_t address) = 0;
  virtual void UncountMiss(uint32_t) {}  // one counted by mistake
  // Rooms created by one source address across the fleet, the same way. A directory that
  // keeps no such count leaves each node's own budget alone.
  virtual uint64_t FleetCreates(uint32_t) { return 0; }
  virtual void CountCreate(uint32_t) {}
};

// Where a new room goes: an index into `nodes`, or -1 for this node. Loads are compared as
// last reported by every node, this one too, so that a burst reaching all nodes at once is
// not sent to whichever node reported before it; `placed` is the load this node has sent to
// each node since those reports, so that one node does not herd its rooms onto another
// either. A draining node places every room elsewhere, while any node takes them.
int PlaceRoom(const std::vector<RoomDirectory::Node>& nodes, const std::string& self, uint64_t own_load,
              const std::map<std::string, uint64_t>& placed, bool draining);

// What this node remembers of the fleet: the load it sent to each node since their last
// reports, and where it sent whom.
class FleetRouter {
 public:
  void SetDirectory(RoomDirectory* d) { directory_ = d; }
  RoomDirectory* Directory() const { return directory_; }
  void SetDraining(bool on) { draining_ = on; }
  bool Draining() const { return draining_; }
  // Address of a less loaded node for a new room of `c`; empty: here.
  std::string PlaceNew(const Conn& c, uint64_t own_load);
  // Records that `c` is sent to `address` for `room`; false when `c` came here by a redirect
  // and was sent there for that room from here before: that node's advertised address leads
  // back here.
  bool Route(const Conn& c, const std::string& room, const std::string& address, int64_t now);
  // `address` named by the directory's node id, for the operator's log.
  std::string NodeAt(const std::string& address) const;
  void Sweep(int64_t now);

 private:
  RoomDirectory* directory_ = nullptr;
  bool draining_ = false;
  std::map<std::string, uint64_t> placed_;  // load sent to each node since its last report
  uint64_t placed_version_ = 0;
  std::unordered_map<std::string, int64_t> redirects_;  // source address, room, node address: when
};

}  // namespace carrom
