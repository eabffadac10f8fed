/*
 * Moves coins between the store, the flow controller's `Coins` and the header's count. A daily
 * reward is drawn, stored and only then shown, and a refused save puts the stored balance back on
 * screen. A match prize is decided once and is held as owed if it can't be saved. The per-frame
 * update only drives the reward button.
 */
#include "flow/economy.h"

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "screens/city_canvas.h"
#include "screens/daily_reward_timer.h"
#include "screens/persistent_canvas.h"
#include "screens/profile_notice.h"

namespace carrom {

// Reads the balance back from the store, so the controller and the header drop whatever the
// refused change had put there, and no prize counts as paid.
void Economy::ShowSaveFailure() {
  Store& st = GameStore(ui_.world());
  ui_.Coins = st.GetInt(keys::kCoins);
  ui_.PrizePaid = 0;
  if (ui_.AllCanvas.Persistent) NumberTextAnimation::Settle(ui_.AllCanvas.Persistent->CoinTxt, ui_.Coins);
  const std::string why = st.LastError().empty() ? std::string("the change could not be stored") : st.LastError();
  ProfileNotice::Show("Could not save your game: " + why + ".\nNothing was changed." +
                      (st.HasOwed() ? " The result of your last match still waits to be saved." : ""));
}

void Economy::StopDailyRewardAnimation() {
  Entity* btn = ui_.UIPROPERTIES.DailyRewardBtn;
  Animation* a = btn ? btn->GetComponent<Animation>() : nullptr;
  // Update calls this every frame while a reward is still to come, so the reset below runs only
  // when the animation was really playing. It undoes the scale and tilt that a stop halfway would
  // leave.
  if (!a || !a->isPlaying()) return;
  a->Stop();
  btn->transform().SetLocalScale({1, 1, 1});
  btn->transform().SetLocalEulerAngles({0, 0, 0});
}

void Economy::GrabDailyReward() {
  DailyRewardTimer* timer = DailyRewardTimer::Instance;
  if (!timer || !timer->RewardAvailable()) return;
  dailyReward_ = timer->DrawReward();
  // The sound and the running count come only after the coins are stored; on failure AssignValues
  // has already told the player why.
  if (!AssignValues()) return;
  PlaySound(ui_.UIPROPERTIES.Audios.CoinReward);
  if (ui_.AllCanvas.Persistent && ui_.AllCanvas.Persistent->CoinTxt)
    NumberTextAnimation::Start(ui_.AllCanvas.Persistent->CoinTxt, ui_.Coins, 1.5f);
  StopDailyRewardAnimation();
}

bool Economy::AssignValues() {
  // The coins and the next reward time together: a reward is taken once, and never lost.
  Store& st = GameStore(ui_.world());
  const int32_t next = SaturatingAdd(st.GetInt(keys::kCoins), dailyReward_);
  // An unchanged sum means the balance is full. A partial fit still goes through: with room for 20
  // coins, a reward of 50 adds 20 and the interval restarts.
  if (next == st.GetInt(keys::kCoins) && dailyReward_ != 0) {
    // Nothing fits: the reward stays to be taken once there is room.
    dailyReward_ = 0;
    ProfileNotice::Show("Your balance is already the most the game can hold.\nThe reward waits for you.");
    return false;
  }
  Store::Transaction t(st, true);
  st.SetInt(keys::kCoins, next);
  // Inside the transaction, before the commit, so that the new reward time goes with the coins.
  if (DailyRewardTimer* timer = DailyRewardTimer::Instance) timer->RestartInterval();
  dailyReward_ = 0;
  if (!t.Commit()) {
    ShowSaveFailure();
    return false;
  }
  ui_.Coins = next;
  return true;
}

void Economy::PayPrize() {
  // Two-player offline matches pay nothing, and online ones pay only with RandomMulti set. The
  // flag is raised before storing, so a second call can't pay again even when the save failed.
  if (prizeDecided_ || ui_.OfflineGame || (ui_.OnlineMultiplayeGame && !ui_.RandomMulti)) return;
  prizeDecided_ = true;
  // No reward was set when the city was chosen, so the price comes from the city list, if the
  // index fits it.
  if (ui_.UIPROPERTIES.CoinReward == 0) {
    CityCanvas* city = ui_.AllCanvas.City;
    if (city && ui_.City >= 0 && ui_.City < static_cast<int>(city->AllCity.size()) && city->AllCity[ui_.City])
      ui_.UIPROPERTIES.CoinReward = city->AllCity[ui_.City]->Price;
  }
  Store& st = GameStore(ui_.world());
  Store::Transaction t(st, true);
  const int32_t before = st.GetInt(keys::kCoins);
  const int32_t next = SaturatingAdd(before, ui_.UIPROPERTIES.CoinReward);
  st.SetInt(keys::kCoins, next);
  // What was really added, not the nominal prize: with room for 30 coins, a prize of 100 records
  // 30.
  ui_.PrizePaid = next - before;
  ui_.Coins = next;
  // A won prize is not a choice to refuse: held until the disk takes it.
  if (!t.CommitOrOwe()) ShowOutcomeNotSaved();
}

// Unlike ShowSaveFailure, this leaves PrizePaid alone, because the prize is kept and still counts.
void Economy::ShowOutcomeNotSaved() {
  Store& st = GameStore(ui_.world());
  ui_.Coins = st.GetInt(keys::kCoins);  // what is held counts: it is the player's
  if (ui_.AllCanvas.Persistent) NumberTextAnimation::Settle(ui_.AllCanvas.Persistent->CoinTxt, ui_.Coins);
  const std::string why = st.LastError().empty() ? std::string("the change could not be stored") : st.LastError();
  ProfileNotice::Show("Could not save your game: " + why +
                      ".\nThe result of this match is kept and waits to be saved: it will be saved as soon as the "
                      "game can save. Keep the game open until then.");
}

void Economy::Update() {
  DailyRewardTimer* timer = DailyRewardTimer::Instance;
  Entity* btn = ui_.UIPROPERTIES.DailyRewardBtn;
  if (!timer || timer->disable || !btn || !btn->activeSelf()) return;
  Text* caption = ui_.UIPROPERTIES.dailyRewardTxt;
  const int64_t left = timer->TimeUntilNext();  // reads the clock and the store: once a frame
  if (left <= 0) {
    if (caption) caption->text = "GRAB YOUR REWARD!";
    if (Animation* a = btn->GetComponent<Animation>(); a && !a->isPlaying()) a->Play();
  } else {
    StopDailyRewardAnimation();
    if (caption) caption->text = DailyRewardTimer::Countdown(left);
  }
}

}  // namespace carrom
