#include "screens/home_canvas.h"

#include "flow/uim.h"
#include "platform/world.h"
#include "screens/persistent_canvas.h"

namespace carrom {

void HomeCanvas::OnEnable() {
  // Made active with the level, before the controller is wired: the check waits a frame.
  if (!UI) {
    checkPending_ = true;
    return;
  }
  CheckInternet();
}

void HomeCanvas::CheckInternet() {
  UIM* ui = UI;
  checkPending_ = false;
  // Offline only the notice shows: matches against the computer are played all the same.
  StartTask(ui->CheckInternetConnection([ui](bool connected) {
    if (Entity* notice = ui->AllCanvas.Persistent ? ui->AllCanvas.Persistent->NoInternet : nullptr)
      notice->SetActive(!connected);
  }));
}

void HomeCanvas::Update() {
  // The back key opens ExitGame through the game flow controller, only when home is on top.
  if (checkPending_ && UI) CheckInternet();
}

}  // namespace carrom
