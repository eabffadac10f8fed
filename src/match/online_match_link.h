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
  virtual int LocalActorNumber() const = 0;
  virtual bool IsMasterClient() const = 0;
  virtual void ChangeTurnMulti(int seat) = 0;
  virtual void PiecePlayer(const std::string& key, int value) = 0;
  virtual void Gameover(GameState state, int winnerActor) = 0;
  virtual void PublishTeam(TypeOfTeam team) = 0;
  // Networked instantiation by template name; null when not connected.
  virtual Entity* InstantiateNetworked(const std::string& templateName, Vec3 position) = 0;
  virtual PucksProperties* FindOnlinePuckSet() = 0;
};

}  // namespace carrom
