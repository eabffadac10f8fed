// One side's score panel on the play screen.
#pragma once
#include <string>

#include "platform/ui.h"

namespace carrom {

class GameModeTxt : public Component {
 public:
  Text* ScoreTxt = nullptr;        // FreeStyle points
  Entity* CarromParent = nullptr;  // shown in a Carrom match
  Entity* FreeStyleParent = nullptr;
  Image* TeamImg = nullptr;        // the side's piece sprite
  Text* ScoreCount = nullptr;      // Carrom: pieces of the side's colour pocketed
  // While the side owes a penalty its caption gives way to a red tag, in each rule set's look.
  Entity* Caption[2] = {};  // Carrom's, FreeStyle's
  Entity* OwedMark[2] = {};
  Text* OwedTxt[2] = {};
  void ShowOwed(int men) {
    for (int k = 0; k < 2; ++k) {
      if (Caption[k]) Caption[k]->SetActive(men <= 0);
      if (OwedMark[k]) OwedMark[k]->SetActive(men > 0);
      if (OwedTxt[k] && men > 0) OwedTxt[k]->text = "OWES " + std::to_string(men) + (men == 1 ? " MAN" : " MEN");
    }
  }
};

}  // namespace carrom
