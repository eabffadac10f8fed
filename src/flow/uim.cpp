/*
 * Runs the game flow of one level: it sets up the world-wide links, mends and shows the saved
 * profile, applies the sound settings and hands screen requests on to its parts. Awake puts this
 * controller in place before Start reads the store, fills the header and takes up a match or lobby
 * asked for before the load. State that must outlive a level is kept in the world, in the store or
 * on entities marked DontDestroyOnLoad, since a load brings a new controller. The economy,
 * launcher, navigation and connectivity members do the work behind the one-line methods near the
 * end.
 */
#include "flow/uim.h"

#include <optional>
#include <utility>

#include "flow/flow_match_host.h"
#include "flow/lobby_screen.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/world.h"
#include "screens/fail_canvas.h"
#include "screens/home_canvas.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/profile_notice.h"
#include "screens/store_manager.h"
#include "screens/success_canvas.h"

namespace carrom {

PerWorld<UIM*> UIM::Instance;
// Set before a level load and read by the next Start, so it cannot be a plain member of the
// controller that the load replaces.
PerWorld<bool> UIM::OnlinePlayAgain;
PerWorld<bool> UIM::ResumeRefused;

namespace {
constexpr const char* kMusicName = "BackgroundMusic";
}  // namespace

// This and the next three give null when the canvas is not there, so callers test the result
// before use.
Entity* UIM::HomeE() const { return EntityOf(AllCanvas.Home); }
Entity* UIM::PlayAreaE() const { return EntityOf(AllCanvas.PlayArea); }
Entity* UIM::SuccessE() const { return EntityOf(AllCanvas.Success); }
Entity* UIM::GameOverE() const { return EntityOf(AllCanvas.GameOver); }

// The match host is one object per world; each level's controller only points it at itself. The
// time scale goes back to 1 because PauseGame may have left the world's clock at 0, and the new
// level would stand still.
void UIM::Awake() {
  Instance = this;
  FlowMatchHost& host = world().Local<FlowMatchHost>();
  host.ui = this;
  MatchHost::Set(world(), &host);
  world().time().timeScale = 1;
}

// Each link is cleared only while it still points here. If the next level's controller has already
// run Awake, clearing without the test would cut off the new one.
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
  // Comes before everything below that reads the profile, and before ShowProfileState, which
  // reports what was mended here.
  FirstRunProfile();
  ShowProfileState();
  if (auto* p = AllCanvas.Persistent) {
    if (p->UserNameTxt) p->UserNameTxt->text = st.GetString(keys::kUserName);
    int icon = st.GetInt(keys::kIconIndex);
    // The index is tested again because FirstRunProfile may have failed to store a mended one, and
    // a bad index would read outside the list.
    if (p->UserImg && icon >= 0 && icon < static_cast<int>(UIPROPERTIES.LargeIcons.size()))
      p->UserImg->sprite = UIPROPERTIES.LargeIcons[icon];
  }
  // Read after FirstRunProfile, so a new player whose profile was stored sees 7000 at the first
  // load.
  Coins = st.GetInt(keys::kCoins);
  if (AllCanvas.Persistent && AllCanvas.Persistent->CoinTxt) AllCanvas.Persistent->CoinTxt->text = std::to_string(Coins);
  if (AllCanvas.Store) AllCanvas.Store->LoadSavedItems();
  world().audio().SetMasterVolume(st.GetInt(keys::kSoundOff) == 1 ? 0.0f : 1.0f);
  StartMusic();
  PlayAgainWork();
  launcher_.TakeUpRematch();
  st.SetInt(keys::kGSCollider, 0);
  if (OnlinePlayAgain && AllCanvas.lobbyManager) {
    if (Entity* home = HomeE()) home->SetActive(false);
    AllCanvas.lobbyManager->entity().SetActive(true);
    AllCanvas.lobbyManager->PlayAgain();
  }
  // Cleared even when there is no lobby to open, so one request never reopens the lobby on a later
  // load.
  OnlinePlayAgain = false;
}

