// The components that keep the two devices of an online match in step:
// the puck set's exact piece state at each turn change, the pieces' hit flags, and each
// striker's team colour and placement.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "match/networked_view.h"
#include "platform/entity.h"
#include "platform/math.h"
#include "platform/net/net_client.h"
#include "platform/types.h"

namespace carrom {

class Piece;
class PlayerStriker;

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
