/*
 * Carries the match's requests to the flow controller and its screens. Display calls look up the
 * play screen or one of its two score panels each time and do nothing when that part is absent, so
 * the match can run without it. Mode queries have defaults for a missing controller, while sounds,
 * prize and result calls go straight to it.
 */
#include "flow/flow_match_host.h"

#include <string>
#include <utility>

#include "flow/uim.h"
#include "platform/ui.h"
#include "screens/game_mode_txt.h"
#include "screens/loading_canvas.h"
#include "screens/play_canvas.h"
#include "screens/profile_properties.h"
#include "screens/store_manager.h"

namespace carrom {

namespace {
PlayCanvas* Play(UIM* ui) { return ui ? ui->AllCanvas.PlayArea : nullptr; }
// Panels are numbered 0 and 1; any other index gives null, which the callers treat as nothing to
// show.
GameModeTxt* Panel(UIM* ui, int panel) {
  PlayCanvas* p = Play(ui);
  return p && panel >= 0 && panel < 2 ? p->AllGameM[panel] : nullptr;
}
}  // namespace

GameMode FlowMatchHost::Mode() const { return ui ? static_cast<GameMode>(ui->Mode) : GameMode::Carrom; }
bool FlowMatchHost::OnlineMatch() const { return ui && ui->OnlineMultiplayeGame; }
bool FlowMatchHost::OfflineTwoPlayer() const { return ui && ui->OfflineGame; }
// Returns a reference, so there is no empty answer to give: `ui` must be set before this is
// called. The same holds for PayPrize, ShowOutcomeNotSaved and ShowResult.
AudioDifferent& FlowMatchHost::Sounds() { return ui->UIPROPERTIES.Audios; }

MatchEvents* FlowMatchHost::PlayEvents() { return Play(ui); }

Slider* FlowMatchHost::PlayerSlider() {
  PlayCanvas* p = Play(ui);
  return p ? p->CarromSlider : nullptr;
}

Slider* FlowMatchHost::OpponentSlider() {
  PlayCanvas* p = Play(ui);
  return p ? p->CarromSlider1 : nullptr;
}

// The loading screen gets the same board picture as the play screen, each independently of whether
// the other exists.
void FlowMatchHost::ShowBoardBackdrop(const Sprite& board) {
  if (PlayCanvas* p = Play(ui); p && p->CurrentBG) p->CurrentBG->sprite = board;
  if (ui && ui->AllCanvas.Loading && ui->AllCanvas.Loading->LevelBG) ui->AllCanvas.Loading->LevelBG->sprite = board;
}

void FlowMatchHost::ShowScoreCount(int panel, int value) {
  if (GameModeTxt* g = Panel(ui, panel); g && g->ScoreCount) g->ScoreCount->text = std::to_string(value);
}

void FlowMatchHost::ShowScoreTxt(int panel, int value) {
  if (GameModeTxt* g = Panel(ui, panel); g && g->ScoreTxt) g->ScoreTxt->text = std::to_string(value);
}

void FlowMatchHost::ShowOwed(int panel, int men) {
  if (GameModeTxt* g = Panel(ui, panel)) g->ShowOwed(men);
}

void FlowMatchHost::ShowTeamSprite(int panel, const Sprite& piece) {
  if (GameModeTxt* g = Panel(ui, panel); g && g->TeamImg) g->TeamImg->sprite = piece;
}

void FlowMatchHost::SwapTeamSprites() {
  GameModeTxt *a = Panel(ui, 0), *b = Panel(ui, 1);
  // Swaps only when both images exist, so the two panels can't end up showing the same piece.
  if (a && b && a->TeamImg && b->TeamImg) std::swap(a->TeamImg->sprite, b->TeamImg->sprite);
}

// Only switches the queen marks on: a false argument leaves its mark as it is and does not hide
// it.
void FlowMatchHost::ShowQueenHeld(bool mine, bool other) {
  PlayCanvas* p = Play(ui);
  ProfileProperties* prof = p ? p->ProfileProperties : nullptr;
  if (!prof) return;
  if (mine && prof->QueenUserMineImg) prof->QueenUserMineImg->SetActive(true);
  if (other && prof->QueenUseOtherImg) prof->QueenUseOtherImg->SetActive(true);
}

void FlowMatchHost::ShowTurn(bool mine) {
  PlayCanvas* p = Play(ui);
  if (!p) return;
  if (ProfileProperties* prof = p->ProfileProperties) {
    // Exactly one of the two fill bars is active after this, the one of the side whose turn it is.
    if (prof->UserMineFillBar) prof->UserMineFillBar->entity().SetActive(mine);
    if (prof->UserOtherFillBar) prof->UserOtherFillBar->entity().SetActive(!mine);
  }
  p->SetTurn(mine);
}

void FlowMatchHost::ShowFoulBanner() {
  PlayCanvas* p = Play(ui);
  if (!p || !p->Foul) return;
  p->Foul->SetActive(true);
  // The banner stays for its animation's length, or for one second when it has none.
  float length = 1;
  if (auto* anim = p->Foul->GetComponent<Animation>()) {
    anim->Play();
    length = anim->length();
  }
  ui->StartTask(ui->DisableWithWait(p->Foul, length));
}

// The index of the first equipped set: with only the third entry equipped the answer is 2. No
// store or nothing equipped also gives 0, so 0 doesn't prove that the first set is equipped.
int FlowMatchHost::EquippedPuckSet() const {
  StoreManager* store = ui ? ui->AllCanvas.Store : nullptr;
  if (!store) return 0;
  for (size_t i = 0; i < store->Pucks.size(); ++i)
    if (store->Pucks[i].Pucks && store->Pucks[i].Pucks->Equipped) return static_cast<int>(i);
  return 0;
}

// An index outside the list or an empty entry gives a default Sprite, so callers need not check
// the range first.
Sprite FlowMatchHost::PuckSetSprite(int index) const {
  StoreManager* store = ui ? ui->AllCanvas.Store : nullptr;
  if (store && index >= 0 && index < static_cast<int>(store->Pucks.size()) && store->Pucks[index].Pucks)
    return store->Pucks[index].Pucks->PuckImg;
  return {};
}

void FlowMatchHost::PayPrize() { ui->PayPrize(); }
void FlowMatchHost::ShowOutcomeNotSaved() { ui->ShowOutcomeNotSaved(); }
void FlowMatchHost::ShowResult(GameState state, float waitSeconds) { ui->CanvasOnOffOnConditions(state, waitSeconds); }

}  // namespace carrom
