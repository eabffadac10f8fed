// The online lobby screen: create a room under either rule set, the room's code large with a
// copy button, a join field for a friend's code, the player list with ready marks, the start
// button for the room's master client, and a back button.
#include "levels/lobby_screen.h"

#include "flow/uim.h"
#include "levels/form_widgets.h"
#include "levels/level_parts.h"
#include "online/lobby_manager.h"
#include "online/online_game_manager.h"
#include "online/room_code.h"
#include "screens/fail_canvas.h"
#include "screens/home_canvas.h"
#include "screens/play_canvas.h"
#include "screens/success_canvas.h"

namespace carrom {
namespace GameLevels {

namespace {

const Color kLobbyGold{1.0f, 0.84f, 0.3f, 1};
const Color kLobbySoft{0.85f, 0.86f, 0.95f, 1};

// Builds a fresh row on each call, and both listeners capture the component made in that call, so
// a tap acts on its own row. The row is 150 high and sits at y 75, half its height, which puts its
// upper edge on the parent's.
Entity* BuildPlayerEntry(World& w) {
  Entity* e = w.CreateEntity(kPlayerEntry);
  e->AddComponent<Widget>()->Place({0.5f, 0}, {860, 150}, {0, 75});
  e->AddComponent<Image>()->sprite = "panel_card";
  auto* p = e->AddComponent<PlayerinfoPrefab>();
  Img(w, "Avatar", e, {85, 75}, {110, 110}, "icon_online")->preserveAspect = true;
  // The columns are packed tightly: the name spans x 150 to 530, the ready button 530 to 750 and
  // the kick button 755 to 845 of the 860 width. Widening one means moving its neighbours.
  p->Playernamttxt = FormTitle(w, "Name", e, {340, 75}, {380, 90}, "", 48);
  p->Playernamttxt->alignment = TextAnchor::MiddleLeft;
  p->ReadyButton = Btn(w, "ReadyBtn", e, {640, 75}, {220, 100}, "", "button_secondary");
  p->ReadyTxt = FormTitle(w, "Caption", &p->ReadyButton->entity(), {110, 50}, {210, 90}, "WAIT", 40);
  p->ReadyNow = "button_primary";
  Button* kick = Btn(w, "KickBtn", e, {800, 75}, {90, 90}, "", "button_close");
  p->Kickbtn = &kick->entity();
  // Hidden here, so a row offers no kick button until other code activates this entity.
  p->Kickbtn->SetActive(false);
  kick->AddListener([p] { p->Kickplayer(); });
  p->ReadyButton->AddListener([p] { p->ReadyPlayer(); });
  return e;
}

// One row of the open rooms list, built like the player row with the listener bound to its own
// component. The join button spans x 660 to 860, leaving 20 of the 880 width free.
Entity* BuildRoomEntry(World& w) {
  Entity* e = w.CreateEntity(kRoomEntry);
  e->AddComponent<Widget>()->Place({0.5f, 0}, {880, 76}, {0, 38});
  Image* bg = e->AddComponent<Image>();
  bg->color = Color{0.06f, 0.04f, 0.14f, 0.85f};
  bg->cornerRadius = 24;
  auto* r = e->AddComponent<RoominfoPrefab>();
  r->Roomnametxt = FormTitle(w, "Roomnametxt", e, {170, 38}, {280, 70}, "", 40, kLobbyGold);
  r->Roomtype = Label(w, "Roomtype", e, {400, 38}, {200, 70}, "", 34);
  r->PlayersTxt = Label(w, "PlayersTxt", e, {560, 38}, {120, 70}, "", 34);
  r->Joinbtn = Btn(w, "Joinbtn", e, {760, 38}, {200, 64}, "JOIN", "button_primary");
  r->Joinbtn->AddListener([r] { r->OnJoinClick(); });
  return e;
}

}  // namespace

// BuildLobby hands the same two constants to the LobbyManager as its prefab names, so a template
// registered under a different name would no longer match what the manager holds.
void RegisterLobbyTemplates(World& world) {
  world.RegisterTemplate(kPlayerEntry, BuildPlayerEntry);
  world.RegisterTemplate(kRoomEntry, BuildRoomEntry);
}

// Builds one canvas with two windows on the same area, JoinWindow active and CreatedRoomWindow
// inactive, and hides the whole canvas at the end. Labels and containers go into the LobbyManager,
// while the buttons go into the Screens struct for WireLobby to connect later.
LobbyManager* BuildLobby(World& w, Screens& s) {
  Entity* root = CanvasRoot(w, "Lobby", 36);
  root->AddComponent<Image>()->sprite = "city_karachi";
  Entity* veil = Node(w, "Veil", root);
  W(veil)->Stretch();
  veil->AddComponent<Image>()->color = Color{0, 0, 0, 0.72f};
  // The veil covers the full canvas and takes the taps that miss a control, so they do not reach a
  // screen underneath. It is made before the windows so that they lie over it.
  W(veil)->raycastTarget = true;
  auto* lm = root->AddComponent<LobbyManager>();
  FormTitle(w, "Title", root, {540, 240}, {1000, 120}, "ONLINE", 96, kLobbyGold);
  lm->StatusTxt = Label(w, "StatusTxt", root, {540, 330}, {900, 56}, "", 38);
  lm->StatusTxt->color = kLobbySoft;

  // Outside a room: create or join.
  Entity* join = Node(w, "JoinWindow", root);
  W(join)->Stretch();
  lm->JoinWindow = join;
  Img(w, "CreatePanel", join, {540, 620}, {960, 400}, "panel");
  FormTitle(w, "CreateCaption", join, {540, 500}, {860, 80}, "CREATE A ROOM", 56);
  Label(w, "CreateHint", join, {540, 570}, {860, 60}, "and read its code to a friend", 38)->color = Color{0.08f, 0.06f, 0.12f, 1};
  // The array index is the rule set: WireLobby passes 0 or 1 to OnCreateRoomClick, so these two
  // slots must keep their order.
  s.lobbyCreate[0] = Btn(w, "CreateCarromBtn", join, {320, 700}, {380, 130}, "CARROM", "button_primary");
  s.lobbyCreate[1] = Btn(w, "CreateFreeStyleBtn", join, {760, 700}, {380, 130}, "FREESTYLE", "button_secondary");
  Img(w, "JoinPanel", join, {540, 1110}, {960, 480}, "panel");
  FormTitle(w, "JoinCaption", join, {540, 950}, {860, 80}, "JOIN WITH A CODE", 56);
  Entity* field = Box(w, "JoinField", join, {540, 1090}, {620, 150});
  W(field)->raycastTarget = true;
  Image* fieldBg = field->AddComponent<Image>();
  fieldBg->color = Color{0.06f, 0.04f, 0.14f, 0.92f};
  fieldBg->cornerRadius = 30;
  auto* input = field->AddComponent<InputField>();
  input->contentType = ContentType::Alphanumeric;
  // Tied to the code's own length, so a longer room code needs no change here apart from the text
  // size.
  input->characterLimit = RoomCode::kLength;
  Text* typed = FormTitle(w, "Text", field, {310, 75}, {600, 140}, "", 96, kLobbyGold);
  input->textLabel = &typed->entity();
  Text* hint = Label(w, "Placeholder", field, {310, 75}, {600, 140}, "CODE", 80);
  hint->color = Color{1, 1, 1, 0.3f};
  hint->bold = true;
  input->placeholder = &hint->entity();
  lm->JoinRoomIF = input;
  s.lobbyJoin = Btn(w, "JoinBtn", join, {540, 1250}, {420, 130}, "JOIN", "button_primary");
  // Rooms that others left open in the lobby's list, when there are any.
  lm->RoomsCaption = &FormTitle(w, "RoomsCaption", join, {540, 1400}, {860, 60}, "OPEN ROOMS", 42)->entity();
  lm->RoomsCaption->SetActive(false);
  // The box is 160 high, enough for two rows of 76, which take 152.
  lm->RoominfosContent = &Box(w, "RoominfosContent", join, {540, 1520}, {900, 160})->transform();
  lm->RoominfoPrefabName = kRoomEntry;

  // Inside a room: its code, who is there, and the master's start.
  Entity* room = Node(w, "CreatedRoomWindow", root);
  W(room)->Stretch();
  lm->CreatedRoomWindow = room;
  Img(w, "CodePanel", room, {540, 590}, {960, 420}, "panel");
  FormTitle(w, "CodeCaption", room, {540, 450}, {860, 70}, "ROOM CODE", 52);
  lm->CreatedRoomId = FormTitle(w, "CodeTxt", room, {540, 570}, {900, 180}, "", 150, kLobbyGold);
  lm->CreatedRoomId->outlineWidth = 5;
  // Both fields point at one label, so a write through either replaces the code on show.
  lm->roomname = lm->CreatedRoomId;
  s.lobbyCopy = Btn(w, "CopyBtn", room, {540, 715}, {300, 100}, "COPY", "button_secondary");
  FormTitle(w, "PlayersCaption", room, {540, 870}, {860, 70}, "PLAYERS", 52);
  Entity* list = Box(w, "PlayerinfoContent", room, {540, 1060}, {900, 320});
  lm->PlayerinfoContent = &list->transform();
  lm->Playerinfoprefab = kPlayerEntry;
  // The step between rows: 150 for the entry and 15 for the gap. Two players take 165 + 150 = 315
  // of the list's 320.
  lm->EntryHeight = 165;
  Button* start = Btn(w, "StartBtn", room, {540, 1340}, {520, 150}, "START", "button_primary");
  lm->StartGameButton = &start->entity();
  lm->StartGameButton->SetActive(false);
  s.lobbyStart = start;
  Label(w, "WaitHint", room, {540, 1460}, {900, 60}, "The room's creator starts once both are ready", 34)->color = kLobbySoft;
  room->SetActive(false);

  lm->MessageTxt = FormTitle(w, "MessageTxt", root, {540, 1680}, {980, 90}, "", 44, Color{1, 0.55f, 0.5f, 1});
  // The image shares the text's entity, so it takes the same 980 by 90 box and is shown and hidden
  // with it. A corner radius of 45, half the height, rounds the ends fully.
  Image* pill = lm->MessageTxt->entity().AddComponent<Image>();  // over any backdrop, readable
  pill->color = Color{0, 0, 0, 0.7f};
  pill->cornerRadius = 45;
  lm->MessageTxt->entity().SetActive(false);
  s.lobbyBack = Btn(w, "BackBtn", root, {100, 1820}, {120, 120}, "", "button_back");
  root->SetActive(false);
  return lm;
}

// Needs s.lobby and the lobby buttons filled in, so it runs after BuildLobby and after its result
// is stored. Listeners are added, not replaced, so a second call would make each tap act twice.
void WireLobby(Screens& s, UIM* ui) {
  LobbyManager* lm = s.lobby;
  for (int i = 0; i < 2; ++i) {
    s.lobbyCreate[i]->AddListener([ui] { ui->BtnClickSound(); });
    // The index is captured by value; a reference would outlive the loop variable.
    s.lobbyCreate[i]->AddListener([lm, i] { lm->OnCreateRoomClick(i); });
  }
  s.lobbyJoin->AddListener([ui] { ui->BtnClickSound(); });
  s.lobbyJoin->AddListener([lm] { lm->OnJoinRoomClick(); });
  s.lobbyCopy->AddListener([lm] { lm->OnCopyClick(); });
  s.lobbyStart->AddListener([ui] { ui->BtnClickSound(); });
  s.lobbyStart->AddListener([lm] { lm->OnStartBtnClick(); });
  s.lobbyBack->AddListener([ui] { ui->BtnClickSound(); });
  s.lobbyBack->AddListener([lm] { lm->OnBackKey(); });
}

// The screens must exist first, because the notes are attached to their entities. A null screen
// pointer is skipped and leaves the matching text field untouched.
OnlineGameManager* BuildOnlineCoordinator(World& w, Screens& s) {
  Entity* e = w.CreateEntity("OnlineGameManager");
  auto* ogm = e->AddComponent<OnlineGameManager>();
  if (s.lobby) s.lobby->onlineGameManager = ogm;
  // Where the coin result would stand: online no coins move, so the line has the room.
  if (s.c.Success)
    ogm->OtherLeftTxt = FormTitle(w, "OtherLeftTxt", &s.c.Success->entity(), {540, 1300}, {860, 70}, "", 46, kLobbyGold);
  // Same centre as the coin band that BuildResult places at y 1300, so the two must not show
  // together. This box is 110 high against 70 for the other note, which leaves room for a second
  // line.
  if (s.c.GameOver)
    ogm->LostTxt = FormTitle(w, "LostTxt", &s.c.GameOver->entity(), {540, 1300}, {860, 110}, "", 40, kLobbyGold);
  // Over the middle of the board while a connection is lost.
  if (s.c.PlayArea) {
    Entity* band = Box(w, "LinkBand", &s.c.PlayArea->entity(), {540, 960}, {940, 220});
    Image* bg = band->AddComponent<Image>();
    bg->color = Color{0, 0, 0, 0.8f};
    bg->cornerRadius = 40;
    ogm->LinkTxt = FormTitle(w, "LinkTxt", band, {470, 110}, {880, 200}, "", 46, kLobbyGold);
    // The band is what is hidden, not the text inside it, so showing LinkTxt means activating its
    // parent.
    band->SetActive(false);
  }
  return ogm;
}

}  // namespace GameLevels
}  // namespace carrom
