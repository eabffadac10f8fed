/*
 * Keeps one room-service client alive across scene changes and ties it to the world. The client is
 * serviced at the start of each frame, and its factory and callbacks build and destroy networked
 * entities. Built entities are looked up by view id through stored handles, which EntityOf
 * resolves on each call.
 */
#include "online/online_service.h"

#include "online/online_templates.h"
#include "platform/log.h"
#include "platform/world.h"

namespace carrom {

PerWorld<OnlineService::ConnectFn> OnlineService::Connector;

OnlineService* OnlineService::Get(World& world) {
  if (auto* s = world.FindObjectOfType<OnlineService>(true)) return s;
  Entity* e = world.CreateEntity("OnlineService");
  world.DontDestroyOnLoad(e);
  return e->AddComponent<OnlineService>();
}

void OnlineService::Awake() {
  client_ = std::make_shared<NetClient>();
  // A match says the connection is lost within a few seconds of silence, not ENet's 30.
  client_->SetLostAfter(kLostAfterMs);
  World* w = &world();
  client_->SetFactory([this, w](const NetInstantiation& inst) { return OnlineTemplates::Build(*w, *this, inst); });
  NetCallbacks cb;
  cb.destroyed = [this](const NetInstantiation& inst) {
    auto it = built_.find(inst.view_id);
    if (it == built_.end()) return;
    // The entity may already be gone, for instance destroyed locally, so the handle is checked
    // first; the entry is erased either way.
    if (Entity* e = it->second.Get(); e && !e->destroyed()) world().Destroy(e);
    built_.erase(it);
  };
  callbacks_ = client_->AddCallbacks(std::move(cb));
  NetClient* c = client_.get();
  hook_ = w->AddFrameStartHook([c] { c->Service(); });
}

void OnlineService::OnDestroy() {
  if (hook_) world().RemoveFrameStartHook(hook_);
  hook_ = 0;
  if (client_) {
    // The client is shared and may outlive this component, so the callbacks and factory that
    // capture this are dropped before leaving and disconnecting.
    client_->RemoveCallbacks(callbacks_);
    client_->SetFactory({});
    // The app is closing: its seat goes with it, so the other player need not wait for it.
    if (client_->InRoom()) client_->LeaveRoom(false);
    client_->Disconnect();
  }
}

bool OnlineService::EnsureConnected(const std::string& nickname) {
  // True means only that an attempt is under way or done; a new nickname or simulation settings
  // are ignored until the client is disconnected.
  if (client_->State() != NetState::Disconnected) return true;
  const Settings& s = world().settings;
  NetSimulation sim;
  sim.latency_ms = s.net_sim_latency_ms;
  sim.jitter_ms = s.net_sim_jitter_ms;
  // The setting is a percentage, the simulation takes a fraction: 5 becomes 0.05.
  sim.loss = s.net_sim_loss_percent / 100.0;
  client_->SetNetworkSimulation(sim);
  const uint16_t port = static_cast<uint16_t>(s.room_server_port);
  const bool ok = Connector ? Connector(*client_, s.room_server_host, port, nickname)
                            : client_->Connect(s.room_server_host, port, nickname, kVersion);
  if (!ok) Log::Warning("Room service: cannot start connecting to " + s.room_server_host);
  return ok;
}

Entity* OnlineService::EntityOf(int32_t viewId) const {
  auto it = built_.find(viewId);
  return it == built_.end() ? nullptr : it->second.Get();
}

void OnlineService::Remember(int32_t viewId, Entity* e) {
  // A null entity is ignored; a repeated view id replaces the earlier handle.
  if (e) built_[viewId] = e->handle();
}

}  // namespace carrom
