// Client of the room service (carrom-server). Everything happens on the game thread: requests
// are queued, and Service(), called once per frame, sends what is due and delivers every
// callback in arrival order. Remote calls to All run locally at once, inside Rpc().
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/net_simulation.h"
#include "platform/net/net_types.h"

namespace carrom {

struct NetMessage;  // the wire form, private to the library
struct NetAddress;
enum class NetMsg : uint8_t;

enum class NetState { Disconnected, Connecting, ConnectedToMaster, Joining, InRoom, Leaving };

// The room as this client knows it.
struct NetRoom {
  std::string name;
  NetRoomOptions options;  // live: is_open, is_visible and properties follow every update
  int32_t master = 0;      // actor number of the master client
  std::map<int32_t, NetPlayer> players;  // by actor number, inactive ones included
};

struct NetCallInfo {
  int32_t sender = 0;        // actor number of the caller
  double server_time = 0;    // server time when the server relayed it, seconds
};

// Values of one serialisation pass: the owner writes, every other device reads them in order.
class NetStream {
 public:
  explicit NetStream(bool writing, NetArray values = {}) : writing_(writing), values_(std::move(values)) {}
  bool IsWriting() const { return writing_; }
  void Send(const NetValue& v);
  // The next value; nil once every value has been read.
  NetValue Receive();
  size_t Remaining() const { return values_.size() - read_; }
  const NetArray& Values() const { return values_; }

 private:
  bool writing_;
  NetArray values_;
  size_t read_ = 0;
};

// A networked view: the game binds it to a component. Either handler may be empty.
struct NetView {
  std::function<void(const std::string& method, const NetArray& args, const NetCallInfo& info)> on_call;
  std::function<void(NetStream& stream)> on_serialize;
};

// Builds the entity of a networked instantiation (here or for another device) and returns one
// view per networked view of the template, in the template's fixed order.
using NetFactory = std::function<std::vector<NetView>(const NetInstantiation& inst)>;

// What the game hears. Every member is optional.
struct NetCallbacks {
  std::function<void()> connected_to_master;
  std::function<void()> joined_lobby;
  std::function<void()> left_lobby;
  std::function<void(int32_t rooms, int32_t players)> lobby_statistics;
  std::function<void(const std::vector<NetRoomInfo>& rooms)> room_list_updated;
  std::function<void()> created_room;  // comes just before joined_room
  std::function<void()> joined_room;
  std::function<void()> left_room;
  std::function<void(int32_t code, const std::string& message)> create_room_failed;
  std::function<void(int32_t code, const std::string& message)> join_room_failed;
  // After a loss inside a room (any cause but a kick) the room's networked entities stay
  // built: a rejoin of that room carries on with them, entering another room destroys them.
  std::function<void(NetDisconnectCause cause)> disconnected;
  std::function<void(const NetPlayer& player)> player_entered;  // also a rejoin of an inactive player
  std::function<void(const NetPlayer& player, bool inactive)> player_left;  // inactive: it may rejoin
  std::function<void(const NetProps& changed)> room_properties_updated;
  std::function<void(const NetPlayer& player, const NetProps& changed)> player_properties_updated;
  std::function<void(const NetPlayer& new_master)> master_client_switched;
  // A refused request other than create or join (kick, properties, master, instantiate...).
  std::function<void(int32_t code, const std::string& message)> operation_failed;
  // A networked entity went away (destroy-all, or its owner left for good).
  std::function<void(const NetInstantiation& inst)> destroyed;
};

class NetClient {
 public:
  NetClient();
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  // Callback receivers, called in the order added. The id removes them again.
  int AddCallbacks(NetCallbacks callbacks);
  void RemoveCallbacks(int id);
  void SetFactory(NetFactory factory);

  // Starts connecting; connected_to_master or disconnected(ConnectFailed) follows. False if the
  // host name does not resolve. `timeout_ms` bounds the wait for an answer. A host of the form
  // "ws://host[:port][/path]" or "wss://..." goes through the server's WebSocket door (`port`
  // when the address names none); in a browser every host does.
  bool Connect(const std::string& host, uint16_t port, const std::string& nickname, const std::string& version,
               uint32_t timeout_ms = 5000);
  // The same with a list of nodes of one fleet: each is tried in turn until one answers.
  bool Connect(const std::vector<std::pair<std::string, uint16_t>>& nodes, const std::string& nickname,
               const std::string& version, uint32_t timeout_ms = 5000);
  void Disconnect();
  // The local address the next Connect() sends from (empty: any). For hosts with several.
  void SetBindAddress(const std::string& ip) { bind_address_ = ip; }
  // A create or join with no answer after this long fails with NetErrorCode::NoAnswer (through
  // create_room_failed or join_room_failed); an answer that comes later is left at once.
  void SetOperationTimeout(uint32_t ms) { operation_timeout_ms_ = ms; }
  // A connection that hears nothing from the server for this long is lost (0: ENet's own
  // 5 to 30 s, 30 s over WebSocket). Takes effect on the next connect.
  void SetLostAfter(uint32_t ms);
  // The clock the send and stream rates, operation time-outs and time requests follow, in
  // microseconds (empty: the steady clock). A driver of worlds in lockstep gives each one's.
  void SetClock(std::function<int64_t()> now_us);
  void Service();  // once per frame
  // The connection's socket (-1: none), for a caller that waits on many clients at once; it
  // changes when the client connects anew or follows a redirect.
  int SocketHandle() const;
  void SendOutgoingCommands();  // sends every queued message now, whatever the send rate

