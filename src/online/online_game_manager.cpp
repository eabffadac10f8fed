#include "online/online_game_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/room_protocol.h"
#include "game/store_keys.h"
#include "match/pucks_properties.h"
#include "match/spawn_manager.h"
#include "online/net_sync.h"
#include "online/online_service.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "screens/fail_canvas.h"
#include "screens/play_canvas.h"
#include "screens/success_canvas.h"
#include "strikers/player_striker.h"

namespace carrom {

PerWorld<OnlineGameManager*> OnlineGameManager::instance;

namespace {
// Null when there is no flow controller or it has no play canvas, so callers test one pointer
// instead of two.
PlayCanvas* Play(UIM* u) { return u ? u->AllCanvas.PlayArea : nullptr; }
const int32_t* IntOf(const NetValue& v) { return v.Get<int32_t>(); }
}  // namespace

void OnlineGameManager::Awake() {
  instance = this;
  if (!spawnManager) spawnManager = SpawnManager::instance;
  if (!uim) uim = UIM::Instance;
  if (spawnManager) spawnManager->onlineGameManager = this;
  service_ = OnlineService::Get(world());
  client_ = service_->sharedClient();
  client_->SetSendRate(30);
  client_->SetSerializationRate(30);
  if (Store* st = world().store(); st && client_->State() == NetState::Disconnected)
    client_->SetNickname(st->GetString(keys::kUserName));

  NetCallbacks cb;
  cb.connected_to_master = [this] {
    Log::Info("OnConnectedToMaster");
    if (lost_) {
      rejoining_ = client_->RejoinRoom(roomName_);
      return;
    }
    client_->JoinLobby();
  };
  cb.joined_lobby = [] { Log::Info("OnJoinedLobby"); };
  cb.disconnected = [this](NetDisconnectCause cause) {
    rejoining_ = false;
    if (!lost_ && cause != NetDisconnectCause::ClientDisconnect && MatchRunning()) OnConnectionLost();
  };
  cb.joined_room = [this] {
    const NetRoom* room = client_->Room();
    if (lost_ && room && room->name == roomName_) OnRejoined();
  };
  cb.join_room_failed = [this](int32_t code, const std::string&) {
    if (!lost_ || !rejoining_) return;
    rejoining_ = false;
    // No answer: asked again at the next attempt. Any other answer means the seat is gone.
    if (static_cast<NetErrorCode>(code) != NetErrorCode::NoAnswer) EndAsLeave();
  };
  cb.player_entered = [this](const NetPlayer& p) { OnOtherBack(p); };
  // A striker or puck set the room takes away (its owner left for good) is forgotten here
  // before it is freed at the end of the frame.
  cb.destroyed = [this](const NetInstantiation&) {
    for (PlayerStriker*& ps : AllPlayerStriker)
      if (ps && ps->entity().destroyed()) ps = nullptr;
    if (pucksManagerScript && pucksManagerScript->entity().destroyed()) pucksManagerScript = nullptr;
  };
  cb.player_left = [this](const NetPlayer& p, bool inactive) {
    if (inactive) OnOtherAway(p);
    else OnPlayerLeft(p);
  };
  cb.room_properties_updated = [this](const NetProps& changed) { OnRoomProperties(changed); };
  cb.player_properties_updated = [this](const NetPlayer& p, const NetProps& changed) { OnPlayerProperties(p, changed); };
  callbacks_ = client_->AddCallbacks(std::move(cb));
  NetView view;
  view.on_call = [this](const std::string& method, const NetArray& args, const NetCallInfo& info) { OnCall(method, args, info); };
  client_->RegisterView(kViewId, std::move(view));

  if (uim) {
    // The flow controller asks through the instance, so a hook never outlives its coordinator.
    uim->InRoom = [] { return instance && instance->client_->InRoom(); };
    // A player who leaves on purpose gives the seat up: the other wins at once rather than
    // waiting out the time a dropped player has to come back.
    uim->LeaveRoom = [] {
      if (instance) instance->client_->LeaveRoom(false);
    };
    uim->CleanRoomForPlayAgain = [] {
      if (!instance) return;
      instance->client_->RemoveCachedEvents();
      instance->client_->DestroyAll();
    };
  }
}

void OnlineGameManager::Start() { world().time().targetFrameRate = 60; }

bool OnlineGameManager::MatchRunning() const {
  return started_ && uim && uim->OnlineMultiplayeGame && spawnManager && spawnManager->State == GameState::Play;
}

namespace {
std::string Clock(float seconds) {
  const int s = std::max(0, static_cast<int>(std::ceil(seconds)));
  const std::string ss = std::to_string(s % 60);
  return std::to_string(s / 60) + ":" + (ss.size() < 2 ? "0" + ss : ss);
}
}  // namespace

void OnlineGameManager::Update() {
  const float dt = world().time().unscaledDeltaTime;
  if (resumeDue_ && !lost_ && !otherAway_ && spawnManager && !spawnManager->TurnActive) Resume();
  if (!lost_ && !otherAway_) return;
  timeLeft_ -= dt;
  if (!lost_) {
    // The room service removes the player once its time is up; that ends the match.
    ShowLink(awayName_ + " lost the connection.\nWaiting for them to come back " + Clock(timeLeft_));
    return;
  }
  if (timeLeft_ <= 0) {
    EndAsLeave();
    return;
  }
  ShowLink("Connection lost.\nReconnecting... " + Clock(timeLeft_));
  if ((retryIn_ -= dt) > 0) return;
  retryIn_ = reconnectEvery;
  if (client_->State() == NetState::Disconnected) {
    Store* st = world().store();
    service_->EnsureConnected(st ? st->GetString(keys::kUserName) : client_->Nickname());
  } else if (client_->State() == NetState::ConnectedToMaster && !rejoining_) {
    rejoining_ = client_->RejoinRoom(roomName_);
  }
}

void OnlineGameManager::ShowLink(const std::string& text) {
  if (!LinkTxt) return;
  if (LinkTxt->text != text) LinkTxt->text = text;
  Entity& band = LinkTxt->entity().parent() ? *LinkTxt->entity().parent() : LinkTxt->entity();
  if (band.activeSelf() == text.empty()) band.SetActive(!text.empty());
}

// Nothing is played while a side is away: a shot already under way settles here, and the turn
// change it decides waits until both are back.
void OnlineGameManager::HoldPlay() {
  SpawnManager* sm = spawnManager;
  if (sm && !sm->TurnActive) sm->TurnMine = false;
  if (PlayCanvas* play = Play(uim)) play->StopAllTasks();  // the turn bar stands
}

void OnlineGameManager::OnConnectionLost() {
  Log::Info("Online: connection lost mid-match");
  lost_ = true;
  ++linkLosses_;
  rejoining_ = false;
  retryIn_ = 0;
  const int32_t ttl = ttlMs_ < 0 ? 360000 : ttlMs_;
  timeLeft_ = static_cast<float>(ttl) / 1000.0f;
  HoldPlay();
  if (ttl == 0) EndAsLeave();  // the room keeps no seat for it
}

void OnlineGameManager::OnRejoined() {
  Log::Info("Online: back in room " + roomName_);
  lost_ = false;
  rejoining_ = false;
  // What the turn holder published while this device was away.
  if (const NetRoom* room = client_->Room()) OnRoomProperties(room->options.properties);
  bool otherHere = false;
  for (int32_t actor : onlineViews)
    if (actor != client_->LocalActor())
      if (const NetPlayer* p = client_->Player(actor); p && p->active) otherHere = true;
  if (!otherHere && !otherAway_ && onlineViews.size() == 2) {
    otherAway_ = true;  // came back to an empty seat: waits for the other as well
    awayName_ = "The other player";
  }
  if (!otherAway_) Resume();
}

void OnlineGameManager::OnOtherAway(const NetPlayer& player) {
  Log::Info("OnPlayerLeftRoom " + std::to_string(player.actor) + " (may come back)");
  if (!MatchRunning() || player.actor == client_->LocalActor()) return;
  otherAway_ = true;
  awayName_ = player.nickname.empty() ? "The other player" : player.nickname;
  const int32_t ttl = ttlMs_ < 0 ? 360000 : ttlMs_;
  timeLeft_ = static_cast<float>(ttl) / 1000.0f;
  HoldPlay();
}

void OnlineGameManager::OnOtherBack(const NetPlayer& player) {
  if (!MatchRunning() || player.actor == client_->LocalActor()) return;
  if (std::find(onlineViews.begin(), onlineViews.end(), player.actor) == onlineViews.end()) return;
  // Also a rejoin the room took over before it noticed the old connection had gone: that
  // device lost its board's updates all the same.
  otherAway_ = false;
  if (!lost_) Resume();
}

// Both are in the room again: the turn holder sends the turn and its board, as a turn change,
// and both carry on from there.
void OnlineGameManager::Resume() {
  ShowLink("");
  resumeDue_ = false;
  SpawnManager* sm = spawnManager;
  if (!sm || !MatchRunning() || turnIndex != onlineId) return;
  if (heldTurn_ < 0 && sm->TurnActive) {
    resumeDue_ = true;  // its shot is under way: the turn change after it carries the board
    return;
  }
  PiecePlayer(room::WhiteTeamCount, sm->WhiteTeamCount);
  PiecePlayer(room::BlackTeamCount, sm->BlackTeamCount);
  const int turn = heldTurn_ >= 0 ? heldTurn_ : turnIndex;
  const std::string why = heldTurn_ >= 0 ? heldWhy_ : std::string("resume");
  heldTurn_ = -1;
  heldWhy_.clear();
  SendTurn(turn, why.c_str());
}

// This device could not get back within its time: it has left the match.
void OnlineGameManager::EndAsLeave() {
  Log::Info("Online: the match could not be resumed");
  lost_ = false;
  otherAway_ = false;
  rejoining_ = false;
  resumeDue_ = false;
  ShowLink("");
  SpawnManager* sm = spawnManager;
  if (!sm || sm->State != GameState::Play) return;
  sm->State = GameState::Loss;
  if (LostTxt) LostTxt->text = "The connection was lost and the match could not go on.";
  if (uim) uim->CanvasOnOffOnConditions(GameState::Loss, 0.2f);
}

void OnlineGameManager::OnDestroy() {
  if (client_) {
    client_->RemoveCallbacks(callbacks_);
    client_->UnregisterView(kViewId);
  }
  // The pointer is followed only while it is still the current SpawnManager, and the link is cut
  // only if it still leads here, so a newer coordinator's link survives. The same care applies to
  // instance below.
  if (spawnManager && SpawnManager::instance == spawnManager && spawnManager->onlineGameManager == this)
    spawnManager->onlineGameManager = nullptr;
  if (instance == this) instance = nullptr;
}

int OnlineGameManager::LocalActorNumber() const { return client_ ? client_->LocalActor() : 0; }
bool OnlineGameManager::IsMasterClient() const { return client_ && client_->IsMasterClient(); }

// Works out this device's seat and turns its view. It needs the room's player list, so it runs
// when the match starts: on the master from StartGame, on the other device from StartSequence.
void OnlineGameManager::TakeSeat() {
  if (Camera* cam = world().mainCamera()) {
    const Vec3 at = cam->transform().position();
    // Only the height z is kept; x and y go to 0 so that both devices look at the same point,
    // whichever way they are turned.
    cam->transform().SetPosition({0, 0, at.z});
  }
  onlineViews.clear();
  for (const NetPlayer* p : client_->Players()) onlineViews.push_back(p->actor);
  // Both devices sort the same actor numbers and so agree on the seats without a message. With
  // actors 3 and 7, actor 3 gets rank 0 and position 0, actor 7 gets rank 1 and position 2, and 2
  // * 90 turns its view by 180 degrees.
  std::sort(onlineViews.begin(), onlineViews.end());
  // With more than two players nobody is seated: myPosition and myRank keep their earlier values
  // and the view is not turned.
  if (onlineViews.size() > 2) return;
  const auto it = std::find(onlineViews.begin(), onlineViews.end(), client_->LocalActor());
  // A local actor that is missing from the list is treated as the first seat.
  const int i = it == onlineViews.end() ? 0 : static_cast<int>(it - onlineViews.begin());
  myPosition = i == 0 ? 0 : 2;
  myRank = i;
  // The second player looks at the board from the other side, pulling towards itself; the
  // city behind the board turns along, so it stays upright on the screen.
  const Vec3 turn{0, 0, myPosition * 90.0f};
  if (Camera* cam = world().mainCamera()) cam->transform().SetLocalEulerAngles(turn);
  if (PlayCanvas* play = Play(uim))
    for (Entity* backdrop : play->CityImg)
      if (backdrop) backdrop->transform().SetLocalEulerAngles(turn);
}

void OnlineGameManager::StartGame() {
  if (!client_->IsMasterClient() || started_) return;
  TakeSeat();
  if (uim) uim->PlayGameOnline();
  client_->Rpc(kViewId, room::kStartGameAll, NetTarget::AllViaServer, {});
}

void OnlineGameManager::OnCall(const std::string& method, const NetArray& args, const NetCallInfo& info) {
  const int32_t* first = args.empty() ? nullptr : IntOf(args[0]);
  if (method == room::kStartGameAll) {
    if (!started_) StartTask(StartSequence());
  } else if (method == room::kChangeTurnForReal && first && (*first == 0 || *first == 1)) {
    ChangeTurnForReal(*first, info.sender);
    const bool shot = args.size() == 4 || args.size() == 5;
    const std::string* why = shot ? args[1].Get<std::string>() : nullptr;
    const NetArray* events = shot ? args[2].Get<NetArray>() : nullptr;
    const NetArray* decision = shot ? args[3].Get<NetArray>() : nullptr;
    const NetArray* standing = args.size() == 5 ? args[4].Get<NetArray>() : nullptr;
    shotSent_ = why && events;
    shotEvents_.clear();
    if (events)
      for (const NetValue& v : *events) shotEvents_.push_back(v.Or<int32_t>(-99));
    if (info.sender != client_->LocalActor() && why && events && decision) ReplayShot(*why, *events, *decision, standing);
    // Whatever this device's rules made of it, the holder's turn stands.
    if (spawnManager) spawnManager->Rules.HandTo(*first);
  } else if (method == room::kGameoverRPC && first) {
    GameoverRPC(*first);
  } else {
    Log::Warning("Online: ignored remote call " + method);
  }
}

Task OnlineGameManager::StartSequence() {
  started_ = true;
  if (const NetRoom* room = client_->Room()) {
    roomName_ = room->name;
    ttlMs_ = room->options.player_ttl_ms;
  }
  const bool master = client_->IsMasterClient();
  onlineId = master ? 0 : 1;
  PlayCanvas* play = Play(uim);
  if (!master) {
    TakeSeat();
    if (uim) uim->PlayGameOnline();
    if (play && play->CarromSlider) play->CarromSlider->entity().SetActive(false);
  }
  // No one plays before both strikers are known: a shot settled earlier would hand on a turn
  // that no striker takes.
  if (spawnManager) spawnManager->TurnMine = false;
  World* w = &world();
  WaitUntil both{[w] { return w->FindObjectsOfType<PlayerStriker>(true).size() == 2; }};
  co_await both;
  co_await WaitForSeconds{0.5f};
  for (PlayerStriker* ps : world().FindObjectsOfType<PlayerStriker>(true)) {
    const bool mine = ps->phView && ps->phView->IsMine();
    AllPlayerStriker[(mine == master) ? 0 : 1] = ps;
  }
  seated_ = true;
  if (!pucksManagerScript) OnPuckSetBuilt(world().FindObjectOfType<PucksManagerOnline>(true));
  if (turnChanged_) {
    // The master played on while this device was still seating its strikers.
    ShowTurnStrikers();
    if (spawnManager) spawnManager->TurnMine = pendingMine_ && !awaitingPieces_;
  } else {
    if (AllPlayerStriker[1]) AllPlayerStriker[1]->entity().SetActive(false);
    if (spawnManager) spawnManager->TurnMine = master;
  }
  if (play) play->SetTurnOnlineForReal(turnIndex);
  Store& st = GameStore(world());
  // Ready marks belong to one match: a rematch waits until both have come back to the lobby.
  client_->SetLocalPlayerProperties({{room::PlayerActive, NetValue(true)},
                                     {room::PlayerImg, NetValue(st.GetInt(keys::kIconIndex))},
                                     {room::kIsReady, NetValue(false)}});
  ShowLocalProfile();
}

void OnlineGameManager::ShowLocalProfile() {
  if (!uim) return;
  Store& st = GameStore(world());
  const int icon = st.GetInt(keys::kIconIndex);
  const auto& icons = uim->UIPROPERTIES.LargeIcons;
  const Sprite sprite = icon >= 0 && icon < static_cast<int>(icons.size()) ? icons[icon] : Sprite{};
  const std::string name = st.GetString(keys::kUserName);
  if (PlayCanvas* play = Play(uim); play && play->ProfileProperties) {
    if (play->ProfileProperties->UserMineImg && !sprite.empty()) play->ProfileProperties->UserMineImg->sprite = sprite;
    if (play->ProfileProperties->UserMineName) play->ProfileProperties->UserMineName->text = name;
  }
  for (ResultCanvas* r : {static_cast<ResultCanvas*>(uim->AllCanvas.Success), static_cast<ResultCanvas*>(uim->AllCanvas.GameOver)}) {
    if (!r) continue;
    if (r->MyUserImg && !sprite.empty()) r->MyUserImg->sprite = sprite;
    if (r->MyUserNameTxt) r->MyUserNameTxt->text = name;
  }
}

void OnlineGameManager::ChangeTurnMulti(int ID) { ChangeTurnMulti(ID, "pass"); }

void OnlineGameManager::ChangeTurnMulti(int ID, const char* why) {
  // Only the turn holder hands the turn on, and only while the match runs.
  if (!spawnManager || spawnManager->State != GameState::Play || !spawnManager->TurnMine) return;
  if (lost_ || otherAway_) {
    heldTurn_ = ID;
    heldWhy_ = why ? why : "";
    spawnManager->TurnMine = false;
    spawnManager->TurnActive = false;
    return;
  }
  resumeDue_ = false;
  SendTurn(ID, why);
}

namespace {
// What both devices' rules must agree on after a shot.
NetArray DecisionOf(const rules::Decision& d, const rules::MatchRules& r) {
  NetArray a;
  for (int v : {d.toMove, int{d.turnKept}, int{d.foul}, int{d.queenCovered}, int{d.queenReturned}, int{d.decided},
                d.winner, r.score(0), r.score(1), static_cast<int>(r.queen()), r.queenSide(), r.owed(0), r.owed(1)})
    a.emplace_back(static_cast<int32_t>(v));
  for (int n : d.back) a.emplace_back(static_cast<int32_t>(n));
  return a;
}

// The turn holder's whole rules state: the side to move, the queen and its side, both dues,
// decided and winner, the shots so far, then each piece off the board as piece, side, shot.
NetArray StandingOf(const rules::Standing& s) {
  NetArray a;
  for (int v : {s.toMove, static_cast<int>(s.queen), s.queenSide, s.owed[0], s.owed[1], int{s.decided}, s.winner, s.shots})
    a.emplace_back(static_cast<int32_t>(v));
  for (const rules::OffBoard& o : s.off)
    for (int v : {o.piece, o.by, o.shot}) a.emplace_back(static_cast<int32_t>(v));
  return a;
}

// Null for an array that is not one (the rules judge whether the numbers can be a match's).
std::optional<rules::Standing> StandingFrom(const NetArray& a) {
  constexpr size_t kHead = 8;
  if (a.size() < kHead || (a.size() - kHead) % 3 != 0 || a.size() > kHead + 3 * rules::kPieces) return std::nullopt;
  std::vector<int> v;
  for (const NetValue& x : a) {
    const int32_t* n = x.Get<int32_t>();
    if (!n) return std::nullopt;
    v.push_back(*n);
  }
  rules::Standing s;
  s.toMove = v[0];
  if (v[1] < 0 || v[1] > static_cast<int>(rules::Queen::Covered)) return std::nullopt;
  s.queen = static_cast<rules::Queen>(v[1]);
  s.queenSide = v[2];
  s.owed = {v[3], v[4]};
  if (v[5] != 0 && v[5] != 1) return std::nullopt;
  s.decided = v[5] == 1;
  s.winner = v[6];
  s.shots = v[7];
  for (size_t i = kHead; i < v.size(); i += 3) s.off.push_back({v[i], v[i + 1], v[i + 2]});
  return s;
}

// The same state but for the shots' numbering, which a resumed match can count otherwise.
bool SameStanding(rules::Standing a, rules::Standing b) {
  a.shots = b.shots = 0;
  for (rules::Standing* s : {&a, &b}) {
    for (rules::OffBoard& o : s->off) o.shot = 0;
    std::sort(s->off.begin(), s->off.end(), [](const rules::OffBoard& x, const rules::OffBoard& y) { return x.piece < y.piece; });
  }
  return a == b;
}

std::string Describe(const NetArray& a) {
  std::string s;
  for (const NetValue& v : a) s += (s.empty() ? "" : " ") + std::to_string(v.Or<int32_t>(-99));
  return s;
}
}  // namespace

void OnlineGameManager::SendTurn(int ID, const char* why) {
  pendingWhy_ = why ? why : "";
  NetArray args{NetValue(static_cast<int32_t>(ID))};
  // A resume carries no shot: the board alone follows.
  if (spawnManager && pendingWhy_ != "resume" && !pendingWhy_.empty()) {
    NetArray events;
    for (int e : spawnManager->ShotLog) events.emplace_back(static_cast<int32_t>(e));
    args.emplace_back(pendingWhy_);
    args.emplace_back(std::move(events));
    args.emplace_back(DecisionOf(spawnManager->LastDecision, spawnManager->Rules));
    args.emplace_back(StandingOf(spawnManager->Rules.standing()));
  }
  client_->Rpc(kViewId, room::kChangeTurnForReal, NetTarget::All, std::move(args));
  if (pucksManagerScript) {
    pucksManagerScript->StartUpdatingPucksPos();
    pucksManagerScript->StartUpdatingPucksActive();
  }
  pendingWhy_.clear();
  // The other device waits for this to play on: it leaves now, not at the next send tick.
  client_->SendOutgoingCommands();
}

// Runs on both devices, the sender's included. If the master hands on index 1, its own
// pendingMine_ becomes false; on the other device, with onlineId 1, it becomes true, but TurnMine
// stays false until the master's piece state is applied.
void OnlineGameManager::ChangeTurnForReal(int index, int32_t sender) {
  Log::Info("Now its Player " + std::to_string(index + 1) + "s Turn");
  // The shot ran here too, a little behind: it stops now, and the exact state follows.
  if (sender != client_->LocalActor() && pucksManagerScript) pucksManagerScript->Freeze();
  turnIndex = index;
  SpawnManager* sm = spawnManager;
  const bool remote = sender != client_->LocalActor();
  pendingMine_ = index == onlineId;
  // From the other device the board follows; nothing is played here before it has come.
  awaitingPieces_ = remote && pucksManagerScript;
  turnChanged_ = true;
  if (sm) {
    // Before the start sequence knows both strikers nobody plays; it applies this turn then.
    sm->TurnMine = pendingMine_ && !awaitingPieces_ && seated_;
    // Leftovers of the finished turn are cleared on both devices, so the next player starts
    // without a running shot, a foul or a scored piece.
    sm->TurnActive = false;
    sm->PlayerFouled = false;
  }
  ShowTurnStrikers();
  if (sm) sm->CurrentPieceScored = nullptr;
  if (PlayCanvas* play = Play(uim)) play->SetTurnOnlineForReal(turnIndex);
}

void OnlineGameManager::ReplayShot(const std::string& why, const NetArray& events, const NetArray& decision,
                                   const NetArray* standing) {
  SpawnManager* sm = spawnManager;
  if (!sm) return;
  rules::MatchRules& r = sm->Rules;
  rules::Decision d;
  if (why == "timeout") {
    d = r.TimedOut();
  } else {
    r.ShotStarted();
    for (const NetValue& v : events) {
      const int e = v.Or<int32_t>(-99);
      if (e == SpawnManager::kStrikerFell) r.StrikerFell();
      else r.PieceFell(e);
    }
    d = r.Settled();
  }
  const NetArray mine = DecisionOf(d, r);
  const std::optional<rules::Standing> theirs = standing ? StandingFrom(*standing) : std::nullopt;
  if (standing && !theirs) Log::Warning("Online: the turn holder's rules state is not one: " + Describe(*standing));
  const std::string here = r.Describe();
  if (mine != decision) {
    ++ruleDifferences_;
    Log::Warning("Online: the rules here decided [" + Describe(mine) + "], the turn holder [" + Describe(decision) +
                 "]; the holder's decision stands");
  } else if (theirs && !SameStanding(r.standing(), *theirs)) {
    ++ruleDifferences_;
    Log::Warning("Online: the rules here hold [" + here + "], the turn holder's differ; the holder's state stands");
  } else {
    sm->LastDecision = d;
    sm->SyncFromRules();
    return;
  }
  // The holder's rules stand whole: counts, queen, dues and the pieces off.
  if (!theirs) return;  // the counts the holder published are the ones shown
  if (!r.Adopt(*theirs)) {
    Log::Warning("Online: the turn holder's rules state cannot be a match's; the counts it published are shown");
    return;
  }
  Log::Info("Online: the rules here now hold the turn holder's [" + r.Describe() + "]");
  sm->SyncFromRules();
}

// Everything is hidden first, aiming aids included, and then one striker is shown, so the result
// does not depend on which one was visible before. Before the strikers are seated the slots are
// null and only the slider changes; StartSequence calls this again if a turn change came that
// early.
void OnlineGameManager::ShowTurnStrikers() {
  PlayCanvas* play = Play(uim);
  Slider* slider = play ? play->CarromSlider : nullptr;
  for (PlayerStriker* ps : AllPlayerStriker) {
    if (!ps) continue;
    ps->SetEnabled(true);
    if (ps->powerCircle) ps->powerCircle->SetActive(false);
    if (ps->TrajectParent) ps->TrajectParent->SetActive(false);
    ps->entity().SetActive(false);
  }
  if (slider) slider->entity().SetActive(false);
  if (PlayerStriker* now = AllPlayerStriker[turnIndex]) now->entity().SetActive(true);
  // The slider places only the local striker: it shows on the turn holder's device alone.
  if (slider && pendingMine_) slider->entity().SetActive(true);
}

// Completes a hand-over. On the sender awaitingPieces_ is false, so only the record is written and
// TurnMine is left alone. If the strikers are not seated yet, TurnMine stays false, and clearing
// the flag lets StartSequence grant the turn later.
void OnlineGameManager::OnPieceStateApplied(int32_t sender) {
  Record(sender);
  if (awaitingPieces_ && spawnManager) spawnManager->TurnMine = pendingMine_ && seated_;
  awaitingPieces_ = false;
}

void OnlineGameManager::Record(int32_t sender) {
  if (!pucksManagerScript || !pucksManagerScript->parent) return;
  OnlineTurnRecord r;
  r.seq = static_cast<int>(records_.size()) + 1;
  r.index = turnIndex;
  r.sender = sender;
  if (sender == client_->LocalActor()) r.why = pendingWhy_;
  Transform* parent = pucksManagerScript->parent;
  for (int i = 0; i < parent->childCount(); ++i) {
    r.positions.push_back(parent->GetChild(i)->position());
    r.active.push_back(parent->GetChild(i)->entity().activeInHierarchy());
  }
  if (spawnManager) {
    r.black = spawnManager->BlackTeamCount;
    r.white = spawnManager->WhiteTeamCount;
    r.decided = spawnManager->Rules.decided();
    for (int n = 0; n < rules::kPieces; ++n)
      if (const Piece* p = spawnManager->PieceAt(n); p && !p->entity().activeInHierarchy()) r.off.push_back(n);
  }
  r.shot = shotSent_;
  r.events = std::move(shotEvents_);
  shotSent_ = false;
  shotEvents_.clear();
  r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  records_.push_back(std::move(r));
}

// Stores the value in the room, where the other device picks it up in OnRoomProperties. For the
// queen the key is her entity name and the value an actor number.
void OnlineGameManager::PiecePlayer(const std::string& key, int value) {
  Log::Info(key + " " + std::to_string(value));
  client_->SetRoomProperties({{key, NetValue(static_cast<int32_t>(value))}});
}

void OnlineGameManager::PlayerPropertiesSet(const std::string& key, int value) {
  client_->SetLocalPlayerProperties({{key, NetValue(static_cast<int32_t>(value))}});
}

void OnlineGameManager::PublishTeam(TypeOfTeam team) { PlayerPropertiesSet(room::PlayerTeam, static_cast<int>(team)); }

void OnlineGameManager::Gameover(GameState gamestate, int /*winnerteamacrorid*/) {
  client_->Rpc(kViewId, room::kGameoverRPC, NetTarget::Others, {NetValue(static_cast<int32_t>(gamestate))});
}

void OnlineGameManager::GameoverRPC(int gamestate) {
  SpawnManager* sm = spawnManager;
  // A result already on screen stays as it is.
  if (!sm || sm->State != GameState::Play) return;
  // The number is the sender's result, so a Win there is a Loss here, and every other value counts
  // as a Win here.
  sm->State = gamestate == static_cast<int>(GameState::Win) ? GameState::Loss : GameState::Win;
  if (uim) uim->CanvasOnOffOnConditions(sm->State, 0.2f);
}

void OnlineGameManager::OnPlayerLeft(const NetPlayer& player) {
  Log::Info("OnPlayerLeftRoom " + std::to_string(player.actor));
  if (player.actor != client_->LocalActor()) otherAway_ = false;
  if (!lost_ && !otherAway_) ShowLink("");
  SpawnManager* sm = spawnManager;
  // Only a running match is won by the other's leaving: a result already shown never flips.
  if (!uim || !uim->OnlineMultiplayeGame || !sm || sm->State != GameState::Play) return;
  sm->State = GameState::Win;
  if (OtherLeftTxt) OtherLeftTxt->text = "The other player left.";
  uim->CanvasOnOffOnConditions(GameState::Win, 0.2f);
}

void OnlineGameManager::OnRoomProperties(const NetProps& changed) {
  SpawnManager* sm = spawnManager;
  if (!sm) return;
  const bool freeStyle = uim && uim->Mode == static_cast<int>(GameMode::FreeStyle);
  const TypeOfTeam mine = sm->Player ? sm->Player->TeamColor : TypeOfTeam::Black;
  // The turn holder is the only writer of the counts and holds the newest values itself: an
  // echo of its own earlier write, still on its way, would set a count back.
  const bool echo = sm->TurnMine;
  if (auto it = changed.find(room::WhiteTeamCount); it != changed.end() && !echo)
    if (const int32_t* v = IntOf(it->second)) {
      sm->WhiteTeamCount = *v;
      if (freeStyle) sm->ShowScoreTxt(mine == TypeOfTeam::White ? 0 : 1, *v);
      else sm->ShowScoreCount(mine == TypeOfTeam::White ? 0 : 1, *v);
      Log::Info(std::to_string(*v));
    }
  if (auto it = changed.find(room::BlackTeamCount); it != changed.end() && !echo)
    if (const int32_t* v = IntOf(it->second)) {
      sm->BlackTeamCount = *v;
      if (freeStyle) sm->ShowScoreTxt(mine == TypeOfTeam::Black ? 0 : 1, *v);
      else sm->ShowScoreCount(mine == TypeOfTeam::Black ? 0 : 1, *v);
      Log::Info(std::to_string(*v));
    }
  if (sm->CurrentPuckParent && sm->CurrentPuckParent->Queen) {
    auto it = changed.find(sm->CurrentPuckParent->Queen->entity().name());
    if (it != changed.end())
      if (const int32_t* actor = IntOf(it->second); actor && *actor != client_->LocalActor())
        if (PlayCanvas* play = Play(uim); play && play->ProfileProperties && play->ProfileProperties->QueenUseOtherImg)
          play->ProfileProperties->QueenUseOtherImg->SetActive(true);
  }
}

void OnlineGameManager::OnPlayerProperties(const NetPlayer& player, const NetProps& changed) {
  Log::Info("OnPlayerPropertiesUpdate");
  auto it = changed.find(room::PlayerImg);
  if (it == changed.end() || !uim) return;
  if (player.actor == client_->LocalActor()) {
    ShowLocalProfile();
    return;
  }
  const int32_t* icon = IntOf(it->second);
  const auto& icons = uim->UIPROPERTIES.LargeIcons;
  const Sprite sprite = icon && *icon >= 0 && *icon < static_cast<int>(icons.size()) ? icons[*icon] : Sprite{};
  if (PlayCanvas* play = Play(uim); play && play->ProfileProperties) {
    if (play->ProfileProperties->OtherUserImg && !sprite.empty()) play->ProfileProperties->OtherUserImg->sprite = sprite;
    if (play->ProfileProperties->OtherUserName) play->ProfileProperties->OtherUserName->text = player.nickname;
  }
  for (ResultCanvas* r : {static_cast<ResultCanvas*>(uim->AllCanvas.Success), static_cast<ResultCanvas*>(uim->AllCanvas.GameOver)}) {
    if (!r) continue;
    if (r->OtherUserImg && !sprite.empty()) r->OtherUserImg->sprite = sprite;
    if (r->OtherUserNameTxt) r->OtherUserNameTxt->text = player.nickname;
  }
}

namespace {
// The result points into the room's own property map, so it must be read at once and not kept.
// Null means that nobody holds the queen or that it cannot be known.
const int32_t* QueenHolder(const NetClient* c, const SpawnManager* sm) {
  if (!c || !sm || !sm->CurrentPuckParent || !sm->CurrentPuckParent->Queen) return nullptr;
  const NetRoom* room = c->Room();
  if (!room) return nullptr;
  auto it = room->options.properties.find(sm->CurrentPuckParent->Queen->entity().name());
  return it == room->options.properties.end() ? nullptr : it->second.Get<int32_t>();
}
}  // namespace

bool OnlineGameManager::isQueenScorebyAlly() const {
  const int32_t* a = QueenHolder(client_.get(), spawnManager);
  return a && *a == client_->LocalActor();
}

// Not simply the opposite of isQueenScorebyAlly: while nobody holds the queen both are false.
bool OnlineGameManager::isQueenScorebyOpponent() const {
  const int32_t* a = QueenHolder(client_.get(), spawnManager);
  return a && *a != client_->LocalActor();
}

void OnlineGameManager::ClearQueenHolder() {
  SpawnManager* sm = spawnManager;
  if (!sm || !sm->CurrentPuckParent || !sm->CurrentPuckParent->Queen) return;
  // An empty value is written instead of a number such as 0 or -1, which isQueenScorebyOpponent
  // would take for another player's actor number.
  client_->SetRoomProperties({{sm->CurrentPuckParent->Queen->entity().name(), NetValue()}});
}

Entity* OnlineGameManager::InstantiateNetworked(const std::string& templateName, Vec3 position) {
  const int32_t id = templateName == room::kPuckSetTemplate
                         ? client_->InstantiateRoomObject(templateName, position, {})
                         : client_->Instantiate(templateName, position, {});
  return id ? service_->EntityOf(id) : nullptr;
}

PucksProperties* OnlineGameManager::FindOnlinePuckSet() {
  if (!pucksManagerScript) OnPuckSetBuilt(world().FindObjectOfType<PucksManagerOnline>(true));
  return pucksManagerScript ? pucksManagerScript->entity().GetComponent<PucksProperties>() : nullptr;
}

// Can run more than once for a match: when the set is built, from StartSequence and from
// FindOnlinePuckSet. The test for an empty CurrentPuckParent keeps a board that already has its
// set from adopting one again.
void OnlineGameManager::OnPuckSetBuilt(PucksManagerOnline* mgr) {
  if (!mgr) return;
  pucksManagerScript = mgr;
  mgr->onPieceStateApplied = [](int32_t sender) {
    if (instance) instance->OnPieceStateApplied(sender);
  };
  // The set may arrive after this device laid its board out: it is adopted then.
  SpawnManager* sm = spawnManager;
  if (sm && sm->GameBoardC && !sm->CurrentPuckParent && uim && uim->OnlineMultiplayeGame)
    if (auto* pp = mgr->entity().GetComponent<PucksProperties>()) sm->AdoptOnlinePuckSet(pp);
}

void OnlineGameManager::SetNextTurn(bool next) {
  const NetRoom* room = client_->Room();
  if (!room) return;
  int32_t actor = client_->LocalActor();
  if (auto it = room->options.properties.find(room::CurrentTurnActor); it != room->options.properties.end())
    if (const NetActor* a = it->second.Get<NetActor>()) actor = a->actor;
  if (next) {
    std::vector<int32_t> order;
    for (const NetPlayer* p : client_->Players()) order.push_back(p->actor);
    auto pos = std::find(order.begin(), order.end(), actor);
    if (!order.empty()) actor = pos == order.end() || pos + 1 == order.end() ? order.front() : *(pos + 1);
  }
  client_->SetRoomProperties({{room::StartTimeStamp, NetValue(client_->ServerTime())},
                              {room::CurrentTurnActor, NetValue(NetActor{actor})}});
  if (pucksManagerScript) pucksManagerScript->StartUpdatingPucksPos();
}

void OnlineGameManager::ResetAllPieces() {
  PucksProperties* pp = spawnManager ? spawnManager->CurrentPuckParent : nullptr;
  if (!pp) return;
  if (pp->Queen) pp->Queen->Reset();
  for (Piece* p : pp->BlackTeam)
    if (p) p->Reset();
  for (Piece* p : pp->WhiteTeam)
    if (p) p->Reset();
}

void OnlineGameManager::OnApplicationPause(bool paused) {
  if (!client_->InRoom()) return;
  client_->SetLocalPlayerProperties({{room::PlayerActive, NetValue(!paused)}});
  if (!paused || !client_->IsMasterClient()) return;
  std::vector<int32_t> order;
  for (const NetPlayer* p : client_->Players()) order.push_back(p->actor);
  auto me = std::find(order.begin(), order.end(), client_->LocalActor());
  if (order.size() < 2 || me == order.end()) return;
  const int32_t next = me + 1 == order.end() ? order.front() : *(me + 1);
  const NetPlayer* p = client_->Player(next);
  if (!p) return;
  auto it = p->properties.find(room::PlayerActive);
  // An inactive player cannot act for the room: the master role stays.
  if (it == p->properties.end() || !it->second.Or(false)) return;
  client_->SetMasterClient(next);
  client_->SendOutgoingCommands();  // before the app stops
}

}  // namespace carrom