// Tests each key, gathers those to write, then stores them in one transaction. It runs at every
// level load and normally finds nothing to do.
void UIM::FirstRunProfile() {
  Store& st = GameStore(world());
  Random& rnd = world().random();
  // HasInt is asked as well as the range, so a missing key fails even if the value GetInt gives
  // for it would lie inside the range.
  auto intIn = [&st](const char* key, int lo, int hi) {
    const int32_t i = st.GetInt(key);
    return st.HasInt(key) && i >= lo && i <= hi;
  };
  // With 12 icons the indexes 0 to 11 pass and 12 is replaced; with none, only 0 passes and 0 is
  // what gets stored.
  const int icons = static_cast<int>(UIPROPERTIES.LargeIcons.size());
  // Each first-run key with the test its stored value must pass and the value a new player gets.
  struct Key {
    const char* name;
    std::function<bool()> ok;
    std::function<bool()> fill;
  };
  const Key keys[] = {
      {keys::kIconIndex, [&] { return intIn(keys::kIconIndex, 0, std::max(0, icons - 1)); },
       [&] { return st.SetInt(keys::kIconIndex, icons > 0 ? rnd.Range(0, icons - 1) : 0); }},
      {keys::kPuck, [&] { return st.HasInt(keys::kPuck); }, [&] { return st.SetInt(keys::kPuck, 0); }},
      {keys::kUserName, [&] { return !st.GetString(keys::kUserName).empty(); },
       [&] {
         // The hook may be unset or may return an empty name; both lead to a made-up one such as
         // Player1042.
         const auto& signedIn = HooksOf(world()).SignInPlayerName;
         std::string name = signedIn ? signedIn() : std::string();
         if (name.empty()) name = "Player" + std::to_string(rnd.Range(268, 5891));
         return st.SetString(keys::kUserName, name);
       }},
      {keys::kStriker, [&] { return st.HasInt(keys::kStriker); }, [&] { return st.SetInt(keys::kStriker, 0); }},
      {keys::kCoins, [&] { return st.HasInt(keys::kCoins); }, [&] { return st.SetInt(keys::kCoins, 7000); }},
      {keys::kFirst, [&] { return intIn(keys::kFirst, 1, 1); }, [&] { return st.SetInt(keys::kFirst, 1); }},
      {keys::kDifficulty, [&] { return intIn(keys::kDifficulty, 0, 2); }, [&] { return st.SetInt(keys::kDifficulty, static_cast<int>(DifficultyLevel::Easy)); }},
      {keys::kDifficultyStreak, [&] { return intIn(keys::kDifficultyStreak, 5, 9); },
       [&] { return st.SetInt(keys::kDifficultyStreak, rnd.Range(5, 9)); }},
  };
  // A new player has none of the profile; anyone else keeps every value that reads well.
  bool newPlayer = true;
  // The list is longer than the table above: a win or loss count or an unlocked item alone also
  // marks an existing player, who is then told what was set anew.
  for (const char* k : {keys::kFirst, keys::kUserName, keys::kIconIndex, keys::kCoins, keys::kStriker, keys::kPuck,
                        keys::kDifficulty, keys::kDifficultyStreak, keys::kWin, keys::kLoss, keys::kUnlockedStrikers,
                        keys::kUnlockedPucks})
    newPlayer = newPlayer && !st.HasKey(k);
  // Points into the keys array, so it must not outlive this function.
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
  // On failure profileMended_ stays empty, so no notice claims that values were set anew.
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
  // An empty entity that survives level loads serves as the marker. It is made before anything is
  // looked up, so a run with nothing to report counts as shown too.
  if (world().FindIncludingInactive(kShown)) return;
  world().DontDestroyOnLoad(world().CreateEntity(kShown));
  Store& st = GameStore(world());
  const std::string mended = std::exchange(profileMended_, std::string());
  // A repair report comes first, then a store that cannot be written, then mended values alone; at
  // most one notice is shown.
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
    // Mended values join the repair text on a line of their own instead of needing a second
    // notice.
    ProfileNotice::Show(mended.empty() ? text : text + "\n" + mended);
  } else if (!st.WhyUnwritable().empty()) {
    ProfileNotice::Show("Your game cannot be saved: " + st.WhyUnwritable() +
                        ".\nCoins, rewards and purchases cannot change until it can.");
  } else if (!mended.empty()) {
    ProfileNotice::Show("Your saved game was damaged. " + mended);
  }
}

void UIM::Update() {
  // Navigation is not a component, so the back key and the pause on lost focus depend on this call
  // in every frame.
  navigation_.Update();
  economy_.Update();
}

// Without a QuitApp hook nothing closes, but a clock stopped by the pause runs again.
void UIM::ExitGame() {
  world().time().timeScale = 1;
  if (const auto& quit = HooksOf(world()).QuitApp) quit();
}

// The key holds the opposite of the argument: on stores 0, off stores 1, and Start mutes only on
// 1.
void UIM::SetSoundOn(bool on) {
  GameStore(world()).SetInt(keys::kSoundOff, on ? 0 : 1);
  world().audio().SetMasterVolume(on ? 1.0f : 0.0f);
}

