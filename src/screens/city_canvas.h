// The city selection: one tab per city with its entry fee and prize.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui.h"

namespace carrom {

struct CityTabProperties {
  int32_t Price = 0;  // the prize
  int32_t Fees = 0;   // the entry fee
};

class CityCanvas : public Component {
 public:
  std::vector<CityTabProperties> AllCity;  // in CityType order
};

}  // namespace carrom
