/*
 * Builds a JSON snapshot of the online side of a world and registers it under the key "Online", to
 * be built afresh whenever the state is collected. It works from the outside in: the service's
 * client first, then the lobby, then the running match with its rules, pieces and turn records.
 * Without a service or without a match manager it returns early, so a reader must expect the later
 * keys to be missing, not null.
 */
#include "online/online_state_json.h"

#include "game/room_protocol.h"
#include "match/pucks_properties.h"
#include "match/spawn_manager.h"
#include "online/lobby_manager.h"
#include "online/net_sync.h"
#include "online/online_game_manager.h"
#include "online/online_service.h"
#include "platform/automation.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {

const char* StateName(NetState s) {
  switch (s) {
    case NetState::Disconnected: return "Disconnected";
    case NetState::Connecting: return "Connecting";
    case NetState::ConnectedToMaster: return "ConnectedToMaster";
    case NetState::Joining: return "Joining";
    case NetState::InRoom: return "InRoom";
    case NetState::Leaving: return "Leaving";
  }
  // Reached by a value outside the enumerators above. Leaving out a default label lets the
  // compiler warn when a new state has no name here.
  return "?";
}

nlohmann::json Xy(Vec3 p) { return nlohmann::json::array({p.x, p.y}); }

nlohmann::json OnlineJson(World& world) {
  nlohmann::json out = nlohmann::json::object();
  // Looked up instead of taken from OnlineService::Get, which would make the service on first use;
  // asking for the state must not do that.
  auto* service = world.FindObjectOfType<OnlineService>(true);
  if (!service) {
    out["Connection"] = "Disconnected";
    return out;
  }
  NetClient& c = service->client();
  out["Connection"] = StateName(c.State());
  const NetRoom* room = c.Room();
  out["Room"] = room ? nlohmann::json(room->name) : nlohmann::json(nullptr);
  // Stays null both outside a room and in a room without the level property; -1 is the fallback
  // for a property that is there but gives no integer.
  out["Level"] = nullptr;
  if (room)
    if (auto it = room->options.properties.find(room::kLevel); it != room->options.properties.end())
      out["Level"] = it->second.Or<int32_t>(-1);
  out["Actor"] = c.LocalActor();
  out["Master"] = c.IsMasterClient();
  nlohmann::json players = nlohmann::json::array();
  for (const NetPlayer* p : c.Players()) {
    // A player who has not set the property yet counts as not ready.
    auto r = p->properties.find(room::kIsReady);
    players.push_back({{"actor", p->actor}, {"name", p->nickname}, {"ready", r != p->properties.end() && r->second.Or(false)}});
  }
  out["Players"] = players;
  out["BytesSent"] = c.BytesSent();
  out["BytesReceived"] = c.BytesReceived();
  if (auto* lm = world.FindObjectOfType<LobbyManager>(true)) {
    out["LobbyMessage"] = lm->message();
    // A missing button reads as false, the same as a hidden one.
    out["StartButton"] = lm->StartGameButton && lm->StartGameButton->activeInHierarchy();
  }
  OnlineGameManager* ogm = OnlineGameManager::instance;
  if (!ogm) return out;
  out["MyPosition"] = ogm->MyPosition();
  out["MyRank"] = ogm->MyRank();
  out["OnlineId"] = ogm->OnlineId();
  out["TurnIndex"] = ogm->TurnIndex();
  out["Started"] = ogm->started();
  out["LinkLost"] = ogm->connectionLost();
  out["LinkLosses"] = ogm->linkLosses();
  out["OtherAway"] = ogm->otherAway();
  out["RuleDifferences"] = ogm->ruleDifferences();
  const int t = ogm->TurnIndex();
  // The index is checked before it reaches the array of seats: a turn of -1 or 2 gives no holder,
  // and ShotRunning is then false.
  PlayerStriker* holder = t >= 0 && t < 2 ? ogm->AllPlayerStriker[t] : nullptr;
  out["ShotRunning"] = holder && holder->ShotTaken;
  SpawnManager* sm = SpawnManager::instance;
  if (sm) {
    out["TurnMine"] = sm->TurnMine;
    out["TurnActive"] = sm->TurnActive;
    out["Rules"] = sm->Rules.Describe();
    // Pieces off the board by the rules' numbers, as the rules have them and as the board shows.
    nlohmann::json rulesOff = nlohmann::json::array(), boardOff = nlohmann::json::array();
    // Both lists use the same piece number, so they can be compared directly. If the rules have
    // taken off piece 5 while its entity is still active, 5 is in RulesOff and not in BoardOff. A
    // number with no piece on the board is left out of BoardOff.
    for (int n = 0; n < rules::kPieces; ++n) {
      if (!sm->Rules.OnBoard(n)) rulesOff.push_back(n);
      if (const Piece* p = sm->PieceAt(n); p && !p->entity().activeInHierarchy()) boardOff.push_back(n);
    }
    out["RulesOff"] = rulesOff;
    out["BoardOff"] = boardOff;
    out["Counts"] = {sm->BlackTeamCount, sm->WhiteTeamCount};
    out["RulesCounts"] = {sm->Rules.score(0), sm->Rules.score(1)};
  }
  nlohmann::json pieces = nlohmann::json::array();
  if (ogm->pucksManagerScript && ogm->pucksManagerScript->parent) {
    Transform* parent = ogm->pucksManagerScript->parent;
    // Child order is also the order in which BuildPuckSet hands out the view ids of the pieces.
    for (int i = 0; i < parent->childCount(); ++i) {
      Entity& e = parent->GetChild(i)->entity();
      pieces.push_back({{"name", e.name()}, {"at", Xy(e.transform().position())}, {"active", e.activeInHierarchy()}});
    }
  }
  out["Pieces"] = pieces;
  nlohmann::json turns = nlohmann::json::array();
  for (const OnlineTurnRecord& r : ogm->turnRecords()) {
    nlohmann::json pos = nlohmann::json::array(), act = nlohmann::json::array();
    for (const Vec3& p : r.positions) pos.push_back(Xy(p));
    for (bool a : r.active) act.push_back(a);
    turns.push_back({{"seq", r.seq}, {"index", r.index}, {"sender", r.sender}, {"why", r.why}, {"positions", pos},
                     {"active", act}, {"black", r.black}, {"white", r.white}, {"decided", r.decided}, {"wallMs", r.wallMs},
                     {"shot", r.shot}, {"events", r.events}, {"off", r.off}});
  }
  out["Turns"] = turns;
  return out;
}

}  // namespace

// Registering again for the same world replaces the earlier provider, because the key is the same.
void RegisterOnlineStateProvider(World& world) { AutomationState::Register(world, "Online", OnlineJson); }

}  // namespace carrom
