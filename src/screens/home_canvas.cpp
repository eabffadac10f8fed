#include "screens/home_canvas.h"

#include "flow/uim.h"
#include "platform/world.h"
#include "screens/persistent_canvas.h"

namespace carrom {

void HomeCanvas::OnEnable() {
  UIM* ui = UI ? UI : UIM::Instance;
  if (!ui) return;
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
  if (world().input().backDown() && ExitGame) ExitGame->SetActive(true);
}

}  // namespace carrom
