// Configured data records of a match: templates, boards, strikers and puck sets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render.h"

namespace carrom {

// Template names of the match's entities.
struct Spawn {
  std::string AiPrefab;      // an AiStriker
  std::string PlayerPrefab;  // a PlayerStriker
  std::string BoardPrefab;   // a GameBoard
};

// One board per city.
struct CarromBoardProperties {
  Sprite BoardSp;        // drawn by the board entity
  Sprite BoardBGSprite;  // backdrop of the play and opponent-search screens
  int32_t CoinValue = 0;
};

// A striker of the store. Unlocked and Equipped live in memory for the app's run.
struct StrikerProperties {
  Sprite Striker;
  int32_t CoinValue = 0;
  bool Unlocked = false;
  bool Equipped = false;
  // 0..100, 50 the plain striker's; what each changes in play is in strikers/striker_ratings.h.
  float A_Power = 0;
  float A_Aim = 0;
  float A_Time = 0;
};

// A puck set of the store.
struct PuckBuyProperties {
  Sprite PuckImg;
  int32_t CoinValue = 0;
  bool Unlocked = false;
  bool Equipped = false;
};

// The configured lists. The records are owned by the catalogue that outlives level loads,
// so the store flags survive a reload.
struct Properties {
  std::vector<CarromBoardProperties*> Boards;  // indexed by CityType
  std::vector<StrikerProperties*> Strikers;    // store order; entry 0 is the default
  std::vector<std::string> AllPuckParents;     // puck-set templates
  std::vector<PuckBuyProperties*> AllSprite;   // white-team sprites
};

}  // namespace carrom
