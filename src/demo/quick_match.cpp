#include "demo/quick_match.h"

#include "demo/auto_player.h"
#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"

namespace carrom {

void QuickMatch::Start() {
  UIM* ui = UIM::Instance;
  if (!ui) return;
  ui->SetGameMode(static_cast<int>(GameMode::Carrom));
  ui->SetCityMode(0);
  ui->RandomMulti = true;
  ui->PlayGame();
  // What the opponent-search screen would have shown: the score panels and both names.
  ui->SetGameModeProperties();
  if (PlayCanvas* play = ui->AllCanvas.PlayArea; play && play->ProfileProperties) {
    if (Text* t = play->ProfileProperties->UserMineName) t->text = GameStore(world()).GetString(keys::kUserName);
    if (Text* t = play->ProfileProperties->OtherUserName) t->text = "Computer";
  }
  ui->CanvasOnOffOnConditions(GameState::Play, 0);
  // The search screen hides the header for the match; so does this shortcut past it.
  if (ui->AllCanvas.Persistent) ui->AllCanvas.Persistent->entity().SetActive(false);
}

void KeepAutoPlayer::Update() {
  if (UIM::Instance && !world().FindObjectOfType<AutoPlayer>(true)) AutoPlayer::Attach(world())->SitOutShot = sitOut;
}

}  // namespace carrom
