// Level 0 "SignIn": the sign-in panel and its screen.
#include "flow/uim.h"
#include "levels/form_widgets.h"
#include "platform/input.h"
#include "screens/swipe_menu.h"
#include "services/google_login_panel.h"

namespace carrom::GameLevels {

namespace {
// The screen's buttons act on the panel that holds the instance: a panel made by a later
// visit to this level gives way to the first one.
template <class F>
std::function<void()> OnPanel(F f) {
  return [f] {
    if (GoogleLoginPanel* p = GoogleLoginPanel::Instance) f(*p);
  };
}

// The device's back key on this screen: the topmost thing answers. The leave prompt and the
// token panel close, a running sign-in is cancelled, and the screen itself asks to leave.
class SignInBackKey : public Component {
 public:
  Entity* leavePrompt = nullptr;
  Entity* tokens = nullptr;
  Entity* wait = nullptr;
  void Update() override {
    if (!world().input().backDown()) return;
    if (leavePrompt->activeSelf()) {
      leavePrompt->SetActive(false);
    } else if (tokens->activeSelf()) {
      tokens->SetActive(false);
    } else if (wait->activeSelf()) {
      if (GoogleLoginPanel* p = GoogleLoginPanel::Instance) p->CancelSignIn();
      else wait->SetActive(false);
    } else {
      leavePrompt->SetActive(true);
    }
  }
};
}  // namespace

void BuildSignInLevel(World& w) {
  Entity* root = CanvasRoot(w, "SignIn", 20);
  FormBackdrop(w, root, "city_delhi", 0.55f);
  FormTitle(w, "Title", root, {540, 330}, {1000, 170}, "CARROM", 150, kFormGold);
  FormTitle(w, "Subtitle", root, {540, 450}, {1000, 70}, "CITY CHAMPIONS", 52)->outlineWidth = 2;
  Img(w, "Striker", root, {540, 640}, {200, 200}, "striker_classic");
  Text* why = Label(w, "Why", root, {540, 850}, {900, 120}, "Sign in to keep your name\nand coins with your account", 42);
  why->color = kFormSoft;

  Button* login = Btn(w, "LoginBtn", root, {540, 1050}, {780, 170}, "", "button_primary");
  Entity* badge = &Img(w, "Badge", &login->entity(), {110, 85}, {110, 110})->entity();
  badge->GetComponent<Image>()->color = Color::White();
  badge->GetComponent<Image>()->cornerRadius = 55;
  Text* g = FormTitle(w, "G", badge, {55, 55}, {110, 110}, "G", 72, Color::RGBA8(66, 133, 244));
  g->outline = false;
  g->shadow = false;
  FormTitle(w, "Caption", &login->entity(), {465, 85}, {580, 170}, "SIGN IN WITH GOOGLE", 42)->outlineWidth = 2;
  Button* guest = Btn(w, "GuestBtn", root, {540, 1260}, {780, 150}, "", "button_secondary");
  FormTitle(w, "Caption", &guest->entity(), {390, 75}, {700, 150}, "PLAY AS GUEST", 50)->outlineWidth = 2;
  Text* status = Label(w, "StatusTxt", root, {540, 1410}, {960, 70}, "", 40);
  status->color = Color{1, 0.72f, 0.45f, 1};
  status->bold = true;

  // The token login: a developer's way to the backend with tokens pasted in.
  Button* tokenLink = Btn(w, "TokenLoginBtn", root, {540, 1790}, {520, 90}, "", "panel_card");
  Label(w, "Caption", &tokenLink->entity(), {260, 45}, {500, 90}, "Sign in with a token", 34)->color = kFormSoft;
  Entity* tokens = Node(w, "TokenLogin", root);
  W(tokens)->Stretch();
  W(tokens)->raycastTarget = true;
  tokens->AddComponent<Image>()->color = Color{0, 0, 0, 0.75f};
  Img(w, "Panel", tokens, {540, 960}, {940, 1000}, "panel");
  FormTitle(w, "Title", tokens, {540, 530}, {800, 110}, "TOKEN LOGIN", 64);
  InputField* idField = FormField(w, "IdTokenField", tokens, {540, 760}, 800, "ID token", "Paste the ID token");
  InputField* accessField = FormField(w, "AccessTokenField", tokens, {540, 960}, 800, "Access token", "Paste the access token");
  for (InputField* f : {idField, accessField}) {
    f->textLabel->GetComponent<Text>()->fontSize = 32;
    f->entity().Find("Caption")->GetComponent<Text>()->color = kFormInk;  // on the light panel
  }
  Text* message = Label(w, "MessageTxt", tokens, {540, 1090}, {800, 60}, "", 38);
  message->color = kFormInk;
  message->bold = true;
  Button* tokenGo = Btn(w, "LoginBtn", tokens, {370, 1240}, {320, 130}, "LOGIN", "button_primary");
  Button* tokenClose = Btn(w, "CloseBtn", tokens, {710, 1240}, {320, 130}, "CLOSE", "button_secondary");
  tokens->SetActive(false);

  // Shown while the browser and the servers answer.
  Entity* wait = Node(w, "WaitScreen", root);
  W(wait)->Stretch();
  W(wait)->raycastTarget = true;
  wait->AddComponent<Image>()->color = Color{0.02f, 0.01f, 0.06f, 0.86f};
  Img(w, "Spinner", wait, {540, 820}, {180, 180}, "striker_classic")->entity().AddComponent<Rotate>();
  FormTitle(w, "Title", wait, {540, 1020}, {1000, 100}, "SIGNING IN...", 70, kFormGold);
  Label(w, "Hint", wait, {540, 1120}, {900, 60}, "Finish in your browser", 42)->color = kFormSoft;
  Button* cancel = Btn(w, "CancelBtn", wait, {540, 1320}, {420, 130}, "CANCEL", "button_secondary");
  wait->SetActive(false);

  // Asked before the game closes from here, as on the home screen.
  Entity* leave = Node(w, "ExitPrompt", root);
  W(leave)->Stretch();
  W(leave)->raycastTarget = true;
  leave->AddComponent<Image>()->color = Color{0, 0, 0, 0.6f};
  Img(w, "Panel", leave, {540, 960}, {840, 760}, "panel");
  FormTitle(w, "Title", leave, {540, 655}, {760, 110}, "LEAVE?", 60);
  Text* leaveMsg = Label(w, "Message", leave, {540, 900}, {700, 260}, "Do you want to leave the game?", 46);
  leaveMsg->color = kFormInk;
  Button* leaveYes = Btn(w, "YesBtn", leave, {370, 1200}, {300, 130}, "YES", "button_warning");
  Button* leaveNo = Btn(w, "NoBtn", leave, {710, 1200}, {300, 130}, "NO", "button_primary");
  leave->SetActive(false);
  auto* back = root->AddComponent<SignInBackKey>();
  back->leavePrompt = leave;
  back->tokens = tokens;
  back->wait = wait;

  for (Button* b : {tokenGo, tokenClose, cancel, leaveYes, leaveNo})
    if (Text* t = b->entity().Find("Caption")->GetComponent<Text>()) {
      t->bold = true;
      t->outline = true;
    }

  Entity* panelE = w.CreateEntity("GoogleLoginPanel");
  auto* panel = panelE->AddComponent<GoogleLoginPanel>();
  panel->waitscreen = wait->handle();
  panel->loginbtn = login->entity().handle();
  panel->idTokenField = idField;
  panel->assesTokenField = accessField;
  panel->messageText = message;
  if (GoogleLoginPanel::Instance == panel) panel->statusText = status;
  else if (GoogleLoginPanel* first = GoogleLoginPanel::Instance) {
    // The first panel works this screen now.
    first->statusText = status;
    first->idTokenField = idField;
    first->assesTokenField = accessField;
    first->messageText = message;
  }

  login->AddListener(OnPanel([](GoogleLoginPanel& p) { p.SignInWithGoogle(); }));
  guest->AddListener(OnPanel([](GoogleLoginPanel& p) { p.PlayAsGuest(); }));
  // No panel at all (it gave way, or the level was built alone): the guest way still leads on.
  guest->AddListener([&w] {
    if (!GoogleLoginPanel::Instance) w.LoadLevel("Game");
  });
  cancel->AddListener(OnPanel([](GoogleLoginPanel& p) { p.CancelSignIn(); }));
  tokenLink->AddListener([tokens] { tokens->SetActive(true); });
  tokenClose->AddListener([tokens] { tokens->SetActive(false); });
  tokenGo->AddListener(OnPanel([](GoogleLoginPanel& p) { p.LoginButton(); }));
  leaveNo->AddListener([leave] { leave->SetActive(false); });
  leaveYes->AddListener([&w, leave] {
    leave->SetActive(false);
    if (const auto& quit = UIM::HooksOf(w).QuitApp) quit();
  });
}

}  // namespace carrom::GameLevels
