// What the match rules ask of the online match coordinator. The coordinator implements it;
// without one (an offline match, a test) online branches find no link and do nothing.
#pragma once
#include <string>

#include "platform/types.h"

namespace carrom {

class Entity;
class PucksProperties;

class OnlineMatchLink {
 public:
  virtual ~OnlineMatchLink() = default;
  virtual int TurnIndex() const = 0;
  virtual int MyPosition() const = 0;
  virtual int MyRank() const = 0;
  virtual int OnlineId() const = 0;  // the turn index that stands for this device's turn
  virtual int LocalActorNumber() const = 0;
  virtual bool IsMasterClient() const = 0;
  virtual void ChangeTurnMulti(int seat) = 0;
  // The same, naming why the turn goes on ("pocket", "pass", "foul", "timeout").
  virtual void ChangeTurnMulti(int seat, const char* why) = 0;
  // Who holds the queen, from the room property named after the queen entity.
  virtual bool isQueenScorebyAlly() const = 0;
  virtual bool isQueenScorebyOpponent() const = 0;
  virtual void ClearQueenHolder() = 0;  // the queen went back on the board
  virtual void PiecePlayer(const std::string& key, int value) = 0;
  virtual void Gameover(GameState state, int winnerActor) = 0;
  virtual void PublishTeam(TypeOfTeam team) = 0;
  // Networked instantiation by template name; null when not connected.
  virtual Entity* InstantiateNetworked(const std::string& templateName, Vec3 position) = 0;
  virtual PucksProperties* FindOnlinePuckSet() = 0;
};

}  // namespace carrom
