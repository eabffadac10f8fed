#include "screens/play_canvas.h"

#include <algorithm>

#include <cmath>

#include "ai/ai_striker.h"
#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "match/spawn_manager.h"
#include "platform/world.h"
#include "screens/fail_canvas.h"
#include "screens/loading_canvas.h"
#include "screens/success_canvas.h"
#include "strikers/player_striker.h"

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
    StartTask(SetTurnFillBar(ProfileProperties->UserMineFillBar, TurnSeconds(true)));
  seen_ = {};
  if (SpawnManager* sm = SpawnManager::instance) {
    seen_.black = sm->BlackTeamCount;
    seen_.white = sm->WhiteTeamCount;
  }
  if (!OnlineMatch()) ShowCaption(SideName(true, true) + " turn");
  if (!OnlineMatch() && Tips && GameStore(world()).GetInt(keys::kTipsSeen) == 0) {
    tipStep_ = 0;
    tipSlider_ = CarromSlider ? CarromSlider->value() : 0;
    if (TipsTxt) TipsTxt->text = "Drag the striker along its line, or the bar below, to place it";
    Tips->SetActive(true);
  }
}

void PlayCanvas::OnDisable() {
  if (LeavePrompt) LeavePrompt->SetActive(false);
}

std::string PlayCanvas::SideName(bool mine, bool possessive) const {
  UIM* ui = Ui();
  std::string name;
  if (ui && ui->OfflineGame) {
    name = mine ? "Player 1" : "Player 2";
  } else if (mine) {
    // Returned before the ending is added, since "You" has its own possessive; the other names
    // take 's, as in "Player 1's turn".
    return possessive ? "Your" : "You";
  } else {
    const Text* other = ProfileProperties ? ProfileProperties->OtherUserName : nullptr;
    name = other && !other->text.empty() ? other->text : "Your opponent";
  }
  return possessive ? name + "'s" : name;
}

// The caption's band shows and hides by its alpha: switching a subtree on and off is not free
// in the frame it happens, and the caption comes and goes every turn.
Widget* PlayCanvas::CaptionBand() const {
  if (!Caption) return nullptr;
  Entity* box = Caption->entity().parent() ? Caption->entity().parent() : &Caption->entity();
  return box->GetComponent<Widget>();
}

bool PlayCanvas::captionShown() const {
  const Widget* band = CaptionBand();
  return band && band->alpha > 0 && band->entity().activeInHierarchy();
}

void PlayCanvas::ShowCaption(const std::string& text) {
  if (!Caption) return;
  Caption->text = text;
  if (Widget* band = CaptionBand()) band->alpha = 1;
  // A new caption replaces the old one and gets the full time, whatever was left of the previous
  // one.
  captionLeft_ = captionSeconds;
}

void PlayCanvas::ShowFoulReason(const std::string& reason) {
  if (FoulReason) FoulReason->text = reason;
  if (!Foul || Foul->activeSelf()) return;
  Foul->SetActive(true);
  if (UIM* ui = Ui()) ui->Vibrate(250);
  float length = 1.5f;
  if (auto* anim = Foul->GetComponent<Animation>()) {
    anim->Play();
    length = anim->length();
  }
  if (UIM* ui = Ui()) ui->StartTask(ui->DisableWithWait(Foul, length));
}

void PlayCanvas::ShowPausePanel(bool show) {
  if (SoundTxt && Ui()) SoundTxt->text = Ui()->soundOn() ? "SOUND: ON" : "SOUND: OFF";
  if (PausePanel) PausePanel->SetActive(show);
}

void PlayCanvas::AskToLeave() {
  if (LeaveTxt) LeaveTxt->text = LeaveCost();
  if (LeavePrompt) LeavePrompt->SetActive(true);
}

std::string PlayCanvas::LeaveCost() const {
  UIM* ui = Ui();
  if (!ui) return "The match ends here.";
  if (ui->OfflineGame) return "The match ends here and neither player wins.";
  if (ui->OnlineMultiplayeGame) return "You lose the match: your opponent wins.";
  const LoadingCanvas* search = ui->AllCanvas.Loading;
  if (search && search->feeCharged() && ui->UIPROPERTIES.CoinUse > 0)
    return "You lose the match and your entry fee of " + std::to_string(ui->UIPROPERTIES.CoinUse) + " coins.";
  return "You lose the match.";
}

