// Networked views and the components that keep the two devices of an online match in step:
// the puck set's exact piece state at each turn change, the pieces' hit flags, and each
// striker's team colour and placement.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/entity.h"
#include "platform/math.h"
#include "platform/net/net_client.h"
#include "platform/types.h"

namespace carrom {

class Piece;
class PlayerStriker;

// A networked view: its id, whether this device owns it, its remote calls and the streams of
// the components it observes, written and read in the order they were added.
class NetworkedView : public Component {
 public:
  int32_t ViewId = 0;
  std::shared_ptr<NetClient> client;
  std::function<void(const std::string& method, const NetArray& args, const NetCallInfo& info)> onCall;
  std::vector<std::function<void(NetStream&)>> observed;

  bool IsMine() const { return client && client->IsMine(ViewId); }
  bool Rpc(const std::string& method, NetTarget target, const NetArray& args = {});
  // The view as the client library holds it: both handlers find this component through its
  // entity's handle, so a view outliving its entity does nothing.
  NetView Bind();
};

class PucksManagerOnline : public Component {
 public:
  NetworkedView* phView = nullptr;
  Transform* parent = nullptr;  // its children, in order, are the wire order of the piece arrays
  std::vector<Entity*> blackPucks, whitePucks;
  // Told after the active flags of a turn change are applied (on the sender and the receiver).
  std::function<void(int32_t sender)> onPieceStateApplied;

  void StartUpdatingPucksPos();
  void StartUpdatingPucksActive();
  // The positions wait for the flags that follow them: both are applied together, so no piece
  // stands for a frame where it should not be (a pocketed man on a hole would sink again).
  void UpdatePucksPos(const NetArray& poses);
  void UpdatePucksActive(const NetArray& status, int32_t sender);
  void SpawnFoulPenalty();
  void SpawnPenalty(TypeOfTeam team, bool black);
  void OnCall(const std::string& method, const NetArray& args, const NetCallInfo& info);
  // Every piece still: sinking stopped, velocities and hit flags cleared.
  void Freeze();

 private:
  NetArray pendingPoses_;
  bool hasPending_ = false;
};

class SyncPiece : public Component {
 public:
  Piece* piece = nullptr;
  void Start() override;
  void Serialize(NetStream& stream);
};

class OwnOnlinePlayer : public Component {
 public:
  PlayerStriker* playerStriker = nullptr;
  void Serialize(NetStream& stream);
};

class LagFreePlayerSync : public Component {
 public:
  Vec3 latestPos;
  PlayerStriker* strikerScript = nullptr;
  NetworkedView* phView = nullptr;
  void Start() override;
  void Serialize(NetStream& stream);
  void FixedUpdate() override;

 private:
  bool received_ = false;
};

}  // namespace carrom
