#include "flow/uim.h"

#include <memory>
#include <optional>
#include <utility>

#include "flow/advertising.h"
#include "flow/flow_match_host.h"
#include "flow/lobby_screen.h"
#include "game/game_store.h"
#include "match/spawn_manager.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "screens/city_canvas.h"
#include "screens/daily_reward_timer.h"
#include "screens/fail_canvas.h"
#include "screens/home_canvas.h"
#include "screens/loading_canvas.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/profile_notice.h"
#include "screens/store_manager.h"
#include "screens/success_canvas.h"

namespace carrom {

PerWorld<UIM*> UIM::Instance;
PerWorld<bool> UIM::OnlinePlayAgain;
PerWorld<bool> UIM::ResumeRefused;

namespace {
constexpr int kGameLevel = 1;
constexpr const char* kMusicName = "BackgroundMusic";
// A local rematch asked for on the result screen, taken up by the next start-up.
struct PendingRematch {
  bool pending = false;
  int mode = 0;
};
Entity* EntityOf(Component* c) { return c ? &c->entity() : nullptr; }
}  // namespace

Entity* UIM::HomeE() const { return EntityOf(AllCanvas.Home); }
Entity* UIM::PlayAreaE() const { return EntityOf(AllCanvas.PlayArea); }
Entity* UIM::SuccessE() const { return EntityOf(AllCanvas.Success); }
Entity* UIM::GameOverE() const { return EntityOf(AllCanvas.GameOver); }

void UIM::Awake() {
  Instance = this;
  FlowMatchHost& host = world().Local<FlowMatchHost>();
  host.ui = this;
  MatchHost::Set(world(), &host);
  world().time().timeScale = 1;
}

void UIM::OnDestroy() {
  if (Instance == this) Instance = nullptr;
  if (FlowMatchHost& host = world().Local<FlowMatchHost>(); host.ui == this) {
    host.ui = nullptr;
    MatchHost::Set(world(), nullptr);
  }
}

void UIM::Start() {
  Store& st = GameStore(world());
  world().time().targetFrameRate = 60;
  // A result the disk refused last time: a new level is a new chance.
  if (st.HasOwed() && st.SaveOwed()) ProfileNotice::Show("The result of your last match has now been saved.");
  FirstRunProfile();
  ShowProfileState();
  if (auto* p = AllCanvas.Persistent) {
    if (p->UserNameTxt) p->UserNameTxt->text = st.GetString("UserName");
    int icon = st.GetInt("IconIndex");
    if (p->UserImg && icon >= 0 && icon < static_cast<int>(UIPROPERTIES.LargeIcons.size()))
      p->UserImg->sprite = UIPROPERTIES.LargeIcons[icon];
  }
  Coins = st.GetInt("Coins");
  if (AllCanvas.Persistent && AllCanvas.Persistent->CoinTxt) AllCanvas.Persistent->CoinTxt->text = std::to_string(Coins);
  if (AllCanvas.Store) AllCanvas.Store->LoadSavedItems();
  world().audio().SetMasterVolume(st.GetInt("SoundOff") == 1 ? 0.0f : 1.0f);
  StartMusic();
  PlayAgainWork();
  if (auto& r = world().Local<PendingRematch>(); r.pending) {
    r.pending = false;
    Mode = r.mode;
    if (Entity* home = HomeE()) home->SetActive(false);
    PlayTwoPlayers();
  }
  st.SetInt("GSCollider", 0);
  if (OnlinePlayAgain && AllCanvas.lobbyManager) {
    if (Entity* home = HomeE()) home->SetActive(false);
    AllCanvas.lobbyManager->entity().SetActive(true);
    AllCanvas.lobbyManager->PlayAgain();
  }
  OnlinePlayAgain = false;
}

void UIM::FirstRunProfile() {
  Store& st = GameStore(world());
  Random& rnd = world().random();
  auto intIn = [&st](const char* key, int lo, int hi) {
    const int32_t i = st.GetInt(key);
    return st.HasInt(key) && i >= lo && i <= hi;
  };
  const int icons = static_cast<int>(UIPROPERTIES.LargeIcons.size());
  // Each first-run key with the test its stored value must pass and the value a new player gets.
  struct Key {
    const char* name;
    std::function<bool()> ok;
    std::function<bool()> fill;
  };
  const Key keys[] = {
      {"IconIndex", [&] { return intIn("IconIndex", 0, std::max(0, icons - 1)); },
       [&] { return st.SetInt("IconIndex", icons > 0 ? rnd.Range(0, icons - 1) : 0); }},
      {"Puck", [&] { return st.HasInt("Puck"); }, [&] { return st.SetInt("Puck", 0); }},
      {"UserName", [&] { return !st.GetString("UserName").empty(); },
       [&] {
         const auto& signedIn = HooksOf(world()).SignInPlayerName;
         std::string name = signedIn ? signedIn() : std::string();
         if (name.empty()) name = "Player" + std::to_string(rnd.Range(268, 5891));
         return st.SetString("UserName", name);
       }},
      {"Striker", [&] { return st.HasInt("Striker"); }, [&] { return st.SetInt("Striker", 0); }},
      {"Coins", [&] { return st.HasInt("Coins"); }, [&] { return st.SetInt("Coins", 7000); }},
      {"First", [&] { return intIn("First", 1, 1); }, [&] { return st.SetInt("First", 1); }},
      {"Difficulty", [&] { return intIn("Difficulty", 0, 2); }, [&] { return st.SetInt("Difficulty", static_cast<int>(DifficultyLevel::Easy)); }},
      {"DifficultyStreak", [&] { return intIn("DifficultyStreak", 5, 9); },
       [&] { return st.SetInt("DifficultyStreak", rnd.Range(5, 9)); }},
  };
  // A new player has none of the profile; anyone else keeps every value that reads well.
  bool newPlayer = true;
  for (const char* k : {"First", "UserName", "IconIndex", "Coins", "Striker", "Puck", "Difficulty", "DifficultyStreak",
                        "Win", "Loss", "UnlockedStrikers", "UnlockedPucks"})
    newPlayer = newPlayer && !st.HasKey(k);
  std::vector<const Key*> bad;
  for (const Key& k : keys)
    if (newPlayer || !k.ok()) bad.push_back(&k);
  if (bad.empty()) return;
  // The whole set or none of it: a half-made profile would never be made again.
  Store::Transaction t(st, true);
  std::string names;
  for (const Key* k : bad) {
    k->fill();
    names += (names.empty() ? "" : ", ") + std::string(k->name);
  }
  if (!t.Commit()) {
    ShowSaveFailure();
    return;
  }
  if (!newPlayer) {
    Log::Warning("Profile values set anew: " + names);
    profileMended_ = "Some saved values could not be read and were set as for a new game: " + names + ".";
  }
}

void UIM::ShowProfileState() {
  // Once per run of the app, not at every level load.
  constexpr const char* kShown = "ProfileStateShown";
  if (world().FindIncludingInactive(kShown)) return;
  world().DontDestroyOnLoad(world().CreateEntity(kShown));
  Store& st = GameStore(world());
  const std::string mended = std::exchange(profileMended_, std::string());
  if (std::optional<Store::RepairReport> r = st.TakeRepairReport()) {
    const std::string kept = " The damaged file was kept as " + r->keptAt.filename().string() + ".";
    std::string text;
    if (!r->notStored.empty())
      text = "Your saved game was damaged, and its repair could not be saved: " + r->notStored + ".\n" +
             std::to_string(r->rescued) + (r->rescued == 1 ? " value" : " values") +
             " read from it are shown, but nothing can change until the game can save." + kept +
             " The game tries it again at its next start.";
    else if (r->rescued == 0)
      text = "Your saved game was damaged and nothing of it could be read, so a new one was started." + kept;
    else
      text = "Your saved game was damaged and has been repaired: " + std::to_string(r->rescued) +
             (r->rescued == 1 ? " saved value was" : " saved values were") + " rescued" +
             (r->setRight ? ", and a damaged coin or item value was set right." : ".") + kept;
    if (r->unverified)
      text += "\nYour coins and items did not match their check and could not be set right: they are kept as "
              "they were read.";
    ProfileNotice::Show(mended.empty() ? text : text + "\n" + mended);
  } else if (!st.WhyUnwritable().empty()) {
    ProfileNotice::Show("Your game cannot be saved: " + st.WhyUnwritable() +
                        ".\nCoins, rewards and purchases cannot change until it can.");
  } else if (!mended.empty()) {
    ProfileNotice::Show("Your saved game was damaged. " + mended);
  }
}

void UIM::ShowSaveFailure() {
  Store& st = GameStore(world());
  Coins = st.GetInt("Coins");
  PrizePaid = 0;
  if (AllCanvas.Persistent) NumberTextAnimation::Settle(AllCanvas.Persistent->CoinTxt, Coins);
  const std::string why = st.LastError().empty() ? std::string("the change could not be stored") : st.LastError();
  ProfileNotice::Show("Could not save your game: " + why + ".\nNothing was changed." +
                      (st.HasOwed() ? " The result of your last match still waits to be saved." : ""));
}

void UIM::StopDailyRewardAnimation() {
  Entity* btn = UIPROPERTIES.DailyRewardBtn;
  Animation* a = btn ? btn->GetComponent<Animation>() : nullptr;
  if (!a || !a->isPlaying()) return;
  a->Stop();
  btn->transform().SetLocalScale({1, 1, 1});
  btn->transform().SetLocalEulerAngles({0, 0, 0});
}

void UIM::Update() {
  Input& in = world().input();
  if (in.backDown()) OnBackKey();
  // A match left in the background waits behind its pause panel.
  if (in.focusLostThisFrame() && !paused_ && PlayAreaE() && PlayAreaE()->activeInHierarchy()) PauseGame();
  DailyRewardTimer* timer = DailyRewardTimer::Instance;
  Entity* btn = UIPROPERTIES.DailyRewardBtn;
  if (!timer || timer->disable || !btn || !btn->activeSelf()) return;
  Text* caption = UIPROPERTIES.dailyRewardTxt;
  if (timer->RewardAvailable()) {
    if (caption) caption->text = "GRAB YOUR REWARD!";
    if (Animation* a = btn->GetComponent<Animation>(); a && !a->isPlaying()) a->Play();
  } else {
    StopDailyRewardAnimation();
    if (caption) caption->text = DailyRewardTimer::Countdown(timer->TimeUntilNext());
  }
}

void UIM::GrabDailyReward() {
  DailyRewardTimer* timer = DailyRewardTimer::Instance;
  if (!timer || !timer->RewardAvailable()) return;
  dailyReward_ = timer->DrawReward();
  if (!AssignValues()) return;
  PlaySound(UIPROPERTIES.Audios.CoinReward);
  if (AllCanvas.Persistent && AllCanvas.Persistent->CoinTxt)
    NumberTextAnimation::Start(AllCanvas.Persistent->CoinTxt, Coins, 1.5f);
  StopDailyRewardAnimation();
}

bool UIM::AssignValues() {
  // The coins and the next reward time together: a reward is taken once, and never lost.
  Store& st = GameStore(world());
  const int32_t next = SaturatingAdd(st.GetInt("Coins"), dailyReward_);
  if (next == st.GetInt("Coins") && dailyReward_ != 0) {
    // Nothing fits: the reward stays to be taken once there is room.
    dailyReward_ = 0;
    ProfileNotice::Show("Your balance is already the most the game can hold.\nThe reward waits for you.");
    return false;
  }
  Store::Transaction t(st, true);
  st.SetInt("Coins", next);
  if (DailyRewardTimer* timer = DailyRewardTimer::Instance) timer->RestartInterval();
  dailyReward_ = 0;
  if (!t.Commit()) {
    ShowSaveFailure();
    return false;
  }
  Coins = next;
  return true;
}

void UIM::PayPrize() {
  if (prizeDecided_ || OfflineGame || (OnlineMultiplayeGame && !RandomMulti)) return;
  prizeDecided_ = true;
  if (UIPROPERTIES.CoinReward == 0) {
    CityCanvas* city = AllCanvas.City;
    if (city && City >= 0 && City < static_cast<int>(city->AllCity.size()) && city->AllCity[City])
      UIPROPERTIES.CoinReward = city->AllCity[City]->Price;
  }
  Store& st = GameStore(world());
  Store::Transaction t(st, true);
  const int32_t before = st.GetInt("Coins");
  const int32_t next = SaturatingAdd(before, UIPROPERTIES.CoinReward);
  st.SetInt("Coins", next);
  PrizePaid = next - before;
  Coins = next;
  // A won prize is not a choice to refuse: held until the disk takes it.
  if (!t.CommitOrOwe()) ShowOutcomeNotSaved();
}

void UIM::ShowOutcomeNotSaved() {
  Store& st = GameStore(world());
  Coins = st.GetInt("Coins");  // what is held counts: it is the player's
  if (AllCanvas.Persistent) NumberTextAnimation::Settle(AllCanvas.Persistent->CoinTxt, Coins);
  const std::string why = st.LastError().empty() ? std::string("the change could not be stored") : st.LastError();
  ProfileNotice::Show("Could not save your game: " + why +
                      ".\nThe result of this match is kept and waits to be saved: it will be saved as soon as the "
                      "game can save. Keep the game open until then.");
}

void UIM::SetOffline() { OfflineGame = true; }

void UIM::SetGameMode(int GMode) { Mode = GMode; }

void UIM::SetCityMode(int CT) {
  City = CT;
  if (AllCanvas.City && CT >= 0 && CT < static_cast<int>(AllCanvas.City->AllCity.size()) && AllCanvas.City->AllCity[CT]) {
    UIPROPERTIES.CoinUse = AllCanvas.City->AllCity[CT]->Fees;
    UIPROPERTIES.CoinReward = AllCanvas.City->AllCity[CT]->Price;
  }
}

void UIM::SetGameModeProperties() {
  if (!AllCanvas.PlayArea) return;
  for (GameModeTxt* g : AllCanvas.PlayArea->AllGameM) {
    if (!g) continue;
    Entity* e = static_cast<GameMode>(Mode) == GameMode::Carrom ? g->CarromParent : g->FreeStyleParent;
    if (e) e->SetActive(true);
  }
}

static void ShowCityBackdrop(PlayCanvas* play, int city) {
  if (!play || city < 0 || city >= static_cast<int>(play->CityImg.size())) return;
  Entity* img = play->CityImg[city];
  img->SetActive(true);
  if (img->childCount() > 0) img->child(0)->SetActive(false);
}

void UIM::PlayGame() {
  SpawnManager* sm = SpawnManager::instance;
  int striker = 0;
  if (OfflineGame) {
    City = 0;
    ShowCityBackdrop(AllCanvas.PlayArea, 0);
    SetGameModeProperties();
  } else {
    ShowCityBackdrop(AllCanvas.PlayArea, City);
    if (sm) striker = sm->ReturnEquippedStrikers();
  }
  if (!sm) return;
  sm->LoadLevel(City, OfflineGame ? 0 : striker);
  sm->State = GameState::Play;
}

void UIM::PlayGameOnline() {
  // A rematch opens the lobby over the home screen: neither may stay over the board.
  if (Entity* home = HomeE()) home->SetActive(false);
  // Set before the play screen opens: it leaves the offline turn caption and tips out online.
  OnlineMultiplayeGame = true;
  MakeTF(EntityOf(AllCanvas.lobbyManager));
  MakeTF(PlayAreaE());
  MakeTF(EntityOf(AllCanvas.Persistent));
  BtnClickSound();
  City = world().random().Range(0, 3);  // never Paris online
  ShowCityBackdrop(AllCanvas.PlayArea, City);
  // The rule set is the room's, taken when it was joined.
  SetGameModeProperties();
  if (SpawnManager* sm = SpawnManager::instance) {
    sm->SpawnCarromBoard(City);
    sm->SpawnAllPlayersOnline(0);
    sm->StartRules();
    sm->State = GameState::Play;
  }
}

void UIM::PlayAgainWork() {
  Store& st = GameStore(world());
  // Its fee could not be stored last time: home, rather than the same refusal again.
  const bool refused = std::exchange(ResumeRefused.get(), false);
  if (st.GetInt("Again") != 1 || refused) return;
  Log::Info("Clicked on play again" + std::to_string(City));
  // The context indexes the boards and picks the rules: a value outside them is dropped, unpaid.
  const int city = st.GetInt("City"), mode = st.GetInt("GameMode");
  const int cities = AllCanvas.City ? static_cast<int>(AllCanvas.City->AllCity.size()) : 0;
  if (city < 0 || city >= cities || (AllCanvas.City && !AllCanvas.City->AllCity[city]) ||
      (mode != static_cast<int>(GameMode::Carrom) && mode != static_cast<int>(GameMode::FreeStyle))) {
    Log::Warning("Dropped a stored play-again match with city " + std::to_string(city) + " and rules " +
                 std::to_string(mode));
    ClearPlayAgain();
    ProfileNotice::Show("The match saved to be played again could not be read, so it was dropped.\nNo fee was charged.");
    return;
  }
  Mode = mode;
  SetCityMode(city);
  // The fee is charged without the city screen's check: too poor now means home and the prompt.
  if (Coins < UIPROPERTIES.CoinUse) {
    st.SetInt("Again", 0);
    if (AllCanvas.BuyCoinsCanva) AllCanvas.BuyCoinsCanva->SetActive(true);
    Log::Info("Insufficient Balance");
    return;
  }
  RandomMulti = true;
  MakeTF(HomeE());
  PlayGame();
  MakeTF(EntityOf(AllCanvas.Loading));
}

void UIM::PlayAgain() {
  if (!OnlineMultiplayeGame) {
    // The context is one change: a resumed match must find the city of this match, never an
    // older one's.
    Store& st = GameStore(world());
    Store::Transaction t(st, true);
    st.SetInt("Again", 1);
    st.SetInt("City", City);
    st.SetInt("GameMode", Mode);
    LoadingCanvas* l = AllCanvas.Loading;
    st.SetString("NameOther", l && l->UserNameOther ? l->UserNameOther->text : std::string());
    st.SetInt("IconInd", l ? l->IndexOtherPL : 0);
    if (!t.Commit()) {
      ShowSaveFailure();
      return;
    }
  } else if (InRoom && InRoom()) {
    OnlinePlayAgain = true;
    if (CleanRoomForPlayAgain) CleanRoomForPlayAgain();
  }
  world().LoadLevel(kGameLevel);
}

void UIM::ClearPlayAgain() {
  Store& st = GameStore(world());
  Store::Transaction t(st);
  st.SetInt("Again", 0);
  st.SetString("NameOther", "");
  st.SetInt("IconInd", 0);
  t.Commit();
}

void UIM::LeaveResult(std::function<void()> go, bool rematch) {
  if (leavingResult_) return;  // one leave at a time, whatever is tapped behind the ad
  AdPacing& pacing = PacingOf(world());
  // Without internet no advertisement is shown; the match and its coins go on as usual.
  const bool due = !OfflineGame && !(rematch && OnlineMultiplayeGame) && !InternetOf(world()).down() &&
                   pacing.playSeconds >= kInterstitialPlaySeconds;
  if (!due) {
    go();
    return;
  }
  pacing.playSeconds = 0;
  leavingResult_ = true;
  Advertising::Current().ShowInterstitialThen([h = entity().handle(), go = std::move(go)] {
    if (!h.Get()) return;
    if (UIM* ui = h.Get()->GetComponent<UIM>()) ui->leavingResult_ = false;
    go();
  });
}

void UIM::Restart() {
  if (OnlineMultiplayeGame && InRoom && InRoom() && LeaveRoom) LeaveRoom();
  world().LoadLevel(kGameLevel);
}

// The clock, the turn timer and every roll stand still behind the panel. Online the other
// device plays on, so there the panel only covers the board.
void UIM::PauseGame() {
  PlayCanvas* play = AllCanvas.PlayArea;
  if (!play || !play->PausePanel) return;
  paused_ = true;
  if (!OnlineMultiplayeGame) world().time().timeScale = 0;
  play->ShowPausePanel(true);
}

void UIM::ResumeGame() {
  paused_ = false;
  world().time().timeScale = 1;
  if (PlayCanvas* play = AllCanvas.PlayArea) play->ShowPausePanel(false);
}

void UIM::ExitGame() {
  world().time().timeScale = 1;
  if (const auto& quit = HooksOf(world()).QuitApp) quit();
}

void UIM::SetSoundOn(bool on) {
  GameStore(world()).SetInt("SoundOff", on ? 0 : 1);
  world().audio().SetMasterVolume(on ? 1.0f : 0.0f);
}

bool UIM::soundOn() const { return world().audio().masterVolume() > 0; }

void UIM::StartMusic() {
  Entity* e = world().FindIncludingInactive(kMusicName);
  if (!e) {
    e = world().CreateEntity(kMusicName);
    world().DontDestroyOnLoad(e);
    auto* src = e->AddComponent<AudioSource>();
    src->clip = AudioClip{"music_loop"};
    src->loop = true;
    src->volume = kMusicVolume;
  }
  AudioSource* src = e->GetComponent<AudioSource>();
  if (!src) return;
  const bool on = musicOn();
  if (on && !src->isPlaying()) src->Play();
  if (!on && src->isPlaying()) src->Stop();
}

void UIM::SetMusicOn(bool on) {
  GameStore(world()).SetInt("MusicOff", on ? 0 : 1);
  StartMusic();
}

bool UIM::musicOn() const { return GameStore(world()).GetInt("MusicOff") != 1; }

bool UIM::canVibrate() const { return static_cast<bool>(HooksOf(world()).Vibrate); }

void UIM::SetVibrationOn(bool on) { GameStore(world()).SetInt("VibrationOff", on ? 0 : 1); }

bool UIM::vibrationOn() const { return canVibrate() && GameStore(world()).GetInt("VibrationOff") != 1; }

void UIM::Vibrate(int milliseconds) {
  if (vibrationOn()) HooksOf(world()).Vibrate(milliseconds);
}

void UIM::PlayTwoPlayers() {
  BtnClickSound();
  SetOffline();
  PlayGame();
  CanvasOnOffOnConditions(GameState::Play, 0);
  // The match has the whole screen, as after the opponent search.
  if (AllCanvas.Persistent) AllCanvas.Persistent->entity().SetActive(false);
}

void UIM::Rematch() {
  auto& r = world().Local<PendingRematch>();
  r.pending = true;
  r.mode = Mode;
  world().LoadLevel(kGameLevel);
}

void UIM::OnBackKey() {
  world().ui().CanvasesInDrawOrder(canvases_);
  Entity* header = EntityOf(AllCanvas.Persistent);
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

void UIM::BackOn(Entity& e) {
  HomeCanvas* home = AllCanvas.Home;
  if (&e == HomeE()) {
    if (home && home->ExitGame) home->ExitGame->SetActive(true);  // only here does back ask to leave
  } else if (&e == EntityOf(AllCanvas.lobbyManager)) {
    AllCanvas.lobbyManager->OnBackKey();  // out of the room first: it never stays open behind
  } else if (&e == EntityOf(AllCanvas.City)) {
    e.SetActive(false);
    if (HomeE()) HomeE()->SetActive(true);
  } else if (&e == EntityOf(AllCanvas.Loading)) {
    AllCanvas.Loading->Back();  // only while the search runs; the found opponent stays
  } else if (&e == SuccessE() || &e == GameOverE()) {
    LeaveResult([this] { Restart(); });
  } else if (&e == PlayAreaE()) {
    if (!AllCanvas.PlayArea->DismissTips()) PauseGame();
  } else if (AllCanvas.PlayArea && &e == AllCanvas.PlayArea->PausePanel) {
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
    for (Entity* s : {HomeE(), EntityOf(AllCanvas.City), EntityOf(AllCanvas.Loading), PlayAreaE(), SuccessE(), GameOverE()})
      screenLeft |= s && s->activeInHierarchy();
    if (!screenLeft && HomeE()) HomeE()->SetActive(true);
  }
}

void UIM::OpenGameLink() {
  if (!GameURL.empty()) OpenLink(GameURL);
}

void UIM::BtnClickSound() { PlaySound(UIPROPERTIES.Audios.BtnClick); }

void UIM::MakeTF(Entity* ThisObject) {
  if (ThisObject) ThisObject->SetActive(!ThisObject->activeInHierarchy());
}

void UIM::CallToOffCanvas(Entity* Main, Entity* One, Entity* Two, Entity* Three) {
  if (Main && !Main->activeInHierarchy()) Main->SetActive(true);
  for (Entity* e : {One, Two, Three})
    if (e) e->SetActive(false);
}

void UIM::CanvasOnOffOnConditions(GameState GState, float WaitTime) {
  switch (GState) {
    case GameState::Splash:
      CallToOffCanvas(HomeE(), PlayAreaE(), SuccessE(), GameOverE());
      break;
    case GameState::Play:
      CallToOffCanvas(PlayAreaE(), HomeE(), SuccessE(), GameOverE());
      break;
    // The result shows first; the advertisement waits until the player leaves it.
    case GameState::Win:
      PayPrize();  // already stored when the match rules decided it
      StartTask(CallSuccessCanvas(WaitTime));
      break;
    case GameState::Loss:
      StartTask(CallGameOverCanvas(WaitTime));
      break;
  }
}

Task UIM::CallSuccessCanvas(float WaitTime) {
  co_await WaitForEndOfFrame{};
  co_await WaitForSeconds{WaitTime};
  CallToOffCanvas(SuccessE(), HomeE(), PlayAreaE(), GameOverE());
}

Task UIM::CallGameOverCanvas(float WaitTime) {
  co_await WaitForEndOfFrame{};
  co_await WaitForSeconds{WaitTime};
  CallToOffCanvas(GameOverE(), HomeE(), SuccessE(), PlayAreaE());
}

Task UIM::DisableWithWait(Entity* GG, float time) {
  EntityHandle h = GG ? GG->handle() : EntityHandle{};
  co_await WaitForEndOfFrame{};
  co_await WaitForSeconds{time};
  if (Entity* e = h.Get()) e->SetActive(false);
}

Task UIM::CheckInternetConnection(std::function<void(bool)> action) {
  co_await WaitForEndOfFrame{};
  auto done = std::make_shared<int>(-1);
  const Settings& s = world().settings;
  if (const auto& probe = HooksOf(world()).InternetProbe) {
    probe([done](bool ok) { *done = ok ? 1 : 0; });
  } else {
    // Any answer from a server counts as connected; only a transport failure is "offline".
    world().http().Get(s.internet_check_url, s.internet_check_timeout_seconds,
                       [done](const HttpResult& r) { *done = r.status != 0 ? 1 : 0; });
  }
  co_await WaitUntil{[d = done.get()] { return *d >= 0; }};
  InternetOf(world()) = {true, *done == 1};
  if (action) action(*done == 1);
}

void UIM::CheckConnections(Animation* TextScale) {
  StartTask(CheckInternetConnection([this, TextScale](bool connected) {
    if (connected) {
      if (AllCanvas.InternetConn) AllCanvas.InternetConn->SetActive(false);
    } else if (TextScale) {
      TextScale->Play();
    }
  }));
}

}  // namespace carrom
