// The city selection: one tab per city with its entry fee and prize; a tab's play button
// checks the balance and starts a match against the computer there.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui.h"

namespace carrom {

class CityTabProperties : public Component {
 public:
  Text* PriceTxt = nullptr;
  Text* FeeTxt = nullptr;
  int32_t Price = 0;  // the prize
  int32_t Fees = 0;   // the entry fee
  void Assign();
};

class CityCanvas : public Component {
 public:
  std::vector<CityTabProperties*> AllCity;  // in CityType order
  std::vector<int32_t> AllStakes;           // a city's fee; its prize is twice that

  void OnEnable() override;
  void CheckCoins(int Index);
};

}  // namespace carrom