bool PlayCanvas::DismissTips() {
  if (tipStep_ < 0) return false;
  tipStep_ = -1;
  if (Tips) Tips->SetActive(false);
  GameStore(world()).SetInt(keys::kTipsSeen, 1);
  return true;
}

void PlayCanvas::WatchTips() {
  if (tipStep_ < 0) return;
  SpawnManager* sm = SpawnManager::instance;
  PlayerStriker* striker = sm ? sm->Player : nullptr;
  if (tipStep_ == 0) {
    // Movement counts in both directions and must pass 0.3: from 0.5, a slide to 0.7 is too small
    // and one to 0.9 moves the tip on. Starting to aim does so as well.
    const bool placed = CarromSlider && std::fabs(CarromSlider->value() - tipSlider_) > 0.3f;
    if (placed || (striker && striker->aiming())) {
      tipStep_ = 1;
      if (TipsTxt) TipsTxt->text = "Pull back from the striker to aim, let go to shoot. The further you pull, the harder the shot";
    }
  } else if (striker && striker->ShotTaken) {
    DismissTips();  // done what it said
  }
}

// Tells what has just happened from how the match changed since the last frame.
void PlayCanvas::WatchMatch() {
  SpawnManager* sm = SpawnManager::instance;
  if (!sm) return;
  Seen now;
  now.playerFouled = sm->PlayerFouled;
  now.aiFouled = sm->AiFouled;
  now.foul = Foul && Foul->activeSelf();
  now.queenPlayerIn = sm->QueenPlayerIn;
  now.queenAiIn = sm->QueenAiIn;
  now.queenMine = sm->Player && sm->Player->QueenScored;
  now.queenOther = sm->AI && sm->AI->QueenScored;
  now.black = sm->BlackTeamCount;
  now.white = sm->WhiteTeamCount;
  bool fouled = false;
  for (bool mine : {true, false}) {
    const bool rose = mine ? now.playerFouled && !seen_.playerFouled : now.aiFouled && !seen_.aiFouled;
    if (!rose) continue;
    fouled = true;
    ShowFoulReason("Striker pocketed");  // what it costs follows when the shot has settled
  }
  // A queen sent back by a striker's foul is told in the foul's banner.
  fouled = fouled || seen_.playerFouled || seen_.aiFouled;
  const bool queenBack = (seen_.queenPlayerIn && !now.queenPlayerIn && !now.queenMine) ||
                         (seen_.queenAiIn && !now.queenAiIn && !now.queenOther);
  if (now.foul && !seen_.foul && !fouled) {
    fouled = true;
    const bool mine = sm->TurnMine;
    ShowFoulReason(std::string("Opponent's man pocketed") +
                   (queenBack ? "\nThe queen goes back" : "\nIt counts for " + SideName(!mine, false)));
  }
  if (now.queenPlayerIn && !seen_.queenPlayerIn) ShowCaption("Queen pocketed: " + SideName(true, false) + " must cover it next");
  if (now.queenAiIn && !seen_.queenAiIn) ShowCaption("Queen pocketed: " + SideName(false, false) + " must cover it next");
  if (now.queenMine && !seen_.queenMine) ShowCaption(SideName(true, false) == "You" ? "You hold the queen" : SideName(true, false) + " holds the queen");
  if (now.queenOther && !seen_.queenOther) ShowCaption(SideName(false, false) + " holds the queen");
  if (queenBack && !fouled) ShowCaption("Cover missed: the queen goes back");
  seen_ = now;
  seen_.foul = Foul && Foul->activeSelf();  // a banner raised here is no new foul next frame
}

void PlayCanvas::OnDecision(const rules::Decision& d, const rules::MatchRules& now) {
  if (!d.foul) return;
  // Online this device's side is its own team colour; offline side 0 is the player's.
  SpawnManager* sm = SpawnManager::instance;
  const int own = OnlineMatch() && sm && sm->Player && sm->Player->TeamColor == TypeOfTeam::White ? 1 : 0;
  const bool mine = d.shooter == own;
  const std::string whose = SideName(mine, true);
  std::string reason = "Striker pocketed";
  const bool manBack = std::any_of(d.back.begin(), d.back.end(), [](int p) { return p != rules::kQueen; });
  // At most three lines: the panel under the banner holds no more.
  if (d.queenReturned && manBack) reason += "\nQueen and man go back";
  else if (d.queenReturned) reason += "\nThe queen goes back";
  else if (manBack) reason += "\nOne of " + (whose == "Your" ? std::string("your") : whose) + " men goes back";
  if (now.owed(d.shooter) > 0)
    reason += whose == "Your" ? std::string("\nYou owe one man") : "\n" + SideName(mine, false) + " owes one man";
  ShowFoulReason(reason);
}

