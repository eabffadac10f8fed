/*
 * Runs the payout form from the method drop-down to the HTTP request. The drop-down decides which
 * entities are active, and validation follows that visibility, so hidden fields are not checked.
 * Save validates, confirms that a request can be sent, builds a JSON body for the chosen method
 * and posts it. The answer arrives in a callback that updates the status text and the button, and
 * clears the form on success.
 */
#include "services/withdraw_money_script.h"

#include <nlohmann/json.hpp>

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "services/google_login_panel.h"
#include "services/payout_rules.h"
#include "services/service_requests.h"

namespace carrom {
namespace {

// A missing entity or one without an InputField reads as empty. Trimming here means the body
// carries the same text the rules accepted.
std::string TextOf(Entity* e) {
  InputField* f = e ? e->GetComponent<InputField>() : nullptr;
  return f ? Payout::Trim(f->text) : std::string();
}

void Show(Entity* e, bool on) {
  if (e) e->SetActive(on);
}

// Indexed by method_. Slot 0 stands for no choice, which FirstProblem refuses before Save reads
// the table.
const char* const kMethodNames[5] = {"", "paypal", "gpay", "phonepe", "bank"};

std::string SignInToken() {
  GoogleLoginPanel* p = GoogleLoginPanel::Instance;
  return p && p->backendAuth ? p->backendAuth->SessionToken() : std::string();
}

}  // namespace

// An out-of-range value leaves the previous choice and its fields as they were.
void WithdrawMoneyScript::HandleDropdownInputData(int val) {
  if (val < 0 || val > 4) return;
  Show(paypalEmail, val == 1);
  Show(gpayNumber, val == 2);
  Show(phonepeNumber, val == 3);
  Show(bankName, val == 4);
  Show(accountNumber, val == 4);
  Show(ifscCode, val == 4);
  method_ = val;
  // The stored number is one above method_: bank is 4 here and 5 in the store.
  GameStore(world()).SetInt(keys::kPaymentMethod, val + 1);
  Log::Info(val == 0 ? "Payment Method Not Selected : 0" : "Payment Method Selected : " + std::to_string(val));
}

// The live counter wins over the saved one whenever the UIM instance exists.
int32_t WithdrawMoneyScript::Balance() const {
  if (UIM* ui = UIM::Instance) return ui->Coins;
  return GameStore(world()).GetInt(keys::kCoins);
}

std::string WithdrawMoneyScript::FirstProblem() const {
  if (method_ < 1 || method_ > 4) return "Choose a payment method.";
  // Never more than the balance the player holds, nor less than the smallest payout.
  if (withdrawlAmount && withdrawlAmount->activeSelf())
    if (std::string why = Payout::CheckAmountFor(TextOf(withdrawlAmount), Balance(), MinimumAmount); !why.empty())
      return why;
  struct Check {
    Entity* field;
    std::string (*rule)(std::string_view);
  };
  // The order here is the order in which problems are reported, one per attempt. The rules share
  // one signature, so a new field needs only a new row.
  const Check checks[] = {{fullName, Payout::CheckFullName},
                          {paypalEmail, Payout::CheckEmail},      {gpayNumber, Payout::CheckPhone},
                          {phonepeNumber, Payout::CheckPhone},    {bankName, Payout::CheckBankName},
                          {accountNumber, Payout::CheckAccountNumber}, {ifscCode, Payout::CheckBranchCode}};
  for (const Check& c : checks) {
    if (!c.field || !c.field->activeSelf()) continue;  // only what is shown
    if (std::string why = c.rule(TextOf(c.field)); !why.empty()) return why;
  }
  return {};
}

// Hidden fields are emptied too, so details typed under another method don't stay behind. The
// chosen method is kept.
void WithdrawMoneyScript::ClearDetails() {
  for (Entity* e : {withdrawlAmount, fullName, paypalEmail, gpayNumber, phonepeNumber, bankName, accountNumber, ifscCode})
    if (InputField* f = e ? e->GetComponent<InputField>() : nullptr) f->SetText("");
}

std::string WithdrawMoneyScript::Unavailable() const {
  const Settings& settings = world().settings;
  if (settings.payout_url.empty() || !SecureAddress(settings.payout_url, settings))
    return "Payout requests are not set up on this build.";
  if (SignInToken().empty()) return "Sign in with Google to request a payout.";
  return {};
}

// Also wipes an earlier message when a request can be sent, since the reason is then empty.
void WithdrawMoneyScript::OnEnable() {
  if (statusText) statusText->text = Unavailable();
}

void WithdrawMoneyScript::Save() {
  auto say = [this](const std::string& s) {
    if (statusText) statusText->text = s;
  };
  const Settings& settings = world().settings;
  // The fields first: they are checked here, whatever the connection.
  if (std::string why = FirstProblem(); !why.empty()) return say(why);
  if (std::string why = Unavailable(); !why.empty()) return say(why);
  const std::string token = SignInToken();

  // The amount goes out as a JSON number, the rest as strings. Once CheckAmountFor has passed "
  // 01500 ", it is sent as 1500.
  nlohmann::json body{{"method", kMethodNames[method_]},
                      {"amount", std::stoll(TextOf(withdrawlAmount))},
                      {"fullName", TextOf(fullName)}};
  switch (method_) {
    case 1: body["paypalEmail"] = TextOf(paypalEmail); break;
    // Both phone methods use the same key; "method" tells them apart.
    case 2: body["phoneNumber"] = TextOf(gpayNumber); break;
    case 3: body["phoneNumber"] = TextOf(phonepeNumber); break;
    // This is the bank case: FirstProblem has already limited method_ to 1 to 4.
    default:
      body["bankName"] = TextOf(bankName);
      body["accountNumber"] = TextOf(accountNumber);
      {
        // CheckBranchCode accepts lower case, so "abcd0123456" is sent as "ABCD0123456".
        std::string code = TextOf(ifscCode);
        for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        body["ifscCode"] = code;
      }
      break;
  }
  say("Sending your request...");
  // Disabled until the answer comes, so a second press cannot send the request twice. This has to
  // precede Post, whose callback enables the button again.
  if (Entity* b = saveBtn)
    if (auto* btn = b->GetComponent<Button>()) btn->interactable = false;
  // The component may be gone when the answer comes. alive_ dies with it, so the weak pointer
  // tells the callback whether `this` still exists.
  std::weak_ptr<bool> alive = alive_;
  world().http().Post(settings.payout_url, body.dump(), "application/json", {"Authorization: Bearer " + token},
                      settings.internet_check_timeout_seconds, [this, alive](const HttpResult& r) {
                        // Must stay first: everything after it reads members through `this`.
                        if (alive.expired()) return;
                        if (Entity* b = saveBtn)
                          if (auto* btn = b->GetComponent<Button>()) btn->interactable = true;
                        if (statusText)
                          statusText->text = r.ok ? "Your payout request was sent." : "The request could not be sent. Try again later.";
                        // The log says what happened, never what was sent.
                        Log::Info(r.ok ? "Payout request sent" : "Payout request failed (HTTP " + std::to_string(r.status) + ")");
                        // A failed request keeps what was typed, so the player can press save
                        // again.
                        if (r.ok) ClearDetails();
                      });
}

namespace {
// Without a detail the brackets are left out too: "WebView: onShow".
void WebLog(const std::string& event, const std::string& detail = {}) {
  Log::Info("WebView: " + event + (detail.empty() ? std::string() : " [" + detail + "]"));
}
}  // namespace

void WithdrawMoneyScript::WebviewCallbackReceiver::onReceivedError(const std::string& message) {
  WebLog("onReceivedError", message);
}
void WithdrawMoneyScript::WebviewCallbackReceiver::onPageStarted(const std::string& url) { WebLog("onPageStarted", url); }
void WithdrawMoneyScript::WebviewCallbackReceiver::onPageFinished(const std::string& url) { WebLog("onPageFinished", url); }
void WithdrawMoneyScript::WebviewCallbackReceiver::onShow() { WebLog("onShow"); }
void WithdrawMoneyScript::WebviewCallbackReceiver::onClose() { WebLog("onClose"); }

}  // namespace carrom
