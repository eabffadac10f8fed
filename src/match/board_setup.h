// Lays out a match around the rules: the city's board, the puck set, both strikers (offline,
// two on one device, or online through the match coordinator), and the rules' start. It works
// on the match manager's state, which the level builder configures.
#pragma once

namespace carrom {

class SpawnManager;
class SpriteRenderer;
class PucksProperties;
struct StrikerProperties;

class BoardSetup {
 public:
  explicit BoardSetup(SpawnManager& match) : m_(match) {}

  void LoadLevel(int City, int CurrentStriker);
  void SpawnCarromBoard(int City);
  void SetBoardSize(const SpriteRenderer& graphic);
  void SpawnAllPlayers(int Index);
  void SpawnAllPlayersOffline(int Index);
  void SpawnAllPlayersOnline(int Index);
  void SpOFF(const StrikerProperties& CStriker);
  void SpOFFOnline(const StrikerProperties& CStriker);
  void AdoptOnlinePuckSet(PucksProperties* pucks);
  void SpawnPlayerStriker(int index, const StrikerProperties& CStriker);
  void SpawnAiStriker(int index);
  void SpawnPucks();
  int ReturnEquippedPucks() const;
  int ReturnEquippedStrikers() const;

 private:
  SpawnManager& m_;
};

}  // namespace carrom
