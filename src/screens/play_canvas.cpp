#include "screens/play_canvas.h"

#include "flow/uim.h"
#include "match/spawn_manager.h"
#include "platform/world.h"
#include "screens/fail_canvas.h"
#include "screens/success_canvas.h"

namespace carrom {

namespace {
UIM* Ui() { return UIM::Instance; }
bool OnlineMatch() { return Ui() && Ui()->OnlineMultiplayeGame; }
bool ShotUnderWay() { return SpawnManager::instance && SpawnManager::instance->TurnActive; }
}  // namespace

void PlayCanvas::OnEnable() {
  UIM* ui = Ui();
  if (ui && ui->OfflineGame && ProfileProperties) {
    if (ProfileProperties->UserMineImg) ProfileProperties->UserMineImg->sprite = OfflineImgs[0];
    if (ProfileProperties->OtherUserImg) ProfileProperties->OtherUserImg->sprite = OfflineImgs[1];
    if (ProfileProperties->UserMineName) ProfileProperties->UserMineName->text = "Player 1";
    if (ProfileProperties->OtherUserName) ProfileProperties->OtherUserName->text = "Player 2";
    // The win and loss screens show the same two players.
    for (ResultCanvas* r : {static_cast<ResultCanvas*>(ui->AllCanvas.Success), static_cast<ResultCanvas*>(ui->AllCanvas.GameOver)}) {
      if (!r) continue;
      if (r->MyUserImg) r->MyUserImg->sprite = OfflineImgs[0];
      if (r->OtherUserImg) r->OtherUserImg->sprite = OfflineImgs[1];
      if (r->MyUserNameTxt) r->MyUserNameTxt->text = "Player 1";
      if (r->OtherUserNameTxt) r->OtherUserNameTxt->text = "Player 2";
    }
  }
  // Online the timer waits for the coordinator's first turn.
  if (!OnlineMatch() && ProfileProperties && ProfileProperties->UserMineFillBar)
    StartTask(SetTurnFillBar(ProfileProperties->UserMineFillBar, kTurnSeconds));
}

void PlayCanvas::SetTurn(bool UserMine) {
  StopAllTasks();
  turnMine_ = UserMine;
  if (!ProfileProperties) return;
  Image* bar = UserMine ? ProfileProperties->UserMineFillBar : ProfileProperties->UserOtherFillBar;
  if (!bar) return;
  bar->fillAmount = 1;
  bar->sprite = Signs[0];
  // A screen not yet shown starts its timer when it is activated.
  if (entity().activeInHierarchy()) StartTask(SetTurnFillBar(bar, kTurnSeconds));
}

bool PlayCanvas::UpdateBarLook(Image& bar) const {
  const float fill = bar.fillAmount;
  if (fill <= 0.6f && fill > 0.25f && bar.sprite == Signs[0]) {
    bar.sprite = Signs[1];
  } else if (fill <= 0.25f && fill > 0.02f && bar.sprite == Signs[1]) {
    bar.sprite = Signs[2];
  } else if (fill < 0.02f) {
    return true;
  }
  return false;
}

Task PlayCanvas::SetTurnFillBar(ComponentHandle<Image> bar, float Amount) {
  for (;;) {
    co_await WaitForFixedUpdate{};
    // The clock stands still while a shot is aimed or rolling (checked first: a wait costs a closure).
    if (ShotUnderWay()) {
      WaitWhile shot{[] { return ShotUnderWay(); }};
      co_await shot;
    }
    Image* FillBar = bar.Get();
    if (!FillBar) co_return;
    Amount -= world().time().fixedDeltaTime;
    FillBar->fillAmount = Amount / kTurnSeconds;
    if (UpdateBarLook(*FillBar)) break;
  }
  SpawnManager* sm = SpawnManager::instance;
  if (OnlineMatch()) {
    if (sm && sm->onlineGameManager)
      sm->onlineGameManager->ChangeTurnMulti(sm->OtherTurn(sm->onlineGameManager->TurnIndex(), false) ? 1 : 0);
  } else if (sm) {
    sm->ChangeTurn();
  }
}

void PlayCanvas::SetTurnOnlineForReal(int phId) {
  if (!ProfileProperties) return;
  if (ProfileProperties->UserMineFillBar) ProfileProperties->UserMineFillBar->entity().SetActive(false);
  if (ProfileProperties->UserOtherFillBar) ProfileProperties->UserOtherFillBar->entity().SetActive(false);
  StopAllTasks();
  SpawnManager* sm = SpawnManager::instance;
  // The turn index that stands for this device: 0 on the master client's, 1 on the other.
  const bool mine = sm && sm->onlineGameManager && phId == sm->onlineGameManager->OnlineId();
  turnMine_ = mine;
  Image* bar = mine ? ProfileProperties->UserMineFillBar : ProfileProperties->UserOtherFillBar;
  if (!bar) return;
  bar->entity().SetActive(true);
  bar->fillAmount = 1;
  bar->sprite = Signs[0];
  if (entity().activeInHierarchy()) StartTask(SetTurnFillBarOnline(bar, mine, kTurnSeconds));
}

Task PlayCanvas::SetTurnFillBarOnline(ComponentHandle<Image> bar, bool turnmine, float Amount) {
  float elapsed = 0;
  const float total = Amount;
  while (elapsed < total) {
    // As offline, the clock stands still while the holder aims or its shot rolls.
    if (turnmine) {
      WaitWhile shot{[] { return SpawnManager::instance && SpawnManager::instance->TurnActive; }};
      co_await shot;
    }
    Image* FillBar = bar.Get();
    if (!FillBar) co_return;
    const float dt = world().time().fixedDeltaTime;
    elapsed += dt;
    Amount -= dt;
    FillBar->fillAmount = Amount / kTurnSeconds;
    if (UpdateBarLook(*FillBar)) {
      // Only the side whose turn ran out hands it on; the other device's bar just empties.
      SpawnManager* sm = SpawnManager::instance;
      if (OnlineMatch() && turnmine && sm && sm->onlineGameManager)
        sm->onlineGameManager->ChangeTurnMulti(sm->OtherTurn(sm->onlineGameManager->TurnIndex(), false) ? 1 : 0, "timeout");
      co_return;
    }
    co_await WaitForFixedUpdate{};
  }
}

void PlayCanvas::Update() {
  UIM* ui = Ui();
  if (!ui || ui->OnlineMultiplayeGame || ui->OfflineGame || !ui->RandomMulti) return;
  timer += world().time().smoothDeltaTime;
  if (timer < timerLimit) return;
  timer = 0;
  StartTask(ui->CheckInternetConnection([](bool connected) {
    if (connected) return;
    if (UIM* u = UIM::Instance; u && u->AllCanvas.InternetConn) u->AllCanvas.InternetConn->SetActive(true);
  }));
}

}  // namespace carrom
