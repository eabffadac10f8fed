// The lobby against a room server in this process: the device under test is the game, the
// other player a bare client of the service.
#include "online/lobby_manager.h"

#include <gtest/gtest.h>

#include "flow/uim.h"
#include "online/room_code.h"
#include "online_fixture.h"

namespace carrom::testing {
namespace {

TEST(Lobby, CreatingShowsTheCodeAndAloneTheStartStaysHidden) {
  OnlineFixture f;
  ASSERT_TRUE(f.OpenLobby());
  EXPECT_FALSE(f.Active("Home"));
  const std::string code = f.CreateRoom();
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(RoomCode::Normalise(code), code);
  EXPECT_EQ(f.Do("text Lobby/CreatedRoomWindow/CodeTxt"), "ok " + code);
  const NetRoom* room = f.mine().Room();
  EXPECT_EQ(room->options.properties.at("level"), NetValue(static_cast<int32_t>(1)));
  EXPECT_FALSE(room->options.is_visible);
  EXPECT_EQ(room->options.max_players, 2);
  // Ready at once, and still no start: the rule needs two players.
  ASSERT_TRUE(f.Until([&] { return f.Entries().size() == 1 && f.Entries()[0]->isReady; }));
  f.For(0.2);
  EXPECT_TRUE(f.mine().LocalPlayer()->properties.at("isready").Or(false));
  EXPECT_FALSE(f.lobby().CheckPlayersReady());
  EXPECT_FALSE(f.Active("Lobby/CreatedRoomWindow/StartBtn"));
  std::string copied;
  LobbyManager::CopyToClipboard = [&copied](const std::string& t) { copied = t; };
  EXPECT_TRUE(f.Click("Lobby/CreatedRoomWindow/CopyBtn"));
  LobbyManager::CopyToClipboard = nullptr;
  EXPECT_EQ(copied, code);
}

TEST(Lobby, TheJoinersReadyMarkBringsTheMastersStartButton) {
  OnlineFixture f;
  ASSERT_TRUE(f.OpenLobby());
  ASSERT_TRUE(f.ConnectOther(f.other));
  const std::string code = f.CreateRoom();
  // Joining without the ready mark keeps the two events apart, so the start button can be tied to
  // the mark and not to the second player's arrival.
  ASSERT_TRUE(f.OtherJoins(code, false));
  ASSERT_TRUE(f.Until([&] { return f.Entries().size() == 2; }));
  PlayerinfoPrefab* theirs = f.EntryOf(f.other.LocalActor());
  ASSERT_NE(theirs, nullptr);
  EXPECT_FALSE(theirs->isReady);
  EXPECT_FALSE(theirs->ReadyButton->interactable);  // only one's own entry is pressed
  EXPECT_FALSE(f.Active("Lobby/CreatedRoomWindow/StartBtn"));
  // The master's own entry is ready from the start, so this is the last mark the start rule waits
  // for. It travels through the server before the device sees it.
  f.other.SetLocalPlayerProperties({{"isready", NetValue(true)}});
  ASSERT_TRUE(f.Until([&] { return f.Active("Lobby/CreatedRoomWindow/StartBtn"); }));
  // The pointer was taken before the mark arrived. Reading through it relies on the entry being
  // updated in place and not replaced.
  EXPECT_TRUE(theirs->isReady);
  EXPECT_EQ(theirs->ReadyTxt->text, "READY");
}

TEST(Lobby, OnlyTheMasterKicks) {
  {
    SCOPED_TRACE("the master kicks: the other is gone");
    OnlineFixture f;
    ASSERT_TRUE(f.OpenLobby());
    ASSERT_TRUE(f.ConnectOther(f.other));
    ASSERT_TRUE(f.OtherJoins(f.CreateRoom(), true));
    // OtherJoins waits for the client's player list; the entries on the panel are waited for
    // separately, because EntryOf searches only those.
    ASSERT_TRUE(f.Until([&] { return f.Entries().size() == 2; }));
    PlayerinfoPrefab* theirs = f.EntryOf(f.other.LocalActor());
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(theirs->Kickbtn->activeSelf());
    EXPECT_FALSE(f.EntryOf(f.mine().LocalActor())->Kickbtn->activeSelf());
    theirs->Kickbtn->GetComponent<Button>()->Click();
    ASSERT_TRUE(f.Until([&] { return f.Entries().size() == 1 && f.mine().Players().size() == 1; }));
    EXPECT_FALSE(f.other.InRoom());
  }
  {
    SCOPED_TRACE("a non-master's kick does nothing");
    OnlineFixture f;
    ASSERT_TRUE(f.OpenLobby());
    ASSERT_TRUE(f.ConnectOther(f.other));
    NetRoomOptions o;
    o.max_players = 2;
    ASSERT_TRUE(f.other.CreateRoom("HAST22", o));
    ASSERT_TRUE(f.Until([&] { return f.other.InRoom(); }));
    // Typed in small letters and answered in capitals: the field normalises its text, so the join
    // below asks for the room's exact name.
    ASSERT_EQ(f.Do("type Lobby/JoinWindow/JoinField hast22"), "ok HAST22");
    ASSERT_TRUE(f.Click("Lobby/JoinWindow/JoinBtn"));
    ASSERT_TRUE(f.Until([&] { return f.Entries().size() == 2; }));
    PlayerinfoPrefab* theirs = f.EntryOf(f.other.LocalActor());
    ASSERT_NE(theirs, nullptr);
    EXPECT_FALSE(theirs->Kickbtn->activeSelf());
    // The button is hidden here, so the method is called directly. This shows that the master rule
    // holds in the kick itself and not only in what the panel displays.
    theirs->Kickplayer();
    // Something that must not happen cannot be waited for, so a fixed time is given in which a
    // kick would have reached the other client.
    f.For(0.3);
    EXPECT_TRUE(f.other.InRoom());
    EXPECT_EQ(f.Entries().size(), 2u);
    // The master's kick of this device: it is told, back on the join panel and connected again.
    f.other.CloseConnection(f.mine().LocalActor());
    ASSERT_TRUE(f.Until([&] { return !f.lobby().message().empty(); }));
    EXPECT_EQ(f.lobby().message(), "You were removed from the room.");
    EXPECT_TRUE(f.Active("Lobby/JoinWindow"));
    EXPECT_TRUE(f.Until([&] { return f.mine().State() == NetState::ConnectedToMaster; }, 10));
  }
}

TEST(Lobby, ALeavingPlayerTakesExactlyItsEntry) {
  OnlineFixture f;
  ASSERT_TRUE(f.OpenLobby());
  ASSERT_TRUE(f.ConnectOther(f.other));
  ASSERT_TRUE(f.OtherJoins(f.CreateRoom(), true));
  // The start button is seen up first; otherwise its absence after the leave would prove nothing.
  ASSERT_TRUE(f.Until([&] { return f.Active("Lobby/CreatedRoomWindow/StartBtn"); }));
  f.other.LeaveRoom();
  ASSERT_TRUE(f.Until([&] { return f.Entries().size() == 1; }));
  // The count alone would also fit if the wrong entry had gone, so the remaining one is matched by
  // actor number.
  EXPECT_EQ(f.Entries()[0]->player.actor, f.mine().LocalActor());
  EXPECT_FALSE(f.Active("Lobby/CreatedRoomWindow/StartBtn"));
  EXPECT_EQ(f.lobby().message(), "The other player left.");
}

TEST(Lobby, AFailedJoinSaysWhyAndTheJoinPanelStillJoins) {
  struct Case {
    const char* name;
    int setUp;  // 0 no such room, 1 full, 2 started (closed)
    const char* message;
  } cases[] = {{"wrong code", 0, "No room with that code."},
               {"full room", 1, "That room is full."},
               {"closed room", 2, "That room has already started."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new fixture, and with it a new server, so no room or message carries over
    // from the case before.
    OnlineFixture f;
    ASSERT_TRUE(f.OpenLobby());
    ASSERT_TRUE(f.ConnectOther(f.other));
    // The fixture services only its own two clients. This one moves forward only through the
    // Service calls inside the wait conditions, and it stays unconnected except in the full-room
    // case.
    NetClient third;
    NetRoomOptions o;
    o.max_players = 2;
    ASSERT_TRUE(f.other.CreateRoom("RAMM22", o));
    ASSERT_TRUE(f.Until([&] { return f.other.InRoom(); }));
    std::string target = "RAMM22";
    if (c.setUp == 0) target = "NANE22";
    if (c.setUp == 1) {
      ASSERT_TRUE(f.ConnectOther(third, "Third"));
      // The room takes two: its creator and this client fill it, which leaves the device as the
      // third.
      ASSERT_TRUE(third.JoinRoom("RAMM22"));
      ASSERT_TRUE(f.Until([&] { third.Service(); return third.InRoom(); }));
    }
    if (c.setUp == 2) {
      f.other.SetRoomOpen(false);
      // Closing the room is a message to the server. The pause lets it take effect before the
      // device asks to join.
      f.For(0.1);
    }
    ASSERT_EQ(f.Do("type Lobby/JoinWindow/JoinField " + target), "ok " + target);
    ASSERT_TRUE(f.Click("Lobby/JoinWindow/JoinBtn"));
    ASSERT_TRUE(f.Until([&] { third.Service(); return !f.lobby().message().empty(); }));
    EXPECT_EQ(f.lobby().message(), c.message);
    EXPECT_EQ(f.Do("text Lobby/MessageTxt"), std::string("ok ") + c.message);
    EXPECT_TRUE(f.Active("Lobby/JoinWindow/JoinField"));
    EXPECT_FALSE(f.mine().InRoom());
    // The same panel then joins a room that takes the player.
    third.LeaveRoom();
    f.other.LeaveRoom();
    // Leaving takes a round trip, so the client has to be back at ConnectedToMaster before it
    // creates the next room.
    ASSERT_TRUE(f.Until([&] { third.Service(); return f.other.State() == NetState::ConnectedToMaster; }));
    ASSERT_TRUE(f.other.CreateRoom("APEN22", o));
    ASSERT_TRUE(f.Until([&] { return f.other.InRoom(); }));
    ASSERT_EQ(f.Do("type Lobby/JoinWindow/JoinField APEN22"), "ok APEN22");
    ASSERT_TRUE(f.Click("Lobby/JoinWindow/JoinBtn"));
    ASSERT_TRUE(f.Until([&] { return f.mine().InRoom(); }));
    EXPECT_TRUE(f.Active("Lobby/CreatedRoomWindow"));
    // A successful join also clears the earlier failure text.
    EXPECT_EQ(f.lobby().message(), "");
  }
}

TEST(Lobby, ATakenCodeDrawsAFreshOne) {
  OnlineFixture f;
  ASSERT_TRUE(f.OpenLobby());
  ASSERT_TRUE(f.ConnectOther(f.other));
  ASSERT_TRUE(f.other.CreateRoom("TAKEN2", NetRoomOptions{}));
  ASSERT_TRUE(f.Until([&] { return f.other.InRoom(); }));
  int draws = 0;
  // The first draw returns the name already in use and later draws are random. The lambda refers
  // to a local counter, and the fixture's destructor empties the static hook.
  LobbyManager::CodeSource = [&draws](int n) { return ++draws == 1 ? std::string("TAKEN2") : RoomCode::Random(n); };
  const std::string code = f.CreateRoom();
  // One draw was refused and one accepted, so the retry draws exactly once more.
  EXPECT_EQ(draws, 2);
  EXPECT_NE(code, "TAKEN2");
  EXPECT_EQ(f.Do("text Lobby/CreatedRoomWindow/CodeTxt"), "ok " + code);
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// Online play that cannot start says why: the internet itself when there is none.
TEST(Lobby, NoServiceAtTheAddressSaysSoAndWhy) {
  for (bool internet : {true, false}) {
    SCOPED_TRACE(internet);
    OnlineFixture f;
    UIM::HooksOf(f.g.world()).InternetProbe = [internet](std::function<void(bool)> answer) { answer(internet); };
    f.server.Stop();  // nothing answers at the configured address any more
    ASSERT_TRUE(f.Click("Home/OnlineBtn"));
    const std::string why = internet ? "Cannot reach the game server." : "No internet: online play needs it.";
    ASSERT_TRUE(f.Until([&] { return f.lobby().message() == why; }, 10)) << f.lobby().message();
    EXPECT_TRUE(f.Active("Lobby/JoinWindow"));
    EXPECT_NE(f.Do("text Lobby/StatusTxt"), "ok Connected");  // it keeps trying
  }
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

TEST(Lobby, ARoomLeftOpenInTheListJoinsWithItsButton) {
  OnlineFixture f;
  ASSERT_TRUE(f.OpenLobby());
  // Being connected is not enough: the heading's absence says something about the list only once
  // the client is in the lobby.
  ASSERT_TRUE(f.Until([&] { return f.mine().InLobby(); }));
  EXPECT_FALSE(f.Active("Lobby/JoinWindow/RoomsCaption"));  // nothing listed: no heading
  ASSERT_TRUE(f.ConnectOther(f.other));
  NetRoomOptions o;
  o.max_players = 2;
  o.properties = {{"level", NetValue(static_cast<int32_t>(0))}};
  // Naming level here lets the list carry it: the device is not in the room, yet its entry has to
  // turn level 0 into Carrom.
  o.lobby_properties = {"level"};
  ASSERT_TRUE(f.other.CreateRoom("VSBL22", o));  // visible, unlike the lobby's own rooms
  ASSERT_TRUE(f.Until([&] { return f.Active("Lobby/JoinWindow/RoominfosContent/RoominfoPrefab"); }));
  EXPECT_TRUE(f.Active("Lobby/JoinWindow/RoomsCaption"));
  const std::string entry = "Lobby/JoinWindow/RoominfosContent/RoominfoPrefab/";
  EXPECT_EQ(f.Do("text " + entry + "Roomnametxt"), "ok VSBL22");
  EXPECT_EQ(f.Do("text " + entry + "PlayersTxt"), "ok 1/2");
  EXPECT_EQ(f.Do("text " + entry + "Roomtype"), "ok Carrom");
  ASSERT_TRUE(f.Click(entry + "Joinbtn"));
  ASSERT_TRUE(f.Until([&] { return f.mine().InRoom(); }));
  EXPECT_EQ(f.mine().Room()->name, "VSBL22");
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// Back, by key or by the screen's button, takes the player out of the room for good: nobody
// can join a room its creator has left, and a second back goes home.
TEST(Lobby, BackLeavesTheRoomForGoodThenGoesHome) {
  for (bool key : {true, false}) {
    SCOPED_TRACE(key);
    OnlineFixture f;
    ASSERT_TRUE(f.OpenLobby());
    const std::string code = f.CreateRoom();
    ASSERT_FALSE(code.empty());
    auto back = [&] { return key ? f.Do("key back") == "ok" : f.Click("Lobby/BackBtn"); };
    ASSERT_TRUE(back());
    ASSERT_TRUE(f.Until([&] { return f.mine().State() == NetState::ConnectedToMaster; }));
    EXPECT_TRUE(f.Active("Lobby/JoinWindow"));
    EXPECT_FALSE(f.Active("Home"));
    ASSERT_TRUE(f.ConnectOther(f.other));
    int32_t refused = 0;
    NetCallbacks cb;
    cb.join_room_failed = [&refused](int32_t code, const std::string&) { refused = code; };
    f.other.AddCallbacks(cb);
    ASSERT_TRUE(f.other.JoinRoom(code));
    ASSERT_TRUE(f.Until([&] { return refused != 0 || f.other.InRoom(); }));
    EXPECT_EQ(refused, static_cast<int32_t>(NetErrorCode::RoomNotFound));
    ASSERT_TRUE(back());
    f.For(0.1);
    EXPECT_TRUE(f.Active("Home"));
    EXPECT_FALSE(f.Active("Lobby"));
    // ONLINE opens the join panel, not the room left behind.
    ASSERT_TRUE(f.Click("Home/OnlineBtn"));
    f.For(0.1);
    EXPECT_TRUE(f.Active("Lobby/JoinWindow"));
    EXPECT_FALSE(f.Active("Lobby/CreatedRoomWindow"));
  }
}

// After the opponent has left, play again brings the player back to its room opened again, so
// a friend can join with the same code.
TEST(Lobby, PlayAgainAfterTheOpponentLeftOpensTheRoomAgain) {
  OnlineFixture f;
  std::vector<std::string> calls;
  ASSERT_TRUE(f.StartMatch(calls));
  const std::string code = f.mine().Room()->name;
  ASSERT_TRUE(f.other.LeaveRoom(false));
  ASSERT_TRUE(f.Until([&] { return f.Active("Success/PlayAgainBtn"); }));
  ASSERT_TRUE(f.Click("Success/PlayAgainBtn"));
  ASSERT_TRUE(f.Until([&] { return f.Active("Lobby/CreatedRoomWindow") && f.mine().Room() && f.mine().Room()->options.is_open; }));
  EXPECT_EQ(f.Do("text Lobby/CreatedRoomWindow/CodeTxt"), "ok " + code);
  NetClient friendly;
  ASSERT_TRUE(f.ConnectOther(friendly, "Newcomer"));
  ASSERT_TRUE(friendly.JoinRoom(code));
  EXPECT_TRUE(f.Until([&] { friendly.Service(); return f.mine().Players().size() == 2; }));
}

// The header never says "Connected" beside a message that the server cannot be reached: it
// follows the connection, and the message goes once a connection stands.
TEST(Lobby, TheHeaderFollowsTheConnection) {
  OnlineFixture f;
  UIM::HooksOf(f.g.world()).InternetProbe = [](std::function<void(bool)> answer) { answer(true); };
  f.server.Stop();
  ASSERT_TRUE(f.Click("Home/OnlineBtn"));
  ASSERT_TRUE(f.Until([&] { return f.lobby().message() == "Cannot reach the game server."; }, 10));
  f.For(0.1);
  EXPECT_NE(f.Do("text Lobby/StatusTxt"), "ok Connected");
  ASSERT_EQ(f.server.Start("127.0.0.1", f.port), f.port);
  // An attempt already under way may first run out its 5 s; the next one every 2 s connects.
  ASSERT_TRUE(f.Until([&] { return f.mine().State() == NetState::ConnectedToMaster; }, 20));
  f.For(0.1);
  EXPECT_EQ(f.Do("text Lobby/StatusTxt"), "ok Connected");
  EXPECT_EQ(f.lobby().message(), "");
  EXPECT_FALSE(f.Active("Lobby/MessageTxt"));
}

}  // namespace
}  // namespace carrom::testing
