/*
 * Shows each city's fee and prize when the canvas is enabled, and lets a city's match start only
 * if the coin balance covers its fee.
 */
#include "screens/city_canvas.h"

#include <string>

#include "flow/uim.h"
#include "platform/log.h"
#include "screens/loading_canvas.h"

namespace carrom {

void CityTabProperties::Assign() {
  if (PriceTxt) PriceTxt->text = std::to_string(Price);
  if (FeeTxt) FeeTxt->text = std::to_string(Fees);
}

void CityCanvas::OnEnable() {
  // The shorter list ends the loop, so a tab without a stake keeps its old numbers. A stake of 500
  // gives fee 500, price 1000.
  for (size_t i = 0; i < AllCity.size() && i < AllStakes.size(); ++i) {
    if (!AllCity[i]) continue;
    AllCity[i]->Fees = AllStakes[i];
    AllCity[i]->Price = 2 * AllStakes[i];
    AllCity[i]->Assign();
  }
}

void CityCanvas::CheckCoins(int Index) {
  UIM* ui = UIM::Instance;
  if (!ui || Index < 0 || Index >= static_cast<int>(AllCity.size()) || !AllCity[Index]) return;
  // A balance equal to the fee passes.
  if (ui->Coins < AllCity[Index]->Fees) {
    if (ui->AllCanvas.BuyCoinsCanva) ui->AllCanvas.BuyCoinsCanva->SetActive(true);
    Log::Info("Insufficient Balance");
    return;
  }
  ui->RandomMulti = true;
  ui->SetCityMode(Index);
  ui->PlayGame();
  UIM::MakeTF(&entity());
  if (ui->AllCanvas.Loading) UIM::MakeTF(&ui->AllCanvas.Loading->entity());
}

}  // namespace carrom
