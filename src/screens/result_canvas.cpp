/*
 * Fills in what the win and loss screens share: the outcome in words, the banner and the buttons.
 * The texts come from the controller's mode flags and the spawn manager's final counts, and
 * widgets that are not wired are skipped.
 */
#include "screens/result_canvas.h"

#include <algorithm>
#include <string>

#include "game/game_store.h"
#include "flow/uim.h"
#include "match/spawn_manager.h"

namespace carrom {

void ResultCanvas::ShowOutcome(bool won) {
  UIM* ui = UIM::Instance;
  SpawnManager* sm = SpawnManager::instance;
  if (!ui) return;
  if (TitleTxt && ui->OfflineGame) {
    TitleTxt->text = won ? "PLAYER 1 WINS" : "PLAYER 2 WINS";
    // Only ever shrinks the title: 120 becomes 84, while 60 stays 60.
    TitleTxt->fontSize = std::min(TitleTxt->fontSize, 84.0f);  // one line across the panel
  }
  if (sm && ScoreTxt) ScoreTxt->text = std::to_string(sm->BlackTeamCount) + " - " + std::to_string(sm->WhiteTeamCount);
  if (ScoreCaptionTxt)
    ScoreCaptionTxt->text = static_cast<GameMode>(ui->Mode) == GameMode::FreeStyle ? "POINTS" : "MEN POCKETED";
  if (!CoinDeltaTxt) return;
  // Coins move only against the computer: the prize won, or the fee paid for the match.
  const bool coins = ui->RandomMulti && !ui->OfflineGame && !ui->OnlineMultiplayeGame;
  CoinDeltaTxt->entity().SetActive(coins);
  if (!coins) return;
  CoinDeltaTxt->text = won ? "+" + std::to_string(ui->UIPROPERTIES.CoinReward) + " COINS WON"
                           : "-" + std::to_string(ui->UIPROPERTIES.CoinUse) + " COINS LOST";
  if (GameStore(world()).HasOwed()) {
    CoinDeltaTxt->text += "\nNOT SAVED YET";
    CoinDeltaTxt->fontSize = std::min(CoinDeltaTxt->fontSize, 30.0f);  // both lines inside the band
  }
}

// Sets every banner, so none lingers from an earlier match. -1 matches no index, which hides all
// the cities and shows the two-player banner.
void ResultCanvas::ShowCityBanner(int city) {
  for (int i = 0; i < static_cast<int>(Cities.size()); ++i)
    if (Cities[i]) Cities[i]->SetActive(i == city);
  if (TwoPlayersBanner) TwoPlayersBanner->SetActive(city < 0);
}

// Only switches buttons on; it relies on them starting hidden.
void ResultCanvas::ShowButtons(bool playAgain) {
  if (RestartBtn) RestartBtn->SetActive(true);
  if (playAgain && PlayAgainBtn) PlayAgainBtn->SetActive(true);
  if (RematchBtn && UIM::Instance && UIM::Instance->OfflineGame) RematchBtn->SetActive(true);
}

}  // namespace carrom
