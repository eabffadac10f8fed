/*
 * Stages the search for an opponent, then charges the entry fee and hands over to the play screen.
 * OnEnable fills in the player's own side and starts two things that run side by side, the timed
 * search in AiFound and the internet check. AiFound shows the opponent and starts the header's
 * countdown, and the end of that countdown calls AssignValues. The fee is taken there, once, as
 * soon as connection_ has left -1. A stored fee leads on to CoinDrops, a failed save to a reload
 * of the level.
 */
#include "screens/loading_canvas.h"

#include <string>

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "screens/city_canvas.h"
#include "screens/fail_canvas.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/profile_notice.h"
#include "screens/profile_properties.h"
#include "screens/success_canvas.h"

namespace carrom {

namespace {
constexpr int kGameLevel = 1;

// An index outside the list gives an empty sprite, so a stored choice that no longer fits does no
// harm: with 5 icons, both -1 and 5 come back empty.
Sprite Icon(const UIM& ui, int i) {
  const auto& icons = ui.UIPROPERTIES.LargeIcons;
  return i >= 0 && i < static_cast<int>(icons.size()) ? icons[i] : Sprite{};
}
}  // namespace

void LoadingCanvas::OnEnable() {
  UIM* ui = UIM::Instance;
  if (!ui) return;
  CanOverride = true;
  feeCharged_ = false;
  // Reset before CheckConnection runs below, since that call may set the answer at once; an answer
  // from an earlier showing must not release this fee.
  connection_ = -1;
  ui->SetGameModeProperties();
  Store& st = GameStore(world());
  const std::string mine = st.GetString(keys::kUserName);
  const Sprite mineIcon = Icon(*ui, st.GetInt(keys::kIconIndex));
  if (UserNameMine) UserNameMine->text = mine;
  if (UserMine) UserMine->sprite = mineIcon;
  if (PlayCanvas* play = ui->AllCanvas.PlayArea; play && play->ProfileProperties) {
    if (play->ProfileProperties->UserMineImg) play->ProfileProperties->UserMineImg->sprite = mineIcon;
    if (play->ProfileProperties->UserMineName) play->ProfileProperties->UserMineName->text = mine;
  }
  // Both result screens get the names and icons now, through their common base, because either may
  // end the match. AiFound fills in the opponent's half the same way.
  for (ResultCanvas* r : {static_cast<ResultCanvas*>(ui->AllCanvas.Success),
                                static_cast<ResultCanvas*>(ui->AllCanvas.GameOver)}) {
    if (!r) continue;
    if (r->MyUserImg) r->MyUserImg->sprite = mineIcon;
    if (r->MyUserNameTxt) r->MyUserNameTxt->text = mine;
  }
  if (BackBtn) BackBtn->SetActive(true);
  if (FindingPL) {
    FindingPL->entity().SetActive(true);
    FindingPL->Play();
  }
  if (UserOther) UserOther->entity().SetActive(false);
  if (UserNameOther) UserNameOther->text = "Searching...";
  if (StatusTxt) StatusTxt->text = "Looking for a player...";
  if (FeeTxt) FeeTxt->text = "Entry fee " + std::to_string(ui->UIPROPERTIES.CoinUse) + " coins";
  if (CoinTxt) CoinTxt->text = "0";
  // The handle is kept so that Back can stop the search before it reaches the fee.
  AIF = StartTask(AiFound(kSearchSeconds));
  CheckConnection();
}

void LoadingCanvas::CheckConnection() {
  UIM* ui = UIM::Instance;
  // With no check to wait for, the answer counts as connected; left at -1, the fee would wait
  // forever.
  if (!ui || ui->OfflineGame) {
    connection_ = 1;
    return;
  }
  // Offline the match against the computer goes ahead; only its advertisement is skipped.
  StartTask(ui->CheckInternetConnection([this](bool connected) { connection_ = connected ? 1 : 0; }));
}

Task LoadingCanvas::AiFound(float Time) {
  UIM* ui = UIM::Instance;
  co_await WaitForEndOfFrame{};
  PlaySound(ui->UIPROPERTIES.Audios.FindingPlayers);
  co_await WaitForSeconds{Time};
  if (auto* s = ui->UIPROPERTIES.Audios.FindingPlayers) s->Stop();
  PlaySound(ui->UIPROPERTIES.Audios.FoundPlayer);
  if (FindingPL) FindingPL->entity().SetActive(false);
  if (BackBtn) BackBtn->SetActive(false);
  if (UserOther) UserOther->entity().SetActive(true);
  if (AiAppear) AiAppear->Play();
  // From here Back does nothing: the opponent is found and the fee is about to be taken.
  CanOverride = false;
  if (StatusTxt) StatusTxt->text = "Opponent found!";

  Random& rnd = world().random();
  const int icons = static_cast<int>(ui->UIPROPERTIES.LargeIcons.size());
  // An empty icon list leaves index 0, which Icon turns into an empty sprite.
  IndexOtherPL = icons > 0 ? rnd.Range(0, icons - 1) : 0;
  std::string name = "Player" + std::to_string(rnd.Range(355, 2568));
  Store& st = GameStore(world());
  // A play-again meets the same opponent, so the stored icon and name replace the ones just drawn.
  // The fee is reset from the city here because the countdown and the charge below both read
  // CoinUse.
  if (st.GetInt(keys::kAgain) == 1) {
    IndexOtherPL = st.GetInt(keys::kIconInd);
    name = st.GetString(keys::kNameOther);
    CityCanvas* city = ui->AllCanvas.City;
    if (city && ui->City >= 0 && ui->City < static_cast<int>(city->AllCity.size()) && city->AllCity[ui->City])
      ui->UIPROPERTIES.CoinUse = city->AllCity[ui->City]->Fees;
    st.SetInt(keys::kAgain, 0);
  }
  const Sprite other = Icon(*ui, IndexOtherPL);
  if (UserOther) UserOther->sprite = other;
  if (UserNameOther) UserNameOther->text = name;
  for (ResultCanvas* r : {static_cast<ResultCanvas*>(ui->AllCanvas.Success),
                                static_cast<ResultCanvas*>(ui->AllCanvas.GameOver)}) {
    if (!r) continue;
    if (r->OtherUserImg) r->OtherUserImg->sprite = other;
    if (r->OtherUserNameTxt) r->OtherUserNameTxt->text = name;
  }
  if (PlayCanvas* play = ui->AllCanvas.PlayArea; play && play->ProfileProperties) {
    if (play->ProfileProperties->OtherUserImg) play->ProfileProperties->OtherUserImg->sprite = other;
    if (play->ProfileProperties->OtherUserName) play->ProfileProperties->OtherUserName->text = name;
  }

  PlaySound(ui->UIPROPERTIES.Audios.CoinPut);
  Log::Info("UIM.Instance.UIPROPERTIES.CoinReward-----------" + std::to_string(ui->UIPROPERTIES.CoinReward));
  if (CoinTxt) NumberTextAnimation::Start(CoinTxt, ui->UIPROPERTIES.CoinReward, 1.2f, Ease::InExpo);
  Text* header = ui->AllCanvas.Persistent ? ui->AllCanvas.Persistent->CoinTxt : nullptr;
  if (header) {
    // Counts the header down to the balance after the fee, 400 for 500 coins and a fee of 100.
    // This only changes the display; the stored balance changes in AssignValues, which the end of
    // the count triggers.
    TweenMain = NumberTextAnimation::Start(header, static_cast<long long>(ui->Coins) - ui->UIPROPERTIES.CoinUse, 1.5f,
                                           Ease::InExpo, [h = entity().handle()] {
                                             // Looks the screen up again through its handle, as
                                             // the entity may be gone when the count ends; then
                                             // nothing is charged.
                                             if (Entity* e = h.Get())
                                               if (auto* l = e->GetComponent<LoadingCanvas>()) l->AssignValues();
                                           });
  } else {
    AssignValues();
  }
}

// Can be reached from the countdown, from AiFound directly when there is no header, and from
// ChargeWhenConnected; feeCharged_ keeps these from charging twice.
void LoadingCanvas::AssignValues() {
  if (feeCharged_) return;
  // The fee waits for the internet check's answer; either answer plays the match.
  if (connection_ == -1) {
    if (entity().activeInHierarchy()) StartTask(ChargeWhenConnected());
    return;
  }
  UIM* ui = UIM::Instance;
  if (!ui) return;
  feeCharged_ = true;
  // The fee and the end of a play-again context are one change: a restart neither charges a
  // spent context again nor resumes a match whose fee is gone.
  Store& st = GameStore(world());
  Store::Transaction t(st, true);
  // Starts from the stored balance, not the one in memory. The fee is widened to 64 bits before it
  // is negated, so the negation cannot overflow.
  const int32_t next = SaturatingAdd(st.GetInt(keys::kCoins), -static_cast<int64_t>(ui->UIPROPERTIES.CoinUse));
  st.SetInt(keys::kCoins, next);
  st.SetInt(keys::kAgain, 0);
  if (!t.Commit()) {
    // No match without its fee: home, where the notice says why.
    ui->ShowSaveFailure();
    // The reload discards the current notice, so its text is carried over in Pending; without a
    // notice to copy from, the message is built from the store's last error.
    ProfileNotice::Pending = ProfileNotice::Instance && ProfileNotice::Instance->Message
                                 ? ProfileNotice::Instance->Message->text
                                 : "Could not save your game: " + st.LastError() + ".";
    UIM::ResumeRefused = true;
    world().LoadLevel(kGameLevel);
    return;
  }
  // The balance in memory follows only after the commit, so a failed save leaves it unchanged.
  ui->Coins = next;
  // On the controller: this sequence switches this screen off.
  ui->StartTask(CoinDrops());
}

// Goes back through AssignValues instead of charging here, so the check for an earlier charge is
// made again after the wait.
Task LoadingCanvas::ChargeWhenConnected() {
  WaitUntil answered{[this] { return connection_ != -1; }};
  co_await answered;
  AssignValues();
}

Task LoadingCanvas::CoinDrops() {
  co_await WaitForSeconds{1.5f};
  UIM* ui = UIM::Instance;
  UIM::MakeTF(&entity());
  if (ui->AllCanvas.PlayArea) UIM::MakeTF(&ui->AllCanvas.PlayArea->entity());
  if (ui->AllCanvas.Persistent) UIM::MakeTF(&ui->AllCanvas.Persistent->entity());
}

// Works only while the search can still be cancelled. The task is stopped first, so it cannot go
// on to the fee while the level reloads.
void LoadingCanvas::Back() {
  if (!AIF || !CanOverride) return;
  StopTask(AIF);
  // Leaving a play-again search leaves the play-again: the reload opens the home screen
  // instead of the same search, and no fee has been charged yet.
  if (UIM::Instance) UIM::Instance->ClearPlayAgain();
  world().LoadLevel(kGameLevel);
}

}  // namespace carrom
