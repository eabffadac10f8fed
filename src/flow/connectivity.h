// The internet check: one request to the check's address (or the installed probe), whose
// answer the whole run remembers.
#pragma once
#include <functional>

#include "platform/scheduler.h"

namespace carrom {

class UIM;
class Animation;

class Connectivity {
 public:
  explicit Connectivity(UIM& ui) : ui_(ui) {}

  Task CheckInternetConnection(std::function<void(bool)> action);
  // The home screen's check: the notice goes when connected, else `TextScale` plays.
  void CheckConnections(Animation* TextScale);

 private:
  UIM& ui_;
};

}  // namespace carrom
