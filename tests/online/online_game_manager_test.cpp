// The coordinator's reactions to the other device: its result, its leaving, the master role,
// and the puck set that arrives after this device laid its board out.
#include "online/online_game_manager.h"

#include <gtest/gtest.h>

#include "match/pucks_properties.h"
#include "online/net_sync.h"
#include "online_fixture.h"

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
    f.other.Disconnect();  // quits: the room reports it as leaving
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
    f.other.SetLocalPlayerProperties({{OnlineKeys::PlayerActive, NetValue(otherActive)}});
    ASSERT_TRUE(f.Until([&] { return f.mine().Player(f.other.LocalActor())->properties.count(OnlineKeys::PlayerActive) == 1; }));
    f.ogm().OnApplicationPause(true);
    const bool switched = f.Until([&] { return f.other.IsMasterClient(); }, 0.5);
    EXPECT_EQ(switched, otherActive);
    EXPECT_EQ(f.mine().IsMasterClient(), !otherActive);
    EXPECT_FALSE(f.mine().LocalPlayer()->properties.at(OnlineKeys::PlayerActive).Or(true));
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
}

}  // namespace
}  // namespace carrom::testing
