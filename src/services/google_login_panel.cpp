/*
 * Takes the player from the sign-in screen to the game level, either signed out or through a
 * provider sign-in followed by a backend sign-in with the resulting ID token. Awake settles
 * whether this panel stays and builds both services, Start resumes, skips or silently repeats a
 * sign-in, and Update drives the service each frame. The provider's answers meet in
 * OnAuthenticationFinished, which passes a success on to the backend. silent_ decides whether a
 * failure is explained to the player, and attempt_ makes a late backend answer recognisable after
 * the player gave up.
 */
#include "services/google_login_panel.h"

#include <utility>

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "services/secret_store.h"

namespace carrom {

GoogleLoginPanel::GoogleLoginPanel() = default;
GoogleLoginPanel::~GoogleLoginPanel() = default;

PerWorld<GoogleLoginPanel*> GoogleLoginPanel::Instance;
PerWorld<std::function<bool()>> GoogleLoginPanel::Reachable{[] { return NetworkReachable(); }};
PerWorld<SecretStore*> GoogleLoginPanel::Secrets;

namespace {
constexpr const char* kGameLevel = "Game";

}  // namespace

void GoogleLoginPanel::Awake() {
  // An empty Reachable counts as having a network. On the offline path the panel returns before it
  // claims Instance or builds its services, so leaving_ has to stop Start from using them.
  if (Reachable && !Reachable()) {
    // No network: straight into the game, signed out.
    leaving_ = true;
    world().LoadLevel(kGameLevel);
    return;
  }
  // A later panel gives way to the one already registered, and must do so before it touches the
  // hook or the services.
  if (Instance && Instance != this) {
    leaving_ = true;
    world().Destroy(&entity());
    return;
  }
  Instance = this;
  world().DontDestroyOnLoad(&entity());
  // The hook looks up Instance when it is called instead of capturing this panel, so it yields an
  // empty name once the panel is gone.
  UIM::HooksOf(world()).SignInPlayerName = [] { return Instance ? Instance->PlayerName : std::string(); };
  if (!world().settings.sign_in_web_client_id.empty()) webClientId = world().settings.sign_in_web_client_id;
  configuration = GoogleSignInConfiguration{true, true, webClientId, false};
  SecretStore* secrets = Secrets;
  if (!secrets) {
    // The service only borrows this pointer. ownSecrets_ is declared before service_ in the class,
    // so the service is destroyed first.
    ownSecrets_ = std::make_unique<LibsecretStore>();
    secrets = ownSecrets_.get();
  }
  service_ = std::make_unique<DesktopGoogleSignIn>(world(), secrets);
  backendAuth = std::make_unique<BackendAuth>(world());
}

void GoogleLoginPanel::OnDestroy() {
  // A panel that gave way is destroyed too, and must not unregister the one that stayed.
  if (Instance != this) return;
  Instance = nullptr;
  UIM::HooksOf(world()).SignInPlayerName = {};
}

void GoogleLoginPanel::Start() {
  if (leaving_ || Instance != this) return;
  // The browser came back from the provider's page: the sign-in the player asked for goes on.
  service_->SetConfiguration(configuration);
  // Resume comes before the stored choices, so an answer the player is already waiting for wins
  // over an earlier guest choice.
  if (service_->Resume([this](const GoogleSignInResult& r) { OnAuthenticationFinished(r); })) {
    ShowWaiting(true);
    return;
  }
  Store& st = GameStore(world());
  // Any other value leaves the player on the sign-in screen, waiting for a tap.
  if (st.GetInt(keys::kFirst) != 1) return;
  // A returning guest chose to play signed out: straight in, no sign-in of any kind.
  if (st.GetInt(keys::kSignInGuest) == 1) {
    world().LoadLevel(kGameLevel);
    return;
  }
  // A returning player who signed in before: the kept sign-in, with no browser. Nothing else
  // starts without a tap.
  if (service_->HasKeptSignIn()) {
    ShowWaiting(true);
    // Must be set before the call: a missing token or configuration makes the service answer
    // before OnSignInSilently returns, and that answer already reads silent_.
    silent_ = true;
    OnSignInSilently();
  }
}

void GoogleLoginPanel::Update() {
  if (service_) service_->Update();
}

// Uses the handle while its entity lives, else searches by path and caches the result. Inactive
// entities have to be included because ShowWaiting itself switches these off. Returns null when
// the path finds nothing.
Entity* GoogleLoginPanel::Resolve(EntityHandle& h, const std::string& path) {
  if (Entity* e = h.Get()) return e;
  Entity* e = world().FindIncludingInactive(path);
  h = e ? e->handle() : EntityHandle{};
  return e;
}

// Overlay and button are always opposites. The default empty status also wipes the message of the
// previous attempt, and widgets that no longer exist are skipped.
void GoogleLoginPanel::ShowWaiting(bool waiting, const std::string& status) {
  if (Entity* w = Resolve(waitscreen, waitscreenPath)) w->SetActive(waiting);
  if (Entity* b = Resolve(loginbtn, loginbtnPath)) b->SetActive(!waiting);
  if (Text* t = statusText.Get()) t->text = status;
}

void GoogleLoginPanel::OnSignIn() {
  if (!service_ || leaving_) return;
  silent_ = false;
  GameStore(world()).SetInt(keys::kSignInGuest, 0);  // asked for: the guest's choice is over
  // Shown before SignIn is called, because a configuration error calls back from inside it and its
  // ShowWaiting(false) has to come last.
  ShowWaiting(true);
  configuration.UseGameSignIn = false;
  configuration.RequestIdToken = true;
  service_->SetConfiguration(configuration);
  service_->SignIn([this](const GoogleSignInResult& r) { OnAuthenticationFinished(r); });
}

void GoogleLoginPanel::OnSignInSilently() {
  if (!service_ || leaving_) return;
  configuration.UseGameSignIn = false;
  configuration.RequestIdToken = true;
  service_->SetConfiguration(configuration);
  AddToInformation("Calling SignIn Silently");
  service_->SignInSilently([this](const GoogleSignInResult& r) { OnAuthenticationFinished(r); });
}

void GoogleLoginPanel::OnGamesSignIn() {
  if (!service_ || leaving_) return;
  // The desktop has no games sign-in of its own: the same browser flow answers.
  configuration.UseGameSignIn = true;
  // Without an ID token request the service sends no nonce and later expects none.
  configuration.RequestIdToken = false;
  service_->SetConfiguration(configuration);
  AddToInformation("Calling Games SignIn");
  service_->SignIn([this](const GoogleSignInResult& r) { OnAuthenticationFinished(r); });
}

void GoogleLoginPanel::OnAuthenticationFinished(const GoogleSignInResult& result) {
  // A sign-in the game tried by itself says nothing when it does not work: the player has
  // not asked for anything yet.
  const bool silent = silent_;
  // Success keeps the flag, since the backend step still belongs to the same attempt and must stay
  // equally quiet if it fails.
  if (result.status != GoogleSignInStatus::Success) silent_ = false;
  switch (result.status) {
    case GoogleSignInStatus::Failure:
      if (!result.errorStatus.empty())
        AddToInformation("Got Error: " + result.errorStatus + " " + result.errorMessage);
      else
        AddToInformation("Got Unexpected Exception?!?" + result.errorMessage);
      ShowWaiting(false, silent ? "" : "Sign-in did not work. Try again or play as guest.");
      return;
    case GoogleSignInStatus::Canceled:
      AddToInformation("Canceled");
      ShowWaiting(false, silent ? "" : "Sign-in was cancelled.");
      return;
    case GoogleSignInStatus::Success:
      break;
  }
  AddToInformation("Welcome: " + result.user.DisplayName + "!");
  AddToInformation("Email = " + result.user.Email);
  GameStore(world()).SetString(keys::kUserEmail, result.user.Email);
  SaveUserDetails(result);
  SignInWithGoogleOnBackend(result.user.IdToken);
}

void GoogleLoginPanel::SaveUserDetails(const GoogleSignInResult& result) {
  AddToInformation("name : " + result.user.DisplayName + " email " + result.user.Email + " imageurl " +
                   result.user.ImageUrl);
  GameStore(world()).SetString(keys::kUserEmail, result.user.Email);
  PlayerName = result.user.DisplayName;
  PlayerEmail = result.user.Email;
}

void GoogleLoginPanel::SignInWithGoogleOnBackend(const std::string& idToken) {
  // The number is captured by value to mark this request. If it is sent as attempt 0 and the
  // player then picks guest, attempt_ becomes 1 and the answer is dropped.
  const int attempt = attempt_;
  backendAuth->SignInWithCredential(BackendAuth::GetCredential(idToken), [this, attempt](const BackendSignInResult& r) {
    if (attempt != attempt_) return;  // given up meanwhile (guest, cancel)
    if (r.ok) {
      AddToInformation("Sign In Successful.");
      world().LoadLevel(kGameLevel);
      return;
    }
    AddToInformation("Backend sign-in failed (code " + std::to_string(r.errorCode) + "): " + r.message);
    // Whatever the failure, the player gets the button back: an overlay left up is a dead end.
    const bool silent = std::exchange(silent_, false);
    // A code of 17011 gives "The game server refused the sign-in (17011).", while 0, a failure
    // without a code, is reported as unreachable.
    ShowWaiting(false, silent ? ""
                       : r.errorCode != 0 ? "The game server refused the sign-in (" + std::to_string(r.errorCode) + ")."
                                          : "The game server could not be reached.");
  });
}

void GoogleLoginPanel::LoginButton() {
  const InputField* id = idTokenField.Get();
  const InputField* access = assesTokenField.Get();
  Login(id ? id->text : std::string(), access ? access->text : std::string());
}

// The token login stands apart from the flow above: it reports its result in messageText, loads no
// level and is not tied to attempt_.
void GoogleLoginPanel::Login(const std::string& idToken, const std::string& assesToken) {
  backendAuth->SignInWithCredential(BackendAuth::GetCredential(idToken, assesToken), [this](const BackendSignInResult& r) {
    const char* text = r.ok ? "Sign is successfully !" : "Sign is faulted";
    if (Text* t = messageText.Get()) t->text = text;
    if (r.ok) AddToInformation("Sign is successfully");
    else Log::Error(text);
  });
}

void GoogleLoginPanel::AddToInformation(const std::string& str) { Log::Info(str); }

void GoogleLoginPanel::PlayAsGuest() {
  // This ends the provider's half without a callback. A backend request may already be under way,
  // which is why attempt_ has to change as well.
  if (service_) service_->Cancel();
  silent_ = false;
  GameStore(world()).SetInt(keys::kSignInGuest, 1);
  ++attempt_;  // a backend answer that still arrives changes nothing now
  world().LoadLevel(kGameLevel);
}

void GoogleLoginPanel::CancelSignIn() {
  if (!service_) return;
  service_->Cancel();
  silent_ = false;
  ++attempt_;
  AddToInformation("Canceled");
  // Cancel never calls the completion, so the panel has to bring the button back itself.
  ShowWaiting(false, "Sign-in was cancelled.");
}

}  // namespace carrom
