#include "flow/navigation.h"

#include "flow/advertising.h"
#include "flow/lobby_screen.h"
#include "flow/uim.h"
#include "platform/input.h"
#include "platform/world.h"
#include "screens/city_canvas.h"
#include "screens/fail_canvas.h"
#include "screens/home_canvas.h"
#include "screens/loading_canvas.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/success_canvas.h"

namespace carrom {

void Navigation::LeaveResult(std::function<void()> go, bool rematch) {
  if (leavingResult_) return;  // one leave at a time, whatever is tapped behind the ad
  UIM::AdPacing& pacing = UIM::PacingOf(ui_.world());
  // Without internet no advertisement is shown; the match and its coins go on as usual.
  const bool due = !ui_.OfflineGame && !(rematch && ui_.OnlineMultiplayeGame) && !UIM::InternetOf(ui_.world()).down() &&
                   pacing.playSeconds >= UIM::kInterstitialPlaySeconds;
  if (!due) {
    go();
    return;
  }
  pacing.playSeconds = 0;
  leavingResult_ = true;
  Advertising::Current().ShowInterstitialThen([h = ui_.entity().handle(), go = std::move(go)] {
    if (!h.Get()) return;
    if (UIM* ui = h.Get()->GetComponent<UIM>()) ui->navigation().leavingResult_ = false;
    go();
  });
}

// The clock, the turn timer and every roll stand still behind the panel. Online the other
// device plays on, so there the panel only covers the board.
void Navigation::PauseGame() {
  PlayCanvas* play = ui_.AllCanvas.PlayArea;
  if (!play || !play->PausePanel) return;
  paused_ = true;
  if (!ui_.OnlineMultiplayeGame) ui_.world().time().timeScale = 0;
  play->ShowPausePanel(true);
}

void Navigation::ResumeGame() {
  paused_ = false;
  ui_.world().time().timeScale = 1;
  if (PlayCanvas* play = ui_.AllCanvas.PlayArea) play->ShowPausePanel(false);
}

void Navigation::OnBackKey() {
  ui_.world().ui().CanvasesInDrawOrder(canvases_);
  Entity* header = UIM::EntityOf(ui_.AllCanvas.Persistent);
  for (auto it = canvases_.rbegin(); it != canvases_.rend(); ++it) {
    Entity& e = (*it)->entity();
    if ((*it)->behindWorld || !e.activeInHierarchy() || &e == header) continue;
    BackOn(e);
    return;
  }
}

static Dropdown* OpenDropdownIn(Entity& e) {
  std::vector<Dropdown*> lists;
  e.GetComponentsInChildren<Dropdown>(lists, false);
  for (Dropdown* d : lists)
    if (d->isOpen()) return d;
  return nullptr;
}

void Navigation::BackOn(Entity& e) {
  HomeCanvas* home = ui_.AllCanvas.Home;
  if (&e == ui_.HomeE()) {
    if (home && home->ExitGame) home->ExitGame->SetActive(true);  // only here does back ask to leave
  } else if (&e == UIM::EntityOf(ui_.AllCanvas.lobbyManager)) {
    ui_.AllCanvas.lobbyManager->OnBackKey();  // out of the room first: it never stays open behind
  } else if (&e == UIM::EntityOf(ui_.AllCanvas.City)) {
    e.SetActive(false);
    if (ui_.HomeE()) ui_.HomeE()->SetActive(true);
  } else if (&e == UIM::EntityOf(ui_.AllCanvas.Loading)) {
    ui_.AllCanvas.Loading->Back();  // only while the search runs; the found opponent stays
  } else if (&e == ui_.SuccessE() || &e == ui_.GameOverE()) {
    LeaveResult([this] { ui_.Restart(); });
  } else if (&e == ui_.PlayAreaE()) {
    if (!ui_.AllCanvas.PlayArea->DismissTips()) PauseGame();
  } else if (ui_.AllCanvas.PlayArea && &e == ui_.AllCanvas.PlayArea->PausePanel) {
    ResumeGame();
  } else if (Entity* close = e.Find("CloseBtn"); close && close->GetComponent<Button>()) {
    // An overlay with its own close button (an advertisement) closes the way it means to,
    // and not before the button shows.
    if (close->activeInHierarchy()) close->GetComponent<Button>()->Click();
  } else if (Dropdown* open = OpenDropdownIn(e)) {
    open->Hide();  // an open list closes first, and only it
  } else {
    e.SetActive(false);  // a prompt, the store, the lobby: what lies beneath shows again
    // A screen that took the home screen's place (the payout form) gives it back.
    bool screenLeft = false;
    for (Entity* s : {ui_.HomeE(), UIM::EntityOf(ui_.AllCanvas.City), UIM::EntityOf(ui_.AllCanvas.Loading), ui_.PlayAreaE(), ui_.SuccessE(), ui_.GameOverE()})
      screenLeft |= s && s->activeInHierarchy();
    if (!screenLeft && ui_.HomeE()) ui_.HomeE()->SetActive(true);
  }
}

void Navigation::MakeTF(Entity* ThisObject) {
  if (ThisObject) ThisObject->SetActive(!ThisObject->activeInHierarchy());
}

void Navigation::CallToOffCanvas(Entity* Main, Entity* One, Entity* Two, Entity* Three) {
  if (Main && !Main->activeInHierarchy()) Main->SetActive(true);
  for (Entity* e : {One, Two, Three})
    if (e) e->SetActive(false);
}

void Navigation::CanvasOnOffOnConditions(GameState GState, float WaitTime) {
  switch (GState) {
    case GameState::Splash:
      CallToOffCanvas(ui_.HomeE(), ui_.PlayAreaE(), ui_.SuccessE(), ui_.GameOverE());
      break;
    case GameState::Play:
      CallToOffCanvas(ui_.PlayAreaE(), ui_.HomeE(), ui_.SuccessE(), ui_.GameOverE());
      break;
    // The result shows first; the advertisement waits until the player leaves it.
    case GameState::Win:
      ui_.PayPrize();  // already stored when the match rules decided it
      ui_.StartTask(CallSuccessCanvas(WaitTime));
      break;
    case GameState::Loss:
      ui_.StartTask(CallGameOverCanvas(WaitTime));
      break;
  }
}

Task Navigation::CallSuccessCanvas(float WaitTime) {
  co_await WaitForEndOfFrame{};
  co_await WaitForSeconds{WaitTime};
  CallToOffCanvas(ui_.SuccessE(), ui_.HomeE(), ui_.PlayAreaE(), ui_.GameOverE());
}

Task Navigation::CallGameOverCanvas(float WaitTime) {
  co_await WaitForEndOfFrame{};
  co_await WaitForSeconds{WaitTime};
  CallToOffCanvas(ui_.GameOverE(), ui_.HomeE(), ui_.SuccessE(), ui_.PlayAreaE());
}

Task Navigation::DisableWithWait(Entity* GG, float time) {
  EntityHandle h = GG ? GG->handle() : EntityHandle{};
  co_await WaitForEndOfFrame{};
  co_await WaitForSeconds{time};
  if (Entity* e = h.Get()) e->SetActive(false);
}

void Navigation::Update() {
  Input& in = ui_.world().input();
  if (in.backDown()) OnBackKey();
  // A match left in the background waits behind its pause panel.
  if (in.focusLostThisFrame() && !paused_ && ui_.PlayAreaE() && ui_.PlayAreaE()->activeInHierarchy()) PauseGame();
}

}  // namespace carrom
