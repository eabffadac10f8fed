#include "screens/play_canvas.h"

namespace carrom {

void PlayCanvas::SetTurn(bool UserMine) {
  StopAllTasks();
  turnMine_ = UserMine;
  if (!ProfileProperties) return;
  Image* bar = UserMine ? ProfileProperties->UserMineFillBar : ProfileProperties->UserOtherFillBar;
  if (!bar) return;
  bar->fillAmount = 1;
  bar->sprite = Signs[0];
}

}  // namespace carrom
