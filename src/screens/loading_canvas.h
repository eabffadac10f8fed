// The opponent-search screen: the presented opponent and the board backdrop.
#pragma once
#include "platform/ui.h"

namespace carrom {

class LoadingCanvas : public Component {
 public:
  Text* UserNameOther = nullptr;
  Image* UserImgOther = nullptr;
  int IndexOtherPL = 0;
  Image* LevelBG = nullptr;
};

}  // namespace carrom
