/*
 * Lets players meet in a hidden room by its code, shows who is ready and lets the master start the
 * match. Awake takes the shared network client and registers the callbacks; nearly everything else
 * uses that client unchecked, so Awake has to come first. Clicks mostly just send requests, and
 * the callbacks then switch panels, rebuild the player entries and apply the start rule. Each room
 * carries its game mode as a property, and each player a ready flag. Two retries run beside this:
 * a repeating timer for the connection, and a countdown in Update for returning to the last room
 * after a match.
 */
#include "online/lobby_manager.h"

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/room_protocol.h"
#include "game/store_keys.h"
#include "online/online_game_manager.h"
#include "online/online_service.h"
#include "online/room_code.h"
#include "platform/log.h"
#include "platform/world.h"
#include "screens/home_canvas.h"

namespace carrom {

// Written on each successful join, and the room that PlayAgain and the rejoin retries ask for.
PerWorld<std::string> LobbyManager::CurrentRoomname;
// Read each time RoomOptions is built, so a change affects only rooms requested afterwards.
PerWorld<int32_t> LobbyManager::PlayerTtlMs{LobbyManager::kPlayerTtlMs};

namespace {
// These two texts also serve as markers: message_ is compared with them to tell a connection
// notice, which may be cleared or replaced, from other messages, which must stay.
constexpr const char* kCannotReach = "Cannot reach the game server.";
constexpr const char* kNoInternet = "No internet: online play needs it.";
}  // namespace
PerWorld<std::function<void(const std::string&)>> LobbyManager::CopyToClipboard;
// When set, it supplies the room codes in place of RoomCode::Random.
PerWorld<std::function<std::string(int)>> LobbyManager::CodeSource;

// ----- player entry -----

void PlayerinfoPrefab::AddDetails(const NetPlayer& p) {
  // Keeps a copy, whose actor number is how the lobby later finds this entry and whom Kickplayer
  // removes.
  player = p;
  Log::Info(p.nickname);
  if (Playernamttxt) Playernamttxt->text = p.nickname;
}

// Changes only the display and the local flag, so it also serves for remote players. It goes one
// way: the button is disabled and nothing here turns ready off.
void PlayerinfoPrefab::SetPlayerReady() {
  isReady = true;
  if (ReadyButton) {
    if (auto* img = ReadyButton->entity().GetComponent<Image>(); img && !ReadyNow.empty()) img->sprite = ReadyNow;
    ReadyButton->interactable = false;
  }
  if (ReadyTxt) ReadyTxt->text = "READY";
}

void PlayerinfoPrefab::ReadyPlayer() {
  // Must come first, because it sets the flag that is published next.
  SetPlayerReady();
  if (PublishReady) PublishReady(isReady);
}

void PlayerinfoPrefab::Kickplayer() {
  // Without a LocalIsMaster hook the player counts as not being the master, and nobody can remove
  // themselves.
  if (!LocalIsMaster || !LocalIsMaster() || player.is_local) return;
  if (Kick) Kick(player.actor);
}

// ----- room-list entry -----

void RoominfoPrefab::AddDetails(const NetRoomInfo& info) {
  currentRoominfo = info;
  if (Roomnametxt) Roomnametxt->text = info.name;
  if (PlayersTxt) PlayersTxt->text = std::to_string(info.player_count) + "/" + std::to_string(info.max_players);
  auto level = info.properties.find(room::kLevel);
  // A room without a level gets -1 and so a blank type, rather than passing for mode 0.
  const int32_t mode = level == info.properties.end() ? -1 : level->second.Or<int32_t>(-1);
  if (Roomtype) Roomtype->text = mode == 0 ? "Carrom" : mode == 1 ? "FreeStyle" : "";
}

void RoominfoPrefab::OnJoinClick() {
  if (Join) Join(currentRoominfo.name);
}

// ----- lobby -----

std::string LobbyManager::RandomString(int length) { return CodeSource ? CodeSource(length) : RoomCode::Random(length); }

NetRoomOptions LobbyManager::RoomOptions(int level) {
  NetRoomOptions o;
  // Hidden rooms stay out of the room list, so a friend needs the code to get in.
  o.is_visible = false;
  o.is_open = true;
  o.max_players = kMaxPlayers;
  o.player_ttl_ms = PlayerTtlMs;
  o.empty_room_ttl_ms = 0;
  // PlayerJoinedRoom reads this back, which is how a joiner gets the creator's mode.
  o.properties = {{room::kLevel, NetValue(static_cast<int32_t>(level))}};
  o.lobby_properties = {room::kLevel};
  return o;
}

void LobbyManager::Awake() {
  client_ = OnlineService::Get(world())->sharedClient();
  NetCallbacks cb;
  cb.created_room = [this] { Log::Info("OnCreatedRoom " + (client_->Room() ? client_->Room()->name : std::string())); };
  cb.joined_room = [this] { PlayerJoinedRoom(); };
  cb.left_room = [] { Log::Info("OnLeftRoom"); };
  cb.left_lobby = [] { Log::Info("OnLeftLobby"); };
  cb.lobby_statistics = [](int32_t, int32_t) { Log::Info("OnLobbyStatisticsUpdate"); };
  cb.joined_lobby = [this] {
    // The list is emptied along with the objects, so no pointer to a destroyed entry stays in it.
    PlayerinfosPrefabs.clear();
    ClearInstantiatedPlayerprefabs();
  };
  cb.connected_to_master = [this] {
    ShowStatus();
    if (message_ == kCannotReach || message_ == kNoInternet) ShowMessage("");
    // PlayAgain found no connection and left its request here. The flag is cleared so that a later
    // reconnect does not send it again.
    if (playAgainPending_) {
      playAgainPending_ = false;
      client_->JoinOrCreateRoom(CurrentRoomname, RoomOptions(UIM::Instance ? UIM::Instance->Mode : 1));
    }
  };
  cb.create_room_failed = [this](int32_t code, const std::string& message) {
    Log::Info("OnCreateRoomFailed " + message);
    // A code already in use: another fresh one, a few times over.
    if (code == static_cast<int32_t>(NetErrorCode::RoomExists) && ++createAttempts_ < kCreateAttempts) {
      // Retries with the mode kept from the click. createAttempts_ is reset only by a new click,
      // so repeated collisions end in the failure message.
      const std::string next = RandomString(RoomCode::kLength);
      if (CreatedRoomId) CreatedRoomId->text = next;
      client_->CreateRoom(next, RoomOptions(createMode_));
      return;
    }
    ShowMessage("Could not make a room. Try again.");
  };
  cb.join_room_failed = [this](int32_t code, const std::string& message) {
    Log::Info("OnJoinRoomFailed " + message);
    const auto c = static_cast<NetErrorCode>(code);
    // A count above zero means a rematch is under way, so a closed or full room is waited for
    // instead of reported.
    if (rejoinAttempts_ > 0 && (c == NetErrorCode::RoomClosed || c == NetErrorCode::RoomFull)) {
      rejoinWait_ = 1;  // the old room is still closing: ask again in a second
      return;
    }
    // Any other failure ends the rematch attempt, so later failures are reported at once.
    rejoinAttempts_ = 0;
    if (c == NetErrorCode::RoomNotFound) ShowMessage("No room with that code.");
    else if (c == NetErrorCode::RoomFull) ShowMessage("That room is full.");
    else if (c == NetErrorCode::RoomClosed) ShowMessage("That room has already started.");
    else ShowMessage("Could not join that room.");
  };
  cb.disconnected = [this](NetDisconnectCause cause) {
    Log::Info(std::string("OnDisconnected ") + NetDisconnectCauseName(cause));
    ShowStatus();
    // A hidden lobby updates its header only; it must not switch panels or start reconnecting.
    if (!entity().activeInHierarchy()) return;
    ShowJoinPanel();
    if (cause == NetDisconnectCause::Kicked) ShowMessage("You were removed from the room.");
    else if (cause != NetDisconnectCause::ClientDisconnect) ShowUnreachable();
    // While the lobby is open it keeps trying, so the player can make or join another room.
    if (cause != NetDisconnectCause::ClientDisconnect) TryConnect();
  };
  cb.player_entered = [this](const NetPlayer& p) {
    Log::Info("OnPlayerEnteredRoom " + std::to_string(p.actor));
    AddEntry(p, false);
    ApplyStartRule();
  };
  cb.player_left = [this](const NetPlayer& p, bool) {
    Log::Info("OnPlayerLeftRoom " + std::to_string(p.actor));
    for (auto it = PlayerinfosPrefabs.begin(); it != PlayerinfosPrefabs.end(); ++it) {
      auto* entry = *it ? (*it)->GetComponent<PlayerinfoPrefab>() : nullptr;
      if (entry && entry->player.actor == p.actor) {
        world().Destroy(*it);
        // Erasing invalidates the iterator, so the loop has to stop here.
        PlayerinfosPrefabs.erase(it);
        break;
      }
    }
    Relayout();
    if (entity().activeInHierarchy() && CreatedRoomWindow && CreatedRoomWindow->activeSelf()) {
      // ReopenIfAlone may replace this with a fuller message, so it has to run second.
      ShowMessage("The other player left.");
      ReopenIfAlone();
    }
    ApplyStartRule();
  };
  cb.player_properties_updated = [this](const NetPlayer& p, const NetProps& changed) {
    // The map holds just the changed properties, so a missing flag does not mean the player is no
    // longer ready.
    auto it = changed.find(room::kIsReady);
    const bool ready = it != changed.end() && it->second.Or(false);
    for (Entity* e : PlayerinfosPrefabs)
      if (auto* entry = e ? e->GetComponent<PlayerinfoPrefab>() : nullptr; entry && entry->player.actor == p.actor && ready)
        entry->SetPlayerReady();
    ApplyStartRule();
  };
  cb.master_client_switched = [this](const NetPlayer& p) {
    // ApplyStartRule refreshes the kick buttons too, so both branches update them.
    if (p.actor == client_->LocalActor()) ApplyStartRule();
    else RefreshKickControls();
  };
  cb.room_list_updated = [this](const std::vector<NetRoomInfo>& rooms) { RoomListUpdate(rooms); };
  callbacks_ = client_->AddCallbacks(std::move(cb));
}

void LobbyManager::Start() {
  // Until this is set OnEnable does nothing, which keeps the first connection attempt here.
  started_ = true;
  TryConnect();
  if (JoinRoomIF) {
    InputField* f = JoinRoomIF;
    // Only the code's alphabet goes in, letters as capitals.
    f->onValueChanged.push_back([f](const std::string& t) {
      // Text is written back only when it differs, so a change event raised by SetText itself
      // finds nothing more to do.
      const std::string n = RoomCode::Normalise(t);
      if (n != t) f->SetText(n);
    });
  }
}

void LobbyManager::OnDestroy() {
  // The client is shared and can outlive the lobby, while the callbacks hold a bare pointer to it.
  if (client_) client_->RemoveCallbacks(callbacks_);
}

// The service is reached only once the player opens the lobby (Start runs on the first
// showing), not when the level is built with the lobby in it.
void LobbyManager::OnEnable() {
  if (client_ && started_) TryConnect();
}

// Ends the connection retry while the lobby is hidden; OnEnable starts it again.
void LobbyManager::OnDisable() { CancelInvoke("Connect"); }

// Tries at once and then on a timer. After a failure at 0 s the next attempts come at 2 s and 4 s.
// It can be called repeatedly, since a timer already running is not doubled.
void LobbyManager::TryConnect() {
  ShowStatus();
  if (client_->IsConnected()) return;
  Store* st = world().store();
  if (!OnlineService::Get(world())->EnsureConnected(st ? st->GetString(keys::kUserName) : std::string()))
    ShowUnreachable();
  ShowStatus();
  // Tried again every 2 s while the lobby is open, until a connection stands.
  if (!IsInvoking("Connect"))
    InvokeRepeating("Connect", 2, 2, [this] {
      // The timer ends itself on the first tick that finds a connection.
      if (client_->IsConnected()) {
        CancelInvoke("Connect");
        return;
      }
      Store* s = world().store();
      OnlineService::Get(world())->EnsureConnected(s ? s->GetString(keys::kUserName) : std::string());
    });
}

// Why online play cannot start: the internet itself when the last check found none, and a
// fresh check answers it for the next time.
void LobbyManager::ShowUnreachable() {
  // Answers at once from the last known state; the check started below corrects the text if that
  // was out of date.
  const bool offline = UIM::InternetOf(world()).down();
  ShowMessage(offline ? kNoInternet : kCannotReach);
  UIM* ui = UIM::Instance;
  // One check at a time: disconnects in quick succession share the one already running.
  if (!ui || checking_) return;
  checking_ = true;
  // The check can finish after the lobby is destroyed, so the callback looks it up again through a
  // handle instead of holding this.
  const EntityHandle self = entity().handle();
  ui->StartTask(ui->CheckInternetConnection([self](bool up) {
    Entity* e = self.Get();
    LobbyManager* lm = e ? e->GetComponent<LobbyManager>() : nullptr;
    if (!lm) return;
    lm->checking_ = false;
    // If another message has come up meanwhile, the late answer must not overwrite it.
    if (lm->message_ == kCannotReach || lm->message_ == kNoInternet) lm->ShowMessage(up ? kCannotReach : kNoInternet);
  }));
}

// The header says what the connection is now, so it never contradicts the message under it.
void LobbyManager::ShowStatus() {
  if (!StatusTxt) return;
  const NetState st = client_->State();
  const char* text = st == NetState::Disconnected ? "Offline" : st == NetState::Connecting ? "Connecting..." : "Connected";
  // Runs every frame from Update, so the text is assigned only when it changes.
  if (StatusTxt->text != text) StatusTxt->text = text;
}

void LobbyManager::Update() {
  ShowStatus();
  // Zero or below means no rejoin is waiting.
  if (rejoinWait_ <= 0) return;
  rejoinWait_ -= world().time().deltaTime;
  if (rejoinWait_ > 0) return;
  // PlayAgain's own request counts as the first. If the limit were 3, two more would follow from
  // here, and the next expiry would give up.
  if (++rejoinAttempts_ > kRejoinAttempts) {
    rejoinAttempts_ = 0;
    ShowMessage("The other player did not come back.");
    return;
  }
  client_->JoinOrCreateRoom(CurrentRoomname, RoomOptions(UIM::Instance ? UIM::Instance->Mode : 1));
}

// An empty text hides the message line. message_ is kept even without a widget, because the
// connection code compares against it.
void LobbyManager::ShowMessage(const std::string& text) {
  message_ = text;
  if (MessageTxt) {
    MessageTxt->text = text;
    MessageTxt->entity().SetActive(!text.empty());
  }
  if (!text.empty()) Log::Info("Lobby: " + text);
}

void LobbyManager::OnCreateRoomClick(int i) {
  if (client_->State() != NetState::ConnectedToMaster) {
    // A click made while already in a room needs no message, so the line is just cleared.
    ShowMessage(client_->InRoom() ? "" : "Not connected to the game server yet.");
    if (!client_->IsConnected()) TryConnect();
    return;
  }
  ShowMessage("");
  // Kept for create_room_failed, which must ask for the same mode under a new code.
  createMode_ = i;
  createAttempts_ = 0;
  const std::string code = RandomString(RoomCode::kLength);
  if (CreatedRoomId) CreatedRoomId->text = code;
  client_->CreateRoom(code, RoomOptions(i));
}

void LobbyManager::OnJoinRoomClick() {
  if (!JoinRoomIF || JoinRoomIF->text.empty()) return;
  // Normalised before the length test, so what is counted is the code as it will be sent.
  const std::string code = RoomCode::Normalise(JoinRoomIF->text);
  if (static_cast<int>(code.size()) != RoomCode::kLength) {
    ShowMessage("A room code has six characters.");
    return;
  }
  if (client_->State() != NetState::ConnectedToMaster) {
    ShowMessage("Not connected to the game server yet.");
    if (!client_->IsConnected()) TryConnect();
    return;
  }
  ShowMessage("");
  client_->JoinRoom(code);
}

// Destroys the objects only; the caller has to clear PlayerinfosPrefabs.
void LobbyManager::ClearInstantiatedPlayerprefabs() {
  if (!PlayerinfoContent) return;
  for (int i = 0; i < PlayerinfoContent->childCount(); ++i) world().Destroy(&PlayerinfoContent->GetChild(i)->entity());
}

// Adds one player's row, replacing any row with the same actor number. The hooks are set before
// ReadyPlayer runs, since that publishes through one of them.
void LobbyManager::AddEntry(const NetPlayer& p, bool local) {
  if (!PlayerinfoContent || Playerinfoprefab.empty()) return;
  // A rejoin of an inactive player comes as an entry: the old one goes.
  for (auto it = PlayerinfosPrefabs.begin(); it != PlayerinfosPrefabs.end(); ++it)
    if (auto* entry = *it ? (*it)->GetComponent<PlayerinfoPrefab>() : nullptr; entry && entry->player.actor == p.actor) {
      world().Destroy(*it);
      PlayerinfosPrefabs.erase(it);
      break;
    }
  Entity* e = world().Instantiate(Playerinfoprefab, &PlayerinfoContent->entity());
  if (!e) return;
  PlayerinfosPrefabs.push_back(e);
  auto* entry = e->GetComponent<PlayerinfoPrefab>();
  if (!entry) return;
  // The hooks share ownership of the client, so they do not depend on the lobby still existing.
  std::shared_ptr<NetClient> c = client_;
  entry->LocalIsMaster = [c] { return c->IsMasterClient(); };
  entry->Kick = [c](int32_t actor) { c->CloseConnection(actor); };
  entry->PublishReady = [c](bool ready) { c->SetLocalPlayerProperties({{room::kIsReady, NetValue(ready)}}); };
  entry->AddDetails(p);
  if (entry->ReadyButton) entry->ReadyButton->interactable = local;
  // The local player is marked and published as ready on entering, without a click.
  if (local) entry->ReadyPlayer();
  auto it = p.properties.find(room::kIsReady);
  // Someone who was ready before this device joined shows it only in these properties.
  if (it != p.properties.end() && it->second.Or(false)) entry->SetPlayerReady();
  RefreshKickControls();
  Relayout();
}

void LobbyManager::Relayout() {
  // Rows are placed at their centres: with a height of 100 they sit at 50, 150 and 250.
  for (size_t i = 0; i < PlayerinfosPrefabs.size(); ++i)
    if (auto* w = PlayerinfosPrefabs[i] ? PlayerinfosPrefabs[i]->GetComponent<Widget>() : nullptr)
      w->anchoredPosition.y = EntryHeight / 2 + EntryHeight * static_cast<float>(i);
}

// Runs on the join callback and also directly from PlayAgain, so it rebuilds the whole panel from
// the client's current state.
void LobbyManager::PlayerJoinedRoom() {
  const NetRoom* room = client_->Room();
  if (!room) return;
  // Success ends any rematch countdown; otherwise Update would ask for the room again.
  rejoinAttempts_ = 0;
  rejoinWait_ = 0;
  CurrentRoomname = room->name;
  if (roomname) roomname->text = room->name;
  if (CreatedRoomId) CreatedRoomId->text = room->name;
  if (JoinWindow) JoinWindow->SetActive(false);
  if (CreatedRoomWindow) CreatedRoomWindow->SetActive(true);
  ShowMessage("");
  Log::Info("OnJoinedRoom " + room->name);
  for (Entity* e : PlayerinfosPrefabs)
    if (e) world().Destroy(e);
  PlayerinfosPrefabs.clear();
  for (const NetPlayer* p : client_->Players()) AddEntry(*p, p->actor == client_->LocalActor());
  auto level = room->options.properties.find(room::kLevel);
  // A rejoin in the middle of a match leaves the match's rule set as it is.
  if (UIM* ui = UIM::Instance; ui && !ui->OnlineMultiplayeGame && level != room->options.properties.end())
    ui->Mode = level->second.Or<int32_t>(0);
}

void LobbyManager::ReopenIfAlone() {
  const NetRoom* room = client_->Room();
  // Only a closed room with the master alone in it is reopened. In all other cases the message
  // already showing stays.
  if (!room || room->options.is_open || client_->Players().size() != 1 || !client_->IsMasterClient()) return;
  client_->SetRoomOpen(true);
  ShowMessage("The other player left. A friend can join with this code.");
}

// Reads the properties held by the client, not the rows on screen. It needs at least two players,
// and a missing flag counts as not ready.
bool LobbyManager::CheckPlayersReady() const {
  if (!client_->IsMasterClient()) return false;
  const auto players = client_->Players();
  if (players.size() < 2) return false;
  for (const NetPlayer* p : players) {
    auto it = p->properties.find(room::kIsReady);
    if (it == p->properties.end() || !it->second.Or(false)) return false;
  }
  return true;
}

void LobbyManager::ApplyStartRule() {
  // Also hides the button again when a player leaves or this device is not the master.
  if (StartGameButton) StartGameButton->SetActive(CheckPlayersReady());
  RefreshKickControls();
}

void LobbyManager::RefreshKickControls() {
  const bool master = client_->IsMasterClient();
  for (Entity* e : PlayerinfosPrefabs)
    if (auto* entry = e ? e->GetComponent<PlayerinfoPrefab>() : nullptr; entry && entry->Kickbtn)
      entry->Kickbtn->SetActive(master && entry->player.actor != client_->LocalActor());
}

void LobbyManager::ClearInstantiatedRoomprefabs() {
  if (!RoominfosContent) return;
  for (int i = 0; i < RoominfosContent->childCount(); ++i) world().Destroy(&RoominfosContent->GetChild(i)->entity());
}

void LobbyManager::RoomListUpdate(const std::vector<NetRoomInfo>& rooms) {
  // The lobby's own rooms are invisible: the list only ever names rooms made elsewhere.
  Log::Info("OnRoomListUpdate " + std::to_string(rooms.size()));
  ClearInstantiatedRoomprefabs();
  if (RoomsCaption) RoomsCaption->SetActive(!rooms.empty());
  if (!RoominfosContent || RoominfoPrefabName.empty()) return;
  std::shared_ptr<NetClient> c = client_;
  for (size_t i = 0; i < rooms.size(); ++i) {
    Entity* e = world().Instantiate(RoominfoPrefabName, &RoominfosContent->entity());
    auto* entry = e ? e->GetComponent<RoominfoPrefab>() : nullptr;
    if (!entry) continue;
    // Rows here are half as high: with EntryHeight 100 they sit at 25, 75 and 125.
    if (auto* w = e->GetComponent<Widget>()) w->anchoredPosition.y = EntryHeight * 0.25f + EntryHeight * 0.5f * static_cast<float>(i);
    // The row can be clicked after the connection has changed, so the state is tested at the
    // click.
    entry->Join = [c](const std::string& name) {
      if (c->State() == NetState::ConnectedToMaster) c->JoinRoom(name);
    };
    entry->AddDetails(rooms[i]);
  }
}

// Resets the panels only. Leaving the room is up to the caller.
void LobbyManager::ShowJoinPanel() {
  for (Entity* e : PlayerinfosPrefabs)
    if (e) world().Destroy(e);
  PlayerinfosPrefabs.clear();
  if (StartGameButton) StartGameButton->SetActive(false);
  if (CreatedRoomWindow) CreatedRoomWindow->SetActive(false);
  if (JoinWindow) JoinWindow->SetActive(true);
}

void LobbyManager::OnBackFromPanels() {
  if (!client_->InRoom()) return;
  // For good: a room left behind, open with nobody who would start it, only traps a joiner.
  client_->LeaveRoom(false);
  // Done at once, because the left_room callback only writes to the log.
  ShowJoinPanel();
}

// Works in two steps: inside a room it only leaves the room, and the next press closes the lobby.
void LobbyManager::OnBackKey() {
  if (client_->InRoom()) {
    OnBackFromPanels();
    return;
  }
  entity().SetActive(false);
  if (UIM* ui = UIM::Instance; ui && ui->AllCanvas.Home) ui->AllCanvas.Home->entity().SetActive(true);
}

void LobbyManager::OnStartBtnClick() {
  // Tested again at the click, since the button shows the state at the last update.
  if (!CheckPlayersReady()) return;
  // Closed and hidden before the match starts, so nobody can join in the middle of it.
  client_->SetRoomOpen(false);
  client_->SetRoomVisible(false);
  OnlineGameManager* ogm = onlineGameManager ? onlineGameManager : OnlineGameManager::instance;
  if (ogm) ogm->StartGame();
}

void LobbyManager::OnCopyClick() {
  const std::string code = CreatedRoomId ? CreatedRoomId->text : std::string();
  if (code.empty() || !CopyToClipboard) return;
  CopyToClipboard(code);
  ShowMessage("Code copied.");
}

// Takes one of three ways: still in the old room, it rebuilds the panel; connected but outside, it
// asks for the room by name; otherwise it leaves the request for connected_to_master.
void LobbyManager::PlayAgain() {
  if (CurrentRoomname.get().empty()) return;
  if (CreatedRoomId) CreatedRoomId->text = CurrentRoomname;
  const NetRoom* room = client_->Room();
  if (room && room->name == CurrentRoomname.get()) {
    // Both are still in the room: the rematch keeps its rule set. Left alone there, the room
    // opens again.
    PlayerJoinedRoom();
    if (client_->Players().size() == 1) ReopenIfAlone();
    return;
  }
  // Starting at 1 marks a rematch for join_room_failed and counts the request about to be made.
  rejoinAttempts_ = 1;
  if (client_->State() == NetState::ConnectedToMaster)
    client_->JoinOrCreateRoom(CurrentRoomname, RoomOptions(UIM::Instance ? UIM::Instance->Mode : 1));
  else playAgainPending_ = true;
}

}  // namespace carrom
