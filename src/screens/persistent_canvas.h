// The always-visible header: avatar, name, balance and the no-internet notice.
#pragma once
#include "platform/ui.h"

namespace carrom {

class PersistentCanvas : public Component {
 public:
  Image* UserImg = nullptr;
  Text* UserNameTxt = nullptr;
  Text* CoinTxt = nullptr;
  Entity* NoInternet = nullptr;
};

}  // namespace carrom
