/*
 * Turns a networked instantiation into a local entity and returns the bound views that carry its
 * traffic. Build picks a builder by template name; the builder instantiates the template, attaches
 * views that share the service's client, connects their stream and remote-call handlers to the
 * components, and records the entity with the service under its first view id. A template that
 * cannot be instantiated gives an empty list.
 */
#include "online/online_templates.h"

#include "game/room_protocol.h"
#include "match/pucks_properties.h"
#include "online/net_sync.h"
#include "online/online_game_manager.h"
#include "online/online_service.h"
#include "platform/log.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {
namespace OnlineTemplates {

namespace {

// Leaves the view unbound: callers fill in its handlers first and call Bind last.
NetworkedView* AddView(Entity* e, const std::shared_ptr<NetClient>& client, int32_t id) {
  auto* v = e->AddComponent<NetworkedView>();
  v->ViewId = id;
  v->client = client;
  return v;
}

std::vector<NetView> BuildStriker(World& world, OnlineService& service, const NetInstantiation& inst) {
  Entity* e = world.Instantiate(room::kPlayerStrikerTemplate, inst.position, inst.rotation.z);
  if (!e) return {};
  auto* ps = e->GetComponent<PlayerStriker>();
  NetworkedView* view = AddView(e, service.sharedClient(), inst.view_id);
  auto* own = e->AddComponent<OwnOnlinePlayer>();
  own->playerStriker = ps;
  auto* lag = e->AddComponent<LagFreePlayerSync>();
  lag->strikerScript = ps;
  lag->phView = view;
  // The order is part of what the devices agree on: with the two swapped on one side, each
  // component would read the other's values.
  view->observed = {[own](NetStream& s) { own->Serialize(s); }, [lag](NetStream& s) { lag->Serialize(s); }};
  view->onCall = [ps](const std::string& method, const NetArray& args, const NetCallInfo&) {
    if (!ps) return;
    if (method == room::kResetStriker) {
      ps->ResetStriker();
    } else if (method == room::kColliderON) {
      ps->ColliderON();
    } else if (method == room::kShoot && args.size() == 2 && args[0].Is<Vec2>() && args[1].Is<float>()) {
      // Count and types are checked before the arguments are unpacked, since they come from
      // another device. A kShoot with one argument ends in the warning below.
      ps->Shoot(*args[0].Get<Vec2>(), *args[1].Get<float>());
    } else {
      Log::Warning("Striker: ignored remote call " + method);
    }
  };
  // A template without a PlayerStriker still gets its view; remote calls to it are dropped by the
  // check in the handler.
  if (ps) ps->phView = view;
  service.Remember(inst.view_id, e);
  return {view->Bind()};
}

std::vector<NetView> BuildPuckSet(World& world, OnlineService& service, const NetInstantiation& inst) {
  Entity* e = world.Instantiate(room::kPuckSetTemplate, inst.position, inst.rotation.z);
  if (!e) return {};
  auto* pp = e->GetComponent<PucksProperties>();
  NetworkedView* view = AddView(e, service.sharedClient(), inst.view_id);
  auto* mgr = e->AddComponent<PucksManagerOnline>();
  mgr->phView = view;
  mgr->parent = &e->transform();
  if (pp) {
    // Empty slots are skipped, so a position in blackPucks or whitePucks can differ from the one
    // in the team's own list.
    for (Piece* p : pp->BlackTeam)
      if (p) mgr->blackPucks.push_back(&p->entity());
    for (Piece* p : pp->WhiteTeam)
      if (p) mgr->whitePucks.push_back(&p->entity());
  }
  view->onCall = [mgr](const std::string& method, const NetArray& args, const NetCallInfo& info) {
    mgr->OnCall(method, args, info);
  };
  std::vector<NetView> views{view->Bind()};
  for (int i = 0; i < e->childCount(); ++i) {
    Entity* child = e->child(i);
    // The set itself uses view_id and its children follow: with view_id 100, child 0 gets 101 and
    // child 3 gets 104. Reordering the template's children therefore changes which piece an id
    // means.
    NetworkedView* pv = AddView(child, service.sharedClient(), inst.view_id + 1 + i);
    auto* sync = child->AddComponent<SyncPiece>();
    sync->piece = child->GetComponent<Piece>();
    pv->observed = {[sync](NetStream& s) { sync->Serialize(s); }};
    views.push_back(pv->Bind());
  }
  service.Remember(inst.view_id, e);
  // Told last, when each piece has its view and the set is recorded. Without a manager the set is
  // still built.
  if (OnlineGameManager* ogm = OnlineGameManager::instance) ogm->OnPuckSetBuilt(mgr);
  return views;
}

}  // namespace

std::vector<NetView> Build(World& world, OnlineService& service, const NetInstantiation& inst) {
  if (inst.template_name == room::kPlayerStrikerTemplate) return BuildStriker(world, service, inst);
  if (inst.template_name == room::kPuckSetTemplate) return BuildPuckSet(world, service, inst);
  Log::Warning("Room service: no networked template " + inst.template_name);
  return {};
}

}  // namespace OnlineTemplates
}  // namespace carrom
