// The store: strikers and puck sets bought and equipped with coins.
#pragma once
#include <vector>

#include "match/records.h"
#include "platform/ui.h"

namespace carrom {

// One puck set's tile in the store.
struct StorePuckEntry {
  PuckBuyProperties* Pucks = nullptr;
};

class StoreManager : public Component {
 public:
  std::vector<StorePuckEntry> Pucks;
};

}  // namespace carrom
