// The client's simulated bad network through a real room server: calls keep their order and
// all arrive; stream packets are what it loses.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/net/net_client.h"
#include "server/embedded_server.h"

namespace carrom::testing {
namespace {

bool Until(const std::function<bool()>& done, NetClient& a, NetClient& b, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    a.Service();
    b.Service();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(NetworkSimulation, CallsArriveInOrderAndStreamsAreLost) {
  EmbeddedServer server;
  const uint16_t port = server.Start("127.0.0.1", 0, LogLevel::Error);
  ASSERT_NE(port, 0);
  NetClient a, b;
  a.SetNetworkSimulation({60, 25, 1.0});  // every stream packet lost, calls jittered
  b.SetNetworkSimulation({60, 25, 0});
  ASSERT_TRUE(a.Connect("127.0.0.1", port, "a", "t"));
  ASSERT_TRUE(b.Connect("127.0.0.1", port, "b", "t"));
  ASSERT_TRUE(Until([&] { return a.State() == NetState::ConnectedToMaster && b.State() == NetState::ConnectedToMaster; }, a, b));
  ASSERT_TRUE(a.CreateRoom("SIM222", NetRoomOptions{}));
  ASSERT_TRUE(Until([&] { return a.InRoom(); }, a, b));
  ASSERT_TRUE(b.JoinRoom("SIM222"));
  ASSERT_TRUE(Until([&] { return b.InRoom() && a.Players().size() == 2; }, a, b));

  std::vector<int32_t> got;
  int streams = 0;
  NetView on_b;
  on_b.on_call = [&](const std::string&, const NetArray& args, const NetCallInfo&) { got.push_back(args[0].Or<int32_t>(-1)); };
  on_b.on_serialize = [&](NetStream&) { ++streams; };
  b.RegisterView(5, on_b);
  NetView on_a;
  on_a.on_serialize = [](NetStream& s) {
    if (s.IsWriting()) s.Send(NetValue(true));
  };
  a.RegisterView(5, on_a);  // scene view 5: the master (a) writes its stream
  for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(a.Rpc(5, "Step", NetTarget::Others, {NetValue(i)}));
  ASSERT_TRUE(Until([&] { return got.size() == 40; }, a, b));
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], i);
  Until([] { return false; }, a, b, 0.5);  // half a second of 30 Hz passes, every one lost
  EXPECT_EQ(streams, 0);
  EXPECT_GT(a.BytesSent(), 0u);
  EXPECT_GT(b.BytesReceived(), 0u);
}

}  // namespace
}  // namespace carrom::testing
