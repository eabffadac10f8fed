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
  StartTask(ui->CheckInternetConnection([this, ui](bool connected) {
    Entity* notice = ui->AllCanvas.Persistent ? ui->AllCanvas.Persistent->NoInternet : nullptr;
    if (!connected) {
      if (notice) notice->SetActive(true);
      if (Carrom) Carrom->SetActive(false);
      if (Freestyle) Freestyle->SetActive(false);
    } else if (notice && notice->activeInHierarchy()) {
      notice->SetActive(false);
      if (Carrom) Carrom->SetActive(true);
      if (Freestyle) Freestyle->SetActive(true);
    }
  }));
}

void HomeCanvas::Update() {
  // The back key opens ExitGame through the game flow controller, only when home is on top.
  if (checkPending_ && UI) CheckInternet();
}

}  // namespace carrom
