// The win screen.
#pragma once
#include "platform/ui.h"

namespace carrom {

class SuccessCanvas : public Component {
 public:
  Text* RewardTxt = nullptr;
};

}  // namespace carrom
