#include "screens/fail_canvas.h"

#include <string>

#include "flow/uim.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace carrom {

void FailCanvas::OnEnable() {
  UIM* ui = UIM::Instance;
  if (!ui) return;
  if (ui->OfflineGame) {
    if (CoinParent) CoinParent->SetActive(false);
    ShowButtons(false);
  } else if (ui->RandomMulti) {
    if (CoinParent) CoinParent->SetActive(true);
    PlaySound(ui->UIPROPERTIES.Audios.CoinReward);
    if (CoinTxtWon) {
      EntityHandle h = entity().handle();
      NumberTextAnimation::Start(CoinTxtWon, ui->Coins, 1.5f, Ease::OutQuad, [this, h] {
        if (h.Get()) AssignValues();
      });
    } else {
      AssignValues();
    }
  } else {
    // Online the loser can ask for the rematch too: both devices must come back to the room.
    ShowButtons(ui->OnlineMultiplayeGame);
  }
  PlaySound(ui->UIPROPERTIES.Audios.LostGame);
  ShowOutcome(false);
  // A two-player match is played at home: no city to show.
  ShowCityBanner(ui->OfflineGame ? -1 : ui->City);
}

void FailCanvas::AssignValues() { ShowButtons(true); }

}  // namespace carrom
