// The sign-in panel of the sign-in level: signs the player in with a Google account, then in
// to the backend with the verified ID token, and loads the game level. The first panel lives
// on across level loads; the game flow controller takes the first-run name from it.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/per_world.h"
#include "platform/entity.h"
#include "platform/ui.h"
#include "services/backend_auth.h"
#include "services/google_sign_in.h"

namespace carrom {

class SecretStore;

class GoogleLoginPanel : public Component {
 public:
  static PerWorld<GoogleLoginPanel*> Instance;
  // Replaceable for tests: is any network there, and where the refresh token is kept
  // (null: the desktop's secret store).
  static PerWorld<std::function<bool()>> Reachable;
  static PerWorld<SecretStore*> Secrets;

  std::string PlayerName;
  std::string PlayerEmail;
  // The sign-in screen's widgets. The panel outlives the screen, so by handle: an answer that
  // comes after the game level loaded finds them gone.
  ComponentHandle<InputField> idTokenField, assesTokenField;
  ComponentHandle<Text> messageText;  // the token login's result
  ComponentHandle<Text> statusText;   // why the last sign-in did not go through
  std::unique_ptr<BackendAuth> backendAuth;
  std::string webClientId = "<your client id here>";
  GoogleSignInConfiguration configuration;
  // The sign-in screen's overlay and button, found again by path when the screen was rebuilt.
  EntityHandle waitscreen, loginbtn;
  std::string waitscreenPath = "SignIn/WaitScreen", loginbtnPath = "SignIn/LoginBtn";

  GoogleLoginPanel();
  ~GoogleLoginPanel() override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void SignInWithGoogle() { OnSignIn(); }
  void OnSignIn();
  void OnSignInSilently();
  void OnGamesSignIn();
  void OnAuthenticationFinished(const GoogleSignInResult& result);
  void SaveUserDetails(const GoogleSignInResult& result);
  void SignInWithGoogleOnBackend(const std::string& idToken);
  void LoginButton();
  void Login(const std::string& idToken, const std::string& assesToken);
  void AddToInformation(const std::string& str);
  // Into the game signed out, as without a network; remembered under "SignInGuest", so the
  // next start goes straight in until the player asks to sign in.
  void PlayAsGuest();
  // The wait overlay's cancel: the browser's answer is no longer waited for.
  void CancelSignIn();

  DesktopGoogleSignIn* signIn() { return service_.get(); }

 private:
  void ShowWaiting(bool waiting, const std::string& status = {});
  Entity* Resolve(EntityHandle& h, const std::string& path);
  std::unique_ptr<SecretStore> ownSecrets_;
  std::unique_ptr<DesktopGoogleSignIn> service_;
  bool leaving_ = false;  // a panel that gave way at creation
  bool silent_ = false;   // the running attempt was started by the game, not by a tap
  int attempt_ = 0;
};

}  // namespace carrom
