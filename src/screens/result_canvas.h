// What the win and loss screens share: the two players, the coin result, the city banners
// and the two buttons (configured hidden; the screen shows the ones that fit the match).
#pragma once
#include <vector>

#include "platform/ui.h"

namespace carrom {

class ResultCanvas : public Component {
 public:
  Image* MyUserImg = nullptr;
  Image* OtherUserImg = nullptr;
  Text* MyUserNameTxt = nullptr;
  Text* OtherUserNameTxt = nullptr;
  Text* CoinTxtWon = nullptr;
  Entity* CoinParent = nullptr;
  std::vector<Entity*> Cities;  // one banner per CityType
  Animation* PlayWinner = nullptr;
  Entity* RestartBtn = nullptr;
  Entity* PlayAgainBtn = nullptr;

 protected:
  void ShowCityBanner(int city);
  void ShowButtons(bool playAgain);
};

}  // namespace carrom
