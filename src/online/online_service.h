// The connection to the room service: one client for the whole run, serviced at the start of
// every frame, surviving the level reloads that end each match.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/room_protocol.h"
#include "platform/entity.h"
#include "platform/net/net_client.h"
#include "platform/per_world.h"

namespace carrom {

class OnlineService : public Component {
 public:
  static constexpr const char* kVersion = room::kGameVersion;
  static constexpr uint32_t kLostAfterMs = 1500;  // pings go every 0.5 s: a dead node shows within 2 s

  // The run's service, made on first use on an entity that survives level loads.
  static OnlineService* Get(World& world);
  // How a connection is opened. The desktop game installs one that hosts the room service in
  // its own process when nothing answers on a loopback address; by default a plain connect.
  using ConnectFn = std::function<bool(NetClient&, const std::string& host, uint16_t port, const std::string& nickname)>;
  static PerWorld<ConnectFn> Connector;

  NetClient& client() { return *client_; }
  // Shared by whoever keeps talking to it: at the world's teardown this service may go first.
  std::shared_ptr<NetClient> sharedClient() const { return client_; }
  // Starts connecting to the configured service unless connected or connecting already.
  // False when no attempt could start.
  bool EnsureConnected(const std::string& nickname);

  // The entity built for a networked instantiation, by its first view id.
  Entity* EntityOf(int32_t viewId) const;
  void Remember(int32_t viewId, Entity* e);

  void Awake() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<NetClient> client_;
  std::map<int32_t, EntityHandle> built_;
  int hook_ = 0;
  int callbacks_ = 0;
};

}  // namespace carrom