// Reads the volume in force, not the stored setting, so it tells what is heard now.
bool UIM::soundOn() const { return world().audio().masterVolume() > 0; }

// Can be called repeatedly: the music entity is found by name and made only if absent, then the
// player is brought in line with the setting. Music that already plays is left alone, so a level
// load does not start the track over.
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
  // Stored first because StartMusic reads the setting back through musicOn; the other order would
  // apply the old choice.
  GameStore(world()).SetInt(keys::kMusicOff, on ? 0 : 1);
  StartMusic();
}

bool UIM::musicOn() const { return GameStore(world()).GetInt(keys::kMusicOff) != 1; }

bool UIM::canVibrate() const { return static_cast<bool>(HooksOf(world()).Vibrate); }

void UIM::SetVibrationOn(bool on) { GameStore(world()).SetInt(keys::kVibrationOff, on ? 0 : 1); }

bool UIM::vibrationOn() const { return canVibrate() && GameStore(world()).GetInt(keys::kVibrationOff) != 1; }

void UIM::Vibrate(int milliseconds) {
  // vibrationOn also checks that the hook is set; calling an empty std::function would throw.
  if (vibrationOn()) HooksOf(world()).Vibrate(milliseconds);
}

void UIM::OpenGameLink() {
  if (!GameURL.empty()) OpenLink(GameURL);
}

void UIM::BtnClickSound() { PlaySound(UIPROPERTIES.Audios.BtnClick); }

// Coins.
void UIM::GrabDailyReward() { economy_.GrabDailyReward(); }
bool UIM::AssignValues() { return economy_.AssignValues(); }
void UIM::PayPrize() { economy_.PayPrize(); }
void UIM::ShowSaveFailure() { economy_.ShowSaveFailure(); }
void UIM::ShowOutcomeNotSaved() { economy_.ShowOutcomeNotSaved(); }

// Starting a match.
void UIM::SetOffline() { launcher_.SetOffline(); }
void UIM::SetGameMode(int GMode) { launcher_.SetGameMode(GMode); }
void UIM::SetCityMode(int CT) { launcher_.SetCityMode(CT); }
void UIM::SetGameModeProperties() { launcher_.SetGameModeProperties(); }
void UIM::PlayGame() { launcher_.PlayGame(); }
void UIM::PlayGameOnline() { launcher_.PlayGameOnline(); }
void UIM::PlayAgainWork() { launcher_.PlayAgainWork(); }
void UIM::PlayAgain() { launcher_.PlayAgain(); }
void UIM::ClearPlayAgain() { launcher_.ClearPlayAgain(); }
void UIM::Restart() { launcher_.Restart(); }
void UIM::PlayTwoPlayers() { launcher_.PlayTwoPlayers(); }
void UIM::Rematch() { launcher_.Rematch(); }

// Screens, the back key and the pause.
void UIM::MakeTF(Entity* ThisObject) { Navigation::MakeTF(ThisObject); }
// Main is shown before the others are hidden, and null entries are skipped.
void UIM::CallToOffCanvas(Entity* Main, Entity* One, Entity* Two, Entity* Three) { Navigation::CallToOffCanvas(Main, One, Two, Three); }
// Win and Loss return at once: the result screen follows in a task after WaitTime, while a win's
// prize is paid before that wait.
void UIM::CanvasOnOffOnConditions(GameState GState, float WaitTime) { navigation_.CanvasOnOffOnConditions(GState, WaitTime); }
Task UIM::CallSuccessCanvas(float WaitTime) { return navigation_.CallSuccessCanvas(WaitTime); }
Task UIM::CallGameOverCanvas(float WaitTime) { return navigation_.CallGameOverCanvas(WaitTime); }
Task UIM::DisableWithWait(Entity* GG, float time) { return navigation_.DisableWithWait(GG, time); }
// `go` runs at once when no advertisement is due. Otherwise it waits for the advertisement to
// close, is dropped if this controller's entity is gone by then, and further calls in the meantime
// are ignored.
void UIM::LeaveResult(std::function<void()> go, bool rematch) { navigation_.LeaveResult(std::move(go), rematch); }
void UIM::PauseGame() { navigation_.PauseGame(); }
void UIM::ResumeGame() { navigation_.ResumeGame(); }
void UIM::OnBackKey() { navigation_.OnBackKey(); }

// The internet check.
Task UIM::CheckInternetConnection(std::function<void(bool)> action) { return connectivity_.CheckInternetConnection(std::move(action)); }
void UIM::CheckConnections(Animation* TextScale) { connectivity_.CheckConnections(TextScale); }

}  // namespace carrom