  NetState State() const { return state_; }
  bool IsConnected() const { return state_ != NetState::Disconnected && state_ != NetState::Connecting; }
  bool InRoom() const { return state_ == NetState::InRoom; }
  bool InLobby() const { return in_lobby_; }
  const std::string& Nickname() const { return nickname_; }
  void SetNickname(const std::string& nickname);  // takes effect on the next connect

  // Requests; false when the client is in no state to ask or the request is over the size
  // limit (nothing is sent then).
  bool JoinLobby();
  bool LeaveLobby();
  bool CreateRoom(const std::string& name, const NetRoomOptions& options);
  bool JoinRoom(const std::string& name);
  bool JoinOrCreateRoom(const std::string& name, const NetRoomOptions& options);
  bool RejoinRoom(const std::string& name);  // needs this client's own earlier slot in that room
  bool LeaveRoom(bool become_inactive = false);

  // Room state; nullptr outside a room.
  const NetRoom* Room() const { return in_room_ ? &room_ : nullptr; }
  const NetPlayer* LocalPlayer() const;
  const NetPlayer* Player(int32_t actor) const;
  std::vector<const NetPlayer*> Players() const;  // ascending actor number, active only
  int32_t LocalActor() const { return actor_; }
  bool IsMasterClient() const { return in_room_ && room_.master == actor_; }
  const std::vector<NetRoomInfo>& RoomList() const { return room_list_; }

  bool SetRoomProperties(const NetProps& changed);
  bool SetRoomOpen(bool open);
  bool SetRoomVisible(bool visible);
  bool SetLocalPlayerProperties(const NetProps& changed);
  bool SetPlayerProperties(int32_t actor, const NetProps& changed);  // the server lets a player write only its own
  bool SetMasterClient(int32_t actor);
  bool CloseConnection(int32_t actor);  // kick; master client only

  // Networked views and calls. Scene views use ids 1 .. kNetSceneViewLimit - 1.
  void RegisterView(int32_t view_id, NetView view);
  void UnregisterView(int32_t view_id);
  bool IsMine(int32_t view_id) const;  // this device writes its streams
  bool Rpc(int32_t view_id, const std::string& method, NetTarget target, const NetArray& args, bool cached = false);
  // Builds the entity here at once through the factory; returns its first view id, 0 on failure.
  int32_t Instantiate(const std::string& template_name, Vec3 position, Vec3 rotation, int32_t group = 0,
                      const NetArray& data = {});
  int32_t InstantiateRoomObject(const std::string& template_name, Vec3 position, Vec3 rotation,
                                int32_t group = 0, const NetArray& data = {});  // master client only
  bool DestroyAll();          // master: every networked entity; others: their own
  bool RemoveCachedEvents();  // master: the room's cached calls; others: their own

  void SetSendRate(int per_second);
  void SetSerializationRate(int per_second);
  int SendRate() const { return send_rate_; }
  int SerializationRate() const { return serialization_rate_; }
  double ServerTime() const;  // seconds, agreed by every client of the server
  int RoundTripMs() const;

  // A simulated bad network on this client's packets (off by default); see NetSimulation.
  void SetNetworkSimulation(const NetSimulation& sim, uint64_t seed = 1);
  // Bytes of messages handed to and received from the transport since this client was made.
  uint64_t BytesSent() const;
  uint64_t BytesReceived() const;

 private:
  struct Impl;
  struct PendingView;
  bool Send(const NetMessage& m, bool reliable = true);  // false when over the size limit
  bool StartOperation(const NetMessage& m);  // a create or join: sent, and timed
  bool Open(const NetAddress& to);  // a connection attempt to one node
  void Lost(uint32_t cause);        // the link closed, with the server's cause or 0
  uint32_t WebSocketLostAfterMs() const;
  void FollowRedirect(const NetMessage& m);
  void FailOperation(NetMsg op, int32_t code, const std::string& text);
  void Handle(const NetMessage& m);
  void Emit(const std::function<void(const NetCallbacks&)>& call);
  void EnterRoom(const NetMessage& m);
  void ClearRoom(bool keep_entities = false);
  void DropConnection(NetDisconnectCause cause);
  int32_t AllocateViews(int32_t block, int32_t count);
  int32_t DoInstantiate(const std::string& template_name, Vec3 position, Vec3 rotation, int32_t group,
                        const NetArray& data, bool room_object);
  void SpawnInstance(const NetInstantiation& inst);
  void DestroyInstance(int32_t view_id);
  bool SerializePass();  // true when it queued a stream message
  void TransmitDue(bool all);  // simulated network: what is due leaves now
  void DeliverDue();           // simulated network: what is due is handled now

  std::unique_ptr<Impl> impl_;
  NetState state_ = NetState::Disconnected;
  bool in_lobby_ = false;
  bool in_room_ = false;
  std::string nickname_;
  std::string version_;
  NetRoom room_;
  int32_t actor_ = 0;
  std::vector<NetRoomInfo> room_list_;
  int send_rate_ = 30;
  int serialization_rate_ = 30;
  std::string bind_address_;
  uint32_t operation_timeout_ms_ = 10000;
};

// True when a room service answers at host:port within `timeout_ms` (blocks that long at most).
bool ProbeRoomServer(const std::string& host, uint16_t port, uint32_t timeout_ms);
// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const std::string& host);

}  // namespace carrom
