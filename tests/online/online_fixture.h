// One game device in a headless world against a room server in this process, and a bare
// client of the service standing for the other player's device.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

#include "match/game_fixture.h"
#include "online/lobby_manager.h"
#include "online/online_game_manager.h"
#include "online/online_service.h"
#include "platform/automation.h"
#include "server/embedded_server.h"

namespace carrom::testing {

class OnlineFixture {
 public:
  OnlineFixture() : port(server.Start("127.0.0.1", 0)), automation(g.world()) {
    g.world().settings.room_server_host = "127.0.0.1";
    g.world().settings.room_server_port = port;
    // The other device places its networked entities with one view each view id it is given.
    other.SetFactory([](const NetInstantiation& inst) {
      return std::vector<NetView>(inst.template_name == "PuckParentOnline" ? 20 : 1);
    });
  }

  // Frames of the game and service of the other client, until `done` or the wall-clock limit:
  // the network runs in real time.
  bool Until(const std::function<bool()>& done, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      g.app().Step();
      other.Service();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void For(double seconds) { Until([] { return false; }, seconds); }

  std::string Do(const std::string& command) { return automation.Execute(command); }
  bool Click(const std::string& path) { return Do("click " + path) == "ok"; }
  bool Active(const std::string& path) { return Do("active " + path) == "ok true"; }

  LobbyManager& lobby() { return *static_cast<LobbyManager*>(g.ui().AllCanvas.lobbyManager); }
  NetClient& mine() { return *lobby().client(); }
  OnlineGameManager& ogm() { return *OnlineGameManager::instance; }

  // The device's lobby open and connected.
  bool OpenLobby() {
    // Nothing reaches for the service before the player opens the lobby.
    if (mine().State() != NetState::Disconnected) return false;
    return Click("Home/OnlineBtn") && Until([this] { return mine().State() == NetState::ConnectedToMaster; });
  }
  bool ConnectOther(NetClient& c, const std::string& nick = "Friend") {
    return c.Connect("127.0.0.1", port, nick, OnlineService::kVersion) &&
           Until([&] { c.Service(); return c.State() == NetState::ConnectedToMaster; });
  }
  // The device creates a FreeStyle room; returns its code.
  std::string CreateRoom() {
    if (!Click("Lobby/JoinWindow/CreateFreeStyleBtn") || !Until([this] { return mine().InRoom(); })) return {};
    return mine().Room()->name;
  }
  bool OtherJoins(const std::string& code, bool ready) {
    if (!other.JoinRoom(code) || !Until([this] { return other.InRoom(); })) return false;
    if (ready) other.SetLocalPlayerProperties({{"isready", NetValue(true)}});
    return Until([this] { return mine().Players().size() == 2; });
  }
  // A match under way on the device, which created the room and holds the first turn, against the bare client; every remote call the bare client
  // receives is listed in `calls`.
  bool StartMatch(std::vector<std::string>& calls) {
    NetView rec;
    rec.on_call = [&calls](const std::string& m, const NetArray&, const NetCallInfo&) { calls.push_back(m); };
    other.RegisterView(OnlineGameManager::kViewId, rec);
    other.SetFactory([rec](const NetInstantiation& inst) {
      return std::vector<NetView>(inst.template_name == "PuckParentOnline" ? 20 : 1, rec);
    });
    if (!OpenLobby() || !ConnectOther(other)) return false;
    const std::string code = CreateRoom();
    if (code.empty() || !OtherJoins(code, true) || !Until([this] { return lobby().CheckPlayersReady(); })) return false;
    lobby().OnStartBtnClick();
    if (!Until([&] { return other.InRoom() && !calls.empty(); }) || !other.Instantiate("PlayerStriker", {0, 3.4375f, 1}, {}))
      return false;
    return Until([this] { return ogm().started() && g.sm().TurnMine; });
  }
  std::vector<PlayerinfoPrefab*> Entries() {
    std::vector<PlayerinfoPrefab*> out;
    for (Entity* e : lobby().PlayerinfosPrefabs)
      if (e && !e->destroyed())
        if (auto* p = e->GetComponent<PlayerinfoPrefab>()) out.push_back(p);
    return out;
  }
  PlayerinfoPrefab* EntryOf(int32_t actor) {
    for (PlayerinfoPrefab* p : Entries())
      if (p->player.actor == actor) return p;
    return nullptr;
  }

  EmbeddedServer server;
  uint16_t port;
  GameFixture g;
  Automation automation;
  NetClient other;
};

}  // namespace carrom::testing
