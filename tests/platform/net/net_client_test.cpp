/*
 * Runs every listed request on a client that has not connected and checks that each is turned down
 * without a change of state. The requests are wrapped as functions in one table, so a single loop
 * applies the same checks to them all.
 */
#include "platform/net/net_client.h"

#include <gtest/gtest.h>

namespace carrom {
namespace {

// Before a connection every request is refused at once, and none of them starts one.
TEST(NetClient, RequestsOutOfStateAreRefusedWithoutSending) {
  NetClient net;
  NetRoomOptions o;
  struct Case {
    const char* name;
    std::function<bool()> request;
  };
  const Case cases[] = {
      {"join lobby", [&] { return net.JoinLobby(); }},
      {"leave lobby", [&] { return net.LeaveLobby(); }},
      {"create room", [&] { return net.CreateRoom("ROOM", o); }},
      {"join room", [&] { return net.JoinRoom("ROOM"); }},
      {"join or create", [&] { return net.JoinOrCreateRoom("ROOM", o); }},
      {"rejoin", [&] { return net.RejoinRoom("ROOM"); }},
      {"leave room", [&] { return net.LeaveRoom(); }},
      {"room properties", [&] { return net.SetRoomProperties({{"k", NetValue(1)}}); }},
      {"open", [&] { return net.SetRoomOpen(false); }},
      {"visible", [&] { return net.SetRoomVisible(false); }},
      {"own properties", [&] { return net.SetLocalPlayerProperties({{"k", NetValue(1)}}); }},
      {"player properties", [&] { return net.SetPlayerProperties(1, {{"k", NetValue(1)}}); }},
      {"master", [&] { return net.SetMasterClient(2); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.request()) << c.name;
    // Checked after each request and not once at the end, so a call that returns false but still
    // moves the state is reported under its own name.
    EXPECT_EQ(net.State(), NetState::Disconnected) << c.name;
  }
  EXPECT_FALSE(net.InRoom());
  // Without a room the lookups give null or an empty list, so callers have to test before using
  // them.
  EXPECT_EQ(net.Room(), nullptr);
  EXPECT_EQ(net.LocalPlayer(), nullptr);
  EXPECT_TRUE(net.Players().empty());
  EXPECT_FALSE(net.IsMasterClient());
}

}  // namespace
}  // namespace carrom
