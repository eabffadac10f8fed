// The coordinator's reactions to the other device: its result, its leaving, the master role,
// and the puck set that arrives after this device laid its board out.
#include "game/room_protocol.h"
#include "online/online_game_manager.h"

#include <gtest/gtest.h>

#include <optional>

#include "match/pucks_properties.h"
#include "online/net_sync.h"
#include "online_fixture.h"
#include "udp_relay.h"

namespace carrom::testing {
namespace {

// The device created the room and the other joined it; a match is under way on the device.
bool InMatch(OnlineFixture& f, GameState state = GameState::Play) {
  if (!f.OpenLobby() || !f.ConnectOther(f.other) || !f.OtherJoins(f.CreateRoom(), true)) return false;
  f.g.ui().OnlineMultiplayeGame = true;
  f.g.sm().State = state;
  return true;
}

TEST(OnlineGameManager, TheOtherDevicesResultGivesTheOppositeOneHereOnce) {
  struct Case {
    int sent;
    GameState here;
  } cases[] = {{2, GameState::Loss}, {3, GameState::Win}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    OnlineFixture f;
    ASSERT_TRUE(InMatch(f));
    f.other.Rpc(OnlineGameManager::kViewId, "GameoverRPC", NetTarget::Others, {NetValue(static_cast<int32_t>(c.sent))});
    ASSERT_TRUE(f.Until([&] { return f.g.sm().State != GameState::Play; }));
    EXPECT_EQ(f.g.sm().State, c.here);
    const std::string screen = c.here == GameState::Win ? "Success" : "GameOver";
    ASSERT_TRUE(f.Until([&] { return f.Active(screen); }));
    // A second, contrary word changes nothing: the result on screen stays.
    f.other.Rpc(OnlineGameManager::kViewId, "GameoverRPC", NetTarget::Others, {NetValue(static_cast<int32_t>(5 - c.sent))});
    f.For(0.3);
    EXPECT_EQ(f.g.sm().State, c.here);
  }
}

TEST(OnlineGameManager, ALeaverDecidesOnlyARunningMatch) {
  struct Case {
    GameState before, after;
  } cases[] = {{GameState::Play, GameState::Win}, {GameState::Loss, GameState::Loss}, {GameState::Win, GameState::Win}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    OnlineFixture f;
    ASSERT_TRUE(InMatch(f, c.before));
    f.other.LeaveRoom(false);  // gives its seat up: the room reports it as leaving for good
    ASSERT_TRUE(f.Until([&] { return f.mine().Players().size() == 1; }, 15));
    f.For(0.4);
    EXPECT_EQ(f.g.sm().State, c.after);
    if (c.before == GameState::Play) {
      EXPECT_TRUE(f.Until([&] { return f.Active("Success"); }));
      EXPECT_EQ(f.Do("text Success/OtherLeftTxt"), "ok The other player left.");
    } else {
      EXPECT_EQ(f.Do("text Success/OtherLeftTxt"), "ok ");
    }
  }
}

TEST(OnlineGameManager, APausedMasterHandsOnItsRoleOnlyToAnActivePlayer) {
  for (bool otherActive : {true, false}) {
    SCOPED_TRACE(otherActive);
    OnlineFixture f;
    ASSERT_TRUE(InMatch(f));
    ASSERT_TRUE(f.mine().IsMasterClient());
    f.other.SetLocalPlayerProperties({{room::PlayerActive, NetValue(otherActive)}});
    ASSERT_TRUE(f.Until([&] { return f.mine().Player(f.other.LocalActor())->properties.count(room::PlayerActive) == 1; }));
    f.ogm().OnApplicationPause(true);
    const bool switched = f.Until([&] { return f.other.IsMasterClient(); }, 0.5);
    EXPECT_EQ(switched, otherActive);
    EXPECT_EQ(f.mine().IsMasterClient(), !otherActive);
    EXPECT_FALSE(f.mine().LocalPlayer()->properties.at(room::PlayerActive).Or(true));
  }
}

TEST(OnlineGameManager, APuckSetArrivingAfterTheBoardIsAdopted) {
  OnlineFixture f;
  ASSERT_TRUE(f.OpenLobby());
  ASSERT_TRUE(f.ConnectOther(f.other));
  NetRoomOptions o;
  o.max_players = 2;
  ASSERT_TRUE(f.other.CreateRoom("HAST22", o));  // the other device is the master
  ASSERT_TRUE(f.Until([&] { return f.other.InRoom(); }));
  ASSERT_EQ(f.Do("type Lobby/JoinWindow/JoinField HAST22"), "ok HAST22");
  ASSERT_TRUE(f.Click("Lobby/JoinWindow/JoinBtn"));
  ASSERT_TRUE(f.Until([&] { return f.mine().InRoom(); }));
  f.ogm().onlineId = 1;        // the joiner's seat, as its start sequence sets it
  f.g.ui().PlayGameOnline();  // laid out before the master's puck set has come
  SpawnManager& sm = f.g.sm();
  ASSERT_NE(sm.Player, nullptr);
  EXPECT_EQ(sm.CurrentPuckParent, nullptr);
  const size_t bodies = sm._AllRigid.size();
  ASSERT_NE(f.other.InstantiateRoomObject("PuckParentOnline", {0, 0, 0}, {}), 0);
  ASSERT_TRUE(f.Until([&] { return sm.CurrentPuckParent != nullptr; }));
  EXPECT_EQ(sm.CurrentPuckParent->entity().parent(), &sm.GameBoardC->entity());
  EXPECT_EQ(sm._AllRigid.size(), bodies + 19);  // the queen and both teams: the rest test waits for all
  EXPECT_EQ(f.ogm().FindOnlinePuckSet(), sm.CurrentPuckParent);
  // This device plays white: its own panel shows the white man.
  EXPECT_EQ(f.g.play().AllGameM[0]->TeamImg->sprite, sm.CurrentPuckParent->WhiteTeam[0]->MyRender->sprite);
  EXPECT_EQ(f.g.play().AllGameM[1]->TeamImg->sprite, sm.CurrentPuckParent->BlackTeam[0]->MyRender->sprite);
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// The master may hand the turn over before this device has seated both strikers: the turn is
// taken once they are known, with this device's striker the one on the board.
TEST(OnlineGameManager, ATurnHandedOverDuringTheStartIsTakenOnceSeated) {
  OnlineFixture f;
  ASSERT_TRUE(f.OpenLobby());
  ASSERT_TRUE(f.ConnectOther(f.other));
  NetRoomOptions o;
  o.max_players = 2;
  ASSERT_TRUE(f.other.CreateRoom("HAST22", o));  // the other device is the master
  ASSERT_TRUE(f.Until([&] { return f.other.InRoom(); }));
  ASSERT_EQ(f.Do("type Lobby/JoinWindow/JoinField HAST22"), "ok HAST22");
  ASSERT_TRUE(f.Click("Lobby/JoinWindow/JoinBtn"));
  ASSERT_TRUE(f.Until([&] { return f.mine().Players().size() == 2; }));
  const int32_t pucks = f.other.InstantiateRoomObject("PuckParentOnline", {0, 0, 0}, {});
  ASSERT_NE(f.other.Instantiate("PlayerStriker", {0, -3.4375f, 1}, {}), 0);
  ASSERT_TRUE(f.other.Rpc(OnlineGameManager::kViewId, "StartGameAll", NetTarget::AllViaServer, {}));
  // The master passes at once: the hand-over arrives with the start, before this device has
  // seated its strikers.
  f.other.Rpc(OnlineGameManager::kViewId, "ChangeTurnForReal", NetTarget::Others, {NetValue(static_cast<int32_t>(1))});
  ASSERT_TRUE(f.Until([&] { return f.ogm().started() && f.ogm().TurnIndex() == 1; }));
  EXPECT_FALSE(f.g.sm().TurnMine);  // not before both strikers are known
  ASSERT_TRUE(f.Until([&] { return f.ogm().pucksManagerScript && f.g.world().FindObjectsOfType<PlayerStriker>(true).size() == 2; }));
  // Then its board.
  NetArray poses, flags;
  Transform* set = f.ogm().pucksManagerScript->parent;
  for (int i = 0; i < set->childCount(); ++i) {
    poses.emplace_back(set->GetChild(i)->position());
    flags.emplace_back(true);
  }
  f.other.Rpc(pucks, "UpdatePucksPos", NetTarget::Others, {NetValue(poses)});
  f.other.Rpc(pucks, "UpdatePucksActive", NetTarget::Others, {NetValue(flags)});
  ASSERT_TRUE(f.Until([&] { return f.g.sm().TurnMine; }, 3));
  SpawnManager& sm = f.g.sm();
  EXPECT_TRUE(sm.Player->entity().activeSelf());
  EXPECT_EQ(f.ogm().AllPlayerStriker[1], sm.Player);
  EXPECT_FALSE(f.ogm().AllPlayerStriker[0]->entity().activeSelf());
  EXPECT_TRUE(f.Active("PlayArea/" + f.g.play().CarromSlider->entity().name()));
  // Seated at the top, where the slider runs the other way: a slide along the baseline still
  // takes the striker with the finger, and the slider follows it.
  PlayerStriker* ps = sm.Player;
  const Vec2 at = ps->transform().position().xy();
  f.g.app().Press(at);
  f.g.app().Drag(at + Vec2{0.5f, 0});
  f.g.app().Drag(at + Vec2{1.0f, 0});
  f.g.app().Release();
  EXPECT_TRUE(f.Until([&] { return std::fabs(ps->transform().position().x - (at.x + 1)) < 1e-3f; }, 2));
  EXPECT_NEAR(f.g.play().CarromSlider->value(), -(at.x + 1), 1e-4f);
  EXPECT_FALSE(ps->ShotTaken);
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

int MenOnBoard(SpawnManager& sm) {
  int n = 0;
  for (Piece* p : sm.CurrentPuckParent->BlackTeam) n += p->entity().activeInHierarchy();
  for (Piece* p : sm.CurrentPuckParent->WhiteTeam) n += p->entity().activeInHierarchy();
  return n;
}

bool Follows(const std::vector<std::string>& calls, size_t from, const std::vector<std::string>& seq) {
  size_t k = 0;
  for (size_t i = from; i < calls.size() && k < seq.size(); ++i) k += calls[i] == seq[k];
  return k == seq.size();
}

// The other player drops: the match waits for it with the board as it is, then carries on
// from the turn holder's board when it comes back, or is won once its seat has run out.
TEST(OnlineGameManager, ADroppedOpponentIsWaitedForThenResumedOrBeaten) {
  for (bool comesBack : {true, false}) {
    SCOPED_TRACE(comesBack);
    OnlineFixture f;
    LobbyManager::PlayerTtlMs = comesBack ? 60000 : 1500;
    std::vector<std::string> calls;
    ASSERT_TRUE(f.StartMatch(calls));
    const std::string code = f.mine().Room()->name;
    ASSERT_TRUE(f.other.LeaveRoom(true));  // as the room sees a lost connection
    ASSERT_TRUE(f.Until([&] { return f.ogm().otherAway(); }));
    EXPECT_FALSE(f.g.sm().TurnMine);  // nothing is played meanwhile
    EXPECT_TRUE(f.Active("PlayArea/LinkBand"));
    EXPECT_NE(f.Do("text PlayArea/LinkBand/LinkTxt").find("lost the connection"), std::string::npos);
    if (comesBack) {
      ASSERT_TRUE(f.Until([&] { return f.other.State() == NetState::ConnectedToMaster; }));
      const size_t before = calls.size();
      ASSERT_TRUE(f.other.RejoinRoom(code));
      ASSERT_TRUE(f.Until([&] { return Follows(calls, before, {"ChangeTurnForReal", "UpdatePucksPos", "UpdatePucksActive"}); }));
      EXPECT_FALSE(f.ogm().otherAway());
      EXPECT_FALSE(f.Active("PlayArea/LinkBand"));
      EXPECT_TRUE(f.Until([&] { return f.g.sm().TurnMine; }));
      EXPECT_EQ(f.g.sm().State, GameState::Play);
    } else {
      ASSERT_TRUE(f.Until([&] { return f.g.sm().State != GameState::Play; }, 10));
      EXPECT_EQ(f.g.sm().State, GameState::Win);
      EXPECT_EQ(f.Do("text Success/OtherLeftTxt"), "ok The other player left.");
    }
  }
}

// This device's own connection goes: it says so and keeps its board; it carries on once back
// in the room, and ends the match as a leave when the room cannot have it back.
TEST(OnlineGameManager, ALostConnectionRejoinsOrEndsAsALeave) {
  enum class Then { Restored, ServiceGone, RoomGone };
  for (Then then : {Then::Restored, Then::ServiceGone, Then::RoomGone}) {
    SCOPED_TRACE(static_cast<int>(then));
    OnlineFixture f;
    LobbyManager::PlayerTtlMs = then == Then::ServiceGone ? 2000 : 60000;
    UdpRelay relay(f.port);
    f.g.world().settings.room_server_port = relay.port;
    f.mine().SetLostAfter(500);
    std::vector<std::string> calls;
    ASSERT_TRUE(f.StartMatch(calls));
    SpawnManager& sm = f.g.sm();
    PlayerStriker* striker = sm.Player;
    const int men = MenOnBoard(sm);
    ASSERT_EQ(men, 18);
    if (then == Then::Restored) relay.Cut(true);
    else f.server.Stop();
    ASSERT_TRUE(f.Until([&] { return f.ogm().connectionLost(); }, 5));
    EXPECT_NE(f.Do("text PlayArea/LinkBand/LinkTxt").find("Connection lost"), std::string::npos);
    f.For(0.3);
    // The board stays as it was: nothing of the match is destroyed under it.
    EXPECT_EQ(sm.Player, striker);
    EXPECT_FALSE(striker->entity().destroyed());
    EXPECT_EQ(MenOnBoard(sm), men);
    EXPECT_FALSE(sm.TurnMine);
    if (then == Then::Restored) {
      const size_t before = calls.size();
      relay.Cut(false);
      ASSERT_TRUE(f.Until([&] { return !f.ogm().connectionLost(); }, 15));
      EXPECT_TRUE(f.mine().InRoom());
      EXPECT_TRUE(f.Until([&] { return Follows(calls, before, {"ChangeTurnForReal", "UpdatePucksPos", "UpdatePucksActive"}); }));
      EXPECT_TRUE(f.Until([&] { return sm.TurnMine; }));
      EXPECT_EQ(sm.State, GameState::Play);
      EXPECT_FALSE(f.Active("PlayArea/LinkBand"));
      EXPECT_EQ(sm.Player, striker);
      continue;
    }
    if (then == Then::RoomGone) {
      ASSERT_EQ(f.server.Start("127.0.0.1", f.port), f.port);
    }
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(f.Until([&] { return sm.State != GameState::Play; }, 15));
    EXPECT_EQ(sm.State, GameState::Loss);
    EXPECT_TRUE(f.Until([&] { return f.Active("GameOver"); }));
    EXPECT_EQ(f.Do("text GameOver/LostTxt"), "ok The connection was lost and the match could not go on.");
    EXPECT_FALSE(f.Active("PlayArea/LinkBand"));
    // A room that is gone ends it at once, not when the seat would have run out.
    if (then == Then::RoomGone) {
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    }
  }
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// The aim guide is for the one who aims: this device shows none of it on the other player's
// striker, whose turn it is, however it is pressed and pulled here.
TEST(OnlineGameManager, TheOtherPlayersStrikerShowsNoAimGuideHere) {
  OnlineFixture f;
  std::vector<std::string> calls;
  ASSERT_TRUE(f.StartMatch(calls));
  SpawnManager& sm = f.g.sm();
  f.ogm().ChangeTurnMulti(1);
  ASSERT_TRUE(f.Until([&] { return !sm.TurnMine; }));
  PlayerStriker* theirs = f.ogm().AllPlayerStriker[0] == sm.Player ? f.ogm().AllPlayerStriker[1] : f.ogm().AllPlayerStriker[0];
  ASSERT_NE(theirs, nullptr);
  ASSERT_TRUE(f.Until([&] { return theirs->entity().activeInHierarchy(); }));
  // What reaches this device while they aim: their striker turns solid.
  ASSERT_TRUE(theirs->phView);
  ASSERT_TRUE(f.other.Rpc(theirs->phView->ViewId, "ColliderON", NetTarget::Others, {}));
  ASSERT_TRUE(f.Until([&] { return !theirs->col->isTrigger(); }));
  const Vec2 at = theirs->transform().position().xy();
  f.g.app().Press(at);
  for (int i = 0; i < 5; ++i) {
    f.g.app().Drag(at + Vec2{0.1f, 1.8f});
    EXPECT_FALSE(theirs->TrajectParent->activeInHierarchy());
    EXPECT_FALSE(theirs->GhostStriker->activeInHierarchy());
  }
  f.g.app().Release();
  EXPECT_FALSE(theirs->ShotTaken);
  EXPECT_FALSE(sm.TurnActive);
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// A device that comes back while the other holds the turn sends no turn of its own: it takes
// the holder's turn and board as they were when the holder carried on.
TEST(OnlineGameManager, ARejoinedDeviceTakesTheHoldersBoard) {
  OnlineFixture f;
  LobbyManager::PlayerTtlMs = 60000;
  UdpRelay relay(f.port);
  f.g.world().settings.room_server_port = relay.port;
  f.mine().SetLostAfter(500);
  std::vector<std::string> calls;
  ASSERT_TRUE(f.StartMatch(calls));
  f.ogm().ChangeTurnMulti(1, "pass");  // the other player's turn now
  ASSERT_TRUE(f.Until([&] { return Follows(calls, 0, {"ChangeTurnForReal", "UpdatePucksActive"}); }));
  const int32_t pucks = f.ogm().pucksManagerScript->phView->ViewId;
  Transform* set = f.ogm().pucksManagerScript->parent;
  relay.Cut(true);
  ASSERT_TRUE(f.Until([&] { return f.ogm().connectionLost(); }, 5));
  relay.Cut(false);
  ASSERT_TRUE(f.Until([&] { return f.mine().InRoom() && !f.ogm().connectionLost(); }, 15));
  f.For(0.3);
  const size_t sent = std::count(calls.begin(), calls.end(), "ChangeTurnForReal");
  EXPECT_EQ(sent, 1u) << "only the holder sends the turn";
  // The holder carries on: its turn, then where its men stand (the queen moved, a man down).
  NetArray poses, flags;
  for (int i = 0; i < set->childCount(); ++i) {
    Vec3 p = set->GetChild(i)->position();
    if (i == 0) p = {1.5f, -2.0f, p.z};
    poses.emplace_back(p);
    flags.emplace_back(i != 1);
  }
  f.other.Rpc(OnlineGameManager::kViewId, "ChangeTurnForReal", NetTarget::Others, {NetValue(static_cast<int32_t>(1))});
  f.other.Rpc(pucks, "UpdatePucksPos", NetTarget::Others, {NetValue(poses)});
  f.other.Rpc(pucks, "UpdatePucksActive", NetTarget::Others, {NetValue(flags)});
  ASSERT_TRUE(f.Until([&] { return !set->GetChild(1)->entity().activeSelf(); }));
  EXPECT_NEAR(set->GetChild(0)->position().x, 1.5f, 1e-4);
  EXPECT_NEAR(set->GetChild(0)->position().y, -2.0f, 1e-4);
  EXPECT_EQ(f.ogm().TurnIndex(), 1);
  EXPECT_FALSE(f.g.sm().TurnMine);
  EXPECT_FALSE(f.Active("PlayArea/LinkBand"));
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// The other device holds the turn and sends its shot with its decision and its rules state:
// this device replays the shot through its own rules. A difference is logged and counted, and
// the holder's state stands whole (a state no match can be in is refused).
TEST(OnlineGameManager, TheHoldersShotIsReplayedAndCompared) {
  // Seat 1 pockets a white man in a Carrom room: its count is 1 and it shoots again.
  const std::vector<int32_t> agreed{1, 1, 0, 0, 0, 0, -1, 0, 1, 0, -1, 0, 0};
  std::vector<int32_t> otherCount = agreed;
  otherCount[8] = 2;
  std::vector<int32_t> otherTurn = agreed;
  otherTurn[0] = 0;
  // To move, queen, its side, dues, decided, winner, shots; then piece, side, shot for each off.
  const std::vector<int32_t> state{1, 0, -1, 0, 0, 0, -1, 1, 10, 1, 1};
  std::vector<int32_t> twoOff = state;
  twoOff.insert(twoOff.end(), {11, 1, 1});
  std::vector<int32_t> turnPassed = state;
  turnPassed[0] = 0;
  std::vector<int32_t> byTheOther = state;
  byTheOther[9] = 0;
  std::vector<int32_t> impossible = twoOff;
  impossible[11] = 25;
  struct Case {
    const char* name;
    std::vector<int32_t> decision;
    std::optional<std::vector<int32_t>> state;  // none: a sender that sends no state
    int differences;
    const char* after;  // this device's rules afterwards
  } cases[] = {
      {"agreed", agreed, state, 0, "to move 1, score 0 1, queen on the board, owed 0 0, off 10/1"},
      {"another count", otherCount, twoOff, 1, "to move 1, score 0 2, queen on the board, owed 0 0, off 10/1 11/1"},
      {"another turn", otherTurn, turnPassed, 1, "to move 0, score 0 1, queen on the board, owed 0 0, off 10/1"},
      {"the same decision from another state", agreed, byTheOther, 1,
       "to move 1, score 0 1, queen on the board, owed 0 0, off 10/0"},
      {"a state no match can be in", otherCount, impossible, 1, "to move 1, score 0 1, queen on the board, owed 0 0, off 10/1"},
      {"no state sent", otherCount, std::nullopt, 1, "to move 1, score 0 1, queen on the board, owed 0 0, off 10/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnlineFixture f;
    ASSERT_TRUE(InMatch(f));
    SpawnManager& sm = f.g.sm();
    f.g.ui().Mode = static_cast<int>(GameMode::Carrom);
    sm.StartRules();
    f.other.Rpc(OnlineGameManager::kViewId, "ChangeTurnForReal", NetTarget::Others, {NetValue(static_cast<int32_t>(1))});
    ASSERT_TRUE(f.Until([&] { return sm.Rules.toMove() == 1; }));
    auto array = [](const std::vector<int32_t>& v) {
      NetArray a;
      for (int32_t x : v) a.emplace_back(x);
      return a;
    };
    NetArray args{NetValue(static_cast<int32_t>(c.decision[0])), NetValue("pocket"), NetValue(NetArray{NetValue(10)}),
                  NetValue(array(c.decision))};
    if (c.state) args.emplace_back(array(*c.state));
    f.other.Rpc(OnlineGameManager::kViewId, "ChangeTurnForReal", NetTarget::Others, std::move(args));
    ASSERT_TRUE(f.Until([&] { return !sm.Rules.OnBoard(10); }));
    EXPECT_EQ(f.ogm().ruleDifferences(), c.differences);
    EXPECT_EQ(f.g.app().log().ContainsSubstring("stands"), c.differences > 0);
    EXPECT_EQ(sm.Rules.Describe(), c.after);
    EXPECT_EQ(sm.Rules.toMove(), c.decision[0]) << "the holder's turn";
    // The panels show the rules this device holds, the holder's where they were taken.
    if (c.differences == 0 || std::string(c.after).find("11/1") != std::string::npos) {
      EXPECT_EQ(f.g.play().AllGameM[1]->ScoreCount->text, std::to_string(sm.Rules.score(1)));
    }
  }
}

}  // namespace
}  // namespace carrom::testing
