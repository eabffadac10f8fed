// The two profile panels at the top of the play screen.
#pragma once
#include "platform/ui.h"

namespace carrom {

class ProfileProperties : public Component {
 public:
  Image* UserMineImg = nullptr;
  Image* OtherUserImg = nullptr;
  Image* UserMineFillBar = nullptr;
  Image* UserOtherFillBar = nullptr;
  Entity* QueenUserMineImg = nullptr;
  Entity* QueenUseOtherImg = nullptr;
  Text* UserMineName = nullptr;
  Text* OtherUserName = nullptr;
};

}  // namespace carrom
