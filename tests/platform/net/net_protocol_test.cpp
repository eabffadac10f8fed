/*
 * Checks the wire format by encoding messages, decoding the bytes and comparing the results, then
 * feeding the decoder input it has to refuse. Two helpers carry this: one expects success and
 * hands back the decoded message, the other only reports the verdict. The remaining tests drive a
 * client against a port where nothing answers, classify host names as loopback or not, and read a
 * stream back from the values a writer collected.
 */
#include "platform/net/net_protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/net/net_client.h"

namespace carrom {

namespace {
// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function. After a
// failed decode the caller still gets whatever is in out, so its own comparisons run too.
NetMessage RoundTrip(const NetMessage& m) {
  std::string bytes = EncodeMessage(m);
  NetMessage out;
  std::string error;
  EXPECT_TRUE(DecodeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, error,
                            kNetMaxServerMessageBytes))
      << error;
  return out;
}
// Passes no size limit, so DecodeMessage's default applies; the oversized case below depends on
// that. The error text is copied out only when the caller supplies a pointer.
bool Decodes(const std::string& bytes, std::string* error = nullptr) {
  NetMessage out;
  std::string e;
  bool ok = DecodeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, e);
  if (error) *error = e;
  return ok;
}
}  // namespace

TEST(NetProtocol, EveryValueTypeSurvivesTheWire) {
  NetArray values = {NetValue(),
                     NetValue(int32_t(-7)),
                     NetValue(INT32_MAX),
                     NetValue(INT32_MIN),
                     NetValue(true),
                     NetValue(0.1),
                     NetValue(0.1f),
                     NetValue(2.0f),  // whole-numbered reals stay reals
                     NetValue(-3.0),
                     NetValue(1.2e11f),
                     NetValue(Vec2{1.5f, -2}),
                     NetValue(Vec3{0.25f, 3, -4.75f}),
                     NetValue("Queen"),
                     NetValue(NetArray{Vec3{1, 2, 3}, Vec3{4, 5, 6}}),
                     NetValue(NetArray{true, false, true}),
                     NetValue(NetActor{2})};
  NetMessage m;
  m.type = NetMsg::RpcEvent;
  m.actor = 1;
  m.view = 1001;
  m.name = "UpdatePucksPos";
  // Larger than 32 bits can hold (4294967295), so a time cut to 32 bits would fail the comparison
  // below.
  m.time = 123456789012;
  m.args = values;
  NetMessage back = RoundTrip(m);
  EXPECT_EQ(back.args, values);
  // Compares which alternative each value holds, so 2.0f coming back as an integer is caught even
  // if equality were to treat the two as the same.
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(back.args[i].Raw().index(), values[i].Raw().index()) << i;
  EXPECT_EQ(back.time, m.time);
  EXPECT_EQ(back.name, m.name);
}

TEST(NetProtocol, RoomStateSurvivesTheWire) {
  NetMessage m;
  m.type = NetMsg::JoinedRoom;
  m.flag = 1;
  m.name = "ABC123";
  m.options.max_players = 2;
  m.options.is_visible = false;
  m.options.player_ttl_ms = 360000;
  m.options.properties = {{"level", NetValue(1)}, {"CurrentTurnActor", NetValue(NetActor{1})}};
  m.options.lobby_properties = {"level"};
  m.code = 1;
  m.actor = 2;
  m.text = "token";
  m.players = {{1, "Ann", {{"isready", NetValue(true)}}, true, false}, {2, "Bob", {}, false, false}};
  NetMessage back = RoundTrip(m);
  EXPECT_EQ(back.options.properties, m.options.properties);
  EXPECT_EQ(back.options.lobby_properties, m.options.lobby_properties);
  EXPECT_EQ(back.options.player_ttl_ms, 360000);
  EXPECT_FALSE(back.options.is_visible);
  // Fatal on a mismatch, because the next lines index into the vector.
  ASSERT_EQ(back.players.size(), 2u);
  EXPECT_EQ(back.players[0].properties, m.players[0].properties);
  EXPECT_FALSE(back.players[1].active);
}

TEST(NetProtocol, StreamRelayMatchesAFreshEncoding) {
  NetMessage s;
  s.type = NetMsg::Stream;
  s.streams = {{1001, {NetValue(1), NetValue(Vec3{1, 2, 0})}}, {101, {NetValue(false)}}};
  std::string in = EncodeMessage(s);
  std::string relayed = StreamEventFromStream(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 7);
  NetMessage e;
  e.type = NetMsg::StreamEvent;
  e.actor = 7;
  e.streams = s.streams;
  // Compares whole encodings, so the relayed bytes must be identical to a fresh StreamEvent from
  // actor 7, not merely decode to the same content.
  EXPECT_EQ(relayed, EncodeMessage(e));
  EXPECT_TRUE(StreamEventFromStream(reinterpret_cast<const uint8_t*>("\x93\x11"), 2, 7).empty());
}

