// The loss screen.
#pragma once
#include "platform/ui.h"

namespace carrom {

class FailCanvas : public Component {
 public:
  Text* MessageTxt = nullptr;
};

}  // namespace carrom
