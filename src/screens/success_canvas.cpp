#include "screens/success_canvas.h"

#include <string>

#include "flow/game_store.h"
#include "flow/uim.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "screens/city_canvas.h"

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
    if (ui->UIPROPERTIES.CoinReward == 0) {
      CityCanvas* city = ui->AllCanvas.City;
      if (city && ui->City >= 0 && ui->City < static_cast<int>(city->AllCity.size()) && city->AllCity[ui->City])
        ui->UIPROPERTIES.CoinReward = city->AllCity[ui->City]->Price;
    }
    // The prize is stored the moment it is won; the count only shows it.
    paid_ = true;
    const int32_t before = ui->Coins;
    ui->Coins += ui->UIPROPERTIES.CoinReward;
    GameStore(world()).SetInt("Coins", ui->Coins);
    if (CoinTxtWon) {
      CoinTxtWon->text = std::to_string(before);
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