TEST(NetProtocol, RefusesWhatIsOutsideTheLimits) {
  NetMessage rpc;
  rpc.type = NetMsg::Rpc;
  rpc.name = "M";
  NetArray deep = {NetValue(1)};
  // Each pass wraps the array once more. With a limit of 4, five passes would give six arrays,
  // counting args itself.
  for (int i = 0; i < kNetMaxValueDepth + 1; ++i) deep = {NetValue(deep)};
  rpc.args = deep;
  std::string error;
  EXPECT_FALSE(Decodes(EncodeMessage(rpc), &error));
  EXPECT_EQ(error, "arrays nested too deep");

  rpc.args = {NetValue(std::string(kNetMaxStringLength + 1, 'x'))};
  EXPECT_FALSE(Decodes(EncodeMessage(rpc)));
  // Cleared so that the overlong string can't be what gets the next message refused.
  rpc.args = {};
  rpc.name = std::string(kNetMaxNameLength + 1, 'm');
  EXPECT_FALSE(Decodes(EncodeMessage(rpc)));

  NetMessage props;
  props.type = NetMsg::SetRoomProps;
  // The inclusive bound makes kNetMaxProps + 1 entries, and the numbered keys keep them from
  // overwriting one another.
  for (size_t i = 0; i <= kNetMaxProps; ++i) props.props["k" + std::to_string(i)] = NetValue(1);
  EXPECT_FALSE(Decodes(EncodeMessage(props)));
  props.props = {{"", NetValue(1)}};
  EXPECT_FALSE(Decodes(EncodeMessage(props)));

  EXPECT_FALSE(Decodes(std::string(kNetMaxMessageBytes + 1, '\x90')));
  EXPECT_FALSE(Decodes(""));
  // Every cut of a valid message is refused, never misread.
  NetMessage ok;
  ok.type = NetMsg::CreateRoom;
  ok.name = "ROOM";
  ok.options.properties = {{"level", NetValue(1)}};
  std::string bytes = EncodeMessage(ok);
  // The whole message must decode first, otherwise the loop over its prefixes would pass for any
  // malformed input.
  ASSERT_TRUE(Decodes(bytes));
  for (size_t n = 1; n < bytes.size(); ++n) EXPECT_FALSE(Decodes(bytes.substr(0, n))) << n;
}

TEST(NetClient, NothingAnsweringEndsInConnectFailed) {
  NetClient c;
  std::vector<NetDisconnectCause> causes;
  NetCallbacks cb;
  cb.disconnected = [&](NetDisconnectCause cause) { causes.push_back(cause); };
  c.AddCallbacks(cb);
  // Nothing serves the discard port here.
  ASSERT_TRUE(c.Connect("127.0.0.1", 9, "Ann", "1.0", 200));
  EXPECT_EQ(c.State(), NetState::Connecting);
  EXPECT_FALSE(c.CreateRoom("X", {}));  // not connected yet: nothing queued
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Keeps servicing the client until a cause arrives; the five-second deadline stops a missing
  // callback from hanging the test.
  while (causes.empty() && std::chrono::steady_clock::now() < end) {
    c.Service();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_EQ(causes[0], NetDisconnectCause::ConnectFailed);
  EXPECT_EQ(c.State(), NetState::Disconnected);
  EXPECT_STREQ(NetDisconnectCauseName(causes[0]), "ExceptionOnConnect");
}

TEST(NetClient, LoopbackHosts) {
  for (const char* h : {"127.0.0.1", "127.1.2.3", "localhost", "::1"}) EXPECT_TRUE(IsLoopbackHost(h)) << h;
  for (const char* h : {"10.0.0.1", "example.org", "1.127.0.0", ""}) EXPECT_FALSE(IsLoopbackHost(h)) << h;
}

TEST(NetStream, ReadsInWriteOrderAndNilPastTheEnd) {
  NetStream w(true);
  w.Send(NetValue(1));
  w.Send(NetValue(Vec3{1, 2, 3}));
  NetStream r(false, w.Values());
  EXPECT_EQ(r.Receive(), NetValue(1));
  EXPECT_EQ(r.Receive(), NetValue(Vec3{1, 2, 3}));
  // Two values were written, so this third read runs past the end and must give nil.
  EXPECT_TRUE(r.Receive().IsNil());
}

}  // namespace carrom
