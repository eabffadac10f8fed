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
  Entity* RematchBtn = nullptr;  // a match on one device: the same two players again
  // The outcome in words: the title (the winner's name in a two-player match), the final
  // score and what the match won or lost in coins.
  Text* TitleTxt = nullptr;
  Text* ScoreTxt = nullptr;
  Text* ScoreCaptionTxt = nullptr;
  Text* CoinDeltaTxt = nullptr;
  Entity* TwoPlayersBanner = nullptr;  // in place of a city's, for a match on one device

 protected:
  void ShowCityBanner(int city);  // -1: none
  void ShowOutcome(bool won);
  void ShowButtons(bool playAgain);
};

}  // namespace carrom
