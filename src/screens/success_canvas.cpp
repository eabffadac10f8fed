#include "screens/success_canvas.h"

#include <string>

#include "game/game_store.h"
#include "flow/uim.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace carrom {

void SuccessCanvas::OnEnable() {
  UIM* ui = UIM::Instance;
  if (!ui) return;
  const bool payout = ui->RandomMulti || (!ui->OfflineGame && !ui->OnlineMultiplayeGame);
  if (ui->OfflineGame) {
    if (CoinParent) CoinParent->SetActive(false);
    ShowButtons(false);
  } else if (payout && !paid_) {
    if (CoinParent) CoinParent->SetActive(true);
    PlaySound(ui->UIPROPERTIES.Audios.CoinReward);
    // Stored when the match was decided (this pays only when nothing did); the count shows it.
    paid_ = true;
    ui->PayPrize();
    if (CoinTxtWon) {
      CoinTxtWon->text = std::to_string(SaturatingAdd(ui->Coins, -static_cast<int64_t>(ui->PrizePaid)));
      EntityHandle h = entity().handle();
      NumberTextAnimation::Start(CoinTxtWon, ui->Coins, 1.5f, Ease::OutQuad, [this, h] {
        if (h.Get()) AssignValues();
      });
    } else {
      AssignValues();
    }
  }
  if (ui->OnlineMultiplayeGame || (!ui->OfflineGame && !ui->RandomMulti)) ShowButtons(true);
  PlaySound(ui->UIPROPERTIES.Audios.SuccessGame);
  ShowOutcome(true);
  // A two-player match is played at home: no city to show.
  ShowCityBanner(ui->OfflineGame ? -1 : ui->City);
}

void SuccessCanvas::AssignValues() {
  ShowButtons(true);
}

}  // namespace carrom
