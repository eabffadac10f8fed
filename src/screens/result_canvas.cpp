#include "screens/result_canvas.h"

namespace carrom {

void ResultCanvas::ShowCityBanner(int city) {
  for (int i = 0; i < static_cast<int>(Cities.size()); ++i)
    if (Cities[i]) Cities[i]->SetActive(i == city);
}

void ResultCanvas::ShowButtons(bool playAgain) {
  if (RestartBtn) RestartBtn->SetActive(true);
  if (playAgain && PlayAgainBtn) PlayAgainBtn->SetActive(true);
}

}  // namespace carrom
