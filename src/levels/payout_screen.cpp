// The payout form, opened from the home screen.
#include "flow/uim.h"
#include "levels/form_widgets.h"
#include "screens/home_canvas.h"
#include "services/withdraw_money_script.h"

namespace carrom::GameLevels {

// Builds the whole form once, hidden, and hangs its opening button on the home canvas. The widgets
// come first, then their entities go into the WithdrawMoneyScript, and only then are the callbacks
// attached that use them. Needs s.c.Home to exist already.
void BuildPayoutScreen(World& w, Screens& s) {
  Entity* root = CanvasRoot(w, "Payout", 38);
  FormBackdrop(w, root, "city_karachi", 0.78f);
  auto* form = root->AddComponent<WithdrawMoneyScript>();
  FormTitle(w, "Title", root, {540, 230}, {1000, 110}, "PAYOUT", 90, kFormGold);
  Label(w, "Hint", root, {540, 320}, {1000, 60}, "Withdraw your winnings", 40)->color = kFormSoft;

  // Positions are centres, so 880 around x 540 spans 100 to 980 and leaves equal margins on the
  // 1080 frame.
  const float width = 880;
  Text* methodCaption = Label(w, "MethodCaption", root, {540, 410}, {width, 50}, "Payment method", 36);
  methodCaption->alignment = TextAnchor::MiddleLeft;
  methodCaption->color = kFormSoft;
  methodCaption->bold = true;
  // The entries' order is the stored method's: index + 1 under "payment_method".
  Dropdown* methods = FormDropdown(w, "MethodDropdown", root, {540, 485}, width,
                                   {"Choose a method", "PayPal", "Google Pay", "PhonePe", "Bank transfer"});
  InputField* amount = FormField(w, "AmountField", root, {540, 680}, width, "Amount (coins)", "1000 or more, up to your balance", ContentType::Pin);
  amount->characterLimit = 10;
  InputField* name = FormField(w, "FullNameField", root, {540, 880}, width, "Full name", "As on your account");
  name->characterLimit = 80;
  // The method's own fields share the rows below; only the chosen method's show.
  InputField* paypal = FormField(w, "PaypalEmailField", root, {540, 1080}, width, "PayPal e-mail", "name@example.com",
                                 ContentType::EmailAddress);
  InputField* gpay = FormField(w, "GpayNumberField", root, {540, 1080}, width, "Google Pay number", "10 digits", ContentType::Pin);
  InputField* phonepe = FormField(w, "PhonepeNumberField", root, {540, 1080}, width, "PhonePe number", "10 digits", ContentType::Pin);
  InputField* bank = FormField(w, "BankNameField", root, {540, 1080}, width, "Bank name", "Your bank");
  InputField* account = FormField(w, "AccountNumberField", root, {540, 1280}, width, "Account number", "9 to 18 digits",
                                  ContentType::Pin);
  InputField* ifsc = FormField(w, "IfscCodeField", root, {540, 1480}, width, "Branch code (IFSC)", "e.g. SBIN0001234",
                               ContentType::Alphanumeric);
  // These cap the length only: an account number of 9 digits and one of 18 both fit, so the lower
  // bound in the hint is not held here. The sample branch code is exactly 11 characters.
  gpay->characterLimit = phonepe->characterLimit = 10;
  account->characterLimit = 18;
  ifsc->characterLimit = 11;
  // No method is chosen at first, so all six start hidden; otherwise the four sharing y 1080 would
  // be drawn over each other.
  for (InputField* f : {paypal, gpay, phonepe, bank, account, ifsc}) f->entity().SetActive(false);
  Text* status = Label(w, "StatusTxt", root, {540, 1620}, {960, 100}, "", 40);
  status->color = Color{1, 0.72f, 0.45f, 1};
  status->bold = true;
  Button* save = Btn(w, "SaveBtn", root, {600, 1790}, {560, 140}, "", "button_primary");
  // Placed relative to the button: {280, 70} is the middle of its 560 by 140.
  FormTitle(w, "Caption", &save->entity(), {280, 70}, {520, 140}, "SEND REQUEST", 50)->outlineWidth = 2;
  Button* back = Btn(w, "BackBtn", root, {100, 1820}, {120, 120}, "", "button_back");

  form->withdrawlAmount = &amount->entity();
  form->fullName = &name->entity();
  form->paypalEmail = &paypal->entity();
  form->gpayNumber = &gpay->entity();
  form->phonepeNumber = &phonepe->entity();
  form->bankName = &bank->entity();
  form->accountNumber = &account->entity();
  form->ifscCode = &ifsc->entity();
  form->saveBtn = &save->entity();
  form->statusText = status;
  // The handler gets the entry's index: 0 is the prompt, 1 PayPal, 4 the bank transfer. The
  // captured form belongs to root, so root must outlive these callbacks.
  methods->onValueChanged.push_back([form](int v) { form->HandleDropdownInputData(v); });
  save->AddListener([form] { form->Save(); });
  root->SetActive(false);
  // The back key leaves the form for the home screen (the game flow controller's back key).

  // On the home screen, under the store and the daily reward.
  Entity* home = &s.c.Home->entity();
  // A child of home, so it is hidden along with the home screen.
  Button* open = Btn(w, "PayoutBtn", home, {540, 1815}, {520, 110}, "", "button_secondary");
  FormTitle(w, "Caption", &open->entity(), {260, 55}, {500, 110}, "PAYOUT", 46)->outlineWidth = 2;
  UIM* ui = UIM::Instance;
  // The same closure opens and closes the form, so it relies on MakeTF flipping each entity's
  // active state. Root and home must start out opposite, or both would show or hide together.
  auto toggle = [root, home] {
    UIM::MakeTF(root);
    UIM::MakeTF(home);
  };
  // The instance is captured at build time: if it is null then, these buttons stay silent but
  // still switch screens.
  auto click = [ui] {
    if (ui) ui->BtnClickSound();
  };
  open->AddListener(click);
  open->AddListener(toggle);
  back->AddListener(click);
  back->AddListener(toggle);
}

}  // namespace carrom::GameLevels
