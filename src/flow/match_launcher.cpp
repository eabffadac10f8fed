#include "flow/match_launcher.h"

#include <utility>

#include "flow/lobby_screen.h"
#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "match/spawn_manager.h"
#include "platform/log.h"
#include "platform/world.h"
#include "screens/city_canvas.h"
#include "screens/game_mode_txt.h"
#include "screens/loading_canvas.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/profile_notice.h"

namespace carrom {

namespace {
constexpr int kGameLevel = 1;
// A local rematch asked for on the result screen, taken up by the next start-up.
struct PendingRematch {
  bool pending = false;
  int mode = 0;
};
}  // namespace

void MatchLauncher::SetOffline() { ui_.OfflineGame = true; }

void MatchLauncher::SetGameMode(int GMode) { ui_.Mode = GMode; }

void MatchLauncher::SetCityMode(int CT) {
  ui_.City = CT;
  if (ui_.AllCanvas.City && CT >= 0 && CT < static_cast<int>(ui_.AllCanvas.City->AllCity.size()) && ui_.AllCanvas.City->AllCity[CT]) {
    ui_.UIPROPERTIES.CoinUse = ui_.AllCanvas.City->AllCity[CT]->Fees;
    ui_.UIPROPERTIES.CoinReward = ui_.AllCanvas.City->AllCity[CT]->Price;
  }
}

void MatchLauncher::SetGameModeProperties() {
  if (!ui_.AllCanvas.PlayArea) return;
  for (GameModeTxt* g : ui_.AllCanvas.PlayArea->AllGameM) {
    if (!g) continue;
    Entity* e = static_cast<GameMode>(ui_.Mode) == GameMode::Carrom ? g->CarromParent : g->FreeStyleParent;
    if (e) e->SetActive(true);
  }
}

static void ShowCityBackdrop(PlayCanvas* play, int city) {
  if (!play || city < 0 || city >= static_cast<int>(play->CityImg.size())) return;
  Entity* img = play->CityImg[city];
  img->SetActive(true);
  if (img->childCount() > 0) img->child(0)->SetActive(false);
}

void MatchLauncher::PlayGame() {
  SpawnManager* sm = SpawnManager::instance;
  int striker = 0;
  if (ui_.OfflineGame) {
    ui_.City = 0;
    ShowCityBackdrop(ui_.AllCanvas.PlayArea, 0);
    SetGameModeProperties();
  } else {
    ShowCityBackdrop(ui_.AllCanvas.PlayArea, ui_.City);
    if (sm) striker = sm->ReturnEquippedStrikers();
  }
  if (!sm) return;
  sm->LoadLevel(ui_.City, ui_.OfflineGame ? 0 : striker);
  sm->State = GameState::Play;
}

void MatchLauncher::PlayGameOnline() {
  // A rematch opens the lobby over the home screen: neither may stay over the board.
  if (Entity* home = ui_.HomeE()) home->SetActive(false);
  // Set before the play screen opens: it leaves the offline turn caption and tips out online.
  ui_.OnlineMultiplayeGame = true;
  UIM::MakeTF(UIM::EntityOf(ui_.AllCanvas.lobbyManager));
  UIM::MakeTF(ui_.PlayAreaE());
  UIM::MakeTF(UIM::EntityOf(ui_.AllCanvas.Persistent));
  ui_.BtnClickSound();
  ui_.City = ui_.world().random().Range(0, 3);  // never Paris online
  ShowCityBackdrop(ui_.AllCanvas.PlayArea, ui_.City);
  // The rule set is the room's, taken when it was joined.
  SetGameModeProperties();
  if (SpawnManager* sm = SpawnManager::instance) {
    sm->SpawnCarromBoard(ui_.City);
    sm->SpawnAllPlayersOnline(0);
    sm->StartRules();
    sm->State = GameState::Play;
  }
}

void MatchLauncher::PlayAgainWork() {
  Store& st = GameStore(ui_.world());
  // Its fee could not be stored last time: home, rather than the same refusal again.
  const bool refused = std::exchange(UIM::ResumeRefused.get(), false);
  if (st.GetInt(keys::kAgain) != 1 || refused) return;
  Log::Info("Clicked on play again" + std::to_string(ui_.City));
  // The context indexes the boards and picks the rules: a value outside them is dropped, unpaid.
  const int city = st.GetInt(keys::kCity), mode = st.GetInt(keys::kGameMode);
  const int cities = ui_.AllCanvas.City ? static_cast<int>(ui_.AllCanvas.City->AllCity.size()) : 0;
  if (city < 0 || city >= cities || (ui_.AllCanvas.City && !ui_.AllCanvas.City->AllCity[city]) ||
      (mode != static_cast<int>(GameMode::Carrom) && mode != static_cast<int>(GameMode::FreeStyle))) {
    Log::Warning("Dropped a stored play-again match with city " + std::to_string(city) + " and rules " +
                 std::to_string(mode));
    ClearPlayAgain();
    ProfileNotice::Show("The match saved to be played again could not be read, so it was dropped.\nNo fee was charged.");
    return;
  }
  ui_.Mode = mode;
  SetCityMode(city);
  // The fee is charged without the city screen's check: too poor now means home and the prompt.
  if (ui_.Coins < ui_.UIPROPERTIES.CoinUse) {
    st.SetInt(keys::kAgain, 0);
    if (ui_.AllCanvas.BuyCoinsCanva) ui_.AllCanvas.BuyCoinsCanva->SetActive(true);
    Log::Info("Insufficient Balance");
    return;
  }
  ui_.RandomMulti = true;
  UIM::MakeTF(ui_.HomeE());
  PlayGame();
  UIM::MakeTF(UIM::EntityOf(ui_.AllCanvas.Loading));
}

void MatchLauncher::PlayAgain() {
  if (!ui_.OnlineMultiplayeGame) {
    // The context is one change: a resumed match must find the city of this match, never an
    // older one's.
    Store& st = GameStore(ui_.world());
    Store::Transaction t(st, true);
    st.SetInt(keys::kAgain, 1);
    st.SetInt(keys::kCity, ui_.City);
    st.SetInt(keys::kGameMode, ui_.Mode);
    LoadingCanvas* l = ui_.AllCanvas.Loading;
    st.SetString(keys::kNameOther, l && l->UserNameOther ? l->UserNameOther->text : std::string());
    st.SetInt(keys::kIconInd, l ? l->IndexOtherPL : 0);
    if (!t.Commit()) {
      ui_.ShowSaveFailure();
      return;
    }
  } else if (ui_.InRoom && ui_.InRoom()) {
    UIM::OnlinePlayAgain = true;
    if (ui_.CleanRoomForPlayAgain) ui_.CleanRoomForPlayAgain();
  }
  ui_.world().LoadLevel(kGameLevel);
}

void MatchLauncher::ClearPlayAgain() {
  Store& st = GameStore(ui_.world());
  Store::Transaction t(st);
  st.SetInt(keys::kAgain, 0);
  st.SetString(keys::kNameOther, "");
  st.SetInt(keys::kIconInd, 0);
  t.Commit();
}

void MatchLauncher::Restart() {
  if (ui_.OnlineMultiplayeGame && ui_.InRoom && ui_.InRoom() && ui_.LeaveRoom) ui_.LeaveRoom();
  ui_.world().LoadLevel(kGameLevel);
}

void MatchLauncher::PlayTwoPlayers() {
  ui_.BtnClickSound();
  SetOffline();
  PlayGame();
  ui_.CanvasOnOffOnConditions(GameState::Play, 0);
  // The match has the whole screen, as after the opponent search.
  if (ui_.AllCanvas.Persistent) ui_.AllCanvas.Persistent->entity().SetActive(false);
}

void MatchLauncher::Rematch() {
  auto& r = ui_.world().Local<PendingRematch>();
  r.pending = true;
  r.mode = ui_.Mode;
  ui_.world().LoadLevel(kGameLevel);
}

void MatchLauncher::TakeUpRematch() {
  auto& r = ui_.world().Local<PendingRematch>();
  if (!r.pending) return;
  r.pending = false;
  ui_.Mode = r.mode;
  if (Entity* home = ui_.HomeE()) home->SetActive(false);
  PlayTwoPlayers();
}

}  // namespace carrom