void PlayCanvas::SetTurn(bool UserMine) {
  StopAllTasks();
  // A bar that ran dry ended the turn on the clock.
  const Image* prev = ProfileProperties ? (turnMine_ ? ProfileProperties->UserMineFillBar : ProfileProperties->UserOtherFillBar) : nullptr;
  const bool timedOut = prev && prev->fillAmount < 0.02f;
  const bool kept = UserMine == turnMine_ && !timedOut;
  turnMine_ = UserMine;
  if (!UserMine) DismissTips();  // they speak of the player's own striker
  ShowCaption((timedOut ? "Time's up! " : "") + SideName(UserMine, true) + (kept ? " turn again" : " turn"));
  if (!ProfileProperties) return;
  Image* bar = UserMine ? ProfileProperties->UserMineFillBar : ProfileProperties->UserOtherFillBar;
  if (!bar) return;
  bar->fillAmount = 1;
  bar->sprite = Signs[0];
  // A screen not yet shown starts its timer when it is activated.
  if (entity().activeInHierarchy()) StartTask(SetTurnFillBar(bar, TurnSeconds(UserMine)));
}

// Moves at most one sprite per call and tests the current one, so each change happens once and a
// fresh bar must start at Signs[0]. On a 20-second clock the second look comes at 12 seconds left,
// the third at 5, and true is returned below 0.4.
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

float PlayCanvas::TurnSeconds(bool mine) const {
  const SpawnManager* sm = SpawnManager::instance;
  // The striker's time rating lengthens the player's own turns, offline only.
  if (!mine || OnlineMatch() || !sm || !sm->Player) return kTurnSeconds;
  return kTurnSeconds + sm->Player->ExtraTurnSeconds;
}

Task PlayCanvas::SetTurnFillBar(ComponentHandle<Image> bar, float Amount) {
  const float total = Amount;
  for (;;) {
    co_await WaitForFixedUpdate{};
    // The clock stands still while a shot is aimed or rolling, and while a tip is being read
    // (checked first: a wait costs a closure).
    if (ShotUnderWay() || tipStep_ >= 0) {
      WaitWhile shot{[this] { return ShotUnderWay() || tipStep_ >= 0; }};
      co_await shot;
    }
    Image* FillBar = bar.Get();
    if (!FillBar) co_return;
    Amount -= world().time().fixedDeltaTime;
    FillBar->fillAmount = Amount / total;
    if (UpdateBarLook(*FillBar)) break;
  }
  SpawnManager* sm = SpawnManager::instance;
  if (sm) sm->TurnTimedOut();
}

void PlayCanvas::SetTurnOnlineForReal(int phId) {
  if (!ProfileProperties) return;
  // Both bars go off first, so only the side now holding the turn shows a clock.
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
        sm->TurnTimedOut();
      co_return;
    }
    co_await WaitForFixedUpdate{};
  }
}

void PlayCanvas::Update() {
  if (captionLeft_ > 0) {
    captionLeft_ -= world().time().deltaTime;
    if (captionLeft_ <= 0)
      if (Widget* band = CaptionBand()) band->alpha = 0;
  }
  WatchMatch();
  WatchTips();
  UIM* ui = Ui();
  // Match time, stopped by the pause panel: what paces the interstitials.
  if (ui) UIM::PacingOf(world()).playSeconds += world().time().deltaTime;
  if (!ui || ui->OnlineMultiplayeGame || ui->OfflineGame || !ui->RandomMulti) return;
  timer += world().time().smoothDeltaTime;
  if (timer < timerLimit) return;
  timer = 0;
  // The match goes on offline; the check only keeps the advertisement's decision current.
  StartTask(ui->CheckInternetConnection({}));
}

}  // namespace carrom
